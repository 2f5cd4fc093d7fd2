// Path (record type 105): a curve through waypoints placed in the level. At its first Start it
// turns the "Position" of every waypoint row, through the "GlobalPosition" placement, into the
// control points of its PathCurve and samples it; placements, claw paths, camera rails and
// scripts then query that curve. The path itself never updates.
#pragma once
#include <cstdint>
#include <memory>

#include "game/level/LevelObject.h"
#include "game/level/PropertyAnimation.h"

class PathCurve;
class PlacementBlock;

class Path final : public LevelObject, public PropertyAnimationTarget {
 public:
  static constexpr int32_t kRecordType = 105;

  Path();
  ~Path() override;

  static void RegisterLevelKind();

  // Waypoint data, the placement from "GlobalPosition", "PathSpeed" and "Closed"; creates the
  // curve when there is at least one waypoint row.
  void Load(LevelNode* record) override;
  // Builds the curve once; every call leaves the path out of the level update.
  void Start() override;
  void Update(int32_t dtMs) override { (void)dtMs; }
  // The waypoint data is never played: every track is refused.
  bool SetProperty(PropertyAnimationTrack& track, const void* value) override;

  // The curve; null for a path without waypoint rows.
  PathCurve* GetCurve() const { return m_curve.get(); }
  PlacementBlock* GetPlacement() const { return m_placement.get(); }
  bool IsStarted() const { return m_started; }
  float GetPathSpeed() const { return m_pathSpeed; }
  bool IsClosed() const { return m_closed; }

 private:
  PropertyAnimation m_waypoints{this};
  std::unique_ptr<PlacementBlock> m_placement;
  std::unique_ptr<PathCurve> m_curve;
  float m_pathSpeed = 0.0f;
  bool m_closed = false;
  bool m_started = false;
};
