// SpatialCell (record type 97): one visibility cell, a box placed by "Position" and sized by
// "Box". While enabled it keeps its bit of the manager's visible mask set as long as the hero
// (or the mount he rides) is inside; disabled, its bit stays set so nothing in it is hidden.
#pragma once
#include <cstdint>
#include <memory>

#include "core/Math3D.h"
#include "game/level/LevelObject.h"

class BoxCollider;
class Character;
class CollisionBlock;
class PlacementBlock;

class SpatialCell : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 97;

  SpatialCell();
  ~SpatialCell() override;

  static void RegisterLevelKind();

  // "Position" and "Box" into owned, attached blocks.
  void Load(LevelNode* record) override;
  // The cell collider (only for a box above the size threshold) and its bounds, the test collider.
  void Start() override;
  // Does the hero's body collider (his mount's while riding) overlap the cell? Updates the
  // cell's bit on a change.
  void Update(int32_t dtMs) override;
  void SetEnabled(bool enabled) override;

  // Whether the box (world min and max) lies within the cell; a cell without a collider holds
  // nothing, nor does a box 0.1 or less thick along an axis.
  bool ContainsBox(const Vector3& boxMin, const Vector3& boxMax);
  // The same for a model's bounds: a wider sphere test and no thickness limit.
  bool ContainsModelBounds(const Vector3& boxMin, const Vector3& boxMax);

  int32_t GetCellIndex() const { return m_cellIndex; }
  void SetCellIndex(int32_t index) { m_cellIndex = index; }
  bool IsHeroInside() const { return m_inside != 0; }
  bool HasCollider() const { return m_cellCollider != nullptr; }
  const Vector3& GetBoundsMin() const { return m_boundsMin; }
  const Vector3& GetBoundsMax() const { return m_boundsMax; }

 private:
  bool BoundsFit(const Vector3& centre, const Vector3& size);

  std::unique_ptr<PlacementBlock> m_placement;
  std::unique_ptr<CollisionBlock> m_box;
  std::unique_ptr<BoxCollider> m_cellCollider;
  std::unique_ptr<BoxCollider> m_testCollider;
  Vector3 m_boundsMin{-1.0f, -1.0f, -1.0f};
  Vector3 m_boundsMax{1.0f, 1.0f, 1.0f};
  uint32_t m_inside = 0;
  int32_t m_cellIndex = -1;
  Character* m_hero = nullptr;  // not owned
};
