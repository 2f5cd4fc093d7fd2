// The moves list drawn through the OpenGL ES 2.0 driver and read back: the panel, the row's icons
// from the panel's marker on, backgrounds under the larger icons, the entered inputs below.
#include <gtest/gtest.h>

#include "StatesFixture.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/ComboBuffer.h"
#include "game/characters/ComboListView.h"
#include "sprites/SpriteFixture.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace states_test {
namespace {

using sprites_test::Rgb;

// Frame i shows module i: 8 x 8 for the panel and the three backgrounds, 4 x 8 for the icons,
// each its own colour; the panel's marker sits at (100, 60).
constexpr int kFrames = 16;
uint32_t ColourOf(int frame) { return (static_cast<uint32_t>(frame * 16) << 24) | ((255u - frame * 16) << 16) | 0x80FFu; }
Rgb RgbOf(int frame) { return {frame * 16, 255 - frame * 16, 128}; }

std::string IconBank() {
  bake::SpriteWriter w;
  for (int i = 0; i < kFrames; ++i) {
    const bool wide = i <= 3;
    w.modules.push_back({0, static_cast<uint16_t>(8 * i), 0, static_cast<uint16_t>(wide ? 8 : 4), 8});
  }
  w.modules.push_back({0xFD, 0, 0, 0, 0});
  for (int i = 0; i < kFrames; ++i) {
    bake::SpriteFrameDesc frame;
    frame.parts.push_back({static_cast<uint16_t>(i), 0, 0, 0});
    if (i == 0) frame.parts.push_back({kFrames, 100, 60, 0});
    frame.rects.push_back({0, 0, 8, 8});
    w.frames.push_back(frame);
  }
  std::string error;
  const std::string bytes = w.Build(&error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

std::string IconImage() {
  std::vector<uint32_t> texels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8 * kFrames; ++x) texels.push_back(ColourOf(x / 8));
  return ss_test::PvrRGBA8(8 * kFrames, 8, texels);
}

class ComboDrawTest : public sprites_test::SpriteGLTest {
 protected:
  void SetUp() override {
    SpriteGLTest::SetUp();
    if (!m_surface) return;
    sprite = std::make_unique<Sprite>();
    std::string bank = IconBank();
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bank.size()), bank.data());
    ASSERT_TRUE(sprite->Load(stream));
    ASSERT_TRUE(sprite->AddImage(ss_test::LoadTexture(driver, IconImage()), 1.0f / (8 * kFrames), 1.0f / 8));
    ComboBuffer::Destroy();
    ComboTable::Destroy();
  }
  void TearDown() override {
    ComboBuffer::Destroy();
    ComboTable::Destroy();
    SpriteGLTest::TearDown();
  }
};

TEST_F(ComboDrawTest, RowIconsAndEnteredInputs) {
  SourceGraph g(R"(
machine m 1
state a
  input 5 0 -> b
state b
  input 0 1 -> c
state c
  input 2 2 -> d
state d
)");
  CharacterStateMachine machine;
  machine.InitWithGraph(nullptr, nullptr, g.graph.get());
  machine.ChangeState(0, true, false);
  ComboTable::Get()->Build(&machine);
  ComboListView view;
  view.Init(sprite.get());
  Frame([&] { view.Draw(); });
  EXPECT_EQ(At(1, 1), RgbOf(0));      // the panel
  EXPECT_EQ(At(101, 61), RgbOf(5));   // the jump icon, lit as the first to enter
  EXPECT_EQ(At(149, 61), RgbOf(7));   // 48 further: the attack icon ...
  EXPECT_EQ(At(154, 61), RgbOf(1));   // ... on its background
  EXPECT_EQ(At(175, 61), RgbOf(15));  // 26 further: the block icon
  EXPECT_EQ(At(101, 87), Rgb({0, 0, 0}));  // nothing entered yet

  ComboBuffer::Get()->Push(0x1, 0);
  ComboBuffer::Get()->Push(0x8, 1);
  Frame([&] { view.Draw(); });
  EXPECT_EQ(At(101, 61), RgbOf(4));
  EXPECT_EQ(At(101, 87), RgbOf(5));   // the entered jump matches
  EXPECT_EQ(At(149, 87), RgbOf(8));   // the entered heavy input ...
  EXPECT_EQ(At(154, 87), RgbOf(3));   // ... does not match
  EXPECT_EQ(At(175, 87), Rgb({0, 0, 0}));

  view.ReleaseSprite();
  Frame([&] { view.Draw(); });  // without its sprite it draws nothing
  EXPECT_EQ(At(101, 61), Rgb({0, 0, 0}));
}

}  // namespace
}  // namespace states_test
