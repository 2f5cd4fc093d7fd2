// The collider base: transform setters with their dirty bits, world membership, world box.
#include "game/collision/collision/Collider.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // Corner i takes b's coordinate on the axes of its bits 1, 2 and 4.
  alignas(16) float wx[8], wy[8], wz[8];
#if defined(__SSE2__)
  // Four corners at a time, each lane the very operations of LocalToWorld, so the same bits.
  const Quaternion& q = m_rotation;
  const __m128 ux = _mm_set1_ps(q.x), uy = _mm_set1_ps(q.y), uz = _mm_set1_ps(q.z);
  const __m128 w2 = _mm_set1_ps(2.0f * q.w), two = _mm_set1_ps(2.0f);
  const __m128 x = _mm_setr_ps(a.x, b.x, a.x, b.x), y = _mm_setr_ps(a.y, a.y, b.y, b.y);
  for (int h = 0; h < 2; ++h) {
    const __m128 z = _mm_set1_ps(h ? b.z : a.z);
    const __m128 tx = _mm_sub_ps(_mm_mul_ps(y, uz), _mm_mul_ps(z, uy));
    const __m128 ty = _mm_sub_ps(_mm_mul_ps(z, ux), _mm_mul_ps(x, uz));
    const __m128 tz = _mm_sub_ps(_mm_mul_ps(x, uy), _mm_mul_ps(y, ux));
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(ty, uz), _mm_mul_ps(tz, uy));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(tz, ux), _mm_mul_ps(tx, uz));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(tx, uy), _mm_mul_ps(ty, ux));
    const __m128 dx = _mm_add_ps(_mm_add_ps(x, _mm_mul_ps(tx, w2)), _mm_mul_ps(cx, two));
    const __m128 dy = _mm_add_ps(_mm_add_ps(y, _mm_mul_ps(ty, w2)), _mm_mul_ps(cy, two));
    const __m128 dz = _mm_add_ps(_mm_add_ps(z, _mm_mul_ps(tz, w2)), _mm_mul_ps(cz, two));
    _mm_store_ps(wx + 4 * h, _mm_add_ps(_mm_set1_ps(m_position.x), dx));
    _mm_store_ps(wy + 4 * h, _mm_add_ps(_mm_set1_ps(m_position.y), dy));
    _mm_store_ps(wz + 4 * h, _mm_add_ps(_mm_set1_ps(m_position.z), dz));
  }
#else
  for (int i = 0; i < 8; ++i) {
    const Vector3 corner((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z);
    const Vector3 w = LocalToWorld(m_position, m_rotation, corner);
    wx[i] = w.x;
    wy[i] = w.y;
    wz[i] = w.z;
  }
#endif
  // In corner order: with -0 and NaN the order decides.
  m_worldBoxMin = m_worldBoxMax = Vector3(wx[0], wy[0], wz[0]);
  for (int i = 1; i < 8; ++i) {
    m_worldBoxMin = Vector3(std::min(m_worldBoxMin.x, wx[i]), std::min(m_worldBoxMin.y, wy[i]), std::min(m_worldBoxMin.z, wz[i]));
    m_worldBoxMax = Vector3(std::max(m_worldBoxMax.x, wx[i]), std::max(m_worldBoxMax.y, wy[i]), std::max(m_worldBoxMax.z, wz[i]));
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
