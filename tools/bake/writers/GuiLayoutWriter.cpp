// GUI layout rows and the named pack of layouts.
#include "tools/bake/writers/GuiLayoutWriter.h"

#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace bake {

// The layout is one flat run of words with no mark between rows, so the count in the fifth word is
// what tells where a row ends. With three parameters a row takes 5 + 3 = 8 words; a TextRow, with
// 11, takes 16.
GuiLayoutWriter& GuiLayoutWriter::Row(int32_t type, int32_t x, int32_t y,
                                      const std::vector<int32_t>& params) {
  for (int32_t w : {type, 0, x, y, static_cast<int32_t>(params.size())})
    m_words.push_back(static_cast<int16_t>(w));
  for (int32_t p : params) m_words.push_back(static_cast<int16_t>(p));
  ++m_rows;
  return *this;
}

GuiLayoutWriter& GuiLayoutWriter::TextRow(int32_t x, int32_t y, int32_t width, int32_t height,
                                          int32_t vAlign, int32_t hAlign, int32_t font,
                                          int32_t textId, int32_t kind) {
  // Columns 5 to 15: unused, width, height, alignments, font, style, alpha, id, slide, kind.
  return Row(1, x, y, {0, width, height, vAlign, hAlign, font, 0, 255, textId, 0, kind});
}

std::string GuiLayoutWriter::Build() const {
  ByteWriter out;
  for (int16_t w : m_words) out.S16(w);
  return out.AsString();
}

std::string BuildGuiPack(const std::map<int, std::string>& layouts) {
  PackWriter pack;
  // The map iterates in ascending index order, so layouts are added by number rather than by name:
  // index 9, named gui_level10.level, comes after index 8.
  for (const auto& [index, bytes] : layouts)
    pack.Add("gui_level" + std::to_string(index + 1) + ".level", bytes);
  return pack.Build();
}

}  // namespace bake
