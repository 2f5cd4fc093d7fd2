// Menu buttons drawn through a real GLES 2.0 context: the pressed look, rows hidden by mask,
// and button texts at full or dimmed alpha by the full-rows mask.
#include <gtest/gtest.h>

#include <algorithm>

#include "GuiFixtures.h"
#include "WidgetFixtures.h"
#include "core/Kernel.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/interface/sprites/Font.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/TextTable.h"
#include "render/RenderDriver.h"
#include "support/GLTestContext.h"
#include "support/PvrFixture.h"
#include "tools/bake/writers/GuiLayoutWriter.h"
#include "tools/bake/writers/TextTableWriter.h"

namespace gui_test {
namespace {

// Fixture that renders three menu buttons to a real surface and checks single pixels. SetUp builds
// a text pack, a sprite bank and a layout in memory, and has the GUI manager create the buttons
// from that layout. DrawButtons then renders one frame and stores it in m_picture, which At and
// BrightestRed read, so a test must draw before it looks at pixels.
class MenuDrawTest : public FontContextTest {
 protected:
  void SetUp() override {
    FontContextTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here
    // before the driver is used.
    if (!m_surface || HasFatalFailure()) return;
    bake::TextTableWriter texts;
    ASSERT_TRUE(texts.Set(0, TextTable::MakeId(0, 7), "II"));
    Write("texts", texts.BuildPack());
    m_texts = std::make_unique<TextTable>(8, 22);
    ASSERT_TRUE(m_texts->LoadLanguage(0));
    m_bank = LoadBank(ButtonBank());
    ASSERT_TRUE(m_bank);
    ASSERT_TRUE(m_bank->AddImage(ss_test::LoadTexture(m_driver, ss_test::PvrRGBA8(60, 60, ButtonTexels())),
                                 1.0f / 60, 1.0f / 60));
    m_banks[7] = m_bank.get();
    m_gui = GuiManager::GetInstance();
    m_gui->SetSpriteBanks(m_banks, 60);
    // Three buttons at x 10, 100, 190 (rows 0, 2, 3), each with the text "II" centred.
    bake::GuiLayoutWriter w;
    w.Row(7, 10, 100, {0, 7, 0, 0, 0, 0, 1, 1, 4, TextTable::MakeId(0, 7), 0});
    // This row yields no button, so button indexes and row numbers differ: m_buttons[1] is row 2
    // and m_buttons[2] is row 3.
    w.Row(1, 0, 0, {0});
    w.Row(7, 100, 100, {0, 7, 2, 0, 0, 0, 1, 1, 4, TextTable::MakeId(0, 7), 0});
    w.Row(7, 190, 100, {0, 7, 4, 0, 0, 0, 1, 1, 4, TextTable::MakeId(0, 7), 0});
    const std::string bytes = w.Build();
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
    ASSERT_TRUE(m_gui->GetLayout(kLayout)->Load(stream, static_cast<int32_t>(bytes.size())));
    m_buttons = m_gui->CreateButtons(kLayout, &m_count);
    ASSERT_EQ(m_count, 3);
  }
  void TearDown() override {
    if (!m_surface) return;
    for (int32_t i = 0; i < m_count; ++i) delete m_buttons[i];
    delete[] m_buttons;
    // The manager was handed raw pointers to the bank, so it goes before the bank is freed.
    GuiManager::DestroyInstance();
    m_bank.reset();
    FontContextTest::TearDown();
  }
  // Both masks count layout rows, not buttons: bit r stands for row r. Passing -1 for both draws
  // every button with its text at full alpha.
  void DrawButtons(int32_t fullRows, int32_t hiddenRows) {
    m_driver->SetClearColor(0xFF000000u);
    ASSERT_TRUE(m_driver->BeginFrame());
    m_gui->DrawButtons(kLayout, m_buttons, m_count, 0, 0, fullRows, hiddenRows);
    ASSERT_TRUE(m_driver->EndFrame());
    m_picture = m_surface->ReadLandscape();
  }
  // Four bytes per pixel in rows of 480: At(102, 102) starts at byte (102 * 480 + 102) * 4 =
  // 196248. Index 0 is red, 2 is blue.
  const uint8_t* At(int x, int y) const { return &m_picture[(static_cast<size_t>(y) * 480 + x) * 4]; }
  // The brightest red among the pixels of a button's box (its text is white on blue).
  int BrightestRed(int left) const {
    int best = 0;
    for (int y = 100; y < 130; ++y)
      for (int x = left; x < left + 60; ++x) best = std::max<int>(best, At(x, y)[0]);
    return best;
  }

  static constexpr int32_t kLayout = 8;
  std::unique_ptr<Sprite> m_bank;
  Sprite* m_banks[60] = {};
  GuiManager* m_gui = nullptr;
  SpriteButton** m_buttons = nullptr;
  int32_t m_count = 0;
  std::vector<uint8_t> m_picture;
};

TEST_F(MenuDrawTest, HiddenRowsAndDimmedTexts) {
  DrawButtons(-1, -1);
  for (int left : {10, 100, 190}) {
    EXPECT_EQ(At(left + 2, 102)[2], 255) << "blue button at " << left;
    EXPECT_GT(BrightestRed(left), 240) << "its text at full alpha";
  }
  // Row 2 keeps full alpha and row 3 is hidden; row 0 is in neither mask, so it is drawn dimmed.
  DrawButtons(1 << 2, 1 << 3);
  EXPECT_EQ(At(192, 102)[2], 0) << "row 3 hidden with its text";
  EXPECT_EQ(BrightestRed(190), 0);
  EXPECT_GT(BrightestRed(100), 240) << "row 2 is in the full mask";
  // White text over a background without red leaves a red value close to the text's alpha.
  const int dim = BrightestRed(10);
  EXPECT_GT(dim, 80) << "row 0 is dimmed, not hidden";
  EXPECT_LT(dim, 120);
  // The font is shared, so a leftover dimmed alpha would carry over into later texts.
  EXPECT_EQ(m_fonts->GetFont(4)->GetAlpha(), 255) << "the alpha is set back";
}

TEST_F(MenuDrawTest, APressedButtonDrawsItsPressedLook) {
  // Index 1 is the button at x 100, hence the samples at x 102.
  m_buttons[1]->Update(40, 0, 1);  // touch forced on: the pressed look
  EXPECT_EQ(m_buttons[1]->GetLook(), SpriteButton::kLookPressed);
  DrawButtons(-1, -1);
  EXPECT_EQ(At(102, 102)[0], 255) << "red";
  EXPECT_EQ(At(102, 102)[2], 0);
  EXPECT_EQ(At(12, 102)[2], 255) << "the others stay blue";
  m_buttons[1]->Update(40, 0, 0);
  DrawButtons(-1, -1);
  EXPECT_EQ(At(102, 102)[2], 255) << "normal again";
}

}  // namespace
}  // namespace gui_test
