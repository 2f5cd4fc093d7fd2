// The game's frames on their way to the window: the game hands them over and goes on, a frame the
// window has not taken gives way to a newer one, screenshot frames stay (a few at most), and the
// main thread is asked once until it takes them.
#include <gtest/gtest.h>

#include "host/FrameHandOff.h"

namespace {

host::FrameHandOff::Frame Numbered(int number, bool shot = false) {
  host::FrameHandOff::Frame frame;
  frame.pixels.assign(4, static_cast<uint8_t>(number));
  frame.width = 1;
  frame.height = 1;
  frame.number = number;
  frame.shot = shot;
  return frame;
}

std::vector<int> Numbers(const std::vector<host::FrameHandOff::Frame>& frames) {
  std::vector<int> out;
  for (const auto& f : frames) out.push_back(f.number);
  return out;
}

TEST(FrameHandOff, ABusyMainThreadGetsTheNewestFrameAndTheShotsAskedOnce) {
  host::FrameHandOff handOff;
  EXPECT_TRUE(handOff.Put(Numbered(1)));
  // The main thread has not come yet: the game is not held, nor is the main thread asked again.
  EXPECT_FALSE(handOff.Put(Numbered(2, true)));
  for (int n = 3; n <= 50; ++n) EXPECT_FALSE(handOff.Put(Numbered(n, n % 10 == 0)));
  EXPECT_EQ(Numbers(handOff.Take()), (std::vector<int>{20, 30, 40, 50}));
  EXPECT_EQ(handOff.Dropped(), 46);
  EXPECT_TRUE(handOff.Take().empty());
  EXPECT_TRUE(handOff.Put(Numbered(51)));
  EXPECT_EQ(Numbers(handOff.Take()), (std::vector<int>{51}));
}

}  // namespace
