// The promotion's entry button drawn through a real GLES 2.0 context: its picture from the
// bundle's FREEMIUMXPR_RES folder, and its highlighted picture while a touch that began on it
// lies on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "host/RunLoop.h"
#include "host/Surface.h"
#include "platform/AppController.h"
#include "platform/Bridges.h"
#include "platform/EAGLView.h"
#include "platform/GameThread.h"
#include "platform/ShellViews.h"
#include "tests/gui/GuiFixtures.h"

namespace {

class EntryButtonDrawTest : public gui_test::FontContextTest {
 protected:
  void SetUp() override {
    FontContextTest::SetUp();
    if (!m_surface) return;
    GameRunLoop().Stop();  // no timer of an earlier test
    SetGameInstanceForTest(nullptr);
    GameRunLoop().SetClock([] { return int64_t{0}; });
    AppController::SetGameOrientation(3);
    LoadVButtonState();
  }
  void TearDown() override {
    if (m_surface) ReleaseShellViewPictures();
    LoadVButtonState();
    GameRunLoop().SetClock({});
    FontContextTest::TearDown();
  }
  // A 55 x 55 picture of one colour.
  void Picture(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    std::filesystem::create_directories(m_dir + "/FREEMIUMXPR_RES");
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 55 * 55; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    ASSERT_TRUE(host::WritePng(m_dir + "/FREEMIUMXPR_RES/" + name, 55, 55, rgba));
  }
  // The colour at the button's middle: (287.5, 447.5) in portrait, (447, 32) on the picture.
  std::vector<uint8_t> Middle() {
    m_driver->SetClearColor(0xFF808080u);
    EXPECT_TRUE(m_driver->BeginFrame());
    DrawShellViews();
    EXPECT_TRUE(m_driver->EndFrame());
    const std::vector<uint8_t> p = m_surface->ReadLandscape();
    const uint8_t* c = &p[(static_cast<size_t>(32) * 480 + 447) * 4];
    return {c[0], c[1], c[2]};
  }
};

TEST_F(EntryButtonDrawTest, ThePlainPictureAndTheHighlightedOneWhilePressed) {
  if (!m_surface) GTEST_SKIP() << "no GLES context";
  Picture("VN_button_00.png", 255, 0, 0);
  Picture("VN_button_01.png", 0, 255, 0);
  ShowVButton();
  GameRunLoop().RunOnce(0);
  ASSERT_TRUE(GetVButtonView().shown);
  EXPECT_EQ(Middle(), std::vector<uint8_t>({255, 0, 0}));
  EAGLView view({0, 0, 320, 480});
  EXPECT_TRUE(view.RouteToViews({{7, host::TouchPhase::kBegan, 287, 447}}));
  EXPECT_EQ(Middle(), std::vector<uint8_t>({0, 255, 0})) << "pressed";
  EXPECT_TRUE(view.RouteToViews({{7, host::TouchPhase::kMoved, 100, 100}}));
  EXPECT_EQ(Middle(), std::vector<uint8_t>({255, 0, 0})) << "the finger slid off";
  EXPECT_TRUE(view.RouteToViews({{7, host::TouchPhase::kMoved, 280, 440}}));
  EXPECT_EQ(Middle(), std::vector<uint8_t>({0, 255, 0})) << "and back on";
  EXPECT_TRUE(view.RouteToViews({{7, host::TouchPhase::kCancelled, 280, 440}}));
  EXPECT_EQ(Middle(), std::vector<uint8_t>({255, 0, 0}));
}

}  // namespace
