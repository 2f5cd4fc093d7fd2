// Camera debug texts drawn in a short 2D pass of their own.
#include "game/collision/camera/CameraDebugText.h"

#include "game/application/MathHelpers.h"
#include "game/interface/sprites/FontSet.h"
#include "render/RenderDriver.h"

// Turns world points into whole screen pixels and sends both kinds of text through one routine,
// which brackets the string draw with a 2D pass.
void DrawCameraDebugScreenText(int32_t x, int32_t y, const char* text, int32_t anchor) {
  FontSet* fonts = FontSet::GetInstance();
  RenderDriver* driver = GetRenderDriver();
  if (!fonts || !driver || !text) return;
  const bool entered = driver->Begin2D();
  fonts->DrawString(text, x, y, anchor, 0, 0, false, false);
  // Pairs End2D only with a Begin2D that returned true; after a false return the text is still
  // drawn.
  if (entered) driver->End2D();
}

void DrawCameraDebugText(const Vector3& world, const char* text) {
  Vector3 screen = world;
  if (!WorldToScreen(screen)) return;
  DrawCameraDebugScreenText(static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y), text, 0);
}
