// Texts of the camera debug overlays: at the screen point of a world point, or at a screen
// point, in the font set's first slot. Nothing without a font set or a render driver.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

// At the projection of the world point; nothing when it lies behind the camera.
void DrawCameraDebugText(const Vector3& world, const char* text);
void DrawCameraDebugScreenText(int32_t x, int32_t y, const char* text, int32_t anchor);
