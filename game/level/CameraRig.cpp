// Camera rig placement: direction, ground ray and smoothed height.
#include "game/level/CameraRig.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/level/LevelObject.h"

// Works out where a camera stands around its target and how high it floats over the ground.
// GetOffset gives the flat position, and ApplyHeight casts a ray down from it and eases the height
// toward the result. The last height and the last ray hit carry over between calls, so each
// placement depends on the one before until Reset clears the height.
bool g_cameraAreaAngleOverride = false;
float g_cameraAreaOverrideAngle = 0.0f;

namespace {
constexpr float kFullRayLength = 99999.0f;
constexpr uint32_t kGroundSurfaceMask = 0xFE7F;
constexpr uint32_t kGroundTypeMask = 0xFFFF;
}  // namespace

CameraRig::CameraRig(float height, int32_t mode, float angle, float speed)
    : m_height(height), m_mode(mode), m_angle(angle), m_speed(speed), m_cache(new (std::nothrow) CollisionQueryCache()) {}

CameraRig::~CameraRig() {
  delete m_result;
  delete m_query;
  delete m_cache;
}

void CameraRig::Bind(LevelObject* object) {
  m_staticTarget = object;
  // The result and query are created once and kept, so binding again only changes the target and
  // sets the query up anew.
  if (!m_result) m_result = new (std::nothrow) CollisionResult();
  if (!m_query) m_query = new (std::nothrow) CollisionQuery();
  if (m_query) {
    m_query->m_surfaceMask = kGroundSurfaceMask;
    m_query->m_typeMask = kGroundTypeMask;
    m_query->m_direction = Vector3(0.0f, 0.0f, -1.0f);
    m_query->m_length = 999999.0f;
  }
}

void CameraRig::Reset() {
  m_hasPrevious = 0;
  m_previousHeight = 0.0f;
}

Vector3 CameraRig::GetOffset(const Vector3& t, const Vector3& o, float d) {
  const Vector3 base(t.x - o.x, t.y - o.y, 0.0f);
  if (m_mode == kAwayFromTarget && m_staticTarget) {
    float p[3];
    m_staticTarget->GetPosition(p);
    Vector3 r(base.x - p[0], base.y - p[1], 0.0f);
    r.Normalize();
    // Stored so that GetAngle reports the direction actually used.
    m_angle = std::atan2(r.y, r.x);
    return Vector3(base.x + r.x * d, base.y + r.y * d, 0.0f);
  }
  // An away-from-target rig with no static target also lands here and uses its stored angle.
  if (m_mode == kFixedAngle || m_mode == kAwayFromTarget) {
    const float angle = g_cameraAreaAngleOverride ? g_cameraAreaOverrideAngle : m_angle;
    return Vector3(base.x + std::cos(angle) * d, base.y + std::sin(angle) * d, 0.0f);
  }
  return Vector3();
}

bool CameraRig::CastGroundRay(const Vector3& p, Vector3& hit) {
  // The world is built after the rigs are bound and replaced with every level: the live one
  // is asked.
  CollisionWorld* world = CollisionWorld::Peek();
  if (!m_query || !m_result || !world) return false;
  CollisionQuery& query = *m_query;
  if (query.m_restore) {
    query.m_surfaceMask = kGroundSurfaceMask;
    query.m_typeMask = kGroundTypeMask;
  }
  query.m_cache = m_cache;
  query.m_centre = p;
  query.m_direction = Vector3(0.0f, 0.0f, -1.0f);
  query.m_length = kFullRayLength;
  if (m_result->m_hit && m_result->m_hitDetail.m_triangle) {
    Vector3 meet;
    const Vector3 end = p + query.m_direction * kFullRayLength;
    if (m_result->m_hitDetail.m_view.IntersectRay(p, query.m_direction, end, meet)) {
      // The extra unit keeps the remembered triangle within reach: from z = 50 over ground at z =
      // 20 the ray is 31 long instead of 99999.
      query.m_length = (p - meet).Length() + 1.0f;
    }
  }
  if (!world->RayCast(query, *m_result)) {
    // Forgetting the hit makes the next cast use the full length again.
    m_result->m_hit = 0;
    return false;
  }
  m_result->m_hit = 1;
  hit = m_result->m_hitPoint;
  return true;
}

Vector3 CameraRig::ApplyHeight(const Vector3& p, const Vector3& floor) {
  Vector3 ground;
  const float base = CastGroundRay(Vector3(p.x, p.y, m_previousHeight), ground) ? std::max(ground.z, floor.z) : floor.z;
  float z = m_height + base;
  // Moves the share m_speed of the way from the previous height to the wanted one: wanted 15,
  // previous 11 and speed 0.25 give 15 - 4 * 0.75 = 12. Speed 1 jumps there at once, and 0 never
  // leaves the previous height.
  if (m_hasPrevious) z += (m_previousHeight - z) * (1.0f - m_speed);
  m_hasPrevious = 1;
  m_previousHeight = z;
  return Vector3(p.x, p.y, z);
}
