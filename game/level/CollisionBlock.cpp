// Reading a collision block.
#include "game/level/CollisionBlock.h"

#include "core/InternedString.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/level/LevelNode.h"

// Reads a shape and its surface flags from a record, using the block's present values as defaults,
// so that several records can be loaded over one another.
void CollisionBlock::Load(const LevelNode& record) {
  static const InternedString kSize("Size"), kModel("Model"), kType("Collision Type"), kMaterial("GPMatType");
  // The new type is read only further down. A fresh block starts as kBox, so its first load looks
  // for "Size" even in a mesh record.
  if (m_collisionType == kBox) {
    float size[3] = {m_size.x, m_size.y, m_size.z};
    record.GetPropertyVector3(kSize, size);
    m_size = Vector3(size[0], size[1], size[2]);
  } else {
    record.GetPropertyInt(kModel, m_modelId);
  }
  record.GetPropertyInt(kType, m_collisionType);
  int32_t material = -1;
  record.GetPropertyInt(kMaterial, material);
  if (material >= 0) m_surfaceFlags = SurfaceFlags::FromGPMatType(material);
}
