// The code point inventories of the Japanese, Korean and Chinese fonts: ascending UTF-16 code
// points, glyph i of the font being entry i. Shared by the fonts and the baker that draws them.
#pragma once
#include <cstdint>

// Table of kind 1 (Japanese), 2 (Korean) or 3 (Chinese) and its length; null for kind 0.
const uint16_t* GetGlyphTable(int32_t kind, int32_t* count);
