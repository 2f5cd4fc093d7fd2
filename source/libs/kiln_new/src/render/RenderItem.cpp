// The render-item operations shared by both back ends.
#include "render/RenderItem.h"

void RenderItem::SetPosition(const float* xyz) {
  if (!xyz) return;
  position[0] = xyz[0];
  position[1] = xyz[1];
  position[2] = xyz[2];
}
