// Fonts and text: number formatting, UTF-8 decoding and glyph tables without GL; measuring,
// wrapping and drawing (read back from a real OpenGL ES 2.0 context) with the baked bitmap
// fonts, through the font set and the GUI manager's layout rows.
#include "game/interface/sprites/FontSet.h"

#include <memory>

#include "GuiFixtures.h"
#include "core/Kernel.h"
#include "core/Stream.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/FontGlyphTables.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/TextTable.h"
#include "render/RenderDriver.h"
#include "support/GLTestContext.h"
#include "tools/bake/writers/FontWriter.h"
#include "tools/bake/writers/GuiLayoutWriter.h"
#include "tools/bake/writers/TextTableWriter.h"

namespace gui_test {
namespace {

// Languages 1 and 4 group only from five digits on: 5000 and 9999 stay whole while 12000 becomes
// "12 000". Language 3 already splits 5000. Negative values, and language 8, which lies past the
// eight listed ones, come out without a separator.
TEST(FontSetFormat, NumbersTakeTheLanguagesSeparator) {
  FontSet fonts;
  const struct {
    int32_t value, language;
    const char* want;
  } kCases[] = {
      {1234567, 0, "1,234,567"}, {1234567, 2, "1.234.567"}, {1000, 0, "1,000"},
      {1005000, 0, "1,005,000"}, {5000, 1, "5000"},         {12000, 1, "12 000"},
      {12000, 4, "12 000"},      {9999, 4, "9999"},         {-5000, 0, "-5000"},
      {999, 2, "999"},           {2000000000, 3, "2 000 000 000"},
      {45000, 8, "45000"},       {1234, 5, "1,234"},
      // One row per language: en fr de it es ja ko zh.
      {1234567, 0, "1,234,567"}, {1234567, 1, "1 234 567"}, {1234567, 2, "1.234.567"},
      {1234567, 3, "1 234 567"}, {1234567, 4, "1 234 567"}, {1234567, 5, "1,234,567"},
      {1234567, 6, "1,234,567"}, {1234567, 7, "1,234,567"},
      {5000, 3, "5 000"},        {5000, 2, "5.000"},        {5000, 6, "5,000"},
      {-1234567, 0, "-1234567"},
  };
  for (const auto& c : kCases) EXPECT_STREQ(fonts.FormatNumber(c.value, c.language), c.want) << c.value;
  // Two buffers: the previous result survives one more call.
  const char* a = fonts.FormatNumber(1000, 0);
  const char* b = fonts.FormatNumber(2000, 0);
  // Compared only after the second call: with a single shared buffer, a would read "2,000" by now.
  EXPECT_STREQ(a, "1,000");
  EXPECT_STREQ(b, "2,000");
}

// Cut-off sequences give back their lead byte and consume just the bytes present, so the pointer
// cannot run past the terminator. Tab and the ideographic space U+3000 both decode to a plain
// space. A four-byte lead is read as a three-byte one: F0 9F 98 gives 0 << 12 | 0x1F << 6 | 0x18 =
// 0x07D8, leaving the pointer on the fourth byte.
TEST(FontSetUtf8, DecodesOneCodePointAndStopsAtTheEnd) {
  const struct {
    const char* text;
    uint32_t cp;
    int advance;
  } kCases[] = {
      {"A", 'A', 1},           {"\xC3\xA9", 0xE9, 2},  {"\xE3\x81\x82", 0x3042, 3},
      {"\t", 32, 1},           {"\xE3\x80\x80", 32, 3}, {"\xC3", 0xC3, 1},
      {"\xE3\x81", 0xE3, 2},   {"\xF0\x9F\x98\x80", 0x07D8, 3},
  };
  for (const auto& c : kCases) {
    // DecodeUtf8 moves the pointer it is given, so each case works on a copy and the distance from
    // c.text is the number of bytes consumed.
    const char* p = c.text;
    EXPECT_EQ(DecodeUtf8(p), c.cp) << c.text;
    EXPECT_EQ(p - c.text, c.advance) << c.text;
  }
}

TEST(FontGlyphTable, MissingCodePointsUseTheNextLowerEntry) {
  int32_t count = 0;
  const uint16_t* korean = GetGlyphTable(2, &count);
  ASSERT_EQ(count, 609);
  EXPECT_EQ(korean[0], 0x20);
  EXPECT_EQ(korean[608], 0xD798);
  GetGlyphTable(1, &count);
  EXPECT_EQ(count, 658);
  GetGlyphTable(3, &count);
  EXPECT_EQ(count, 953);
  Font font;
  // Both pointers are null because a glyph index comes from the code point table alone; this keeps
  // the test free of a GL context.
  font.Init(nullptr, nullptr, 0, 2, 6, 2, 10, Font::kKorean);
  // Two neighbouring syllables of the table with a gap between them.
  int32_t i = 94;
  while (i + 1 < count && korean[i + 1] == korean[i] + 1) ++i;
  ASSERT_LT(i + 1, 609);
  EXPECT_EQ(font.GetGlyphIndex(korean[i]), i);
  EXPECT_EQ(font.GetGlyphIndex(korean[i] + 1u), i) << "not in the table: the next lower entry";
  EXPECT_EQ(font.GetGlyphIndex(korean[i + 1]), i + 1);
  EXPECT_EQ(font.GetGlyphIndex(0x10), 0) << "below the first entry";
  // Above the last entry, 0xD798, the next-lower rule ends at the final index, 609 - 1.
  EXPECT_EQ(font.GetGlyphIndex(0xFFFF), 608);
}

// The baked fonts on a real GLES 2.0 context; text drawn white on black and read back.
class FontDrawTest : public FontContextTest {
 protected:
  // The box starts inside out, so the first bright pixel sets all four edges through min and max.
  // A picture without bright pixels keeps count 0 and right -1. Edges are inclusive: a glyph 7
  // pixels tall gives bottom - top = 6.
  struct Box {
    int left = 480, top = 320, right = -1, bottom = -1, count = 0;
  };
  // Frame with a black clear, the draw, then the box of the bright pixels.
  template <typename Fn>
  Box Draw(Fn draw, std::vector<uint8_t>* pixels = nullptr) {
    m_driver->SetClearColor(0xFF000000u);
    EXPECT_TRUE(m_driver->BeginFrame());
    draw();
    EXPECT_TRUE(m_driver->EndFrame());
    std::vector<uint8_t> rgba = m_surface->ReadLandscape();
    Box box;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 480; ++x) {
        const uint8_t* p = &rgba[(y * 480 + x) * 4];
        // White sums to 765 and palette colour 3 (00B6FF) to 437, so both count. A dimmed colour
        // can fall below: D7BF59 at alpha 128 sums to about 248, so such text has to be checked
        // through the pixels and not the box.
        if (p[0] + p[1] + p[2] < 300) continue;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
        ++box.count;
      }
    // Has to follow the loop, which reads from rgba until its end.
    if (pixels) *pixels = std::move(rgba);
    return box;
  }

};

TEST_F(FontDrawTest, FontsTakeTheirMetricsFromTheSprite) {
  // The fixture bakes block glyphs at two sizes: font 4 at scale 1 and font 2 at scale 2, which
  // doubles every metric, hence line heights 8 and 16.
  Font* small = m_fonts->GetFont(4);
  Font* large = m_fonts->GetFont(2);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(m_fonts->GetFont(0), nullptr);
  EXPECT_EQ(small->GetSpacing(), 1);
  EXPECT_EQ(small->GetSpaceWidth(), 3);
  EXPECT_EQ(small->GetLineSpacing(), 2);
  EXPECT_EQ(small->GetLineHeight(), 8);
  EXPECT_EQ(large->GetLineHeight(), 16);
  EXPECT_EQ(small->GetCharWidth('a'), 5);
  EXPECT_EQ(small->GetCharWidth('i'), 3);
  EXPECT_EQ(small->GetCharWidth(0xE9), 5) << "e acute has a glyph of its own";
  EXPECT_EQ(small->GetCharWidth(' '), 3);
  EXPECT_EQ(FontSet::SetForLanguage(5), 1);
  EXPECT_EQ(FontSet::SetForLanguage(2), 0);
}

TEST_F(FontDrawTest, MeasuringSkipsMarkupAndBreaks) {
  // Each glyph advances by its width plus the spacing of 1, the last one included: a is 5 + 1 and
  // i is 3 + 1, together 10.
  EXPECT_EQ(m_fonts->GetLineWidth("ai", -1, 4), 10);
  // #T12, | and #C5 take no width, and #D ends the measuring, so xyz adds nothing.
  EXPECT_EQ(m_fonts->GetLineWidth("#T12a|#C5i#Dxyz", -1, 4), 10);
  EXPECT_EQ(m_fonts->GetLineWidth("ai\nwide line", -1, 4), 10) << "first line only";
  EXPECT_EQ(m_fonts->GetLineWidth("aiai", 2, 4), 10) << "within the length";
  // In font 2 both the glyph and the spacing double: 10 + 2 = 12.
  EXPECT_EQ(m_fonts->GetLineWidth("a#F2a", -1, 4), 6 + 12) << "the second a in the large font";
  EXPECT_EQ(m_fonts->GetTextHeight("a", -1, 4), 8);
  // The first line counts 8; each further line with text adds its height plus the line spacing, 8
  // + 2.
  EXPECT_EQ(m_fonts->GetTextHeight("a\nb", -1, 4), 8 + 10);
  EXPECT_EQ(m_fonts->GetTextHeight("a\n", -1, 4), 8) << "a newline without text after it";
  EXPECT_EQ(m_fonts->GetTextHeight("a#F2b", -1, 4), 16) << "a font switch raises the line";
}

TEST_F(FontDrawTest, WrappingBreaksAfterTheSpaceThatReachesTheWidth) {
  TextLayout layout;
  // "abc " is 3 x 6 + 4 = 22 wide.
  EXPECT_EQ(m_fonts->WrapText("abc def", 22, &layout, 4, false, 0), 20);
  ASSERT_EQ(layout.lineCount, 2);
  EXPECT_EQ(layout.lineEnds[0], 4) << "the second line starts with the second word";
  // -1 marks the last line, which runs to the end of the text.
  EXPECT_EQ(layout.lineEnds[1], -1);
  EXPECT_EQ(layout.lineHeights[0], 10);
  EXPECT_EQ(layout.pageStart, -1);
  // A word wider than the line is not broken; newlines break; paging counts pages.
  EXPECT_EQ(m_fonts->WrapText("abcdefgh\nx\ny", 10, &layout, 4, true, 2), 30);
  EXPECT_EQ(layout.lineCount, 3);
  // The index just after the newline, which stands at 8.
  EXPECT_EQ(layout.lineEnds[0], 9);
  EXPECT_EQ(layout.pageStart, 0);
  EXPECT_EQ(layout.pageCount, 2);
  EXPECT_EQ(layout.tallestPage, 20);
  EXPECT_EQ(m_fonts->WrapText("", 10, &layout, 4, false, 0), -1);
  EXPECT_EQ(m_fonts->WrapText(nullptr, 10, &layout, 4, false, 0), -1);
  // Many short words still make at most 100 lines, the rest joining the last one.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "a ";
  // "a " measures 6 + 4 = 10, past the width of 5, so every word asks for its own line: 300
  // wanted.
  m_fonts->WrapText(many.c_str(), 5, &layout, 4, false, 0);
  EXPECT_EQ(layout.lineCount, TextLayout::kMaxLines);
  EXPECT_EQ(layout.lineEnds[TextLayout::kMaxLines - 1], -1);
}

TEST_F(FontDrawTest, AnchorsPlaceTheTextBlock) {
  // "HI": H is 5 wide, I 3; the line measures 6 + 4 = 10 and is 7 pixels tall.
  Box left = Draw([&] { m_fonts->DrawString("HI", 100, 50, 0, 4, 0, false, false); });
  EXPECT_EQ(left.left, 100);
  EXPECT_EQ(left.right, 108);
  EXPECT_EQ(left.top, 50);
  EXPECT_EQ(left.bottom, 56);
  Box right = Draw([&] {
    m_fonts->DrawString("HI", 300, 200, FontSet::kRight | FontSet::kBottom, 4, 0, false, true);
  });
  // The anchor uses the measured size, trailing spacing and blank bottom row included: 300 - 10 =
  // 290 and 200 - 8 = 192.
  EXPECT_EQ(right.left, 290);
  EXPECT_EQ(right.top, 192);
  Box centred = Draw([&] { m_fonts->DrawString("HI\nH", 240, 100, FontSet::kHCenter, 4, 0, false, false); });
  EXPECT_EQ(centred.left, 235) << "the longer line centres on x";
  std::vector<uint8_t> rgba;
  // The box shows only the widest line, so the picture itself is read to prove that each line is
  // centred by its own width. The second line's top is 100 + 10 = 110.
  Draw([&] { m_fonts->DrawString("HI\nH", 240, 100, FontSet::kHCenter, 4, 0, false, false); }, &rgba);
  EXPECT_GT(rgba[(110 * 480 + 237) * 4], 200) << "the second line's H starts at 240 - 6 / 2";
  EXPECT_LT(rgba[(110 * 480 + 236) * 4], 50);
}

TEST_F(FontDrawTest, MarkupSwitchesFontAndColourAndDrawingRestoresIt) {
  std::vector<uint8_t> rgba;
  // #F43 picks font 4 and colour 3, overriding the font 2 passed in the call.
  Box box = Draw([&] { m_fonts->DrawString("#F43H", 20, 20, 0, 2, 0, false, false); }, &rgba);
  EXPECT_EQ(m_fonts->GetFont(4)->GetColorIndex(), 0) << "restored after the draw";
  EXPECT_EQ(box.bottom - box.top, 6) << "the small font";
  ASSERT_GT(box.count, 0);
  // Any lit pixel of the H is the palette's colour 3 (ARGB FF00B6FF).
  bool found = false;
  for (int y = 20; y < 27 && !found; ++y)
    for (int x = 20; x < 25 && !found; ++x) {
      const uint8_t* p = &rgba[(y * 480 + x) * 4];
      if (p[2] < 200) continue;
      found = true;
      EXPECT_LT(p[0], 30);
      EXPECT_NEAR(p[1], 0xB6, 12);
    }
  EXPECT_TRUE(found);
  Box large = Draw([&] { m_fonts->DrawString("#F2H", 20, 20, 0, 4, 0, false, false); });
  EXPECT_EQ(large.bottom - large.top, 13) << "#F2 draws in the large font";
  Box outlined = Draw([&] { m_fonts->DrawString("H", 100, 100, 0, 4, 0, true, false); });
  // The outline reaches 3 pixels beyond the glyph on every side: H fills 100 to 104 by 100 to 106,
  // which grows to 97 to 107 by 97 to 109.
  EXPECT_EQ(outlined.left, 97);
  EXPECT_EQ(outlined.right, 107);
  EXPECT_EQ(outlined.top, 97);
  EXPECT_EQ(outlined.bottom, 109);
}

TEST_F(FontDrawTest, AnOutlinedTextOfTwoHundredGlyphsDrawsWhole) {
  // 200 glyphs in four lines, 21 passes each: 4200 quads in one draw, more than the batch holds.
  std::string text;
  for (int line = 0; line < 4; ++line) text += std::string(50, 'H') + (line < 3 ? "\n" : "");
  // The counter is not reset here, so only its growth over this draw is meaningful.
  const uint32_t drawsBefore = Sprite::GetBatchDrawCount();
  std::vector<uint8_t> rgba;
  Box box = Draw([&] { m_fonts->DrawString(text.c_str(), 40, 40, 0, 4, 0, true, false); }, &rgba);
  EXPECT_GE(Sprite::GetBatchDrawCount() - drawsBefore, 4u) << "the batch was flushed when full";
  // Every glyph's middle column is lit: glyph g of line l spans 40 + 6g .. + 4, 40 + 10l .. + 6.
  int unlit = 0;
  for (int line = 0; line < 4; ++line)
    for (int g = 0; g < 50; ++g) unlit += rgba[((40 + 10 * line + 3) * 480 + 40 + 6 * g + 2) * 4] < 200;
  EXPECT_EQ(unlit, 0);
  EXPECT_EQ(box.right, 40 + 6 * 49 + 4 + 3) << "the last glyph's outline";
  EXPECT_EQ(box.bottom, 40 + 30 + 6 + 3);
}

TEST_F(FontDrawTest, StyledAndWrappedRowTextsTakeTheRowsColourAndAlpha) {
  bake::GuiLayoutWriter layout;
  // Row 0: box 200 x 40 at (50, 60), top left, font 4, colour style 3, alpha 255.
  layout.Row(1, 50, 60, {0, 200, 40, 0, 0, 4, 3, 255, -1, 0, 0});
  // Row 1: the same at (50, 160) with colour style 9 (clamped to 4) and alpha 128.
  layout.Row(1, 50, 160, {0, 200, 40, 0, 0, 4, 9, 128, -1, 0, 0});
  // Row 2: a narrow box for wrapping, 12 wide and 1000 tall.
  layout.Row(1, 300, 0, {0, 12, 1000, 0, 0, 4, 0, 255, -1, 0, 0});
  const std::string bytes = layout.Build();
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
  GuiManager* gui = GuiManager::GetInstance();
  ASSERT_TRUE(gui->GetLayout(5)->Load(stream, static_cast<int32_t>(bytes.size())));
  Font* font = m_fonts->GetFont(4);
  // Colour 1 and alpha 200 differ from what either row sets, so the later checks can tell a
  // restored value from one merely left by the row.
  font->SetColorIndex(1);
  font->SetAlpha(200);

  std::vector<uint8_t> rgba;
  Box one = Draw([&] { gui->DrawRowStyledText(5, "HH", 0, nullptr); }, &rgba);
  EXPECT_EQ(one.left, 50);
  EXPECT_EQ(one.top, 60);
  // (52, 62) lies inside the first H, which covers 50 to 54 by 60 to 66.
  const uint8_t* p = &rgba[(62 * 480 + 52) * 4];
  EXPECT_LT(p[0], 20) << "palette colour 3 is 00B6FF";
  EXPECT_NEAR(p[1], 0xB6, 12);
  EXPECT_GT(p[2], 240);
  EXPECT_EQ(font->GetColorIndex(), 1) << "colour style restored";
  EXPECT_EQ(font->GetAlpha(), 200) << "alpha restored";

  Draw([&] { gui->DrawRowStyledText(5, "HH", 1, nullptr); }, &rgba);
  // Draw has moved a new buffer into rgba, so the earlier pointer is stale and must be taken
  // again.
  p = &rgba[(162 * 480 + 52) * 4];
  // Over the black clear, alpha just scales the colour: 215 x 128 / 255 is about 107.
  EXPECT_NEAR(p[0], 0xD7 * 128 / 255, 12) << "colour style 4 (D7BF59) at alpha 128";
  EXPECT_NEAR(p[1], 0xBF * 128 / 255, 12);

  // Wrapped: one word a line; 60 words make 60 lines, of which 50 are drawn and measured.
  std::string words;
  for (int i = 0; i < 60; ++i) words += "H ";
  int32_t height = 0;
  Box wrapped = Draw([&] { height = gui->DrawRowWrappedText(5, words.c_str(), 2); });
  EXPECT_EQ(height, 50 * 10);
  EXPECT_EQ(wrapped.top, 0);
  EXPECT_EQ(wrapped.bottom, 31 * 10 + 6) << "line 32 is the last on screen; the rest run past its bottom";
  EXPECT_EQ(wrapped.left, 300);
  EXPECT_EQ(gui->GetWrapScratch().lineCount, 50);
  Box shortText = Draw([&] { height = gui->DrawRowWrappedText(5, "H H", 2); });
  EXPECT_EQ(height, 20);
  EXPECT_EQ(shortText.bottom, 16);
  // Empty text, a missing row and a missing text table all return -1, distinct from any real
  // height.
  EXPECT_EQ(gui->DrawRowWrappedText(5, "", 2), -1);
  EXPECT_EQ(gui->DrawRowWrappedText(5, "H", 7), -1) << "no such row";
  EXPECT_EQ(gui->DrawRowWrappedTextById(5, TextTable::MakeId(0, 1), 2), -1) << "no text table";
}

TEST_F(FontDrawTest, RowTextsFollowTheRowsAlignment) {
  bake::TextTableWriter texts;
  ASSERT_TRUE(texts.Set(0, TextTable::MakeId(0, 138), "HI"));
  // The pack must be in the bundle folder before LoadLanguage reads it, just as the gui pack must
  // be before LoadLayouts.
  Write("texts", texts.BuildPack());
  m_texts = std::make_unique<TextTable>(8, 22);
  ASSERT_TRUE(m_texts->LoadLanguage(0));
  bake::GuiLayoutWriter hud;
  // Filler rows, so that the text rows get the indices 23 to 26 used below.
  for (int r = 0; r < 23; ++r) hud.Row(0, 0, 0, {});
  hud.TextRow(100, 60, 120, 30, 1, 2, 4, TextTable::MakeId(0, 138));  // row 23: middle, right
  hud.TextRow(100, 60, 120, 30, 2, 1, 4, TextTable::MakeId(0, 138));  // row 24: bottom, centre
  hud.TextRow(100, 60, 120, 30, 0, 0, 4, TextTable::MakeId(0, 139));  // row 25: no such text
  hud.TextRow(100, 200, 16, 60, 0, 0, 4, TextTable::MakeId(0, 138), 1);  // row 26: a box
  Write("gui", bake::BuildGuiPack({{27, hud.Build()}}));
  GuiManager* gui = GuiManager::GetInstance();
  ASSERT_EQ(gui->LoadLayouts(), 1);

  Box right = Draw([&] { gui->DrawTextIdInRow(TextTable::MakeId(0, 138), 27, 23, 5, 7); });
  // Slide offset, row x and row width, less the text's width of 10: 215.
  EXPECT_EQ(right.left, 5 + 100 + 120 - 10);
  // Half the row height less half the line height: 7 + 60 + 15 - 4 = 78.
  EXPECT_EQ(right.top, 7 + 60 + 15 - 4);
  Box bottom = Draw([&] { gui->DrawRowText(27, 24, 0, 0); });
  // This call takes the text from the row itself instead of from the caller. Centred, it starts at
  // 100 + 120 / 2 - 10 / 2 = 155.
  EXPECT_EQ(bottom.left, 100 + 60 - 5);
  EXPECT_EQ(bottom.top, 60 + 30 - 8);
  Box none = Draw([&] { gui->DrawRowText(27, 25, 0, 0); });
  EXPECT_EQ(none.count, 0);
  Box wrapped = Draw([&] { gui->DrawLayoutTexts(27, 0, 0); });
  // The other rows end at y 90, so anything bright below 200 can only come from row 26.
  EXPECT_GT(wrapped.bottom, 200) << "the box row is drawn too";
  EXPECT_EQ(gui->MeasureRowTextById(27, TextTable::MakeId(0, 138), 26), 10);
  EXPECT_EQ(gui->MeasureRowTextById(27, TextTable::MakeId(0, 139), 26), -1);
}

}  // namespace
}  // namespace gui_test
