// GLES11RenderItem: a render item of the OpenGL ES 1.1 back end. Registering gives it the
// format group of its vertex format (its batch key's low half); batchable items keep a range
// of pre-transformed vertices in the driver's pool, refreshed when the item is dirty.
#pragma once
#include <cstdint>

#include "render/RenderItem.h"

class GLES11RenderItem : public RenderItem {
 public:
  // driverSerial: the serial of the driver that made the item (its pool holds the range).
  explicit GLES11RenderItem(uint32_t driverSerial) : m_driverSerial(driverSerial) {}
  ~GLES11RenderItem() override;

  void SetPosition(const float* xyz) override {
    RenderItem::SetPosition(xyz);
    dirty = 1;
  }
  void SetWorldMatrix(const float* matrix) override {
    worldMatrix = matrix;
    dirty = 1;
  }
  void SetVertexData(VertexData* v) override;
  void Register() override;
  void Invalidate() override { dirty = 1; }
  void Unregister() override;

  uint32_t vertexFormat = 0;
  uint32_t poolHandle = 0;
  int32_t pooledCount = 0;
  uint8_t dirty = 1;

 private:
  uint32_t m_driverSerial = 0;
};
