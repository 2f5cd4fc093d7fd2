// GLES2RenderItem: a render item of the OpenGL ES 2.0 back end. The back end keeps no item
// registry: registering answers -1, invalidating and unregistering do nothing.
#pragma once
#include "render/RenderItem.h"

class GLES2RenderItem : public RenderItem {
 public:
  void Register() override { registration = -1; }
  void Invalidate() override {}
  void Unregister() override {}
};
