// The collider base: transform setters with their dirty bits, world membership, world box.
#include "game/collision/collision/Collider.h"

#include <algorithm>
#include <cmath>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionWorld.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {
bool Near(float a, float b) { return std::fabs(a - b) <= Collider::kEpsilon; }
}  // namespace

void Collider::DebugDraw(bool, bool, bool, bool, float) {}

void Collider::SetPosition(const Vector3& p) {
  if (Near(p.x, m_position.x) && Near(p.y, m_position.y) && Near(p.z, m_position.z)) return;
  m_position = p;
  m_dirty |= kDirtyPosition;
  NoteChange();
}

void Collider::SetRotation(const Quaternion& q) {
  if (q == m_rotation) return;
  m_rotation = q;
  m_dirty |= kDirtyRotation;
  NoteChange();
}

void Collider::SetSize(const Vector3& s, bool allowZero) {
  if (!allowZero && (Near(s.x, 0.0f) || Near(s.y, 0.0f) || Near(s.z, 0.0f))) return;
  if (Near(s.x, m_size.x) && Near(s.y, m_size.y) && Near(s.z, m_size.z)) return;
  m_size = s;
  m_dirty |= kDirtySize;
  NoteChange();
}

bool Collider::RayCast(CollisionQuery&, Vector3&, CollisionHitDetail&, uint32_t) { return false; }

bool Collider::Intersects(Collider* other, CollisionTriangle** out, uint32_t surfaceMask) {
  return Overlap(nullptr, other, out, surfaceMask);
}

bool Collider::ContainsSphere(const Vector3&, float, uint32_t) { return false; }

bool Collider::SegmentCrossesFace(int32_t, const Vector3&, const Vector3&) { return false; }

void Collider::UpdateWorldMembership() {
  // Also the call after a static collider's active flag was switched.
  NoteChange();
  // A world destroyed since the collider joined it is left alone.
  if (!m_world || m_world != CollisionWorld::Peek() || m_static) return;
  if (m_active) {
    m_world->AddToDynamicList(this);
  } else {
    m_world->RemoveFromDynamicTree(this);
  }
}

void Collider::RemoveFromStaticTree() {
  NoteChange();
  if (!m_static || !m_world || m_world != CollisionWorld::Peek()) return;
  m_static = 0;
  m_world->MoveStaticToDynamic(this);
}

void Collider::ComputeWorldBox() {
  NoteChange();
  const Vector3& a = m_localBoxMin;
  const Vector3& b = m_localBoxMax;
  for (int i = 0; i < 8; ++i) {
    const Vector3 corner((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z);
    const Vector3 w = LocalToWorld(m_position, m_rotation, corner);
    if (i == 0) {
      m_worldBoxMin = m_worldBoxMax = w;
      continue;
    }
    m_worldBoxMin = Vector3(std::min(m_worldBoxMin.x, w.x), std::min(m_worldBoxMin.y, w.y), std::min(m_worldBoxMin.z, w.z));
    m_worldBoxMax = Vector3(std::max(m_worldBoxMax.x, w.x), std::max(m_worldBoxMax.y, w.y), std::max(m_worldBoxMax.z, w.z));
  }
  m_worldSphereCentre = LocalToWorld(m_position, m_rotation, m_localSphereCentre);
  // A moving collider follows into the grid cells it now touches (a world destroyed since it
  // joined is left alone).
  if (m_dynamicSlot >= 0 && m_world && m_world == CollisionWorld::Peek()) m_world->DynamicMoved(this);
}

void ColliderMatrix(const Collider& collider, float* m) {
  // Rows are the images of the local axes: a point (x, y, z, 1) times the matrix is
  // x * row0 + y * row1 + z * row2 + translation.
  const Vector3 axes[3] = {LocalToWorldDir(collider.m_rotation, Vector3(1, 0, 0)),
                           LocalToWorldDir(collider.m_rotation, Vector3(0, 1, 0)),
                           LocalToWorldDir(collider.m_rotation, Vector3(0, 0, 1))};
  for (int r = 0; r < 3; ++r) {
    m[r * 4 + 0] = axes[r].x;
    m[r * 4 + 1] = axes[r].y;
    m[r * 4 + 2] = axes[r].z;
    m[r * 4 + 3] = 0.0f;
  }
  m[12] = collider.m_position.x;
  m[13] = collider.m_position.y;
  m[14] = collider.m_position.z;
  m[15] = 1.0f;
}

bool GetDebugCameraPosition(Vector3& out) {
  Camera* camera = nullptr;
  if (GameApp* app = GameApp::GetInstance()) {
    if (Scene* scene = app->GetScene()) camera = scene->GetCamera();
  }
  if (!camera && g_platform && g_platform->m_renderDriver) camera = g_platform->m_renderDriver->GetCamera();
  if (!camera) return false;
  out = camera->GetWorldPosition();
  return true;
}
