// The level script's text box as pixels: ShowTextBox puts the text, centred at the bottom of the
// screen, into a real OpenGL ES 2.0 frame with the block fonts; its time takes it away, a skipped
// cinematic shows nothing and HideTextBox clears it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "GuiFixtures.h"
#include "game/application/GameplayState.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/script/ScriptBindings.h"
#include "game/script/ScriptHost.h"
#include "input/TouchFixture.h"
#include "tools/bake/writers/TextTableWriter.h"

namespace gui_test {
namespace {

class ScriptTextBoxDrawTest : public FontContextTest {
 protected:
  void SetUp() override {
    FontContextTest::SetUp();
    if (!m_surface || HasFatalFailure()) return;
    bake::TextTableWriter texts;
    ASSERT_TRUE(texts.Set(0, TextTable::MakeId(0, 300), "HI"));
    Write("texts", texts.BuildPack());
    m_texts = std::make_unique<TextTable>(8, 22);
    ASSERT_TRUE(m_texts->LoadLanguage(0));
    m_box = std::make_unique<TextBoxWidget>(&m_rig.m_touches);
    g_scriptTextBox = m_box.get();
    RegisterScriptBindings(&m_host);
  }
  void TearDown() override {
    g_scriptTextBox = nullptr;
    m_box.reset();
    FontContextTest::TearDown();
  }

  // The frame with the text box drawn on black; the lit pixels' count and bounds.
  struct Lit {
    int count = 0;
    int left = 480, right = -1, top = 320, bottom = -1;
  };
  Lit Draw() {
    m_driver->SetClearColor(0xFF000000u);
    EXPECT_TRUE(m_driver->BeginFrame());
    m_box->Draw();
    EXPECT_TRUE(m_driver->EndFrame());
    const std::vector<uint8_t> picture = m_surface->ReadLandscape();
    Lit lit;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 480; ++x) {
        if (picture[(static_cast<size_t>(y) * 480 + x) * 4] <= 96) continue;
        ++lit.count;
        lit.left = std::min(lit.left, x), lit.right = std::max(lit.right, x);
        lit.top = std::min(lit.top, y), lit.bottom = std::max(lit.bottom, y);
      }
    return lit;
  }

  input_test::TouchSim m_rig;
  std::unique_ptr<TextBoxWidget> m_box;
  ScriptHost m_host;
};

TEST_F(ScriptTextBoxDrawTest, ShownCentredAtTheBottomTimedAndHidden) {
  EXPECT_EQ(Draw().count, 0);
  // Width 200, a value not used, centred, at the bottom, for 200 ms.
  ASSERT_TRUE(m_host.RunString("ShowTextBox(300, 200, 77, 1, 2, 200)"));
  int32_t x, y, w, h;
  m_box->GetBox(&x, &y, &w, &h);
  const Lit lit = Draw();
  // "HI": solid blocks 7 pixels tall, 5 and (a narrow letter) 3 wide, one pixel apart.
  EXPECT_EQ(lit.count, (5 + 3) * 7);
  EXPECT_EQ(lit.right - lit.left + 1, 9);
  EXPECT_EQ(lit.bottom - lit.top + 1, 7);
  EXPECT_GE(lit.left, x);
  EXPECT_LE(lit.right, x + w);
  EXPECT_GE(lit.top, y);
  EXPECT_LE(lit.bottom, y + h);
  EXPECT_NEAR((lit.left + lit.right) / 2.0, 240.0, 1.0) << "centred across the screen";
  EXPECT_GT(lit.top, 260) << "at the bottom";

  m_box->Update(160);
  EXPECT_EQ(Draw().count, lit.count);
  m_box->Update(40);
  EXPECT_EQ(Draw().count, 0) << "its 200 ms are over";

  // While a cinematic is skipped nothing is shown; afterwards until hidden.
  ASSERT_TRUE(m_host.RunString("function Skipped() Wait(1000) ShowTextBox(300, 200, 0, 1, 2, -1) end"));
  m_host.StartCoroutine(m_host.GetFunctionRef("Skipped"));
  m_host.FastForwardAll();
  EXPECT_EQ(Draw().count, 0);
  ASSERT_TRUE(m_host.RunString("ShowTextBox(300, 200, 0, 0, 0, -1)"));
  m_box->Update(100000);
  const Lit topLeft = Draw();
  EXPECT_EQ(topLeft.count, lit.count);
  EXPECT_LT(topLeft.bottom, 60) << "at the top this time";
  ASSERT_TRUE(m_host.RunString("HideTextBox()"));
  EXPECT_EQ(Draw().count, 0);
}

}  // namespace
}  // namespace gui_test
