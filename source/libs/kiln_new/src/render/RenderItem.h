// RenderItem: what the scene queues every frame: vertex data, material, world matrix and a
// position for distance sorting. The fields are the same for both back ends.
#pragma once
#include <cstdint>

class Material;
class VertexData;

class RenderItem {
 public:
  RenderItem() = default;
  virtual ~RenderItem() = default;
  RenderItem(const RenderItem&) = delete;
  RenderItem& operator=(const RenderItem&) = delete;

  // Copies three floats.
  virtual void SetPosition(const float* xyz);
  virtual float* GetPosition() { return position; }
  // The matrix (16 floats) is not copied and not owned.
  virtual void SetWorldMatrix(const float* matrix) { worldMatrix = matrix; }
  virtual const float* GetWorldMatrix() { return worldMatrix; }
  virtual void SetMaterial(Material* m) { material = m; }
  virtual Material* GetMaterial() { return material; }
  virtual void SetVertexData(VertexData* v) { vertexData = v; }
  virtual VertexData* GetVertexData() { return vertexData; }
  // Asks the driver for a registration handle (-1 on the 2.0 back end).
  virtual void Register() = 0;
  virtual void Invalidate() = 0;
  virtual void Unregister() = 0;
  virtual void SetBatchable(bool flag) { batchable = flag ? 1 : 0; }

  int32_t registration = -1;
  int32_t unused = 0;
  float distance = 0.0f;
  uint8_t queued = 0;
  uint8_t batchable = 1;
  // Level of detail handed to shaders as "mesh.lod".
  int32_t lod = 0;
  Material* material = nullptr;
  const float* worldMatrix = nullptr;
  VertexData* vertexData = nullptr;
  float position[3] = {0.0f, 0.0f, 0.0f};
};
