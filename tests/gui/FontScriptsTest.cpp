// A screenshot of one line in each language's script, drawn with the demo's font set (made
// here by the baker's writer from the real typefaces its description names) through a real
// OpenGL ES 2.0 and 1.1 context: every glyph's cell holds pixels, no glyph is a hollow box, and
// different characters draw different pictures (an accented letter is not its base letter).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GuiFixtures.h"
#include "core/Kernel.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/Sprite.h"
#include "host/Surface.h"
#include "render/RenderDriver.h"
#include "support/GLTestContext.h"
#include "tools/bake/writers/FontWriter.h"

namespace gui_test {
namespace {

struct ScriptLine {
  int language;
  const char* text;
};
const ScriptLine kLines[] = {
    {0, "Storm spear: Wave 12!"},
    {1, "Élan, été, où, ça, cœur"},
    {2, "Größe Übung für Äpfel"},
    {3, "Città perché è così"},
    {4, "¿Mañana? Señor, ¡sí!"},
    {5, "画面をタップして戦う"},
    {6, "화면을 탭하여 싸우세요"},
    {7, "点击屏幕进行战斗"},
};

class FontScriptsTest : public BundleTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(GetParam(), 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES " << GetParam() << " context on this machine";
    BundleTest::SetUp();
    m_savedPlatform = g_platform;
    m_savedFlag = g_contextIsGLES2;
    m_platform = std::make_unique<Platform>();
    g_platform = m_platform.get();
    g_contextIsGLES2 = GetParam() == 2 ? 1 : 0;
    m_driver = g_platform->CreateRenderDriver();
    ASSERT_NE(m_driver, nullptr);
    ASSERT_TRUE(Sprite::InitBatch());
    ASSERT_FALSE(DemoFontsPack().empty());
    Write("fonts", DemoFontsPack());
  }
  void TearDown() override {
    if (!m_surface) return;
    FreeSpriteScratchBuffers();
    delete m_driver;
    g_platform = m_savedPlatform;
    g_contextIsGLES2 = m_savedFlag;
    BundleTest::TearDown();
  }

  host::Surface* m_surface = nullptr;
  std::unique_ptr<Platform> m_platform;
  Platform* m_savedPlatform = nullptr;
  int m_savedFlag = 1;
  RenderDriver* m_driver = nullptr;
};

// The lit pixels of a glyph's cell as a string of 0 and 1, row by row.
std::string CellPicture(const std::vector<uint8_t>& rgba, int x0, int y0, int width, int height) {
  std::string picture;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) picture += rgba[(static_cast<size_t>(y) * 480 + x) * 4] > 96 ? '1' : '0';
  return picture;
}

// True when the lit pixels are exactly the border of their bounding box: a missing-glyph box.
bool IsHollowBox(const std::string& picture, int width, int height) {
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (picture[y * width + x] == '1') {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right - left < 2 || bottom - top < 2) return false;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const bool border = x == left || x == right || y == top || y == bottom;
      if ((picture[y * width + x] == '1') != border) return false;
    }
  return true;
}

TEST_P(FontScriptsTest, EveryLanguageDrawsRealGlyphsForItsLine) {
  FontSet fonts;
  std::vector<uint8_t> shot(480 * 320 * 4, 0);
  for (const ScriptLine& line : kLines) {
    SCOPED_TRACE(line.text);
    ASSERT_TRUE(fonts.Load(line.language));
    Font* font = fonts.GetFont(2);
    ASSERT_NE(font, nullptr);
    const int x0 = 8, y0 = 10;
    m_driver->SetClearColor(0xFF000000u);
    ASSERT_TRUE(m_driver->BeginFrame());
    fonts.DrawString(line.text, x0, y0, 0, 2, 0, false, false);
    ASSERT_TRUE(m_driver->EndFrame());
    const std::vector<uint8_t> rgba = m_surface->ReadLandscape();
    // Keep the line in the screenshot, one language under the other.
    const int band = font->GetLineHeight() + 4;
    for (int y = 0; y < band && 10 + line.language * 36 + y < 320; ++y)
      for (int x = 0; x < 480 * 4; ++x)
        shot[(static_cast<size_t>(10 + line.language * 36 + y) * 480) * 4 + x] = rgba[(static_cast<size_t>(y0 + y) * 480) * 4 + x];

    std::map<uint32_t, std::string> pictures;
    int pen = 0;
    for (const char* p = line.text; *p;) {
      const uint32_t cp = DecodeUtf8(p);
      const int width = font->GetCharWidth(cp);
      if (cp != ' ') {
        EXPECT_TRUE(bake::FontSetHasGlyph(FontSet::SetForLanguage(line.language), cp)) << std::hex << cp;
        const std::string picture = CellPicture(rgba, x0 + pen, y0, width, font->GetLineHeight());
        EXPECT_NE(picture.find('1'), std::string::npos) << "empty cell for U+" << std::hex << cp;
        EXPECT_FALSE(IsHollowBox(picture, width, font->GetLineHeight())) << "a box for U+" << std::hex << cp;
        pictures[cp] = picture;
      }
      pen += width + font->GetSpacing();
    }
    // Different characters, different pictures.
    std::set<std::string> distinct;
    for (const auto& [cp, picture] : pictures) distinct.insert(picture);
    EXPECT_EQ(distinct.size(), pictures.size());
  }
  // Accents are drawn: é is not e, Ü is not U (both drawn in the Latin font).
  ASSERT_TRUE(fonts.Load(0));
  Font* latin = fonts.GetFont(2);
  ASSERT_NE(latin, nullptr);
  std::string plain[2], accented[2];
  const char* pairs[2][2] = {{"e", "\xC3\xA9"}, {"U", "\xC3\x9C"}};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 2; ++k) {
      m_driver->SetClearColor(0xFF000000u);
      ASSERT_TRUE(m_driver->BeginFrame());
      fonts.DrawString(pairs[i][k], 20, 20, 0, 2, 0, false, false);
      ASSERT_TRUE(m_driver->EndFrame());
      const char* q = pairs[i][k];
      const int width = latin->GetCharWidth(DecodeUtf8(q));
      (k == 0 ? plain : accented)[i] = CellPicture(m_surface->ReadLandscape(), 20, 20, width, latin->GetLineHeight());
    }
  EXPECT_NE(plain[0], accented[0]);
  EXPECT_NE(plain[1], accented[1]);
  // SS_TEST_SHOTS=DIR keeps the eight lines as a picture to look at.
  if (const char* dir = std::getenv("SS_TEST_SHOTS")) host::WritePng(std::string(dir) + "/font_scripts_es" + std::to_string(GetParam()) + ".png", 480, 320, shot);
}

INSTANTIATE_TEST_SUITE_P(Gles, FontScriptsTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "ES" + std::to_string(info.param); });

}  // namespace
}  // namespace gui_test
