// Reading a placement record, resolving what it follows, running it along paths and its
// checkpoint state.
#include "game/level/PlacementBlock.h"

#include <cmath>
#include <cstring>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/LevelLists.h"
#include "game/application/MathHelpers.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/LevelObject.h"
#include "game/level/ModelObject.h"
#include "game/level/Path.h"
#include "game/level/PathCurve.h"
#include "scene/AnimatedModel.h"
#include "scene/Camera.h"
#include "scene/StaticModel.h"

namespace {

// Works out where a level object stands and how it is turned: free, bound to an object, bound to a
// node of its model, or on a path. Load reads the settings, and Start turns ids into pointers.
// After that UpdatePosition belongs before UpdateRotation, since the heading on a path is the
// tangent the position step left behind. On a path the place has three layers: m_pathAnchor moves
// along the polygon, m_pathPoint is its match on the smooth curve, and m_position adds the offset.
constexpr float kChangeThreshold = 5e-5f;

// Compared axis by axis with a small threshold, so tiny rounding differences do not count as
// movement.
bool Moved(const Vector3& a, const Vector3& b) {
  return std::fabs(a.x - b.x) > kChangeThreshold || std::fabs(a.y - b.y) > kChangeThreshold ||
         std::fabs(a.z - b.z) > kChangeThreshold;
}

Vector3 ReadVector(const LevelNode& record, const InternedString& key, const Vector3& fallback) {
  float v[3] = {fallback.x, fallback.y, fallback.z};
  record.GetPropertyVector3(key, v);
  return Vector3(v[0], v[1], v[2]);
}

// A limit on squared distance: dummies farther than about 3162 units are not taken.
constexpr float kNoDummyYet = 9999999.0f;

Vector3 Rotate(const Quaternion& q, const Vector3& v) {
  Matrix4 m;
  MatrixSetRotation(m.m, q);
  return MatrixTransformVector(m.m, v);
}

// The horizontal right and matching up axes of the view and the view's size at the camera's
// look target; zero without a camera.
void ViewAtTarget(Vector3& right, Vector3& up, float& width, float& height) {
  right = up = Vector3();
  width = height = 0.0f;
  CameraMgr* manager = CameraMgr::PeekInstance();
  Camera* camera = manager ? manager->GetEngineCamera() : nullptr;
  if (!camera) return;
  right = camera->GetRight();
  right.z = 0.0f;
  right.Normalize();
  up = camera->GetUp();
  const float* target = manager->GetEye(CameraMgr::kLookTarget);
  const float distance = (Vector3(target[0], target[1], target[2]) - camera->GetWorldPosition()).Length();
  // With a field of view of 90 degrees and a target 10 away, the view is 2 * 10 * tan(45 degrees)
  // = 20 high there; an aspect ratio of 1.5 makes it 30 wide.
  height = 2.0f * distance * std::tan(camera->GetFieldOfView() * 0.5f);
  width = height * camera->GetEffectiveAspectRatio();
}

bool WriteAll(Stream& out, const void* data, int32_t size) { return out.Write(data, size) == size; }

template <typename T>
bool ReadValue(Stream& in, T& value) {
  return in.Read(&value, static_cast<int32_t>(sizeof(T))) == static_cast<int32_t>(sizeof(T));
}

}  // namespace

void PlacementBlock::Load(const LevelNode& record) {
  static const InternedString kPosition("Position"), kRotation("Rotation"), kScale("Scale"),
      kAttachType("AttachType"), kBindEntity("Bind_To_Entity"), kAttachOffset("AttachOffset"),
      kRotatedOffset("RotatedOffset"), kClosest("bUseClosestPositionDummy"), kRotX("bUsePositionDummyRotX"),
      kRotY("bUsePositionDummyRotY"), kRotZ("bUsePositionDummyRotZ"), kBindNode("Bind_To_Node"),
      kPathAttached("PathAttached"), kPathSpeed("PathSpeed"), kPathPos("PathPos"), kCustomPos("PathCustomPos"),
      kDFEntity("PathDFEntity"), kDFDistance("PathDFDistance"), kPathOffset("PathOffset"),
      kOffsetCustom("PathOffsetCustom"), kPathState("PathState"), kLoopMode("PathLoopMode");
  m_position = ReadVector(record, kPosition, m_position);
  m_previousPosition = m_position;
  float q[4] = {m_rotation.x, m_rotation.y, m_rotation.z, m_rotation.w};
  if (record.GetPropertyRotation(kRotation, q)) m_rotation = Quaternion(q[0], q[1], q[2], q[3]);
  // UpdateRotation combines this with the followed object's rotation anew each time; using
  // m_rotation instead would pile up the turns.
  m_initialRotation = m_rotation;
  m_scale = ReadVector(record, kScale, m_scale);
  record.GetPropertyInt(kAttachType, m_attachType);
  record.GetPropertyInt(kBindEntity, m_boundId);
  m_attachOffset = ReadVector(record, kAttachOffset, m_attachOffset);
  record.GetPropertyBool(kRotatedOffset, m_rotatedOffset);
  bool closest = false;
  record.GetPropertyBool(kClosest, closest);
  if (closest) {
    m_closestDummy = -1;
    bool rx = false, ry = false, rz = false;
    record.GetPropertyBool(kRotX, rx);
    record.GetPropertyBool(kRotY, ry);
    record.GetPropertyBool(kRotZ, rz);
    m_dummyAxisFactors = Vector3(rx ? -1.0f : 0.0f, ry ? -1.0f : 0.0f, rz ? 1.0f : 0.0f);
    m_useDummyRotation = rx || ry || rz;
  }
  if (m_attachType == kBoundToNode) {
    int32_t node[2] = {m_boundId, m_boundNodeIndex};
    // The call answers the type code; a shorter value overwrites only the leading id.
    if (record.GetPropertyTyped(kBindNode, node, sizeof node) != -1) {
      m_boundId = node[0];
      m_boundNodeIndex = node[1];
    }
  }
  if (m_attachType == kOnPath) {
    record.GetPropertyInt(kPathAttached, m_pathObjectId);
    record.GetPropertyFloat(kPathSpeed, m_pathSpeed);
    // How Start picks the first place: 1 nearest to the recorded position, 2 at a distance from
    // another object on the same path, 3 at a percentage of the length, anything else at point 0.
    record.GetPropertyInt(kPathPos, m_pathStartMode);
    if (m_pathStartMode == 3) record.GetPropertyFloat(kCustomPos, m_percentage);
    if (m_pathStartMode == 2) {
      record.GetPropertyInt(kDFEntity, m_relativeObjectId);
      record.GetPropertyFloat(kDFDistance, m_relativeDistance);
    }
    int32_t customOffset = 0;
    record.GetPropertyInt(kPathOffset, customOffset);
    if (customOffset != 0) {
      // Cleared first so that the fallback of the read below is zero and not the earlier offset.
      m_pathOffset = Vector3();
      m_pathOffset = ReadVector(record, kOffsetCustom, m_pathOffset);
    }
    record.GetPropertyInt(kPathState, m_pathState);
    int32_t loopMode = 0;
    record.GetPropertyInt(kLoopMode, loopMode);
    m_loops = loopMode == 0;
  }
}

void PlacementBlock::Start() {
  m_boundObject = nullptr;
  m_boundNode = nullptr;
  const bool needsModel = m_attachType == kBoundToObject || m_attachType == kBoundToNode;
  if (m_attachType != kFree && m_boundId >= 0) {
    LevelObject* object = GetLevelObjectById(m_boundId);
    if (!object || (needsModel && !object->HasModel())) {
      if (needsModel) {
        Log("placement: bound object %d is %s; the placement stays free", m_boundId,
            object ? "not a model object" : "missing");
        m_attachType = kFree;
      }
    } else {
      m_parent = object;
      m_boundObject = object;
      if (object->HasModel()) static_cast<ModelObject*>(object)->AddAttachedObject(this);
    }
  } else if (needsModel) {
    Log("placement: attach type %d without an object to follow; the placement stays free", m_attachType);
    m_attachType = kFree;
  }
  if (m_attachType != kOnPath) return;

  LevelObject* object = GetLevelObjectById(m_pathObjectId);
  Path* path = object && object->GetClassId() == Path::kRecordType ? static_cast<Path*>(object) : nullptr;
  // The path may not have had its own Start yet, and until then its curve has no points.
  // Path::Start builds the curve once, so its later call does not build it again.
  if (path) path->Start();
  m_pathCurve = path ? path->GetCurve() : nullptr;
  // At least one segment is needed: m_controlIndex has to stay between 0 and the point count minus
  // 2.
  if (!m_pathCurve || m_pathCurve->GetPointCount() < 2) {
    Log("placement: %d names no path with two points or more; the placement stays free", m_pathObjectId);
    m_pathCurve = nullptr;
    m_attachType = kFree;
    return;
  }
  PathCurve& curve = *m_pathCurve;
  // GetPointOnSegment needs the distance table; without it the anchor would come back unchanged
  // and the object would move along the straight polygon.
  curve.BuildLengths();
  m_pathAnchor = curve.GetPoint(0).position;
  m_controlIndex = 0;
  m_sampleCursor = 0;
  if (m_pathStartMode == 3) {
    m_pathAnchor = curve.GetPointAtPercent(m_percentage, m_controlIndex);
  } else if (m_pathStartMode == 2) {
    m_relativeObject = GetLevelObjectById(m_relativeObjectId);
    if (!m_relativeObject) {
      m_pathStartMode = 0;
      m_pathSpeed = 0.0f;
    } else if (m_relativeObject->HasModel()) {
      const PlacementBlock* other = static_cast<ModelObject*>(m_relativeObject)->GetPlacement();
      // Control index and anchor mean something only on the same curve, and a placement cannot
      // keep a distance from itself. The test also fails while the other one has not found its
      // curve yet.
      if (other && other != this && other->m_pathCurve == m_pathCurve) {
        m_relativePlacement = other;
        m_controlIndex = other->m_controlIndex;
        m_sampleCursor = other->m_sampleCursor;
        m_pathAnchor = curve.Advance(other->m_pathAnchor, m_controlIndex, m_relativeDistance);
      }
    }
  } else if (m_pathStartMode == 1) {
    int32_t segment = 0;
    // Uses the recorded position, so this must come before m_position is overwritten below.
    // Segment -1, nothing near enough, becomes 0.
    m_pathAnchor = curve.ClosestPointOnPolygon(m_position, segment);
    m_controlIndex = segment >= 0 ? segment : 0;
  }
  PlaceOnPath(1);
  m_position = m_previousPosition = PathFramePoint(m_pathPoint, m_pathOffset);
  m_rollAngle = m_pitchAngle = 0.0f;
  DirectionToRotation(m_rotation, nullptr, nullptr, m_pathTangent, Vector3(0.0f, 0.0f, 1.0f));
  m_pathRotation = m_rotation;
}

// Carries the anchor from the polygon over to the curve. GetPointOnSegment also updates
// m_sampleCursor, which then names the sample step whose direction becomes the tangent, so the two
// calls cannot be swapped. Needs m_pathCurve to be set.
void PlacementBlock::PlaceOnPath(int32_t sign) {
  PathCurve& curve = *m_pathCurve;
  m_pathPoint = curve.GetPointOnSegment(m_pathAnchor, m_controlIndex, m_sampleCursor, sign);
  Vector3 tangent = curve.GetDirection(m_pathPoint, m_sampleCursor, true);
  tangent.Normalize();
  // A degenerate step keeps the last good heading.
  if (tangent.LengthSquared() > 0.0f) m_pathTangent = tangent;
}

// Offset x goes sideways in the horizontal plane, y along the path and z up from it. On a path
// heading along +y these are the world axes, so an offset of (2, 0, 1) adds exactly (2, 0, 1).
Vector3 PlacementBlock::PathFramePoint(const Vector3& point, const Vector3& offset) const {
  const Vector3& t = m_pathTangent;
  Vector3 side(t.y, -t.x, 0.0f);
  side.Normalize();
  Vector3 up = side.Cross(t);
  up.Normalize();
  return point + side * offset.x + t * offset.y + up * offset.z;
}

bool PlacementBlock::UpdatePosition(int32_t dtMs) {
  const Vector3 before = m_position;
  if (m_attachType == kOnPath) {
    if (m_pathState == 0 && m_pathCurve) {
      PathCurve& curve = *m_pathCurve;
      float speed = m_pathSpeed;
      if (m_pathStartMode == 2 && m_relativePlacement && m_relativePlacement->m_pathCurve == m_pathCurve) {
        // Placed from the other's anchor each time instead of adding up steps, so the distance
        // between the two does not drift. The other's speed is taken only for its sign, in the end
        // tests and the search direction below.
        m_controlIndex = m_relativePlacement->m_controlIndex;
        m_pathAnchor = curve.Advance(m_relativePlacement->m_pathAnchor, m_controlIndex, m_relativeDistance);
        speed = m_relativePlacement->m_pathSpeed;
      } else {
        // Speed is per second and dtMs in milliseconds: 5 for 50 ms moves the anchor 0.25.
        m_pathAnchor = curve.Advance(m_pathAnchor, m_controlIndex, speed * static_cast<float>(dtMs) * 0.001f);
      }
      const int32_t samples = curve.GetSampleCount();
      const int32_t points = curve.GetPointCount();
      // The cursor still comes from the last placing, so the end is noticed one update later. A
      // loop resets cursor, index and anchor together, for they must describe one place; without a
      // loop this update still places the object and later ones skip it.
      if (speed > 0.0f && m_sampleCursor >= samples - 2) {
        if (m_loops) {
          m_sampleCursor = 0;
          m_controlIndex = 0;
          m_pathAnchor = curve.GetPoint(0).position;
        } else {
          m_pathState = 1;
        }
      } else if (speed < 0.0f && m_sampleCursor < 1) {
        if (m_loops) {
          // Wrapping backwards starts over from the far end of the last segment.
          m_controlIndex = points - 2;
          m_pathAnchor = curve.GetPoint(points - 1).position;
          m_sampleCursor = samples - 1;
        } else {
          m_pathState = 1;
        }
      }
      PlaceOnPath(speed < 0.0f ? -1 : 1);
      m_position = PathFramePoint(m_pathPoint, m_pathOffset);
    }
  } else if (m_attachType == kBoundToNode) {
    FollowNode();
  } else if (m_attachType == kBoundToObject) {
    FollowObject();
  } else if (m_runPath) {
    m_runClock += dtMs;
    // m_position is passed in directly, so it keeps its value when the run writes nothing. The run
    // is dropped once the last point is passed.
    if (m_runPath->AdvanceRun(m_position, m_runClock)) m_runPath = nullptr;
  }
  const bool changed = Moved(m_position, before);
  m_previousPosition = before;
  return changed;
}

ModelObject* PlacementBlock::GetBoundModelObject() const {
  return m_boundObject && m_boundObject->HasModel() ? static_cast<ModelObject*>(m_boundObject) : nullptr;
}

bool PlacementBlock::ResolveBoundNode() {
  m_boundNode = nullptr;
  ModelObject* bound = GetBoundModelObject();
  AnimatedModel* model = bound ? bound->GetModelInstance().GetModel() : nullptr;
  if (model && m_boundNodeIndex >= 0) {
    // Node indices of the level file count the model's nodes without node data.
    int32_t counted = 0;
    for (int i = 0; SceneNode* node = model->GetNode(i); ++i) {
      if (node->IsDummy()) continue;
      // Only nodes that are not dummies count: in a model with a real node, a dummy and another
      // real node, index 1 is the third node.
      if (counted++ == m_boundNodeIndex) {
        m_boundNode = node;
        return true;
      }
    }
  }
  // Clearing the index stops FollowNode and UpdateRotation from searching the model again on every
  // update.
  m_boundNodeIndex = -1;
  return false;
}

bool PlacementBlock::FollowNode() {
  if (!m_boundNode && m_boundNodeIndex >= 0 && !m_bindingSuspended) ResolveBoundNode();
  if (!m_boundNode) return false;
  m_boundNode->UpdateWorldTransformRecursive();
  const float* world = m_boundNode->GetWorldMatrix().m;
  // A rotated offset goes through the whole node matrix and swings with the node; a plain one is
  // added along the world axes.
  m_position = m_rotatedOffset ? MatrixTransformPoint(world, m_attachOffset) : MatrixTranslation(world) + m_attachOffset;
  return true;
}

bool PlacementBlock::FollowObject() {
  ModelObject* bound = GetBoundModelObject();
  if (!bound || m_bindingSuspended) return false;
  const ModelInstance& model = bound->GetModelInstance();
  if (m_closestDummy == -1) {
    float best = kNoDummyYet;
    // Set before the search: if no dummy is found, -2 stays and the search is not made again.
    m_closestDummy = -2;
    for (int32_t i = 0; i < model.GetDummyCount(0); ++i) {
      const float d2 = (model.GetDummyWorldPosition(0, i) - m_position).LengthSquared();
      if (d2 < best) {
        best = d2;
        m_closestDummy = i;
      }
    }
  }
  const PlacementBlock* boundPlacement = bound->GetPlacement();
  const bool boundOnPath = boundPlacement && boundPlacement->IsOnPath();
  Vector3 offset = m_attachOffset;
  if (m_rotatedOffset) offset = Rotate(boundOnPath ? boundPlacement->m_pathRotation : m_rotation, offset);
  if (m_closestDummy >= 0) {
    m_position = model.GetDummyWorldPosition(0, m_closestDummy) + offset;
    return true;
  }
  float p[3];
  bound->GetPosition(p);
  const Vector3 boundPosition(p[0], p[1], p[2]);
  if (!boundOnPath) {
    m_position = boundPosition + offset;
    return true;
  }
  const Vector3& limits = boundPlacement->m_offsetLimits;
  // Without limits the placement follows the point on the path, so the bound object's own sideways
  // and upward offset is not copied.
  if (limits.x == 0.0f && limits.y == 0.0f && limits.z == 0.0f) {
    m_position = boundPlacement->m_pathPoint + offset;
    return true;
  }
  Vector3 right, up;
  float width = 0.0f, height = 0.0f;
  // The place is shifted against the bound object's offset, as a share of the view. An offset of
  // half the limit in a view 20 wide gives 0.5 * 20 * -0.5 = -5 along the view's right axis.
  ViewAtTarget(right, up, width, height);
  // A limit of 0 on one axis leaves that axis without a share of the view.
  const float side = limits.x != 0.0f ? boundPlacement->m_pathOffset.x / limits.x * width * -0.5f : 0.0f;
  const float rise = limits.z != 0.0f ? boundPlacement->m_pathOffset.z / limits.z * height * -0.5f : 0.0f;
  m_position = boundPosition + offset + right * side + up * rise;
  return true;
}

bool PlacementBlock::UpdateRotation() {
  if (m_attachType == kBoundToNode) {
    if (!m_boundNode && m_boundNodeIndex >= 0 && !m_bindingSuspended) ResolveBoundNode();
    if (!m_boundNode) return false;
    m_boundNode->UpdateWorldTransformRecursive();
    Quaternion node;
    Quaternion::FromMatrix(node, m_boundNode->GetWorldMatrix().m);
    const Quaternion before = m_rotation;
    m_rotation = Quaternion::Multiply(m_initialRotation, node);
    return m_rotation != before;
  }
  if (m_attachType == kBoundToObject) {
    ModelObject* bound = GetBoundModelObject();
    if (!bound || m_bindingSuspended) return false;
    const Quaternion before = m_rotation;
    m_rotation = Quaternion::Multiply(m_initialRotation, bound->GetModelInstance().GetRotation());
    return m_rotation != before;
  }
  if (m_attachType != kOnPath || m_pathState != 0) return false;
  const Quaternion before = m_rotation;
  Quaternion rotation;
  DirectionToRotation(rotation, nullptr, nullptr, m_pathTangent, Vector3(0.0f, 0.0f, 1.0f));
  // Stored before roll and pitch are applied, since FollowObject turns offsets by the plain
  // heading.
  m_pathRotation = rotation;
  if (m_rollAngle != 0.0f) {
    const float s = std::sin(m_rollAngle);
    // A quaternion built from sin and cos of an angle turns by twice that angle, so m_rollAngle is
    // half of the turn: 0.5 rolls by 1 radian. The same holds for m_pitchAngle.
    const Quaternion turn(m_pathTangent.x * s, m_pathTangent.y * s, m_pathTangent.z * s, std::cos(m_rollAngle));
    rotation = Quaternion::Multiply(rotation, turn);
  }
  if (m_pitchAngle != 0.0f) {
    Vector3 side(m_pathTangent.y, -m_pathTangent.x, 0.0f);
    side.Normalize();
    const float s = std::sin(m_pitchAngle);
    const Quaternion turn(side.x * s, side.y * s, side.z * s, std::cos(m_pitchAngle));
    rotation = Quaternion::Multiply(rotation, turn);
  }
  m_rotation = rotation;
  return m_rotation != before;
}

void PlacementBlock::SetRunPath(PathCurve* curve, int32_t durationMs) {
  if (durationMs < 1) {
    m_runPath = nullptr;
    if (curve && curve->GetPointCount() > 0) m_position = curve->GetPoint(curve->GetPointCount() - 1).position;
    return;
  }
  m_runPath = curve;
  m_runClock = 0;
  if (!curve) return;
  // The progress of a run is kept in the curve, so one curve can carry only one run at a time; a
  // second StartRun resets the first runner as well.
  curve->StartRun(durationMs);
  if (curve->GetPointCount() > 0) m_position = curve->GetPoint(0).position;
}

bool PlacementBlock::MoveOnPath(float side, float along, float up) {
  m_pathOffset = m_pathOffset + Vector3(side, along, up);
  bool clamped = false;
  const bool limited = m_offsetLimits.x != 0.0f || m_offsetLimits.y != 0.0f || m_offsetLimits.z != 0.0f;
  if (limited) {
    auto clamp = [](float& v, float bound) {
      if (bound == 0.0f) return false;
      const float b = std::fabs(bound);
      if (v > b) {
        v = b;
        return true;
      }
      if (v < -b) {
        v = -b;
        return true;
      }
      return false;
    };
    // The percentage narrows the limit: a limit of 10 at 80 percent stops at 8. Passing the
    // sideways or upward bound is reported to the caller; the bound along the path is applied
    // without a report.
    clamped |= clamp(m_pathOffset.x, m_offsetLimits.x * static_cast<float>(m_sidePercent) * 0.01f);
    clamp(m_pathOffset.y, m_offsetLimits.y);
    clamped |= clamp(m_pathOffset.z, m_offsetLimits.z * static_cast<float>(m_upPercent) * 0.01f);
  }
  m_previousPosition = m_position;
  m_position = PathFramePoint(m_pathPoint, m_pathOffset);
  // Fixed limits replace the view test; the view is used only when all three limits are 0.
  if (limited) return clamped;
  return KeepInView();
}

bool PlacementBlock::KeepInView() {
  CameraMgr* manager = CameraMgr::PeekInstance();
  Camera* camera = manager ? manager->GetEngineCamera() : nullptr;
  if (!camera) return false;
  Vector3 right, up;
  float width = 0.0f, height = 0.0f;
  ViewAtTarget(right, up, width, height);
  const float* look = manager->GetEye(CameraMgr::kLookTarget);
  const Vector3 target(look[0], look[1], look[2]);
  float halfWidth = width * 0.5f, halfHeight = height * 0.5f;
  // A margin of 100 % or more leaves that direction alone.
  if (m_sidePercent <= 99 || m_upPercent <= 99) {
    // Each percentage takes its share off the half size: for a view 20 wide and 80 percent, 10 -
    // 80 * 20 * 0.005 = 2 is left on each side of the target.
    if (m_sidePercent <= 99) halfWidth -= static_cast<float>(m_sidePercent) * width * 0.005f;
    if (m_upPercent <= 99) halfHeight -= static_cast<float>(m_upPercent) * height * 0.005f;
  }
  const Vector3 corners[4] = {target - right * halfWidth + up * halfHeight, target + right * halfWidth + up * halfHeight,
                              target + right * halfWidth - up * halfHeight, target - right * halfWidth - up * halfHeight};
  // Everything is projected from the eye onto the plane through the path point across the path,
  // then measured on that plane's side and up axes.
  const Vector3 eye = camera->GetWorldPosition();
  const Vector3& normal = m_pathTangent;
  Vector3 side(normal.y, -normal.x, 0.0f);
  side.Normalize();
  Vector3 rise = side.Cross(normal);
  rise.Normalize();
  auto onPlane = [&](const Vector3& p, float& u, float& v) {
    const Vector3 ray = p - eye;
    const float across = normal.Dot(ray);
    Vector3 hit = p;
    // Follows the line from the eye through p to the plane. A line parallel to the plane has no
    // single meeting point, so p is used as it is.
    if (across != 0.0f) hit = eye + ray * (normal.Dot(m_pathPoint - eye) / across);
    u = side.Dot(hit - m_pathPoint);
    v = rise.Dot(hit - m_pathPoint);
  };
  float qu[4], qv[4], tu = 0.0f, tv = 0.0f;
  for (int i = 0; i < 4; ++i) onPlane(corners[i], qu[i], qv[i]);
  onPlane(target, tu, tv);
  const float pu = side.Dot(m_position - m_pathPoint), pv = rise.Dot(m_position - m_pathPoint);
  auto cross = [](float ax, float ay, float bx, float by) { return ax * by - ay * bx; };
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    // The sign tells on which side of the edge the position lies. Inside, the signs agree,
    // whichever way round the projected corners run; a position exactly on an edge counts for
    // neither side.
    const float c = cross(qu[j] - qu[i], qv[j] - qv[i], pu - qu[i], pv - qv[i]);
    positive += c > 0.0f;
    negative += c < 0.0f;
  }
  if (positive == 0 || negative == 0) return false;
  // The edge that the line from the projected target to the position crosses.
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const float ex = qu[j] - qu[i], ey = qv[j] - qv[i], dx = pu - tu, dy = pv - tv;
    const float denominator = cross(dx, dy, ex, ey);
    if (denominator == 0.0f) continue;
    // Both values are fractions, along the line from target to position and on the edge; the two
    // cross only if both lie in 0..1.
    const float along = cross(qu[i] - tu, qv[i] - tv, ex, ey) / denominator;
    const float on = cross(qu[i] - tu, qv[i] - tv, dx, dy) / denominator;
    if (along < 0.0f || along > 1.0f || on < 0.0f || on > 1.0f) continue;
    const float length2 = ex * ex + ey * ey;
    // The position goes to the nearest point of the crossed edge, not to the crossing, so the
    // object can slide along the border. For an edge from (0, 0) to (10, 0) and a position at (4,
    // 3), k is 0.4.
    float k = length2 > 0.0f ? ((pu - qu[i]) * ex + (pv - qv[i]) * ey) / length2 : 0.0f;
    k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
    const Vector3 kept = m_pathPoint + side * (qu[i] + ex * k) + rise * (qv[i] + ey * k);
    m_position = kept;
    // The offset is worked out again to match, or the next MoveOnPath would start from the place
    // outside the view. The kept point lies on the plane, so the part along the path becomes 0.
    m_pathOffset = Vector3(side.Dot(kept - m_pathPoint), normal.Dot(kept - m_pathPoint), rise.Dot(kept - m_pathPoint));
    return m_pathOffset.x < 0.0f || m_pathOffset.z < 0.0f;
  }
  return false;
}

void PlacementBlock::DetachFromPath(const PlacementBlock& source) {
  if (m_attachType != kOnPath) return;
  m_attachType = kFree;
  m_pathCurve = nullptr;
  m_relativeObject = nullptr;
  m_relativePlacement = nullptr;
  m_position = source.m_position;
  m_previousPosition = source.m_previousPosition;
  m_rotation = source.m_rotation;
}

void PlacementBlock::CopyPathAttachment(const PlacementBlock& source) {
  if (source.m_attachType != kOnPath) return;
  m_attachType = kOnPath;
  m_pathObjectId = source.m_pathObjectId;
  // The curve pointer is shared, not owned; the path must outlive both placements. Cursor, anchor
  // and tangent are copied with it, so the copy goes on from the same place without a Start.
  m_pathCurve = source.m_pathCurve;
  m_pathSpeed = source.m_pathSpeed;
  m_controlIndex = source.m_controlIndex;
  m_sampleCursor = source.m_sampleCursor;
  m_pathStartMode = source.m_pathStartMode;
  m_relativeObjectId = source.m_relativeObjectId;
  m_relativeObject = source.m_relativeObject;
  m_relativeDistance = source.m_relativeDistance;
  m_relativePlacement = source.m_relativePlacement;
  m_percentage = source.m_percentage;
  m_pathOffset = source.m_pathOffset;
  m_pathAnchor = source.m_pathAnchor;
  m_pathPoint = source.m_pathPoint;
  m_pathTangent = source.m_pathTangent;
  m_pathState = source.m_pathState;
  m_loops = source.m_loops;
  m_position = m_previousPosition = source.m_position;
  m_rotation = source.m_rotation;
}

void PlacementBlock::SetBindingEnabled(bool on) {
  m_bindingSuspended = !on;
  if (!on) {
    m_boundNode = nullptr;
    return;
  }
  // The model must be in place by now, for a failed search clears the node index and the node is
  // not looked for again.
  if (m_attachType == kBoundToNode) ResolveBoundNode();
}

bool PlacementBlock::SaveState(Stream& out) const {
  // Other attach types store these 4 bytes alone. A path placement adds six values of 4 bytes,
  // three vectors of 12 and the state, 68 bytes in all; LoadState must read them in the same
  // order.
  bool ok = WriteAll(out, &m_attachType, 4);
  if (m_attachType != kOnPath) return ok;
  ok = ok && WriteAll(out, &m_pathSpeed, 4) && WriteAll(out, &m_controlIndex, 4) && WriteAll(out, &m_sampleCursor, 4) &&
       WriteAll(out, &m_pathStartMode, 4) && WriteAll(out, &m_relativeDistance, 4) && WriteAll(out, &m_percentage, 4);
  for (const Vector3* v : {&m_pathOffset, &m_pathAnchor, &m_pathPoint}) {
    const float f[3] = {v->x, v->y, v->z};
    ok = ok && WriteAll(out, f, 12);
  }
  return ok && WriteAll(out, &m_pathState, 4);
}

bool PlacementBlock::LoadState(Stream& in) {
  int32_t attachType = 0;
  if (!ReadValue(in, attachType)) {
    Log("placement: checkpoint state ends before its attach type");
    return false;
  }
  if (attachType != kOnPath) {
    // A saved binding is taken only if the bound model object is at hand. The return value is true
    // either way, as the 4 bytes of this state have been read.
    const bool followable = (attachType == kBoundToObject || attachType == kBoundToNode) && GetBoundModelObject();
    if (attachType == kFree || followable) m_attachType = attachType;
    else if (attachType != m_attachType) Log("placement: saved attach type %d cannot be taken; kept %d", attachType, m_attachType);
    return true;
  }
  // Everything is read into locals first, so a short stream changes nothing in the placement.
  float speed = 0.0f, distance = 0.0f, percentage = 0.0f;
  int32_t control = 0, cursor = 0, startMode = 0, state = 0;
  float v[3][3] = {};
  bool ok = ReadValue(in, speed) && ReadValue(in, control) && ReadValue(in, cursor) && ReadValue(in, startMode) &&
            ReadValue(in, distance) && ReadValue(in, percentage);
  for (int i = 0; ok && i < 3; ++i) ok = in.Read(v[i], 12) == 12;
  ok = ok && ReadValue(in, state);
  if (!ok) {
    Log("placement: checkpoint state of a path attachment is truncated; nothing applied");
    return false;
  }
  // A placement whose path did not resolve this time stays as it is; its bytes are still consumed.
  if (!m_pathCurve) return true;
  m_attachType = kOnPath;
  m_pathSpeed = speed;
  if (control >= 0 && control <= m_pathCurve->GetPointCount() - 2) m_controlIndex = control;
  else Log("placement: saved control index %d is outside the path; kept %d", control, m_controlIndex);
  if (cursor >= 0 && cursor < m_pathCurve->GetSampleCount()) m_sampleCursor = cursor;
  else Log("placement: saved sample cursor %d is outside the path; kept %d", cursor, m_sampleCursor);
  if (startMode >= 0 && startMode <= 3) m_pathStartMode = startMode;
  m_relativeDistance = distance;
  m_percentage = percentage;
  m_pathOffset = Vector3(v[0][0], v[0][1], v[0][2]);
  m_pathAnchor = Vector3(v[1][0], v[1][1], v[1][2]);
  m_pathPoint = Vector3(v[2][0], v[2][1], v[2][2]);
  m_pathState = state;
  // The tangent is not saved, so it is worked out here from the loaded anchor and cursor before
  // the offset is applied; the path point is worked out again as well.
  PlaceOnPath(m_pathSpeed < 0.0f ? -1 : 1);
  m_position = m_previousPosition = PathFramePoint(m_pathPoint, m_pathOffset);
  return true;
}

void PlacementBlock::BuildMatrix(Matrix4& out) const {
  out.SetIdentity();
  MatrixSetRotation(out.m, m_rotation);
  const float scale[3] = {m_scale.x, m_scale.y, m_scale.z};
  // Each row is one local axis, so scaling rows stretches the object along its own axes before it
  // is turned. The translation is written afterwards and stays unscaled.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) out.m[row * 4 + col] *= scale[row];
  }
  out.m[12] = m_position.x;
  out.m[13] = m_position.y;
  out.m[14] = m_position.z;
}
