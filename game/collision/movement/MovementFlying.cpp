// Flying: a flyer goes where its motion takes it, levels out, sidesteps obstacles and is put
// back when nothing frees it; the ground below only serves the edge grab.
#include "game/characters/Character.h"
#include "game/characters/CharacterShadows.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"

namespace {

constexpr float kLevelRate = 0.006024096f;
constexpr float kFlyingGrabRadius = 1.1f;

}  // namespace

void MovementController::UpdateFlying(int32_t dtMs) {
  m_footing = 0;
  m_stepScale = 1.0f;
  bool blocked = false;
  const CharacterStateInfo* s = CurrentState();
  Quaternion R = OwnerRotation();
  Vector3 pos = GetProbePoint();
  Vector3 start = pos;

  Quaternion level;
  // The target keeps only the z and w parts of the rotation, so pitch and roll fade by a fraction
  // per step: 16 ms gives about 0.096, and the fraction reaches 1 at about 166 ms.
  Quaternion::Slerp(level, R, Quaternion(0.0f, 0.0f, R.z, R.w), static_cast<float>(dtMs) * kLevelRate);
  R = level;
  m_motion->ApplyGravity(pos, Gravity(), s ? s->fallSpeed : 0.0f, dtMs);
  float v = m_motion->m_verticalSpeed;
  const int32_t block = ResolveVerticalMove(pos, start, R, v);
  m_motion->m_verticalSpeed = v;

  FollowPlatform(pos, R);
  // Taken again after the fall and the platform ride, so that a sidestep or a fallback gives up
  // only the motion that follows and keeps the carry.
  start = pos;
  m_owner->UpdateRootMotion(dtMs);
  SeparateCharacters();
  m_motion->Integrate(m_owner, pos, R, dtMs);

  const Vector3 savedGround = m_groundPoint;
  m_grounded = ProbeGround(pos, m_groundPoint, true) ? 1 : 0;
  if (m_grounded) CaptureGroundTriangle();
  const Vector3 groundNormal = HasGroundTriangle() ? m_groundTriangle.m_normal : Vector3(0.0f, 0.0f, 1.0f);

  // A grab ends the step here: the position, rotation, shadows and body collider below are not
  // applied and the lockout is not counted down.
  if (GrabEdge(m_motion->m_axis[0], kFlyingGrabRadius)) return;

  if (m_attachLockout > 0) m_attachLockout -= dtMs;
  const int32_t overlap = TestOverlap(pos, CollisionQuery::kStopAtFirst) ? kStuck : kFree;
  int32_t r = block;
  if (overlap == kStuck || (block & 2)) r = SidestepObstacle(start, pos, 0, blocked, true);
  if (r & 2) {
    blocked = true;
    r = ResolveBodyOverlap(pos, start);
    if (r == kStuck) {
      // The step is given up and the ground point from before the probe returns with it. The
      // result then counts as free, so the body collider is still placed, at start.
      pos = start;
      m_groundPoint = savedGround;
      r = kFree;
    }
  } else if (m_shadows) {
    m_shadows->SetGroundNormal(groundNormal);
  }
  PlaceShadows(m_groundPoint, pos, m_grounded != 0);
  MoveProbePointTo(pos);
  m_owner->SetRotation(R);
  if (r == kFree) {
    m_bodyPosition = pos;
    PlaceCollider(m_body.get(), pos, R, -1, nullptr);
  }
  if (overlap == kStuck || blocked) m_owner->RequestDismount(overlap == kStuck || (block & 2), blocked);
}
