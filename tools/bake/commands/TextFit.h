// The text fit check: every text of every language, measured with the baked fonts in the layout
// row it is drawn in, must fit the row's box (one line: as wide and as tall as the box at most;
// a wrapped box: its lines as tall as the box at most, no word wider than it).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bake {

// A text the game draws in a layout row besides the row's own: its id, and the number every
// %d of it shows at most.
struct DrawnText {
  int32_t id = -1;
  int32_t sample = 88;
};
// (layout, row) -> the texts drawn there.
using LayoutTexts = std::map<std::pair<int, int>, std::vector<DrawnText>>;

// Reads the layout sources of a folder (GuiCommands.cpp): the layouts and the texts their rows
// name. False, said on stderr, for a malformed line.
bool ReadLayoutSources(const std::string& dir, std::map<int, std::string>* layouts, LayoutTexts* drawn);

// Measures every text of the bundle's "texts" pack with its "fonts", in the rows of its "gui"
// pack (and the button pictures of its "sprites"). Prints one line per text that does not fit;
// false when any does not, or when a pack cannot be read.
bool CheckTextFit(const std::string& bundle, const LayoutTexts& drawn);

}  // namespace bake
