// CollisionBlock: the property block that collision geometry and box-shaped objects read their
// shape from: a box of a given size (collision type 0) or a collision mesh built from a model of
// the model pack (type 1), and the surface flags of its "GPMatType". The shape key read is chosen
// by the type the block holds before the read, so a block loaded first from its owner's record
// (which sets the type) and then from the embedded collision record reads the model exactly for
// type 1.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/DefinitionBlock.h"

class CollisionBlock final : public DefinitionBlock {
 public:
  static constexpr int32_t kBox = 0;
  static constexpr int32_t kMesh = 1;

  CollisionBlock() = default;
  ~CollisionBlock() = default;

  // "Size" (type 0) or "Model" (otherwise), then "Collision Type", then "GPMatType": a value of 0
  // or more replaces the surface flags; missing or negative keeps them.
  void Load(const LevelNode& record) override;

  int32_t m_collisionType = kBox;
  uint32_t m_surfaceFlags = 0;
  Vector3 m_size;  // full edge lengths of the box
  int32_t m_modelId = 0;
};
