// The controller's data, colliders, modes, per-step dispatch, state-change hook and the level's
// active character list.
#include "game/collision/movement/MovementController.h"

#include <cmath>
#include <cstring>

#include "core/Random.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterShadows.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/SeparationIndex.h"
#include "game/application/MathHelpers.h"
#include "game/level/LevelObject.h"
#include "game/level/PlacementBlock.h"
#include "scene/AnimatedModel.h"
#include "scene/StaticModel.h"

namespace {

// Keeps a character's body box, test box, movement mode and probe point in step with each other,
// and runs one movement step per Update. Init must come first, since it creates the two boxes and
// the query through SetBodySize. The body box is registered with the world, while the test box is
// moved to candidate positions and checked against it, with its contacts left in the shared
// m_result for the caller. Update handles scripted states itself and otherwise hands over to the
// routine of the current mode. The static part gathers the level's enabled characters into one
// list for SeparationIndex.
constexpr float kSizeEpsilon = 5e-5f;
constexpr float kLastGrabUnset = 99999.0f;

std::vector<Character*> s_active;

}  // namespace

const std::vector<LevelObject*>* MovementController::s_characters = nullptr;

// Approximates v divided by its length without a square root: a first guess from the float's bits,
// then one correction. For squared length 1 or 4 it is exact; for 2 it gives 0.7059 instead of
// 0.7071. Use it where near unit length is enough. A zero vector comes back unchanged.
Vector3 FastNormalize(const Vector3& v) {
  const float s = v.Dot(v);
  if (s == 0.0f) return v;
  const uint32_t i = FloatBits(s);
  const uint32_t b = FloatBits(-0.25f);
  const uint32_t bits = (b - i) >> 1;
  float y0;
  std::memcpy(&y0, &bits, sizeof(y0));
  const float y = y0 * (1.47f - 0.47f * s * y0 * y0);
  return v * y;
}

MovementController::MovementController() = default;

MovementController::~MovementController() {
  if (m_body) {
    // The world may already be gone, so the stored pointer is compared with the current world
    // before it is used.
    if (m_body->m_world && m_body->m_world == CollisionWorld::Peek()) m_body->m_world->RemoveCollider(m_body.get());
    m_body.reset();
  }
  m_test.reset();
  m_result.reset();
  m_query.reset();
  m_groundCache.Clear();
  m_overlapCache.Clear();
  m_wallCache.Clear();
}

void MovementController::Init(Character* owner, const Vector3& bodySize, MotionState* motion) {
  // The world and owner are set before SetBodySize, which registers the body box and reads the
  // owner's model, placement and probe height.
  m_world = CollisionWorld::GetInstance();
  m_owner = owner;
  m_shadows = owner ? &owner->GetShadows() : nullptr;
  m_motion = motion;
  m_separationEnabled = 1;
  SetBodySize(bodySize, true);
  SetBodyExtents(owner ? owner->m_damageBox : Vector3());
  m_blockedSteps = 0;
  m_slideWeight = 0;
  m_followPlatformYaw = 0;
}

void MovementController::SetBodyExtents(const Vector3& extents) {
  m_bodyExtents = extents;
  // Half the diagonal: extents (6, 8, 0) give 5, and 25 for the squared value.
  m_extentHalf = extents.Length() * 0.5f;
  m_extentHalfSquared = m_extentHalf * m_extentHalf;
}

void MovementController::SetBodySize(const Vector3& requested, bool subtractProbeHeight) {
  Vector3 size = requested;
  // A size of practically zero on all axes asks for the model's bounding box, scaled by the
  // placement. A size given explicitly is not scaled here.
  if (std::fabs(size.x) <= kSizeEpsilon && std::fabs(size.y) <= kSizeEpsilon && std::fabs(size.z) <= kSizeEpsilon) {
    size = Vector3();
    AnimatedModel* model = m_owner ? m_owner->GetModelInstance().GetModel() : nullptr;
    if (model) size = model->GetBoxMax() - model->GetBoxMin();
    const PlacementBlock* placement = m_owner ? m_owner->GetPlacement() : nullptr;
    if (placement) {
      const Vector3& scale = placement->m_scale;
      size = Vector3(size.x * scale.x, size.y * scale.y, size.z * scale.z);
    }
  }
  // PlaceCollider lifts the box by the same probe height, so the top stays where it was: 2 high
  // with a probe height of 0.5 leaves a box 1.5 high, spanning 0.5 to 2.
  if (subtractProbeHeight && m_owner) size.z -= m_owner->m_probeHeight;
  const Quaternion rotation = OwnerRotation();
  // The boxes are created on the first call and resized later, so the pointers held by the world
  // and the ignore list stay valid.
  if (!m_body) {
    const PlacementBlock* placement = m_owner ? m_owner->GetPlacement() : nullptr;
    const Vector3 at = placement ? placement->m_position : Vector3();
    m_body = std::make_unique<BoxCollider>(0, SurfaceFlags::kElastic, at, rotation, size);
    m_test = std::make_unique<BoxCollider>(0, SurfaceFlags::kElastic, at, rotation, size);
    // Queries hand owners back as level objects.
    LevelObject* ownerObject = m_owner;
    m_body->m_owner = ownerObject;
    m_test->m_owner = ownerObject;
    m_body->m_static = 0;
    m_test->m_static = 0;
    // The test box starts inactive and, unlike the body, is not added to the world.
    m_test->m_active = 0;
    m_body->CommitUpdate();
    m_test->CommitUpdate();
    if (m_world) m_world->AddCollider(m_body.get());
    m_result = std::make_unique<CollisionResult>();
    m_result->Clear();
    m_query = std::make_unique<CollisionQuery>();
    // Otherwise the test box would collide with the character's own body.
    m_query->m_ignore.push_back(m_body.get());
  } else {
    for (BoxCollider* box : {m_body.get(), m_test.get()}) {
      box->SetSize(size, false);
      box->SetRotation(rotation);
      box->CommitUpdate();
    }
  }
  NoteBodyRadius();
  m_bodySize = size;
}

void MovementController::Reset() {
  m_mode = kModeGround;
  // Until a mode is entered the probe point is just the character's position.
  m_probeDummy = nullptr;
  m_groundCollider = nullptr;
  m_slideDef = nullptr;
  m_blockedSteps = 0;
  m_slideWeight = 0;
  m_heldEdge = CollisionContact();
  m_groundTriangle.Clear();
  // Gives 100 to 299, so characters reset together do not all check in the same step. The unsigned
  // cast keeps the remainder from being negative: -1 leads to 95 and a timer of 195.
  m_hazardCheckTimer = 100 + static_cast<int32_t>(static_cast<uint32_t>(Random::NextInt()) % 200u);
}

void MovementController::SetMode(int32_t mode) {
  // The velocity is dropped and the owner told only on a real change, while m_mode still holds the
  // old mode. Setting the same mode again still enters it anew and restarts its start time.
  if (mode != m_mode) {
    if (m_motion) m_motion->m_worldVelocity = Vector3();
    if (m_owner) m_owner->OnMovementModeChanged();
  }
  EnterModeDirect(mode);
}

// Enters a mode without telling the owner or clearing the world velocity. Leaving the hanging mode
// drops the held edge, and the two grabbing modes take their probe point from the grab dummy
// instead of the position dummy.
void MovementController::EnterModeDirect(int32_t mode) {
  if (m_mode == kModeHanging && mode != kModeHanging) m_heldEdge = CollisionContact();
  const bool grab = mode == kModeHanging || mode == kModeWallWalk;
  ModelInstance* model = m_owner ? &m_owner->GetModelInstance() : nullptr;
  const int32_t group = grab ? kGrabDummyGroup : kPositionDummyGroup;
  m_probeDummy = model ? model->GetDummy(group, 0) : nullptr;
  if (grab && m_motion) m_motion->m_forwardSpeed = 0.0f;
  m_mode = mode;
  // The range check protects the array, as the mode itself is stored whatever its value.
  if (mode >= 0 && mode < kModeCount) m_modeStart[mode] = m_clock;
  if (m_motion) {
    m_motion->m_keepVertical = 0;
    m_motion->m_motionScale = 1.0f;
  }
}

const CharacterStateInfo* MovementController::CurrentState() const {
  return m_owner ? m_owner->GetCurrentStateInfo() : nullptr;
}

Vector3 MovementController::Gravity() const { return m_owner ? m_owner->m_gravityDirection : Vector3(0, 0, -1); }

Vector3 MovementController::UpOffset() const { return m_owner ? m_owner->m_upOffset : Vector3(0, 0, 1); }

Quaternion MovementController::OwnerRotation() const {
  Quaternion q;
  if (m_owner) m_owner->GetRotation(q);
  return q;
}

Vector3 MovementController::GetProbePoint() const {
  Vector3 p;
  if (m_owner) m_owner->GetCharacterPosition(p);
  if (m_probeDummy)
    p = p + Vector3(m_probeDummy->offsetFromRoot[0], m_probeDummy->offsetFromRoot[1], m_probeDummy->offsetFromRoot[2]);
  return p;
}

// Moves the character so that its probe point lands on the given point. With the probe 0.5 above
// the position, a target height of 2 puts the character at 1.5.
void MovementController::MoveProbePointTo(const Vector3& point) {
  if (!m_owner) return;
  Vector3 position;
  m_owner->GetCharacterPosition(position);
  // The probe point as GetProbePoint gives it, from the position already read.
  Vector3 probe = position;
  if (m_probeDummy)
    probe = probe +
            Vector3(m_probeDummy->offsetFromRoot[0], m_probeDummy->offsetFromRoot[1], m_probeDummy->offsetFromRoot[2]);
  m_owner->GetModelInstance().SetPosition(position + (point - probe));
}

void MovementController::SetOwnerPosition(const Vector3& position) {
  if (m_owner) m_owner->GetModelInstance().SetPosition(position);
}

void MovementController::GetOwnerPosition(Vector3& out) const {
  out = Vector3();
  if (m_owner) m_owner->GetCharacterPosition(out);
}

// Prepares the one query object that the overlap tests share. Flags and query collider have to be
// set after this call, since it restores the defaults.
void MovementController::Prepare(CollisionQueryCache& cache) {
  m_query->RestoreDefaults();
  m_query->m_cache = &cache;
}

void MovementController::PlaceColliders() {
  if (!m_owner || !m_body) return;
  Vector3 position;
  m_owner->GetCharacterPosition(position);
  const Quaternion rotation = OwnerRotation();
  PlaceCollider(m_body.get(), position, rotation, -1, nullptr);
  PlaceCollider(m_test.get(), position, rotation, -1, nullptr);
}

// Sizes and places a box for a character standing at the position; mode -1 and a null state stand
// for the current ones. The size starts from m_bodySize, so a rolling state's height applies to
// this placement without being remembered.
void MovementController::PlaceCollider(Collider* collider, const Vector3& position, const Quaternion& rotation,
                                       int32_t mode, const CharacterStateInfo* state) {
  if (!collider) return;
  if (mode < 0) mode = m_mode;
  if (!state) state = CurrentState();
  Vector3 size = m_bodySize;
  if (state && (state->flags & kStateRollingBox) && m_owner) size.z = m_owner->m_rollingBoxHeight;
  Vector3 offset;
  const PlacementBlock* placement = m_owner ? m_owner->GetPlacement() : nullptr;
  // On a path the box is centred on the position itself.
  if (!(placement && placement->IsOnPath())) {
    const float h = size.z * 0.5f;
    if (mode == kModeHanging || mode == kModeWallWalk) {
      float m[16];
      MatrixSetRotation(m, rotation);
      const Vector3 r1(m[4], m[5], m[6]), r2(m[8], m[9], m[10]);
      // Puts the centre half a height down the box's own vertical, so its top is level with the
      // position, and 0.55 of its x size along the second row.
      offset = r2 * -h + r1 * (size.x * 0.5f * 1.1f);
    } else {
      const float probeHeight = m_owner ? m_owner->m_probeHeight : 1.0f;
      // Gravity points down, so the negative factor lifts the centre: a probe height of 0.5 and a
      // box 1.5 high put it 1.25 above the position.
      offset = Gravity() * (-probeHeight - h);
    }
  }
  collider->SetSize(size, false);
  collider->SetPosition(position + offset);
  collider->SetRotation(rotation);
  collider->CommitUpdate();
  if (collider == m_body.get()) NoteBodyRadius();
}

void MovementController::SetCollidersActive(bool active) {
  for (BoxCollider* box : {m_body.get(), m_test.get()}) {
    if (!box) continue;
    const uint8_t flag = active ? 1 : 0;
    // An unchanged flag skips the update of the world membership.
    if (box->m_active == flag) continue;
    box->m_active = flag;
    if (!box->m_static) box->UpdateWorldMembership();
  }
}

// Returns true when the test box hits something at that place; the body box does not move. Without
// a query or world nothing counts as blocking. The contacts stay in m_result until the next test,
// which is how PushOutOfContacts gets its direction.
bool MovementController::TestOverlapAt(const Vector3& position, const Quaternion& rotation, uint32_t flags) {
  if (!m_query || !m_world) return false;
  PlaceCollider(m_test.get(), position, rotation, -1, nullptr);
  Prepare(m_overlapCache);
  m_query->m_flags = flags;
  m_query->m_queryCollider = m_test.get();
  return m_overlapMemo.OverlapBox(*m_world, *m_query, *m_result, *m_test);
}

bool MovementController::TestOverlap(const Vector3& position, uint32_t flags, const CharacterStateInfo* state) {
  if (!m_query || !m_world) return false;
  // Takes the turn from the body box, so this suits moves that keep the facing; TestOverlapAt
  // takes a rotation of its own.
  PlaceCollider(m_test.get(), position, m_body->m_rotation, -1, state);
  Prepare(m_overlapCache);
  m_query->m_flags = flags;
  m_query->m_queryCollider = m_test.get();
  return m_overlapMemo.OverlapBox(*m_world, *m_query, *m_result, *m_test);
}

// Tests the box as another mode or state would place it, without entering that mode.
bool MovementController::TestOverlapInMode(const Vector3& position, const Quaternion& rotation, int32_t mode,
                                           const CharacterStateInfo* state) {
  if (!m_query || !m_world) return false;
  PlaceCollider(m_test.get(), position, rotation, mode, state);
  Prepare(m_overlapCache);
  m_query->m_flags = CollisionQuery::kStopAtFirst;
  m_query->m_queryCollider = m_test.get();
  return m_overlapMemo.OverlapBox(*m_world, *m_query, *m_result, *m_test);
}

bool MovementController::HasDummy(int32_t group) const {
  return m_owner && m_owner->GetModelInstance().GetDummy(group, 0) != nullptr;
}

// Without that dummy the result is the character's position; HasDummy tells the two cases apart.
Vector3 MovementController::DummyPoint(int32_t group) const {
  Vector3 p;
  if (!m_owner) return p;
  m_owner->GetCharacterPosition(p);
  if (const DummyRecord* dummy = m_owner->GetModelInstance().GetDummy(group, 0))
    p = p + Vector3(dummy->offsetFromRoot[0], dummy->offsetFromRoot[1], dummy->offsetFromRoot[2]);
  return p;
}

void MovementController::ShowShadows(bool shown) {
  // While m_held is set, the visibility is left as it is.
  if (m_shadows && !m_shadows->m_held) m_shadows->SetVisible(shown);
}

void MovementController::PlaceShadows(const Vector3& groundPoint, const Vector3& at, bool shown) {
  if (!m_shadows) return;
  m_shadows->Place(groundPoint, &at);
  ShowShadows(shown);
}

void MovementController::PlaceShadowsBelowFeet() {
  const Vector3 feet = DummyPoint(kPositionDummyGroup);
  Vector3 ground;
  if (ProbeGround(feet, ground, true)) PlaceShadows(ground, feet, true);
  else ShowShadows(false);
}

void MovementController::CaptureGroundTriangle() {
  // Copied, because m_result is reused by later tests. Call it right after the query whose
  // triangle is wanted.
  if (m_result) m_groundTriangle = m_result->m_hitDetail;
}

void MovementController::Update(int32_t dtMs) {
  // The clock runs even when the step is skipped below, which keeps the mode start times
  // comparable.
  m_clock += dtMs;
  if (!m_owner || !m_motion || !m_query) return;
  const CharacterStateInfo* state = CurrentState();
  if (state && (state->flags & kStateScriptedMove)) {
    // A scripted state is not steered by the axis speeds; root motion, push and the other terms
    // still apply.
    m_motion->ClearAxisSpeeds();
    Vector3 start = GetProbePoint();
    Vector3 position = start;
    Quaternion rotation = OwnerRotation();
    if (!(state->flags & kStateNoGravity)) {
      m_motion->ApplyGravity(position, Gravity(), state->fallSpeed, dtMs);
      float v = m_motion->m_verticalSpeed;
      // Gravity's move is resolved against the start before the other motion is added, and the
      // speed it leaves is stored back.
      ResolveVerticalMove(position, start, rotation, v);
      m_motion->m_verticalSpeed = v;
    }
    m_owner->UpdateRootMotion(dtMs);
    // Comes after the root motion update, as it reads the step displacement and rotation.
    m_motion->Integrate(m_owner, position, rotation, dtMs);
    FollowPlatform(position, rotation);
    ClampFloor(start, position);
    // The position worked on here is the probe point, not the character's origin, so it cannot be
    // set directly.
    MoveProbePointTo(position);
    m_owner->SetRotation(rotation);
    PlaceShadowsBelowFeet();
    return;
  }
  switch (m_mode) {
    case kModeGround:
      UpdateGround(dtMs);
      break;
    case kModeHanging:
      UpdateHanging(dtMs);
      break;
    case kModeWallWalk:
      UpdateWallWalk(dtMs);
      break;
    case kModeFlying:
      UpdateFlying(dtMs);
      break;
    default:
      break;
  }
}

void MovementController::ApplyStateChange(const CharacterStateInfo* left, Vector3& position) {
  if (!left) return;
  if (left->stateType == 13 && left->stateLabel == 14) position = m_anchor;
  if (left->flags & kStateAirborne) m_lastGrabPoint = Vector3(kLastGrabUnset, kLastGrabUnset, kLastGrabUnset);
  if (left->stateType == 15) m_groundTriangle.Clear();
  // Written on each change of state, so a lockout still running is cleared when the state left is
  // of another type.
  m_attachLockout = left->stateType == 16 ? 200 : 0;
  if (left->stateType == 4) {
    if (m_mode == kModeWallWalk) {
      m_groundTriangle.Clear();
    } else if (m_mode == kModeHanging) {
      // The pending edge is taken over only if it is complete and its collider is still active;
      // otherwise the character ends up holding no edge.
      if (m_pendingEdge.m_collider && m_pendingEdge.m_sourceEdge && m_pendingEdge.m_collider->m_active) {
        m_heldEdge = m_pendingEdge;
        m_pendingEdge = CollisionContact();
        Quaternion facing;
        // Faces the character against the edge's side normal, with the top normal as up.
        DirectionToRotation(facing, nullptr, nullptr, -m_heldEdge.m_sideNormal, m_heldEdge.m_topNormal);
        if (m_owner) m_owner->SetRotation(facing);
      } else {
        m_heldEdge = CollisionContact();
      }
    }
  }
  if (left->yawDelta != 0.0f && m_owner) {
    // Degrees to half an angle in radians: 90 gives 0.785. The up offset must be a unit vector for
    // the quaternion to be valid.
    const float half = left->yawDelta * 3.14159265f / 360.0f;
    const Vector3 up = m_owner->m_upOffset * std::sin(half);
    const Quaternion q(up.x, up.y, up.z, std::cos(half));
    Quaternion rotation;
    m_owner->GetRotation(rotation);
    // The conjugate turns the other way, so the state's yaw is taken off the rotation rather than
    // added.
    m_owner->SetRotation(Quaternion::Multiply(q.Conjugate(), rotation));
  }
  if (m_motion) {
    m_motion->m_keepVertical = 0;
    m_motion->m_motionScale = 1.0f;
  }
}

// Stores the pointer, not a copy: the vector must live until it is replaced or ClearActiveList
// runs.
void MovementController::SetCharacterList(const std::vector<LevelObject*>* characters) { s_characters = characters; }

void MovementController::CollectActiveCharacters() {
  s_active.clear();
  if (s_characters) {
    for (LevelObject* object : *s_characters) {
      // The level's character list holds characters only (the factory's character kinds).
      Character* character = static_cast<Character*>(object);
      // Null, disabled and non-separating characters are left out, and their m_activeIndex is not
      // updated, so it means something only for characters in the list.
      if (!character || !character->IsEnabled() || !character->GetMovementController().IsSeparationEnabled())
        continue;
      // Taken before the push, so the index is the character's own slot in s_active.
      character->m_activeIndex = static_cast<int32_t>(s_active.size());
      s_active.push_back(character);
    }
  }
  SeparationIndex::ListCollected(s_active);
}

// Returns the shared list itself, whose contents change with the next collection.
const std::vector<Character*>& MovementController::GetActiveList() { return s_active; }

void MovementController::ClearActiveList() {
  // SeparationIndex was handed this list, so it forgets it before the list is emptied. Dropping
  // s_characters makes a later collection come out empty instead of reading the old level's list.
  SeparationIndex::Forget();
  s_active.clear();
  s_characters = nullptr;
}
