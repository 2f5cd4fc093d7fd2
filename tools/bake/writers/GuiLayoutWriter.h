// Writes GUI layouts: rows of little-endian signed 16-bit words (type, an unused word, x, y,
// parameter count P, then P parameters), and the "gui" pack that names them
// "gui_level<k+1>.level" for layout index k.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bake {

class GuiLayoutWriter {
 public:
  // Appends a row; parameters are the words from column 5 on.
  GuiLayoutWriter& Row(int32_t type, int32_t x, int32_t y, const std::vector<int32_t>& params);
  // A text row: box width and height, alignments (0 top/left, 1 centre, 2 bottom/right),
  // font slot, colour style, alpha, text id, slide direction, kind (0 line, 1 wrapped box).
  GuiLayoutWriter& TextRow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t vAlign,
                           int32_t hAlign, int32_t font, int32_t textId, int32_t kind = 0);
  size_t RowCount() const { return m_rows; }
  std::string Build() const;

 private:
  std::vector<int16_t> m_words;
  size_t m_rows = 0;
};

// The "gui" pack of layouts by index (0 to 81).
std::string BuildGuiPack(const std::map<int, std::string>& layouts);

}  // namespace bake
