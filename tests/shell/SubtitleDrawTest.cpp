// The movie overlay drawn through a real GLES 2.0 context: the subtitle (white over its black
// copy) and the called-up skip button lie along the picture's bottom and left, and a flipped
// overlay is the same picture turned half a turn, its letters upside down with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/RunLoop.h"
#include "platform/ShellViews.h"
#include "platform/SubstView.h"
#include "support/PvrFixture.h"
#include "tests/gui/GuiFixtures.h"

namespace {

class SubtitleDrawTest : public gui_test::FontContextTest {
 protected:
  SubtitleDrawTest() : m_loop([this] { return m_now; }) { m_loop.AttachToCurrentThread(); }
  void SetUp() override {
    FontContextTest::SetUp();
    if (!m_surface || HasFatalFailure()) return;
    // A skip image of one colour, so the button shows as a plain box.
    Write("skip.pvr", ss_test::PvrRGBA8(70, 40, std::vector<uint32_t>(70 * 40, 0x20C020FFu)));
  }
  void TearDown() override {
    if (m_surface) ReleaseShellViewPictures();
    FontContextTest::TearDown();
  }
  // The overlay with a subtitle line and its skip button called up, alone on a grey picture.
  std::vector<uint8_t> Draw(bool flipped, const char* text = "HI THERE") {
    SubstView overlay(m_loop, flipped);
    overlay.SetSubstText(text);
    for (int t = 0; t < 8100; t += 10) {
      m_now += 10;
      m_loop.RunOnce(0);
    }
    float x = 0, y = 0;
    overlay.OverlayToView(160, 240, &x, &y);
    overlay.TouchBegan(1, x, y);
    overlay.TouchEnded(1, x, y);
    EXPECT_EQ(overlay.SkipAlpha(), 1.0f);
    m_driver->SetClearColor(0xFF808080u);
    EXPECT_TRUE(m_driver->BeginFrame());
    DrawMovieOverlay(overlay);
    EXPECT_TRUE(m_driver->EndFrame());
    return m_surface->ReadLandscape();
  }
  static const uint8_t* At(const std::vector<uint8_t>& p, int x, int y) {
    return &p[(static_cast<size_t>(y) * 480 + x) * 4];
  }

  int64_t m_now = 0;
  host::RunLoop m_loop;
};

TEST_F(SubtitleDrawTest, AFlippedOverlayIsThePlainOneTurnedHalfATurn) {
  const std::vector<uint8_t> plain = Draw(false);
  const std::vector<uint8_t> flipped = Draw(true);
  ASSERT_EQ(plain.size(), 480u * 320 * 4);
  ASSERT_EQ(flipped.size(), plain.size());
  int white = 0, black = 0, green = 0, whiteAbove = 0, mismatched = 0;
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 480; ++x) {
      const uint8_t* p = At(plain, x, y);
      const uint8_t* q = At(flipped, 479 - x, 319 - y);
      if (p[0] > 0xF0 && p[1] > 0xF0) (y >= 240 ? white : whiteAbove)++;
      black += p[0] < 0x10 && p[1] < 0x10;
      green += p[1] > 0xB0 && p[0] < 0x40;
      for (int c = 0; c < 3; ++c) mismatched += std::abs(p[c] - q[c]) > 8;
    }
  }
  // The plain overlay: white letters at the bottom, their black copy, the green button.
  EXPECT_GT(white, 50);
  EXPECT_EQ(whiteAbove, 0);
  EXPECT_GT(black, 50);
  EXPECT_GT(green, 1000);
  // Turned, every pixel lands on its opposite.
  EXPECT_EQ(mismatched, 0);
}

TEST_F(SubtitleDrawTest, ALongLineWrapsAtItsWordsIntoTwoLinesInsideTheLabel) {
  // Three lines' worth of words: the label keeps the first two, each within its 450 points.
  std::string text;
  for (int i = 0; i < 10; ++i) text += "HI THERE ";
  const std::vector<uint8_t> picture = Draw(false, text.c_str());
  ASSERT_EQ(picture.size(), 480u * 320 * 4);
  std::vector<int> rows;
  int left = 480, right = -1;
  for (int y = 0; y < 320; ++y) {
    bool any = false;
    for (int x = 0; x < 480; ++x) {
      const uint8_t* p = At(picture, x, y);
      if (p[0] > 0xF0 && p[1] > 0xF0 && p[2] > 0xF0) {
        any = true;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (any) rows.push_back(y);
  }
  ASSERT_FALSE(rows.empty());
  int bands = 1;
  for (size_t i = 1; i < rows.size(); ++i) bands += rows[i] > rows[i - 1] + 1;
  EXPECT_EQ(bands, 2) << "rows " << rows.front() << ".." << rows.back();
  // The label's box on the picture: x 10..460 (a line centred by its advance may reach a pixel
  // past it), y 280..320.
  EXPECT_GE(left, 8);
  EXPECT_LT(right, 462);
  EXPECT_GE(rows.front(), 280);
}

}  // namespace
