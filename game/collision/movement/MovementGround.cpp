// The ground probe and the ground mode: walking, snapping onto the ground, walking off edges,
// falling and landing, and the repair of blocked steps.
#include <cmath>

#include "game/application/DebugMenu.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterShadows.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"
#include "game/level/GameplayData.h"

namespace {

constexpr float kProbeLength = 99999.0f;
constexpr int32_t kFallLabel = 11;
constexpr int32_t kRideFallLabel = 20;
constexpr int32_t kHeroRecordType = 86;
constexpr float kLevelRate = 0.006024096f;
// Compared with squared distances: 0.1 here is about 0.32 units, and the 2.25 below is 1.5 units.
constexpr float kFootingDistanceSquared = 0.1f;
constexpr float kNearGroundSquared = 2.25f;
constexpr int32_t kNearGroundEvent = 8;
constexpr int32_t kEdgeBlockedFlag = 1;
constexpr int32_t kReprobeCount = 10;
// The weight runs 0, 10, 30, 70 over repaired steps and halves on the others (70, 35, 17). The
// largest value still doubled is 1073741818, which gives 2147483646 and just fits.
constexpr int32_t kMaxSlideWeight = 0x7FFFFFFF;
constexpr int32_t kGrabGroundLabel = 12;
constexpr int32_t kAttachStateType = 6;
constexpr float kWalkOffTolerance = 0.866f;
constexpr float kAirGrabRadius = 1.1f;

bool Above(const Vector3& up, const Vector3& point, const Vector3& ground) { return up.Dot(point - ground) > 0.0f; }

// Prefetches one address per 64 bytes, so 130 bytes ask for offsets 0, 64 and 128. A null pointer
// asks for nothing, which lets callers pass empty members and arrays.
void Ask(const void* at, size_t bytes) {
  const char* p = static_cast<const char*>(at);
  for (size_t offset = 0; p && offset < bytes; offset += 64) __builtin_prefetch(p + offset);
}

}  // namespace

// Casts a ray along gravity from above the position and then applies the rules on who may stand on
// what was hit. The last refusal comes after groundPoint and m_probeCollider are written, so a
// caller that gets false must not assume its point is unchanged. The hit stays in m_result, where
// CaptureGroundTriangle can take it from.
bool MovementController::ProbeGround(const Vector3& position, Vector3& groundPoint, bool notify,
                                     uint32_t surfaceMask) {
  if (!m_query || !m_world || !m_owner) return false;
  Prepare(m_groundCache);
  const Vector3 start = position + UpOffset();
  const Vector3 down = Gravity();
  m_query->m_centre = start;
  m_query->m_direction = down;
  m_query->m_length = kProbeLength;
  Vector3 crossing;
  // The remembered triangle bounds the search: if the ray crosses it 1.5 units down, the ray is
  // cut to 2.5. Nearer ground is still found, and without a crossing the full length stays.
  if (HasGroundTriangle() &&
      m_groundTriangle.m_view.ProbeDown(start, down, start + down * kProbeLength, crossing))
    m_query->m_length = (crossing - start).Length() + 1.0f;
  m_query->m_surfaceMask = surfaceMask;
  if (!m_groundMemo.RayCast(*m_world, *m_query, *m_result)) return false;
  const CharacterStateInfo* state = CurrentState();
  const bool airborne = state && (state->flags & kStateAirborne);
  Collider* hit = m_result->m_hitDetail.m_collider;
  // A slide that forbids falling off keeps a walking character on its own collider.
  if (hit != m_groundCollider && m_slideDef && !m_slideDef->m_canEdgeFall && !airborne) return false;
  // An exact comparison, not a bit test: a surface with further flags set beside this one passes.
  if (m_result->m_hitDetail.m_view.m_flags == SurfaceFlags::kWalkOnlyMC && m_owner->GetKind() != Character::kKindHero)
    return false;
  groundPoint = m_result->m_hitPoint;
  m_probeCollider = hit;
  // A walking NPC without a rider is held back from ground more than 1 unit away: 0.9 gives 0.81
  // and passes, 1.2 gives 1.44 and is refused. The exception is an NPC with a fall state above a
  // death surface, which may walk off.
  if (m_owner->GetKind() == Character::kKindNpc && !m_owner->GetRider() && m_groundCollider && !airborne &&
      (groundPoint - position).LengthSquared() > 1.0f) {
    bool refused = true;
    if (m_owner->HasStateLabel(kFallLabel, Character::kStateLabelTable)) {
      // Its own result, so the ground hit stays readable for the caller.
      CollisionResult death;
      // The same ray is cast again with only the mask changed, so it keeps any shortened length
      // from above.
      m_query->m_surfaceMask = SurfaceFlags::kDeath;
      const bool onDeath =
          m_world->RayCast(*m_query, death) && death.m_hitDetail.m_view.m_flags == SurfaceFlags::kDeath;
      m_query->m_surfaceMask = kDefaultSurfaceMask;
      refused = onDeath;
    }
    if (refused) {
      if (notify) m_owner->PostBrainFlags(kEdgeBlockedFlag);
      return false;
    }
  }
  return true;
}

// Runs one step in a fixed order: fall, platform ride, own motion, ground probe, ledge or landing,
// body against walls, then the commit at the end. The early returns hand the character to another
// state or place it themselves, so they skip the shadows, the counters, the last good position and
// the body collider.
void MovementController::UpdateGround(int32_t dtMs) {
  // The query's objects live apart from the controller and a crowd's step finds them out of
  // the processor's cache: asked for now, they arrive while the character is moved.
  Ask(m_query.get(), sizeof(CollisionQuery));
  Ask(m_result.get(), sizeof(CollisionResult));
  Ask(m_body.get(), sizeof(BoxCollider));
  Ask(m_test.get(), sizeof(BoxCollider));
  m_stepScale = 1.0f;
  bool slid = false, moved = false, landed = false;
  int32_t block = 0;
  const CharacterStateInfo* s = CurrentState();
  Quaternion R = OwnerRotation();
  Vector3 start = GetProbePoint();
  Vector3 newp = start;
  // Squared distance to the old ground before anything moves; the landing test compares against it
  // to see whether the step came closer.
  const float drop0 = (m_groundPoint - start).LengthSquared();
  const float snap2 = m_owner->m_probeHeight * m_owner->m_probeHeight;
  // With collision off, gravity, probes and repairs are all skipped; the platform ride, root
  // motion, separation, integration and ClampFloor still run.
  const bool freeMove = g_debugCollisionOff != 0;
  // True only with the airborne bit set and the no-gravity bit clear. A state with both bits takes
  // the walking branch here and has its vertical move resolved after Integrate.
  const bool airborne = s && (s->flags & 0x3) == kStateAirborne;
  float verticalSpeed = 0.0f;

  if (!freeMove) {
    if (!airborne) {
      R.x = 0.0f;
      R.y = 0.0f;
      m_motion->m_worldVelocity = Vector3();
    } else {
      Quaternion level;
      Quaternion::Slerp(level, R, Quaternion(0.0f, 0.0f, R.z, R.w), static_cast<float>(dtMs) * kLevelRate);
      R = level;
      m_motion->ApplyGravity(newp, Gravity(), s->fallSpeed, dtMs);
      float v = m_motion->m_verticalSpeed;
      block = ResolveVerticalMove(newp, start, R, v);
      m_motion->m_verticalSpeed = v;
      verticalSpeed = v;
    }
  }
  FollowPlatform(newp, R);
  // From here on start includes the fall and the platform's carry, so backing out of a blocked
  // step does not undo them.
  start = newp;
  m_owner->UpdateRootMotion(dtMs);
  // The array addresses sit inside the objects asked for at the top, so they can be followed only
  // now; just the start of each array is fetched.
  if (m_query) Ask(m_query->m_ignore.data(), sizeof(Collider*));
  if (m_result) Ask(m_result->m_candidates.data(), sizeof(CollisionCandidate));
  SeparateCharacters();
  m_motion->Integrate(m_owner, newp, R, dtMs);
  if (s && (s->flags & kStateAirborne) && (s->flags & kStateNoGravity)) {
    // The height gained or lost in this step stands in for a speed; the landing test below reads
    // only its sign.
    float v = newp.z - start.z;
    block |= ResolveVerticalMove(newp, start, R, v);
    verticalSpeed = v;
  }
  ClampFloor(start, newp);

  int32_t remaining = 0;
  const Vector3 up = UpOffset();
  if (!freeMove) {
    // Kept because the probe writes straight into m_groundPoint; a step that is given up needs the
    // old point back.
    const Vector3 savedGround = m_groundPoint;
    // Cleared so that a collider found here after the probes is known to come from this step.
    m_probeCollider = nullptr;
    const bool g = ProbeGround(newp, m_groundPoint, true);
    if (g && m_grounded) {
      CaptureGroundTriangle();
      moved = false;
    } else {
      if (!g) m_grounded = 0;
      if (SlideAlongGround(start, newp, Gravity(), m_groundPoint, true, true) == kFree) {
        if (m_result->m_hitDetail.m_collider) CaptureGroundTriangle();
        moved = true;
        m_grounded = 1;
        Vector3 ground;
        // Only lifts the point out of the ground; a gap below it is left to the snap and fall
        // tests further down.
        if (ProbeGround(newp, ground, true) && Above(up, ground, newp)) newp = ground;
        block = 0;
      } else {
        slid = true;
        block = ResolveBodyOverlap(newp, start);
        if (m_owner->GetClassId() == kHeroRecordType || m_owner->GetRider()) {
          m_groundTriangle.Clear();
          bool found = ProbeGround(newp, m_groundPoint, true);
          if (!found && m_groundCollider) {
            const Vector3 along(newp.x - start.x, newp.y - start.y, 0.0f);
            const Vector3 step = FastNormalize(along);
            // Tries start itself first, then moves it on by about one unit after each miss, up to
            // ten tries. With no horizontal motion the step is zero and the same point is tried
            // again.
            for (int32_t i = 0; i < kReprobeCount && !found; ++i) {
              found = ProbeGround(start, m_groundPoint, true);
              if (!found) start = start + step;
            }
            if (!found) {
              start = newp = m_lastGoodPosition;
              block = 0;
            }
          }
        }
        // Set even though the slide failed, so that the ground collider update and the wall test
        // below still run.
        m_grounded = 1;
        moved = false;
      }
    }
    if (m_grounded && m_probeCollider && m_probeCollider != m_groundCollider) SetGroundCollider(m_probeCollider);

    // The squared distance has no side, so the sign of the next value tells whether the character
    // is over or under the ground.
    const float d2 = (m_groundPoint - newp).LengthSquared();
    const float above = up.Dot(newp - m_groundPoint);
    // The wall is looked for from the new point; the character then stands where the step began.
    if (m_owner->GetKind() == Character::kKindHero && m_attachLockout <= 0) {
      MoveProbePointTo(newp);
      const bool inAir = s && (s->flags & kStateAirborne);
      if (s && ((inAir && d2 > 1.0f) || (!inAir && s->stateType == kAttachStateType)) && TryAttachToWall(nullptr))
        return;
    } else {
      MoveProbePointTo(newp);
    }
    MoveProbePointTo(start);
    m_footing = 1;

    if (!s || !(s->flags & kStateAirborne)) {
      if (above > 0.0f && d2 > 0.0001f) {
        // With a probe height of 0.5 the limit is 0.25: a gap of 0.4 (0.16) snaps down, one of 0.6
        // (0.36) counts as walked off.
        if (d2 >= snap2) {
          // Walked off: hang from the ledge behind, fall, or stop at the edge.
          if (FindEdge(1.0f, -m_motion->m_axis[0], kWalkOffTolerance, -1, nullptr)) {
            MoveProbePointTo(start);
            m_owner->SetStateByLabel(kGrabGroundLabel, Character::kStateLabelTable);
            m_owner->TryGrabEdgeAhead();
            return;
          }
          if (m_owner->HasStateLabel(kFallLabel, Character::kStateLabelTable)) {
            // Such a state is left running, and the character stays where the step began.
            if (s && (s->flags & kStateFallHandled)) {
              MoveProbePointTo(start);
              return;
            }
            MoveProbePointTo(newp);
            m_owner->SetStateByLabel(kFallLabel, Character::kStateLabelTable);
            m_owner->StartFall();
            m_grabFromAir = 1;
            m_footing = 0;
            return;
          }
          Character* rider = m_owner->GetRider();
          if (rider && m_owner->HasStateLabel(kRideFallLabel, Character::kRideLabelTable)) {
            MoveProbePointTo(newp);
            m_owner->SetStateByLabel(kRideFallLabel, Character::kRideLabelTable);
            rider->SetStateByLabel(kRideFallLabel, Character::kRideLabelTable);
            m_owner->StartFall();
            return;
          }
          // With no fall state to enter, the character is put directly on the ground point.
          MoveProbePointTo(m_groundPoint);
          return;
        }
        newp = m_groundPoint;
      } else if (above < 0.0f && d2 < snap2) {
        newp = m_groundPoint;
      }
    } else {
      m_footing = d2 < kFootingDistanceSquared ? 1 : 0;
      // Landing needs ground that faces up enough, a point on, under or close to it, and a step
      // that goes down or comes nearer. The last condition keeps a rising jump from landing as it
      // takes off.
      if (m_groundTriangle.m_normal.Dot(up) > 0.5f && (above <= 0.0f || d2 < kFootingDistanceSquared) &&
          (verticalSpeed < 0.0f || d2 < drop0)) {
        block |= 1;
        m_owner->OnLanded();
        newp = m_groundPoint;
        landed = true;
      } else {
        if (d2 >= kFootingDistanceSquared && GrabEdge(m_motion->m_axis[0], kAirGrabRadius)) return;
        if (d2 <= kNearGroundSquared) {
          m_owner->SendStateEvent(kNearGroundEvent);
          m_motion->m_worldVelocity = Vector3();
        }
      }
    }

    // The body against walls.
    if (m_attachLockout > 0) m_attachLockout -= dtMs;
    const Vector3 groundNormal = HasGroundTriangle() ? m_groundTriangle.m_normal : Vector3(0.0f, 0.0f, 1.0f);
    const bool overlap = TestOverlap(newp, CollisionQuery::kStopAtFirst);
    bool unresolved = !m_grounded;
    if (m_grounded && (overlap || (block & 2))) {
      moved = true;
      int32_t r = SidestepObstacle(start, newp, 0, slid, true);
      // The wider search waits for more than 10 blocked steps in a row, except on landing, where
      // it runs at once.
      if (r != kFree && (landed || m_blockedSteps > 10)) r = FindFreeSpot(newp, R);
      Vector3 ground;
      // The sidestep may have moved the point over other ground, so it is probed again; without
      // ground there the spot is rejected even if it is free.
      if (ProbeGround(newp, ground, true)) {
        if (Above(up, ground, newp)) newp = ground;
        unresolved = r != kFree;
        if (!unresolved && m_shadows) m_shadows->SetGroundNormal(groundNormal);
      } else {
        unresolved = true;
      }
      remaining = r;
    } else if (m_grounded && m_shadows) {
      m_shadows->SetGroundNormal(groundNormal);
    }
    if (unresolved) {
      slid = true;
      int32_t r = ResolveBodyOverlap(newp, start);
      if (r == kStuck) {
        // As a last resort the step is undone with its ground point, and the result counts as free
        // so the body collider is placed again.
        newp = start;
        m_groundPoint = savedGround;
        r = kFree;
      } else {
        Vector3 ground;
        if (ProbeGround(newp, ground, true) && Above(up, ground, newp)) newp = ground;
      }
      remaining = r;
    }
  }

  PlaceShadows(m_groundPoint, newp, m_grounded != 0);

  m_blockedSteps = slid ? m_blockedSteps + 1 : 0;
  // Doubling every repaired step would overflow within 30 steps of pressing into a wall: the
  // weight stays at the largest value instead.
  if (!moved) m_slideWeight /= 2;
  else m_slideWeight = m_slideWeight > (kMaxSlideWeight - 10) / 2 ? kMaxSlideWeight : m_slideWeight * 2 + 10;
  MoveProbePointTo(newp);
  m_owner->SetRotation(R);
  m_lastGoodPosition = newp;
  // While a repair is unfinished the body collider stays where it last fitted, although the
  // character itself has moved.
  if (remaining == kFree) {
    m_bodyPosition = newp;
    PlaceCollider(m_body.get(), newp, R, -1, nullptr);
  }
  if (slid || moved) m_owner->RequestDismount(moved, slid);
}
