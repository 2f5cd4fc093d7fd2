// What the weapon screen's source files share (defined in WeaponScreen.cpp): the viewport, the
// hero's weapon sets and a layout row frame's rectangle on the screen.
#pragma once
#include <cstdint>

#include "game/interface/input/TouchRect.h"
#include "render/RenderDriver.h"

class WeaponSets;

namespace weapon_screen {

ScreenRect Viewport();
float ViewportHeight();
WeaponSets* HeroSets();
int32_t Language();
// A frame's rectangle n moved to where the row draws the frame; false without it.
bool RowFrameRect(int32_t layout, int32_t row, int32_t n, TouchRect* out);
inline int32_t SquaredLength(int32_t x, int32_t y) { return x * x + y * y; }

}  // namespace weapon_screen
