// Camera targets: loading their points, moving them and their centroid.
#include "game/collision/camera/CameraTarget.h"

#include <cstdint>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"

namespace {
// Builds one aim point from up to three placement blocks, each of which may follow something of
// its own. Load creates the blocks and sets m_count, Update advances them, and the centroid and
// rotation getters combine their current values on demand, with nothing cached. A slot can be null
// even below m_count, since an allocation may fail, so code that uses a point tests its pointer
// first.
constexpr float kThird = 0.33333334f;
}

CameraTarget::~CameraTarget() {
  // Frees all three slots, not just the counted ones: RunPath lowers m_count to 1 while points 2
  // and 3 stay allocated.
  for (PlacementBlock*& point : m_points) {
    delete point;
    point = nullptr;
  }
}

void CameraTarget::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    CameraTarget* target = new (std::nothrow) CameraTarget();
    if (target) target->Load(&record);
    return target;
  });
}

void CameraTarget::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!record) return;
  static const InternedString kNum("Num");
  static const InternedString kKeys[kMaxPoints] = {InternedString("Position1"), InternedString("Position2"),
                                                   InternedString("Position3")};
  int32_t num = m_count;
  record->GetPropertyInt(kNum, num);
  // Any count above three behaves alike; the largest "Num" must not overflow.
  m_count = num < INT32_MAX ? num + 1 : num;
  // With "Num" 1 the count is 2 and two points load. With "Num" 5 the count is 6, three points
  // load, and the centroid's switch falls to its default.
  for (int32_t i = 0; i < kMaxPoints && i < m_count; ++i) {
    if (m_points[i]) continue;
    m_points[i] = new (std::nothrow) PlacementBlock();
    if (!m_points[i]) {
      Log("camera target %d: out of memory for point %d", m_id, i + 1);
      continue;
    }
    record->LoadBlock(kKeys[i], *m_points[i]);
    AttachBlock(m_points[i]);
  }
}

void CameraTarget::Start() {
  LevelObject::Start();
  SetEnabled(true);
}

void CameraTarget::SetEnabled(bool enabled) { LevelObject::SetEnabled(enabled); }

void CameraTarget::Update(int32_t dtMs) {
  for (int32_t i = 0; i < kMaxPoints && i < m_count; ++i) {
    PlacementBlock* point = m_points[i];
    if (!point || (point->m_attachType == PlacementBlock::kFree && !point->m_runPath)) continue;
    point->m_previousPosition = point->m_position;
    point->UpdatePosition(dtMs);
    // Read after UpdatePosition, so a type changed by the move is the one tested. A free point
    // running a path moves without UpdateRotation.
    const int32_t type = point->m_attachType;
    if (type == PlacementBlock::kBoundToObject || type == PlacementBlock::kBoundToNode ||
        (type == PlacementBlock::kOnPath && point->m_pathState == 0)) {
      point->UpdateRotation();
    }
  }
}

bool CameraTarget::SaveState(Stream& out) {
  bool ok = ModelObject::SaveState(out);
  for (PlacementBlock* point : m_points) {
    // The save call stands before ok, so later points are still written after one fails.
    if (point) ok = point->SaveState(out) && ok;
  }
  return ok;
}

bool CameraTarget::LoadState(Stream& in) {
  if (!ModelObject::LoadState(in)) return false;
  for (PlacementBlock* point : m_points) {
    // Points are read in slot order with no marker for empty slots, so the same slots must be
    // filled as when the state was saved.
    if (point && !point->LoadState(in)) return false;
  }
  return true;
}

LevelObject* CameraTarget::GetParent() const { return m_points[0] ? m_points[0]->m_boundObject : nullptr; }

void CameraTarget::RunPath(PathCurve* path, int32_t durationMs) {
  if (m_points[0]) m_points[0]->SetRunPath(path, durationMs);
  m_count = 1;
}

void CameraTarget::GetPosition(float (&out)[3]) const {
  const Vector3 c = GetCentroid();
  out[0] = c.x;
  out[1] = c.y;
  out[2] = c.z;
}

Vector3 CameraTarget::GetCentroid() const {
  // A missing point counts as the origin and the divisor stays the same: x values 6, none and 3
  // give (6 + 0 + 3) / 3 = 3.
  auto at = [this](int32_t i) { return m_points[i] ? m_points[i]->m_position : Vector3(); };
  switch (m_count) {
    case 3: {
      const Vector3 sum = at(0) + at(1) + at(2);
      return sum * kThird;
    }
    case 2:
      return (at(0) + at(1)) * 0.5f;
    case 1:
      return at(0);
    default:
      return Vector3();
  }
}

Quaternion CameraTarget::GetRotation() const {
  auto at = [this](int32_t i) { return m_points[i] ? m_points[i]->m_rotation : Quaternion(0.0f, 0.0f, 0.0f, 1.0f); };
  switch (m_count) {
    case 3:
      return Quaternion::Multiply(at(2), Quaternion::Multiply(at(1), at(0)));
    case 2:
      return Quaternion::Multiply(at(1), at(0));
    case 1:
      return at(0);
    default:
      return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
  }
}

void CameraTarget::SetPointPosition(const Vector3& point) {
  if (m_points[0]) m_points[0]->m_position = point;
}

bool CameraTarget::HasPointOwner(const LevelObject* object) const {
  // Without this, a null argument would match a counted point whose bound object is null.
  if (!object) return false;
  for (int32_t i = 0; i < kMaxPoints && i < m_count; ++i) {
    if (m_points[i] && m_points[i]->m_boundObject == object) return true;
  }
  return false;
}
