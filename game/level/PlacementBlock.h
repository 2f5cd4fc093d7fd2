// PlacementBlock: where a level object stands and what it follows: position, rotation (also kept
// as the initial rotation that bound rotations compose with) and scale, read from the object's
// embedded "Position" record; attachment to a path object's curve that it runs along (looping or
// stopping at the ends, offset in the path frame), binding to another model object (optionally at
// its nearest "Position_Dummy") or to a node of its model, a timed run along any curve, and its
// checkpoint state. Attach types: 0 free, 1 bound to an object, 2 to a node of its model, 4 path.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/DefinitionBlock.h"

class LevelObject;
class ModelObject;
class PathCurve;
class SceneNode;
class Stream;

class PlacementBlock final : public DefinitionBlock {
 public:
  static constexpr int32_t kFree = 0;
  static constexpr int32_t kBoundToObject = 1;
  static constexpr int32_t kBoundToNode = 2;
  static constexpr int32_t kOnPath = 4;

  PlacementBlock() = default;
  ~PlacementBlock() = default;
  PlacementBlock(const PlacementBlock&) = delete;
  PlacementBlock& operator=(const PlacementBlock&) = delete;

  void Load(const LevelNode& record) override;
  // Resolves the bound object and the path. Attach types 1 and 2 need a model object, type 4 a
  // path with a curve: a missing object or one of the wrong kind leaves the placement free (logged).
  void Start() override;
  // The placement's transform: the rotation's matrix with the position as translation, each of
  // the three axis rows scaled by the matching scale component.
  void BuildMatrix(Matrix4& out) const;

  // Recomputes the position; true when an axis moved by more than 5e-5.
  bool UpdatePosition(int32_t dtMs);
  // Recomputes the rotation; true when a component changed.
  bool UpdateRotation();
  // Starts a timed run along the curve; a duration below 1 ends it (at the curve's last point).
  void SetRunPath(PathCurve* curve, int32_t durationMs);
  // Moves a path-attached placement within its path frame, clamped by the offset limits (true
  // when the side or up offset was clamped) or, without limits, kept inside the camera's view
  // narrowed by the side and up percentages (true when pulled back to a negative side or up).
  bool MoveOnPath(float side, float along, float up);
  bool IsOnPath() const { return m_attachType == kOnPath; }
  void DetachFromPath(const PlacementBlock& source);
  void CopyPathAttachment(const PlacementBlock& source);
  // Suspends (forgetting the bound node) or resumes following for attach types 1 and 2.
  void SetBindingEnabled(bool on);
  // The bound object as a model object; null when unbound.
  ModelObject* GetBoundModelObject() const;
  SceneNode* GetBoundNode() const { return m_boundNode; }

  // The attach type, and for a path attachment its run state. LoadState takes the saved attach
  // type only where it can hold (free, or what the placement resolved at start), range-checks
  // the control index and sample cursor against the curve and skips values outside it; false
  // when truncated.
  bool SaveState(Stream& out) const;
  bool LoadState(Stream& in);

  // The position plus an offset (side, along, up) in the path frame at the current tangent.
  Vector3 PathFramePoint(const Vector3& point, const Vector3& offset) const;

  Vector3 m_position;
  Vector3 m_previousPosition;
  Quaternion m_rotation;
  Quaternion m_initialRotation;
  Vector3 m_scale{1.0f, 1.0f, 1.0f};
  int32_t m_boundId = 0;
  LevelObject* m_parent = nullptr;       // the object bound at start; null while free
  LevelObject* m_boundObject = nullptr;  // followed while bound
  int32_t m_attachType = kFree;
  Vector3 m_attachOffset;
  int32_t m_closestDummy = -2;  // -2 none, -1 choose at the next update
  bool m_useDummyRotation = false;
  Vector3 m_dummyAxisFactors;
  bool m_rotatedOffset = false;
  int32_t m_boundNodeIndex = 0;
  SceneNode* m_boundNode = nullptr;  // a node of the bound object's model
  PathCurve* m_runPath = nullptr;
  int32_t m_runClock = 0;
  int32_t m_pathObjectId = 0;
  PathCurve* m_pathCurve = nullptr;  // belongs to the path object
  float m_pathSpeed = 0.0f;
  int32_t m_controlIndex = 0;
  int32_t m_sampleCursor = 0;
  int32_t m_pathStartMode = 0;  // 0 first point, 1 closest point, 2 relative to an object, 3 percentage
  int32_t m_relativeObjectId = 0;
  LevelObject* m_relativeObject = nullptr;
  float m_relativeDistance = 0.0f;
  const PlacementBlock* m_relativePlacement = nullptr;
  float m_percentage = 0.0f;
  Vector3 m_pathOffset;    // side, along, up
  Vector3 m_offsetLimits;  // side, along, up
  Vector3 m_pathAnchor;
  Vector3 m_pathPoint;
  Vector3 m_pathTangent{0.0f, 1.0f, 0.0f};
  int32_t m_pathState = 0;  // 0 running
  int32_t m_sidePercent = 0;
  int32_t m_upPercent = 0;
  Quaternion m_pathRotation;
  float m_rollAngle = 0.0f;
  float m_pitchAngle = 0.0f;
  bool m_bindingSuspended = false;
  bool m_loops = true;

 private:
  // The path point at the anchor and the tangent there.
  void PlaceOnPath(int32_t sign);
  // Finds the bound node for attach type 2; false (node index -1) when it cannot be found.
  bool ResolveBoundNode();
  bool FollowObject();
  bool FollowNode();
  // The view part of MoveOnPath; false when the position lies inside the view or there is no camera.
  bool KeepInView();
};
