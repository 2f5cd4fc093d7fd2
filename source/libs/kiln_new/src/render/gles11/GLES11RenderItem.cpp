// Render items of the OpenGL ES 1.1 back end: format-group registration and the pool range.
#include "render/gles11/GLES11RenderItem.h"

#include "render/VertexData.h"
#include "render/gles11/GLES11Driver.h"

GLES11RenderItem::~GLES11RenderItem() { Unregister(); }

void GLES11RenderItem::SetVertexData(VertexData* v) {
  vertexData = v;
  vertexFormat = v ? static_cast<uint32_t>(v->formatFlags) : 0u;
}

void GLES11RenderItem::Register() {
  // Only the driver that made the item numbers it; another (or none) leaves it unregistered.
  if (GLES11Driver* driver = GLES11Driver::Live(m_driverSerial)) driver->RegisterRenderItem(this);
}

void GLES11RenderItem::Unregister() {
  if (GLES11Driver* driver = GLES11Driver::Live(m_driverSerial)) driver->Pool().Free(poolHandle);
  poolHandle = 0;
  pooledCount = 0;
  dirty = 1;
}
