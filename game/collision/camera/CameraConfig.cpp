// Camera description blocks: loading, linking by id, the offset rotation and the copies.
#include "game/collision/camera/CameraConfig.h"

#include <cmath>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/collision/camera/CameraOrientationArea.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/level/AreaShape.h"
#include "game/level/CameraData.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelCameraArea.h"
#include "game/level/Path.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"

namespace {

constexpr float kZeroMultiplier = 5e-5f;

// True when no axis is to be rotated, which RotateOffset takes as the sign to use the offset
// exactly as written.
bool IsZeroMultiplier(const Vector3& m) {
  return std::fabs(m.x) <= kZeroMultiplier && std::fabs(m.y) <= kZeroMultiplier && std::fabs(m.z) <= kZeroMultiplier;
}

Vector3 ReadVector(const LevelNode& record, const InternedString& key) {
  float v[3] = {0.0f, 0.0f, 0.0f};
  record.GetPropertyVector3(key, v);
  return Vector3(v[0], v[1], v[2]);
}

// X and Y share one switch and are negated, while Z has its own and keeps its sign. With only the
// first switch on the result is (-1, -1, 0), so an offset of (1, 2, 3) becomes (-1, -2, 0) before
// it is rotated.
Vector3 Multipliers(const LevelNode& record, const InternedString& rotate, const InternedString& rotateZ) {
  bool xy = false, z = false;
  record.GetPropertyBool(rotate, xy);
  record.GetPropertyBool(rotateZ, z);
  return Vector3(xy ? -1.0f : 0.0f, xy ? -1.0f : 0.0f, z ? 1.0f : 0.0f);
}

// Starts from -1, which FindCameraObject takes as no reference and passes over without a log line.
int32_t ReadId(const LevelNode& record, const InternedString& key) {
  int32_t id = -1;
  record.GetPropertyInt(key, id);
  return id;
}

}  // namespace

// Compares the object's class with the expected record type, so that the callers can cast the
// result with static_cast. A negative id gives null silently; an unknown id or a wrong type is
// logged.
LevelObject* FindCameraObject(int32_t id, int32_t recordType, const char* what) {
  if (id < 0) return nullptr;
  LevelObject* object = GetLevelObjectById(id);
  if (!object) {
    Log("camera: %s %d names no object", what, id);
    return nullptr;
  }
  if (object->GetClassId() != recordType) {
    Log("camera: %s %d is an object of record type %d, not %d; ignored", what, id, object->GetClassId(), recordType);
    return nullptr;
  }
  return object;
}

// The quaternion's rotation matrix, transposed and written out, which undoes the rotation of a
// unit quaternion. For a quarter turn about z, with z and w 0.7071, the vector (1, 0, 0) becomes
// (0, -1, 0), where the quaternion itself would give (0, 1, 0).
Vector3 RotateByConjugate(const Quaternion& q, const Vector3& v) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return Vector3(v.x * (1 - 2 * y * y - 2 * z * z) + v.y * (2 * x * y + 2 * w * z) + v.z * (2 * x * z - 2 * w * y),
                 v.x * (2 * x * y - 2 * w * z) + v.y * (1 - 2 * x * x - 2 * z * z) + v.z * (2 * y * z + 2 * w * x),
                 v.x * (2 * x * z + 2 * w * y) + v.y * (2 * y * z - 2 * w * x) + v.z * (1 - 2 * x * x - 2 * y * y));
}

Vector3 NormalizedOrSelf(const Vector3& v) {
  Vector3 n = v;
  n.Normalize();
  return n;
}

// The shorter way round between two angles in radians, from 0 to pi. For 0.1 and 6.2 the
// difference 6.1 is more than half a turn, so the gap is about 0.18. Full turns drop out through
// fmod.
float CameraAngleGap(float a, float b) {
  float d = std::fmod(std::fabs(a - b), kTwoPi);
  if (d > kPi) d = kTwoPi - d;
  return d;
}

// ---- CameraOffsets ----

void CameraOffsets::Load(const LevelNode& record) {
  // The keys are interned once, on the first call, and reused for every record after that.
  static const InternedString kOffset("Offset"), kRotate("RotateOffset"), kRotateZ("RotateOffsetZ"),
      kFocus("FocusOffset"), kRotateFocus("RotateFocusOffset"), kRotateFocusZ("RotateFocusOffsetZ"),
      kSpeed("CameraSpeed");
  m_offset = ReadVector(record, kOffset);
  m_offsetMultipliers = Multipliers(record, kRotate, kRotateZ);
  m_focusOffset = ReadVector(record, kFocus);
  m_focusMultipliers = Multipliers(record, kRotateFocus, kRotateFocusZ);
  record.GetPropertyFloat(kSpeed, m_cameraSpeed);
}

// ---- CameraSource ----

CameraSource::~CameraSource() { delete m_attachedPosition; }

// The type is read first because it decides about the rest: distances and priority belong to path
// sources only. References to other objects are left to Link.
void CameraSource::Load(const LevelNode& record) {
  static const InternedString kType("Type"), kMin("DistanceMinimum"), kMax("DistanceMaximum"),
      kPriority("PointPriority");
  record.GetPropertyInt(kType, m_type);
  if (m_type != kPathTarget) return;
  record.GetPropertyFloat(kMin, m_distanceMinimum);
  record.GetPropertyFloat(kMax, m_distanceMaximum);
  record.GetPropertyInt(kPriority, m_pointPriority);
}

// Turns the record's ids into pointers, for the one reference that fits the type. It needs the
// type from Load, and the objects referred to must already be registered.
void CameraSource::Link(const LevelNode& record) {
  static const InternedString kDummy("PositionDummy"), kPath("PathTarget"), kArea("AreaTarget"),
      kMesh("MeshTarget"), kAttached("AttachedPosition");
  switch (m_type) {
    case kPositionDummy:
      m_positionDummy =
          static_cast<CameraTarget*>(FindCameraObject(ReadId(record, kDummy), CameraTarget::kRecordType, "PositionDummy"));
      break;
    case kPathTarget:
      m_pathTarget = static_cast<Path*>(FindCameraObject(ReadId(record, kPath), Path::kRecordType, "PathTarget"));
      if (m_pathTarget) m_pathTarget->Start();
      break;
    case kAreaTarget: {
      const int32_t id = ReadId(record, kArea);
      // These areas are looked up in a table of their own type, so no check of the record type is
      // needed before the pointer is stored.
      m_areaTarget = ObjectTable<CameraOrientationArea>::GetOrCreate()->Find(id);
      if (!m_areaTarget) Log("camera: AreaTarget %d names no camera orientation area", id);
      break;
    }
    case kMeshTarget: {
      const int32_t id = ReadId(record, kMesh);
      m_meshTarget = ObjectTable<ModelCameraArea>::GetOrCreate()->Find(id);
      if (!m_meshTarget) Log("camera: MeshTarget %d names no model camera area", id);
      break;
    }
    case kAttachedPosition:
      // Frees the block of an earlier Link, which would otherwise leak. The block belongs to this
      // source and is deleted in its destructor.
      delete m_attachedPosition;
      m_attachedPosition = new (std::nothrow) PlacementBlock();
      if (m_attachedPosition) {
        record.LoadBlock(kAttached, *m_attachedPosition);
        m_attachedPosition->Start();
      }
      break;
    default:
      break;
  }
}

// ---- CameraConfig ----

CameraConfig::~CameraConfig() { ReleaseOffsets(); }

// Deletes the offsets only if they are owned; borrowed ones belong to a CameraConfigData or to
// another config. Pointer and flag are always cleared together.
void CameraConfig::ReleaseOffsets() {
  if (m_ownsOffsets) delete m_offsets;
  m_offsets = nullptr;
  m_ownsOffsets = false;
}

void CameraConfig::SetOffsets(CameraOffsets* offsets, bool owned) {
  // When the same block is set again only its ownership changes. Going through ReleaseOffsets
  // would delete an owned block and then keep a pointer to it.
  if (offsets == m_offsets) {
    m_ownsOffsets = owned && offsets;
    return;
  }
  ReleaseOffsets();
  m_offsets = offsets;
  // A null pointer is never marked as owned, so a failed allocation in Load leaves Link free to
  // look for offsets.
  m_ownsOffsets = owned && offsets;
}

void CameraConfig::Load(const LevelNode& record) {
  static const InternedString kType("Type"), kConfigSource("CameraConfigSource"), kConfigData("CameraConfigData"),
      kUseDummy("UsePositionDummy"), kInputAxis("InputAxis");
  record.LoadBlock(kType, m_source);
  int32_t configSource = 0;
  record.GetPropertyInt(kConfigSource, configSource);
  // Source 0 means that the offsets are written in this record and belong to the config. With any
  // other value they stay empty until Link finds the shared block.
  if (configSource == 0) {
    CameraOffsets* own = new (std::nothrow) CameraOffsets();
    if (own) record.LoadBlock(kConfigData, *own);
    SetOffsets(own, true);
  } else {
    ReleaseOffsets();
  }
  record.GetPropertyBool(kUseDummy, m_usePositionDummy);
  record.GetPropertyInt(kInputAxis, m_inputAxis);
}

void CameraConfig::Link(const LevelNode& record) {
  static const InternedString kType("Type"), kTarget("PositionTarget"), kConfig("CameraConfig");
  record.LinkBlock(kType, m_source);
  if (m_usePositionDummy) {
    m_positionTarget =
        static_cast<CameraTarget*>(FindCameraObject(ReadId(record, kTarget), CameraTarget::kRecordType, "PositionTarget"));
  }
  // Owned offsets came from the record itself in Load, so there is no shared block to look up.
  if (m_ownsOffsets) return;
  auto* data = static_cast<CameraConfigData*>(
      FindCameraObject(ReadId(record, kConfig), CameraConfigData::kRecordType, "CameraConfig"));
  if (data) {
    // Borrowed from the data object, which therefore has to outlive this config's use of them.
    SetOffsets(&data->GetOffsets(), false);
  } else {
    // If the id names no usable block, the config gets default offsets of its own.
    SetOffsets(new (std::nothrow) CameraOffsets(), true);
  }
}

Vector3 CameraConfig::RotateOffset(const Vector3& v, const Vector3& m) const {
  // Without this return, multipliers of zero would wipe out the offset instead of leaving it
  // unrotated.
  if (IsZeroMultiplier(m)) return v;
  // The multipliers are applied before the rotation. With (-1, -1, 1) the offset (0, 5, 2) becomes
  // (0, -5, 2) and is then turned by m_orientation.
  return RotateByConjugate(m_orientation, Vector3(v.x * m.x, v.y * m.y, v.z * m.z));
}

Vector3 CameraConfig::GetOffset() const {
  return m_offsets ? RotateOffset(m_offsets->m_offset, m_offsets->m_offsetMultipliers) : Vector3();
}

Vector3 CameraConfig::GetFocusOffset() const {
  return m_offsets ? RotateOffset(m_offsets->m_focusOffset, m_offsets->m_focusMultipliers) : Vector3();
}

// Looks at the target's centroid if the config uses one and it is present, otherwise starts from
// the eye itself. The focus offset is added in both cases.
Vector3 CameraConfig::GetLookAtPoint(const Vector3& eye) const {
  Vector3 base = eye;
  if (m_usePositionDummy) {
    if (CameraTarget* target = GetLookTarget()) base = target->GetCentroid();
  }
  return base + GetFocusOffset();
}

// Sets the m_orientation that GetOffset and GetFocusOffset rotate with, so it has to run before
// them whenever the direction has changed. Z serves as the up axis.
void CameraConfig::UpdateRotation(const Vector3& from, const Vector3& to) {
  DirectionToRotation(m_orientation, nullptr, nullptr, NormalizedOrSelf(to - from), Vector3(0.0f, 0.0f, 1.0f));
}

// An object counts as the target if it is the look target itself or owns one of that target's
// points. A config that does not use a target never matches.
bool CameraConfig::IsTarget(const LevelObject* object) const {
  if (!m_usePositionDummy || !object) return false;
  const CameraTarget* target = GetLookTarget();
  if (!target) return false;
  return object == target || target->HasPointOwner(object);
}

// The attached position is not copied, because the source object deletes it and two owners would
// free it twice. The other source pointers refer to level objects and can be shared.
void CameraConfig::CopyTo(CameraConfig& destination) const {
  // Copying onto itself would reach SetOffsets with the same block and owned false, and the config
  // would never delete it.
  if (&destination == this) return;
  destination.m_source.m_type = m_source.m_type;
  destination.m_source.m_distanceMinimum = m_source.m_distanceMinimum;
  destination.m_source.m_distanceMaximum = m_source.m_distanceMaximum;
  destination.m_source.m_pointPriority = m_source.m_pointPriority;
  destination.m_source.m_positionDummy = m_source.m_positionDummy;
  destination.m_source.m_pathTarget = m_source.m_pathTarget;
  destination.m_source.m_areaTarget = m_source.m_areaTarget;
  destination.m_source.m_meshTarget = m_source.m_meshTarget;
  destination.m_positionTarget = m_positionTarget;
  destination.m_targetOverride = m_targetOverride;
  destination.m_sourceOverride = m_sourceOverride;
  destination.m_typeOverride = m_typeOverride;
  // The destination only borrows the offsets, so it must not use them after this config has
  // released them.
  destination.SetOffsets(m_offsets, false);
  destination.m_usePositionDummy = m_usePositionDummy;
  destination.m_inputAxis = m_inputAxis;
  destination.m_orientation = m_orientation;
}

void CameraConfig::ResetOverrides() {
  // The effective type is taken before the overrides are cleared below, so the reset goes to the
  // curve, quad or shape that was in use under them. Other types have nothing to reset.
  switch (GetEffectiveType()) {
    case CameraSource::kPathTarget:
      if (PathCurve* curve = GetPathCurve()) curve->ResetRun();
      break;
    case CameraSource::kAreaTarget:
      if (CameraAreaQuad* quad = GetAreaQuad()) quad->ResetRig();
      break;
    case CameraSource::kMeshTarget:
      if (AreaShape* shape = GetMeshShape()) shape->ResetRig();
      break;
    default:
      break;
  }
  m_targetOverride = nullptr;
  m_sourceOverride = nullptr;
  m_typeOverride = -1;
}

float CameraConfig::GetCameraSpeed() const { return m_offsets ? m_offsets->m_cameraSpeed : 0.0f; }

// Null unless Link has found a path, so callers have to check, as ResetOverrides does.
PathCurve* CameraConfig::GetPathCurve() const { return m_source.m_pathTarget ? m_source.m_pathTarget->GetCurve() : nullptr; }

CameraAreaQuad* CameraConfig::GetAreaQuad() const {
  return m_source.m_areaTarget ? m_source.m_areaTarget->GetQuad() : nullptr;
}

// Distance and angle read as 0 when no area is linked, which cannot be told from an area that
// really holds 0.
float CameraConfig::GetAreaDistance() const { return m_source.m_areaTarget ? m_source.m_areaTarget->m_distance : 0.0f; }

float CameraConfig::GetAreaAngle() const { return m_source.m_areaTarget ? m_source.m_areaTarget->m_angle : 0.0f; }

// The same rules hold for the mesh source: a null shape, and 0 for distance and angle, when no
// model area is linked.
AreaShape* CameraConfig::GetMeshShape() const { return m_source.m_meshTarget ? m_source.m_meshTarget->GetShape() : nullptr; }

float CameraConfig::GetMeshDistance() const { return m_source.m_meshTarget ? m_source.m_meshTarget->m_distance : 0.0f; }

float CameraConfig::GetMeshAngle() const { return m_source.m_meshTarget ? m_source.m_meshTarget->m_facingAngle : 0.0f; }
