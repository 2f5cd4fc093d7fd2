// CameraTarget (record type 100): a point the camera uses, made of one to three moving points
// (placements that may follow an object, a node or a path); the target point is their centroid
// and its rotation the product of theirs. It has no model of its own.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/ModelObject.h"

class PathCurve;
class PlacementBlock;
class Stream;

class CameraTarget final : public ModelObject {
 public:
  static constexpr int32_t kRecordType = 100;
  static constexpr int32_t kMaxPoints = 3;

  CameraTarget() = default;
  ~CameraTarget() override;

  static void RegisterLevelKind();

  // The record's base fields (no model, no "Position"), the count ("Num" + 1) and the points
  // "Position1" to "Position3" that the count asks for (at most three).
  void Load(LevelNode* record) override;
  void Start() override;
  void SetEnabled(bool enabled) override;
  // Moves every attached or path-running point.
  void Update(int32_t dtMs) override;
  // The model-object state, then each loaded point's state in order. False when cut short.
  bool SaveState(Stream& out) override;
  bool LoadState(Stream& in) override;
  // Point 1's bound object.
  LevelObject* GetParent() const override;
  // Point 1 runs the curve for that long; the target then follows point 1 alone.
  void RunPath(PathCurve* path, int32_t durationMs) override;
  // The centroid, as the model interface's position.
  void GetPosition(float (&out)[3]) const override;

  // Average of the counted points; (0, 0, 0) for a count outside 1..3.
  Vector3 GetCentroid() const;
  // q3 * (q2 * q1) for three points, q2 * q1 for two, q1 for one; identity for other counts.
  Quaternion GetRotation() const;
  // Point 1's position := point.
  void SetPointPosition(const Vector3& point);
  // True when the object is the bound object of a counted point.
  bool HasPointOwner(const LevelObject* object) const;
  PlacementBlock* GetPlacement() const override { return m_points[0]; }
  PlacementBlock* GetPoint(int32_t i) const { return i >= 0 && i < kMaxPoints ? m_points[i] : nullptr; }
  int32_t GetCount() const { return m_count; }

 private:
  PlacementBlock* m_points[kMaxPoints] = {};  // owned
  int32_t m_count = 1;
};
