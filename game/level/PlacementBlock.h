// PlacementBlock: where a level object stands: position, rotation (also kept as the initial
// rotation that bound rotations compose with) and scale, read from the object's embedded
// "Position" record. This holds the free placement; binding to objects, nodes and paths is not
// built yet, so every placement is free (attach type 0) and its updates report no change.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/DefinitionBlock.h"

class LevelObject;

class PlacementBlock final : public DefinitionBlock {
 public:
  PlacementBlock() = default;
  ~PlacementBlock() = default;
  PlacementBlock(const PlacementBlock&) = delete;
  PlacementBlock& operator=(const PlacementBlock&) = delete;

  // "Position", "Rotation" (also the initial rotation), "Scale".
  void Load(const LevelNode& record) override;
  void Start() override {}
  // The placement's transform: the rotation's matrix with the position as translation, each of
  // the three axis rows scaled by the matching scale component.
  void BuildMatrix(Matrix4& out) const;

  Vector3 m_position;
  Vector3 m_previousPosition;
  Quaternion m_rotation;
  Quaternion m_initialRotation;
  Vector3 m_scale{1.0f, 1.0f, 1.0f};
  int32_t m_boundId = 0;
  LevelObject* m_parent = nullptr;  // the object bound at start; null while free
  int32_t m_attachType = 0;         // 0 free
};
