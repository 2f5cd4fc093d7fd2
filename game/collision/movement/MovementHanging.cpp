// Ledges: finding a free edge near the hands, grabbing it, hanging and shimmying along it (onto
// the adjoining edge at a corner), climbing up when the body fits on top, and the hold tests a
// jump or a settle runs.
#include <cmath>
#include <vector>

#include "game/application/MathHelpers.h"
#include "game/characters/Character.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"

namespace {

// Compared with the dot product of the up direction and an edge's top normal, so a larger value
// accepts only flatter tops.
constexpr float kTopAxisMin = 0.866f;  // cos 30 degrees
constexpr float kWideRadius = 2.0f;
constexpr float kWideSideMin = 0.0001f;
constexpr float kFastFall = 5.0f;
constexpr float kAnchorOffset = 0.1f;
constexpr float kEndTolerance = 5e-5f;
// A squared distance: 0.25 means within 0.5 units of an edge end.
constexpr float kEndReachSquared = 0.25f;
constexpr float kNextEdgeStep = 0.9f;
constexpr float kFeetOnGround = 0.01f;
constexpr int32_t kLabelFall = 11;
constexpr int32_t kLabelGrabGround = 12;
constexpr int32_t kLabelGrabAir = 13;
constexpr int32_t kLabelGrabFromAir = 14;
constexpr int32_t kLabelClimbUp = 15;
constexpr int32_t kStateTypeJump = 4;
constexpr int32_t kStateTypeShimmy = 13;
constexpr int32_t kEventEdgeEnd = 4;
constexpr int32_t kEventClimb = 6;
constexpr int32_t kEventWall = 7;
constexpr uint32_t kClimbableClass = 2;

// Compares axis by axis, so the tolerance region is a small box round b rather than a sphere.
bool Near(const Vector3& a, const Vector3& b) {
  return std::fabs(a.x - b.x) <= kEndTolerance && std::fabs(a.y - b.y) <= kEndTolerance &&
         std::fabs(a.z - b.z) <= kEndTolerance;
}

// The point of the contact's segment nearest to p.
Vector3 OnSegment(const CollisionContact& c, const Vector3& p) {
  // The clamp compares s with the edge length, so m_direction has to be a unit vector. On an edge
  // of length 2, a projection of 2.7 gives s = 2, the end point, and a negative one gives m_start.
  const Vector3& d = c.m_edgeView.m_direction;
  float s = d.Dot(p - c.m_start);
  const float l = c.m_edgeView.m_length;
  s = s < 0.0f ? 0.0f : (s > l ? l : s);
  return c.m_start + d * s;
}

// Tests the pointers only. Whether the collider is still active is a separate question that
// callers ask through m_active.
bool Valid(const CollisionContact& c) { return c.m_collider && c.m_sourceEdge; }

}  // namespace

// Searches near the hands first and then, only while m_grabFromAir is set, in a wide sphere. The
// answer is the first contact where the hanging body fits and which is not the edge already held.
// m_result is overwritten, and m_grabFromAir may be cleared even when the call returns false.
bool MovementController::FindEdge(float radius, const Vector3& direction, float tolerance, int32_t group,
                                  CollisionContact* out) {
  if (!m_query || !m_world || !m_owner) return false;
  if (group < 0) group = kGrabDummyGroup;
  if (!HasDummy(group)) return false;
  Vector3 centre = DummyPoint(group);
  // The top faces up within 30 degrees; the side faces the axis within the tolerance.
  auto search = [&](float r, const Vector3& sideAxis, float sideMin) {
    Prepare(m_groundCache);
    m_query->m_centre = centre;
    m_query->m_radius = r;
    m_query->m_margin = 0.0f;
    m_query->m_axisB = sideAxis;
    m_query->m_minB = sideMin;
    m_query->m_maxB = 1.0f;
    m_query->m_axisA = -Gravity();
    m_query->m_minA = kTopAxisMin;
    m_query->m_maxA = 1.0f;
    return m_world->CollectContacts(*m_query, *m_result);
  };
  // The axis is negated because a matching edge's side normal points against the direction, back
  // at whoever reaches along it.
  bool found = search(radius, -direction, tolerance);
  if (found) {
    m_grabFromAir = 0;
  } else if (m_grabFromAir) {
    // At a vertical speed of 5 or more, up or down, the flag drops and the wide search stays at
    // the requested dummy. At -3 the flag stays and the search moves to the position dummy.
    // GrabEdge later reads the flag to choose its label and offset.
    if (std::fabs(m_motion->m_worldVelocity.z) >= kFastFall)
      m_grabFromAir = 0;
    else
      centre = DummyPoint(kPositionDummyGroup);
    // The axis is not negated here, so this pass takes sides turned along the direction, which the
    // near pass refuses. The tiny minimum still shuts out sides at right angles to it.
    found = search(kWideRadius, direction, kWideSideMin);
  }
  if (!found) return false;
  // The overlap tests below reuse the result.
  const std::vector<CollisionContact> contacts = m_result->m_contacts;
  for (const CollisionContact& c : contacts) {
    if (!c.m_sourceEdge || !c.m_collider || !c.m_collider->m_active) continue;
    Quaternion facing;
    // Forward runs into the wall, against the side normal, and up follows the top normal. GrabEdge
    // builds the same rotation, so the pose tested here is the one the character takes.
    DirectionToRotation(facing, nullptr, nullptr, -c.m_sideNormal, c.m_topNormal);
    if (TestOverlapInMode(c.m_nearestPoint, facing, kModeHanging, nullptr)) continue;
    // Edges are told apart by their source pointer, so another edge of the same collider is still
    // a valid answer. Without this test a hanging character would find his own ledge again.
    if (c.m_sourceEdge == m_heldEdge.m_sourceEdge) continue;
    if (out) *out = c;
    return true;
  }
  return false;
}

// Grabbing takes two calls unless m_grabArmed is already set: the first one arms and returns false
// even when an edge is found. FindEdge runs in both cases, so its effect on m_grabFromAir applies
// to the arming call too.
bool MovementController::GrabEdge(const Vector3& direction, float radius) {
  if (!m_owner || !m_motion || !HasDummy(kGrabDummyGroup)) return false;
  const bool armed = m_grabArmed != 0;
  m_grabArmed = 1;
  CollisionContact contact;
  if (!FindEdge(radius, direction, 0.0f, kGrabDummyGroup, &contact) || !armed) return false;
  m_heldEdge = contact;
  m_pendingEdge = contact;
  // This stores the probe point from before the snap below. That does no harm to the carry,
  // because FollowPlatform applies only the displacement of the stored point, which is zero while
  // the collider stands still.
  SetGroundCollider(contact.m_collider);
  // Copied before the mode and state change, so the anchor offset uses the facing at the moment of
  // the catch.
  const Vector3 forward = m_motion->m_axis[0];
  SetMode(kModeHanging);
  // Has to be read before EnterCatchState replaces the state, since the airborne flag of the old
  // state picks the label.
  const CharacterStateInfo* s = CurrentState();
  Vector3 offset;
  int32_t label = kLabelGrabGround;
  bool stopFall = false;
  if (s && (s->flags & kStateAirborne)) {
    if (m_grabFromAir) {
      label = kLabelGrabFromAir;
      offset = forward * kAnchorOffset;
      m_anchor = contact.m_nearestPoint + offset;
    } else {
      label = kLabelGrabAir;
      stopFall = true;
    }
  }
  EnterCatchState(label, stopFall);
  MoveProbePointTo(contact.m_nearestPoint + offset);
  Quaternion facing;
  DirectionToRotation(facing, nullptr, nullptr, -contact.m_sideNormal, contact.m_topNormal);
  m_owner->SetRotation(facing);
  return true;
}

void MovementController::EnterCatchState(int32_t label, bool stopFall) {
  m_owner->SetStateByLabel(label, Character::kStateLabelTable);
  // Cleared after the state is set, so a vertical speed that came with the new state is wiped as
  // well.
  if (stopFall) {
    m_motion->m_verticalSpeed = 0.0f;
    m_motion->m_verticalAcceleration = 0.0f;
  }
  // The catch pose starts at once.
  m_owner->GetModelInstance().SetBlendTime(0);
}

// Arms the grab itself, so one call is enough, and allows the wide search. GrabEdge's result is
// ignored: the motion is frozen whether or not an edge was caught.
void MovementController::GrabEdgeAhead() {
  if (!m_motion) return;
  m_grabFromAir = 1;
  m_grabArmed = 1;
  GrabEdge(-m_motion->m_axis[0], 1.0f);
  // Frozen until the next mode change or until the state is left.
  m_motion->m_keepVertical = 0;
  m_motion->m_motionScale = 0.0f;
}

// Projects p onto the held edge and gives the point in q and its edge in e, stepping onto the
// neighbour at an end. It returns false at an end with nothing beyond; q then still holds the
// clamped point but e is not written.
bool MovementController::ClampToHeldEdge(const Vector3& p, Vector3& q, CollisionContact& e) {
  const CollisionContact& held = m_heldEdge;
  const Vector3& v0 = held.m_start;
  const Vector3& v1 = held.m_end;
  const Vector3& d = held.m_edgeView.m_direction;
  const float l = held.m_edgeView.m_length;
  const float s = d.Dot(p - v0);
  q = s < 0.0f ? v0 : (s > l ? v1 : v0 + d * s);
  const float d0 = (q - v0).LengthSquared();
  const float d1 = (q - v1).LengthSquared();
  const CollisionEdge* previous = held.m_edgeView.m_previous;
  const CollisionEdge* next = held.m_edgeView.m_next;
  // The first half is true only when q lies at an end, a full length from the other. With length 4
  // and p one unit before the start, q = v0, d0 = 0 and d1 = 16, so a missing previous edge
  // refuses the move.
  if ((d0 >= l * l || d1 >= l * l) &&
      ((d0 < kEndReachSquared && !previous) || (d1 < kEndReachSquared && !next)))
    return false;
  const bool atStart = Near(q, v0);
  const bool atEnd = Near(q, v1);
  if (!atStart && !atEnd) {
    e = held;
    return true;
  }
  const CollisionEdge* neighbour = atEnd ? next : previous;
  if (!neighbour || !held.m_collider) return false;
  e.Fill(*held.m_collider, *neighbour);
  // p, not the clamped q, is projected onto the neighbour, so the distance past the corner carries
  // over to the new edge.
  q = OnSegment(e, p);
  return true;
}

// One hanging step: ride the platform, add the animation's motion, let go if the ledge is gone or
// the ground is reached, keep a shimmy on the edge, then place the owner and the body. Events come
// last, because their tests read the placed pose.
void MovementController::UpdateHanging(int32_t dtMs) {
  m_stepScale = 1.0f;
  m_motion->ClearAxisSpeeds();
  Vector3 pos = GetProbePoint();
  Vector3 feet;
  m_owner->GetCharacterPosition(feet);
  // Taken before anything moves, so that pos plus this offset gives the feet at the new position
  // without placing the character first.
  const Vector3 feetFromHands = feet - pos;
  Quaternion R = OwnerRotation();
  FollowPlatform(pos, R);
  // Taken after the platform's carry, so going back to it cancels only the character's own motion
  // and he still rides along.
  const Vector3 start = pos;
  m_owner->UpdateRootMotion(dtMs);
  m_motion->Integrate(m_owner, pos, R, dtMs);
  m_grounded = ProbeGround(pos - m_motion->m_axis[0], m_groundPoint, true) ? 1 : 0;

  const CharacterStateInfo* s = CurrentState();
  const bool lost = !Valid(m_heldEdge) || !m_heldEdge.m_collider->m_active;
  if (lost && TryAttachToWall(nullptr)) return;
  // A ledge that sinks (a lift going down) would press the hanging character's legs into the
  // ground under him: once his feet reach it he lets go and lands there.
  const bool feetDown = m_grounded && (-Gravity()).Dot(m_groundPoint - (pos + feetFromHands)) > kFeetOnGround;
  // A jump is left to finish, and a character without a fall state keeps hanging.
  if ((lost || feetDown) && (!s || s->stateType != kStateTypeJump) &&
      m_owner->HasStateLabel(kLabelFall, Character::kStateLabelTable)) {
    MoveProbePointTo(pos);
    m_owner->SetStateByLabel(kLabelFall, Character::kStateLabelTable);
    m_owner->StartFall();
    // A lost ledge allows the wide search during the fall. Letting go because the feet touched
    // ground does not, or he could catch the same area again.
    m_grabFromAir = lost ? 1 : 0;
    m_footing = 0;
    return;
  }

  if (s && s->stateType == kStateTypeShimmy && Valid(m_heldEdge)) {
    // The collider may have moved since the grab.
    m_heldEdge.Fill(*m_heldEdge.m_collider, *m_heldEdge.m_sourceEdge);
    Vector3 c, lead;
    CollisionContact e, leadEdge;
    bool ok = ClampToHeldEdge(pos, c, e);
    if (ok) {
      Vector3 u = c - start;
      if (u.LengthSquared() > 0.0f) u.Normalize();
      const float w = m_owner->m_collisionSize.x * 0.5f;
      // Half a body width ahead of the hands must also lie on an edge. With a width of 1 and no
      // next edge, the hands stop 0.5 units before the end.
      ok = ClampToHeldEdge(c + u * w, lead, leadEdge);
    }
    if (ok) {
      pos = c;
      if (e.m_sourceEdge != m_heldEdge.m_sourceEdge) m_heldEdge = e;
      const Vector3 d = m_heldEdge.m_edgeView.m_direction;
      Vector3 a, b;
      CollisionContact unused;
      // The results are ignored because the clamped point is usable even at a dead end. Near a
      // corner one of the samples lies on the adjoining edge, so the line between them cuts the
      // corner and the facing turns gradually.
      ClampToHeldEdge(pos - d, a, unused);
      ClampToHeldEdge(pos + d, b, unused);
      const Vector3 t = FastNormalize(b - a);
      RotationFromDirection(R, t.Cross(Gravity()), -Gravity());
      pos = OnSegment(m_heldEdge, pos);
    } else {
      const Vector3 moved = pos - start;
      // The event is sent only if he tried to move, so hanging still at the end of a ledge does
      // not repeat it.
      if (std::fabs(moved.x) > kEndTolerance || std::fabs(moved.y) > kEndTolerance ||
          std::fabs(moved.z) > kEndTolerance)
        m_owner->SendStateEvent(kEventEdgeEnd);
      pos = start;
    }
  }

  MoveProbePointTo(pos);
  m_owner->SetRotation(R);
  PlaceCollider(m_body.get(), pos, R, -1, nullptr);
  PlaceShadowsBelowFeet();

  // Fetched again here and after the climb event, since a state event can replace the current
  // state.
  s = CurrentState();
  if (s && (s->flags & kStateClimbEvent) && CanClimbUp()) m_owner->SendStateEvent(kEventClimb);
  s = CurrentState();
  if (s && (s->flags & kStateWallEvent)) {
    const Vector3 o = DummyPoint(kPositionDummyGroup) - DummyPoint(kGrabDummyGroup);
    // The mode changes only when the state accepts the event; a wall alone is not enough.
    if (ProbeWall(&o, nullptr, nullptr) && m_owner->SendStateEvent(kEventWall)) {
      SetMode(kModeWallWalk);
      MoveProbePointTo(GetProbePoint() + o * 0.5f);
    }
  }
}

bool MovementController::CanClimbUp() {
  if (m_mode != kModeHanging || !Valid(m_heldEdge) || !m_heldEdge.m_collider->m_active) return false;
  if (EdgeClass(m_heldEdge.m_topView.m_flags, m_heldEdge.m_sideView.m_flags) != kClimbableClass) return false;
  // Hanging faces the wall, so a step along the forward axis from the hands lands on top of the
  // ledge.
  const Vector3 at = DummyPoint(kGrabDummyGroup) + m_motion->m_axis[0];
  const CharacterStateInfo* climb = m_owner->GetStateInfoForLabel(kLabelClimbUp, Character::kStateLabelTable);
  // Copied: the current state's answer may share the same record.
  CharacterStateInfo state;
  if (climb) state = *climb;
  return !TestOverlapInMode(at, m_body->m_rotation, kModeGround, climb ? &state : nullptr);
}

// Returns the path the animation covers, from the position dummy to the final one. The scale is
// reset to 1 and stays there if FindNextEdge finds nothing.
Vector3 MovementController::BeginHoldSearch(Vector3& grab) {
  m_motion->m_keepVertical = 0;
  m_motion->m_motionScale = 1.0f;
  grab = DummyPoint(kGrabDummyGroup);
  return DummyPoint(kFinalPositionDummyGroup) - DummyPoint(kPositionDummyGroup);
}

// Moves the character to the point and leaves him there, so the caller has to restore the
// position. The distance runs from the surface found, not the sample point, and is not written on
// failure.
bool MovementController::SpiderHoldAt(const Vector3& point, const Vector3& grab, float& distance) {
  MoveProbePointTo(point);
  Vector3 surface = point;
  Quaternion unused;
  if (ProbeSpiderSurface(surface, unused) != kFree) return false;
  distance = (surface - grab).Length();
  return true;
}

bool MovementController::FindNextEdge(CollisionContact& edge, float heightOffset) {
  if (!m_owner || !m_motion) return false;
  Vector3 g;
  Vector3 v = BeginHoldSearch(g);
  v.z += heightOffset;
  const float l = v.Length();
  if (l < kMinDummyDistance) return false;
  Vector3 ownerPosition;
  m_owner->GetCharacterPosition(ownerPosition);
  // Samples start halfway along the path and go on in steps of 0.9. A path of length 3 is tested
  // at 1.5 and 2.4; the next, 3.3, is past the end.
  float step = l * 0.5f;
  Vector3 c = g + v * (step / l);
  bool found = false;
  float distance = 0.0f;
  while (step <= l) {
    if (SpiderHoldAt(c, g, distance)) {
      found = true;
      break;
    }
    // Depends on SpiderHoldAt having moved the character, because FindEdge searches round his hand
    // dummy. When a spider surface wins instead, edge is left as it came, so UpdateHold checks its
    // collider before using it.
    if (FindEdge(1.0f, m_motion->m_axis[0], 0.0f, kGrabDummyGroup, &edge) && edge.m_collider->m_active) {
      found = true;
      distance = (edge.m_nearestPoint - g).Length();
      break;
    }
    step += kNextEdgeStep;
    c = c + v * (kNextEdgeStep / l);
  }
  m_owner->GetModelInstance().SetPosition(ownerPosition);
  if (!found) return false;
  m_motion->m_keepVertical = 0;
  // Shortens the animated motion to end at the hold: a hold 2.1 units away on a path of length 3
  // gives 0.7.
  m_motion->m_motionScale = distance / l;
  return true;
}

// Returns true when the hold is over and another state has been applied, false when it continues
// or the mode has no hold.
bool MovementController::UpdateHold() {
  if (!m_owner) return false;
  if (m_mode == kModeWallWalk) {
    if (TestWallHold()) return false;
    m_owner->ApplyPendingState();
    return true;
  }
  if (m_mode != kModeHanging) return false;
  CollisionContact e;
  if (FindNextEdge(e, 0.0f)) {
    if (e.m_collider && e.m_collider != m_groundCollider) SetGroundCollider(e.m_collider);
    m_pendingEdge = e;
    return false;
  }
  // FindNextEdge has put the character back by now, so the climb test starts from where he really
  // hangs.
  if (CanClimbUp()) {
    m_owner->SetStateByLabel(kLabelClimbUp, Character::kStateLabelTable);
    m_owner->ResetMovementMode();
  } else {
    m_owner->ApplyPendingState();
  }
  return true;
}
