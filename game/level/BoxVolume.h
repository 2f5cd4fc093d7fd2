// BoxVolume (record type 235): an oriented box that marks a region of the level, kept in the box
// volume table under its record id (it is not a level object). Its centre and orientation come
// from the placement "Position", its full size from the collision record "CollisionData"; the link
// pass turns them into axis bounds around the centre. Flying NPCs take the first box that
// contains them as their flying area.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/CollisionBlock.h"
#include "game/level/PlacementBlock.h"

class LevelNode;

class BoxVolume {
 public:
  static constexpr int32_t kRecordType = 235;

  BoxVolume() = default;
  BoxVolume(const BoxVolume&) = delete;
  BoxVolume& operator=(const BoxVolume&) = delete;

  // Registers the creator (into the table) and the link step that computes every box's bounds.
  static void RegisterLevelKind();
  // The link step: ComputeBounds of every box in the table.
  static void LinkAll();
  // The first box in table order that contains the point; null when none does.
  static BoxVolume* FindContaining(const Vector3& point);

  void Load(const LevelNode& record);
  // Starts the placement (resolving what it is attached to), then bounds = centre -/+ size / 2,
  // ordered per axis. The placement's scale is not applied.
  void ComputeBounds();
  // Whether the point, turned into the box's frame about its centre, lies within the bounds; the
  // faces count as inside.
  bool Contains(const Vector3& point) const;

  const Vector3& GetMinimum() const { return m_minimum; }
  const Vector3& GetMaximum() const { return m_maximum; }
  const Vector3& GetSize() const { return m_box.m_size; }
  PlacementBlock& GetPlacement() { return m_placement; }

 private:
  CollisionBlock m_box;
  PlacementBlock m_placement;
  Vector3 m_minimum{-1.0f, -1.0f, -1.0f};
  Vector3 m_maximum{1.0f, 1.0f, 1.0f};
};
