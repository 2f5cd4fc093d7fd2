// CameraRig: places a camera at a distance from its target along an angle (a fixed angle, or
// away from a static target object) and lifts it to a height over the ground below it, smoothed
// from step to step. The ground comes from a downward ray through the collision world, cut
// short to the ground triangle of the previous cast while the line still meets it.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class CollisionQuery;
class CollisionQueryCache;
class CollisionResult;
class LevelObject;

// The camera-area angle override: while on, fixed-angle rigs use the override angle, and the
// camera debug overlay shows it against the area's angle.
extern bool g_cameraAreaAngleOverride;
extern float g_cameraAreaOverrideAngle;

class CameraRig {
 public:
  static constexpr int32_t kFixedAngle = 1;
  static constexpr int32_t kAwayFromTarget = 2;

  CameraRig(float height, int32_t mode, float angle, float speed);
  ~CameraRig();
  CameraRig(const CameraRig&) = delete;
  CameraRig& operator=(const CameraRig&) = delete;

  // Keeps the static target and sets up the ground ray against the collision world (while no
  // world exists the ground is never hit).
  void Bind(LevelObject* object);
  // The next placement is not smoothed toward the previous height.
  void Reset();
  // The point at horizontal distance d from T - O in the rig's direction, z 0; (0, 0, 0) for
  // an unknown mode.
  Vector3 GetOffset(const Vector3& t, const Vector3& o, float d);
  // P at the rig's height over the higher of the ground below P and the floor's z.
  Vector3 ApplyHeight(const Vector3& p, const Vector3& floor);
  // The ground straight below p; false when nothing is hit.
  bool CastGroundRay(const Vector3& p, Vector3& hit);

  float GetHeight() const { return m_height; }
  int32_t GetMode() const { return m_mode; }
  float GetAngle() const { return m_angle; }
  float GetSpeed() const { return m_speed; }
  bool HasPrevious() const { return m_hasPrevious != 0; }
  float GetPreviousHeight() const { return m_previousHeight; }
  LevelObject* GetStaticTarget() const { return m_staticTarget; }

 private:
  float m_height = 0.0f;
  int32_t m_mode = 0;
  float m_angle = 0.0f;
  float m_speed = 0.0f;
  uint8_t m_hasPrevious = 0;
  float m_previousHeight = 0.0f;
  LevelObject* m_staticTarget = nullptr;  // not owned
  CollisionResult* m_result = nullptr;    // owned
  CollisionQuery* m_query = nullptr;      // owned
  CollisionQueryCache* m_cache = nullptr; // owned
};
