// The claw move: throw, grip, pull along the path, release and the claws' return, with the
// chains laid out between the hands and the claws.
#include "game/characters/ClawPathMover.h"

#include <algorithm>
#include <cmath>

#include "game/application/DebugMenu.h"
#include "game/application/LevelLists.h"
#include "game/application/MathHelpers.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/WeaponInstance.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/GameplayData.h"
#include "game/level/ModelInstance.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"

namespace {

// Moves a character to a claw point in steps: Start picks the hand to throw, and each Update
// advances one state, from claw out to grip, pull and return. Two progress values, 0 in the hand
// and 1 at the claw point, drive both the weapon models and the chains, so claw and chain end stay
// together. Init and Setup come before Start; without Setup there are no links to draw. Update
// ends by laying out the chains, once the owner and claws have their places for the step. A
// release, or the end of the path, cuts the move short and hands a capped velocity to the fall.
constexpr int kRight = 0;
constexpr int kLeft = 1;
constexpr float kSlackRenewal = 0.09f;  // 0.3 units, squared
constexpr float kAngleStep = 0.15707964f;  // pi / 20
constexpr float kAngleGrowth = 0.07853982f;  // pi / 40
constexpr uint32_t kChainStateFlag = 0x4;
constexpr int32_t kFinishedStateType = 20;

Vector3 UnitOrZero(const Vector3& v) {
  const float length = v.Length();
  return length > 0.0f ? v * (1.0f / length) : Vector3();
}

// Null for a negative id, a missing object or one of another class; the class id is checked first
// because the static cast itself checks nothing.
ParticleEmitterObject* EmitterObject(int32_t id) {
  LevelObject* object = id >= 0 ? GetLevelObjectById(id) : nullptr;
  return object && object->GetClassId() == ParticleEmitterObject::kRecordType ? static_cast<ParticleEmitterObject*>(object)
                                                                                : nullptr;
}

}  // namespace

ClawPathMover::ClawPathMover() = default;

ClawPathMover::~ClawPathMover() { Free(); }

bool ClawPathMover::IsSupported(Character& character) {
  GameplayData* data = GameplayData::Peek();
  if (!data) return false;
  // Any set: a character that takes up its claws with a later set still needs the mover.
  const WeaponSets& sets = character.GetWeaponSets();
  return sets.HasWeapon(data->m_rightClaw) || sets.HasWeapon(data->m_leftClaw);
}

// Resets the move only: the links, the emitter ids and the gameplay data that Setup fetched are
// left as they are.
void ClawPathMover::Init(Character* owner) {
  m_owner = owner;
  m_state = kIdle;
  m_rightProgress = m_leftProgress = 0.0f;
  m_chainsShown = 0;
  m_clawPointPosition = m_rightClawEnd = m_leftClawEnd = m_releaseVelocity = Vector3();
  m_clawTime = m_elapsed = 0;
  m_extendRate = m_retractRate = 0.0f;
  for (int side = 0; side < 2; ++side) m_slackPoint[side] = m_slackDirection[side] = m_clawPosition[side] = Vector3();
  m_inputEvents = 0;
  m_path = nullptr;
}

// Builds the links and emitters, all of them hidden or silent until a layout needs them. Without
// gameplay data or a chain model it stops early, and GetLink then gives null for every index.
void ClawPathMover::Setup() {
  m_gameplayData = GameplayData::Get();
  if (!m_gameplayData) return;
  ParticleEmitterObject* chainEmitter = EmitterObject(m_gameplayData->m_chainEmitter);
  ParticleEmitterObject* idleEmitter = EmitterObject(m_gameplayData->m_modelIdleEmitter);
  const ModelBlock& chain = m_gameplayData->m_chainModel;
  if (chain.m_modelId <= 0) return;
  m_links.reset(new ModelInstance[kLinkCount]);
  EmmiterMgr* emitters = EmmiterMgr::Get();
  // Slots 10 and 11 are the right and left claw's own emitters, shown while that claw has no
  // chain; slots 0 to 4 belong to the right chain and 5 to 9 to the left.
  for (int32_t side = 10; side <= 11; ++side) {
    m_emitters[side] = idleEmitter ? idleEmitter->Spawn(Vector3(), 0) : -1;
    if (ParticleEmitter* emitter = Emitter(side)) emitter->SetEmitting(false);
  }
  for (int32_t i = 0; i < kLinkCount; ++i) {
    ModelInstance& link = m_links[i];
    link.LoadModel(chain.m_modelId);
    link.SetMaterial(m_gameplayData->m_chainMaterial);
    link.ApplyMaterial();
    if (chain.m_animationId > 0) link.PlayAnimation(chain.m_animationId, chain.m_loop, true, 0);
    link.SetVisible(false);
    if (i < 10 && chainEmitter) {
      m_emitters[i] = chainEmitter->Spawn(Vector3(), 0);
      if (ParticleEmitter* emitter = emitters ? emitters->GetEmitter(m_emitters[i]) : nullptr) {
        emitter->SetEmitting(false);
        // The five emitters of a chain grow in size from its middle towards its second end: 0.3,
        // 0.475, 0.65, 0.825 and 1.0.
        emitter->m_sizeScale = 0.3f + 0.175f * static_cast<float>(i % 5);
      }
    }
  }
}

// Null both for an index out of range and before Setup has built the links, so callers test the
// result instead of the setup state.
ModelInstance* ClawPathMover::GetLink(int32_t i) const {
  return m_links && i >= 0 && i < kLinkCount ? &m_links[i] : nullptr;
}

ParticleEmitter* ClawPathMover::Emitter(int32_t i) const {
  EmmiterMgr* emitters = EmmiterMgr::Peek();
  return emitters && i >= 0 && i < kEmitterCount ? emitters->GetEmitter(m_emitters[i]) : nullptr;
}

// Reads the first event of the current state's custom track. Its start holds the claw back in
// Update and its length sets the throw's speed in Start. On false the two outputs are left
// untouched.
bool ClawPathMover::ThrowMarker(int32_t& start, int32_t& length) const {
  CharacterState* state = m_owner ? m_owner->GetStateMachine()->GetState(-1) : nullptr;
  const EventTrack* track = state ? state->m_custom : nullptr;
  if (!track || track->events.empty()) return false;
  start = track->events[0].start;
  length = track->events[0].length;
  return true;
}

// Needs an owner; the callers check for one first.
Vector3 ClawPathMover::MovementPosition() const { return m_owner->GetMovementController().GetProbePoint(); }

// Begins a throw. From any state but the return, the right claw goes out and both start in the
// hand. During a return, the claw still out keeps coming back while the other is thrown, so a new
// throw need not wait for the old one to end.
void ClawPathMover::Start(LevelObject* clawPoint, PathCurve* path, int32_t clawTimeMs) {
  if (!m_owner || !clawPoint) return;
  float p[3];
  clawPoint->GetPosition(p);
  const Vector3 point(p[0], p[1], p[2]);
  if (m_state != kReturning) {
    m_owner->SetStateByLabel(40, Character::kStateLabelTable);
    m_state = kRightOut;
    m_rightProgress = m_leftProgress = 0.0f;
    m_rightClawEnd = point;
  } else if (m_rightProgress > 0.0f) {
    m_owner->SetStateByLabel(42, Character::kStateLabelTable);
    m_state = kLeftOut;
    m_leftProgress = 0.0f;
    // The returning claw comes back from the old claw point, so this must be read before
    // m_clawPointPosition takes the new point below.
    m_rightClawEnd = m_clawPointPosition;
    m_leftClawEnd = point;
  } else {
    m_owner->SetStateByLabel(41, Character::kStateLabelTable);
    m_state = kRightOut;
    m_rightProgress = 0.0f;
    m_leftClawEnd = m_clawPointPosition;
    m_rightClawEnd = point;
  }
  m_elapsed = 0;
  m_releaseVelocity = Vector3();
  m_owner->GetMotionState().m_worldVelocity = Vector3();
  m_owner->GetMotionState().m_verticalSpeed = -0.0f;
  // Zero lengths would divide by zero: such a claw arrives (or returns) in one step.
  const int32_t animationLength = m_owner->GetModelInstance().GetAnimationLength();
  // Progress per millisecond. A claw comes back over twice the animation's length: with 500 ms the
  // rate is 0.001, so going from 1 to 0 takes 1000 ms.
  m_retractRate = animationLength > 0 ? 0.5f / static_cast<float>(animationLength) : 1.0f;
  int32_t markerStart = 0, markerLength = 0;
  // The claw flies for the length of the throw event if the state has one, otherwise for the whole
  // animation. An event of 200 ms gives 0.005 per millisecond.
  const int32_t extendLength = ThrowMarker(markerStart, markerLength) ? markerLength : animationLength;
  m_extendRate = extendLength > 0 ? 1.0f / static_cast<float>(extendLength) : 1.0f;
  m_path = path;
  m_clawTime = clawTimeMs;
  m_clawPointPosition = point;
  const Vector3 d = point - MovementPosition();
  // An owner standing exactly at the claw point has no direction to turn to and keeps its
  // rotation.
  if (d.LengthSquared() > 0.0f) {
    Quaternion rotation;
    RotationFromDirection(rotation, UnitOrZero(Vector3(d.x, d.y, -d.z)), UnitOrZero(d));
    m_owner->SetRotation(rotation);
  }
}

// Runs one state's branch per call, so a new state is first acted on in the next step. The release
// is handled after the branches, which lets it end whatever state the step has just reached.
void ClawPathMover::Update(int32_t dtMs) {
  const int32_t startState = m_state;
  const float dt = static_cast<float>(dtMs);
  // Where the owner stood before this step's placement moved it along the path.
  const Vector3 stepStart = m_owner ? m_owner->m_stepStartPosition : Vector3();
  // Events count in the step they arrive; a release with no move running is nothing.
  bool letGo = (m_inputEvents & kReleased) != 0 && m_state != kIdle;
  m_inputEvents = 0;
  if (m_owner && (m_state == kRightOut || m_state == kLeftOut)) {
    int32_t markerStart = 0, markerLength = 0;
    const bool gated = ThrowMarker(markerStart, markerLength) && m_owner->GetModelInstance().GetAnimationTime() < markerStart;
    float& out = m_state == kRightOut ? m_rightProgress : m_leftProgress;
    float& in = m_state == kRightOut ? m_leftProgress : m_rightProgress;
    // Tested before progress advances, so the grip comes at the earliest one step after the claw
    // reaches the point. It also waits until the other claw is fully back.
    const bool arrived = out >= 1.0f && in <= 0.0f;
    // The claw stays in the hand until the animation reaches the throw event's start; the other
    // claw's return is not held back by this.
    if (!gated && out < 1.0f) out = std::min(1.0f, out + m_extendRate * dt);
    in = std::max(0.0f, in - m_retractRate * dt);
    if (arrived) {
      m_state = kGripped;
      CharacterStateMachine* machine = m_owner->GetStateMachine();
      machine->SendEvent(kGripEvent);
      machine->m_playbackDuration = m_clawTime;
      machine->m_playbackElapsed = 0;
    }
  } else if (m_owner && m_state == kGripped) {
    CharacterState* state = m_owner->GetStateMachine()->GetState(-1);
    // The grip event does not by itself start the pull: the path runs only once the state machine
    // is in the pull state, and until then each step checks again.
    if (state && state->GetStateType() == kPullStateType && state->GetStateLabel() == kPullStateLabel) {
      const Vector3 before = MovementPosition();
      m_owner->RunPath(m_path, m_clawTime);
      const Vector3 after = MovementPosition();
      MovementController& movement = m_owner->GetMovementController();
      // Starting the path can shift the probe point. Moving the owner back by that shift keeps the
      // point where it was: if it jumped by 0.5 along x, the owner is moved by -0.5 along x.
      movement.SetOwnerPosition(m_owner->GetModelInstance().GetPosition() + before - after);
      m_owner->OnMovementModeChanged();
      m_state = kPulled;
      m_elapsed = 0;
    }
  } else if (m_owner && m_state == kPulled) {
    PlacementBlock* placement = m_owner->GetPlacement();
    if (placement && placement->m_runPath) {
      float g = 1.0f;
      // The share g of the path's own placement climbs from 0 to 0.5 over the claw time, then
      // becomes 1 in the step after. With 1000 ms and 500 elapsed it is 0.25. A claw time of 0
      // skips the division and gives 1 at once.
      if (m_elapsed < m_clawTime) {
        m_elapsed = std::min(m_clawTime, m_elapsed + dtMs);
        g = static_cast<float>(m_elapsed) / static_cast<float>(m_clawTime) * 0.5f;
      }
      const Vector3& start = stepStart;
      Vector3 p = m_owner->GetModelInstance().GetPosition();
      // Blends two positions: the path's placement, and the step's start plus the distance the
      // path moved in this step. At g = 0.25 the second counts for three quarters, so the owner
      // follows the path's motion first and is drawn onto the path itself gradually.
      if (g < 1.0f) p = p + (start + (placement->m_position - placement->m_previousPosition) - p) * (1.0f - g);
      // In a step with a release the value of the step before is kept.
      if (!letGo) m_releaseVelocity = (p - start) * dt;
      m_owner->GetModelInstance().SetPosition(p);
      const Vector3 motion = p - start;
      if (motion.LengthSquared() > 0.0f) {
        Quaternion rotation;
        RotationFromDirection(rotation, UnitOrZero(motion), UnitOrZero(m_clawPointPosition - p));
        m_owner->GetModelInstance().SetRotation(rotation);
      }
    } else {
      // The placement no longer runs a path, so its end is treated like a release by the player's
      // input.
      letGo = true;
    }
  } else if (m_state == kReturning) {
    // The claws come back one after the other, right before left. Idle follows in the step after
    // both have reached 0.
    if (m_rightProgress > 0.0f) m_rightProgress = std::max(0.0f, m_rightProgress - m_retractRate * dt);
    else if (m_leftProgress > 0.0f) m_leftProgress = std::max(0.0f, m_leftProgress - m_retractRate * dt);
    else m_state = kIdle;
  }
  // A claw already returning is not released again. Before the pull has moved the owner the
  // release velocity is still the zero set by Start, so letting go early adds no push.
  if (letGo && m_state >= kRightOut && m_state <= kPulled && m_owner) {
    const float limit = m_gameplayData ? m_gameplayData->m_maxInertiaLength : 0.0f;
    const float speed = m_releaseVelocity.Length();
    // Shortens the velocity to the limit and keeps its direction: a length of 8 with a limit of 2
    // is scaled by 0.25. Without gameplay data the limit is 0 and the owner falls with no push.
    if (speed > limit && speed > 0.0f) m_releaseVelocity = m_releaseVelocity * (limit / speed);
    m_owner->GetMotionState().m_worldVelocity = m_releaseVelocity;
    // The descent takes the owner out of the pull state (event 1) into its fall.
    m_owner->OnJumpDescent();
    m_state = kReturning;
    m_owner->RunPath(nullptr, 0);
    m_path = nullptr;
  }
  // Uses the state from the step's start, so the step that turns idle still puts both claws back
  // in the hands.
  if (startState != kIdle && m_owner) {
    PlaceClawWeapon(kRight, m_rightClawEnd, m_rightProgress);
    PlaceClawWeapon(kLeft, m_leftClawEnd, m_leftProgress);
  }
  LayoutChains();
}

// Ends the move at once, without the return flight. The progress of 1 draws no chain, because
// LayoutChains ignores progress while idle, and the next Start sets both values to 0.
void ClawPathMover::Stop() {
  if (m_state == kIdle) return;
  m_state = kIdle;
  m_rightProgress = m_leftProgress = 1.0f;
  if (!m_owner) return;
  // Every weapon of the current set back on its owner.
  WeaponSets& sets = m_owner->GetWeaponSets();
  for (int32_t i = 0; i < sets.GetCurrentWeaponCount(); ++i) {
    if (WeaponInstance* weapon = sets.GetWeapon(i)) weapon->AttachToOwner(m_owner, weapon->GetDummy());
  }
}

int32_t ClawPathMover::ClawWeapon(int side) const {
  if (!m_gameplayData) return -1;
  return side == kRight ? m_gameplayData->m_rightClaw : m_gameplayData->m_leftClaw;
}

// Searches the current weapon set only, so the result is null while the claws sit in another set,
// even though IsSupported accepts such a character.
WeaponInstance* ClawPathMover::ClawInstance(int side) const {
  if (!m_owner) return nullptr;
  WeaponSets& sets = m_owner->GetWeaponSets();
  for (int32_t i = 0; i < sets.GetCurrentWeaponCount(); ++i) {
    WeaponInstance* weapon = sets.GetWeapon(i);
    if (weapon && weapon->GetWeaponId() == ClawWeapon(side)) return weapon;
  }
  return nullptr;
}

Vector3 ClawPathMover::ChainDummy(int side) const {
  if (!m_owner || !m_gameplayData) return Vector3();
  return DummyNow(side == kRight ? m_gameplayData->m_chainDummyR : m_gameplayData->m_chainDummyL);
}

Vector3 ClawPathMover::DummyNow(int32_t group) const {
  // Brought up to date first: the owner may have moved since its pose was last drawn.
  ModelInstance& model = m_owner->GetModelInstance();
  model.GetDummyNode(group, 0);
  return model.GetDummyWorldPosition(group, 0);
}

// Places the claw between hand and end by its progress: at 0.25 it is a quarter of the way out.
// The position is stored even without a weapon instance, since PlaceEndEmitter can fall back on
// it.
void ClawPathMover::PlaceClawWeapon(int side, const Vector3& end, float progress) {
  const Vector3 hand = ChainDummy(side);
  const bool out = progress > 0.0f && progress <= 1.0f;
  m_clawPosition[side] = out ? end + (hand - end) * (1.0f - progress) : hand;
  WeaponInstance* claw = ClawInstance(side);
  if (!claw) return;
  if (out) {
    Quaternion rotation;
    const Vector3 along = end - hand;
    // With hand and end at the same point there is no direction, and the rotation keeps its
    // default value.
    if (along.LengthSquared() > 0.0f) RotationFromDirection(rotation, UnitOrZero(along), Vector3(0.0f, 0.0f, 1.0f));
    claw->Place(m_owner, &m_clawPosition[side], &rotation);
  } else if (!claw->IsModelAttached()) {
    // Back in the hand; a claw already there keeps whatever show or hide its state gave it.
    claw->Place(m_owner, nullptr, nullptr);
  }
}

// Divides the line from a to b into ten equal steps and shifts each joint sideways along the
// direction by a sine wave. The first joint is exactly a; a zero direction gives a straight chain.
void ClawPathMover::ChainJoints(const Vector3& a, const Vector3& b, const Vector3& direction, Vector3 (&joints)[11]) {
  const Vector3 step = (b - a) * 0.1f;
  Vector3 straight = a;
  float angle = 0.0f;
  joints[0] = a;
  for (int i = 0; i < 10; ++i) {
    // The angle grows faster with each joint, so the waves tighten towards b. It is 9 degrees at
    // joint 1 and 90 at joint 5, where the shift peaks at 0.3; at joint 10 it is 292.5, a shift of
    // about -0.28.
    angle += kAngleStep + static_cast<float>(i) * kAngleGrowth;
    straight = straight + step;
    joints[i + 1] = straight + direction * (0.3f * std::sin(angle));
  }
}

void ClawPathMover::LayoutChain(const Vector3& a, const Vector3& b, Vector3& slackPoint, Vector3& slackDirection,
                                int32_t firstLink, bool emit) {
  // The sideways direction changes only after b has moved more than 0.3 from the stored point, and
  // then follows that movement. A move of 0.2 (0.04 squared) keeps the old one, which stops the
  // chain from twitching with small hand motion.
  if ((b - slackPoint).LengthSquared() > kSlackRenewal) {
    slackDirection = UnitOrZero(b - slackPoint);
    slackPoint = b;
  }
  Vector3 joints[11];
  ChainJoints(a, b, slackDirection, joints);
  for (int32_t i = 0; i < 10; ++i) {
    ModelInstance* link = GetLink(firstLink + i);
    const Vector3 along = joints[i + 1] - joints[i];
    Quaternion rotation;
    if (along.LengthSquared() > 0.0f) RotationFromDirection(rotation, UnitOrZero(along), Vector3(0.0f, 0.0f, 1.0f));
    if (link) {
      link->SetPosition(joints[i]);
      link->SetRotation(rotation);
      if (AnimatedModel* model = link->GetModel()) {
        // Stretches the link along its y axis by the distance to the next joint, so the ten links
        // follow a chain of any length.
        if (SceneNode* root = model->GetNode(0)) root->SetScale(Vector3(1.0f, along.Length(), 1.0f));
      }
      link->SetVisible(true);
    }
    // Only the second half of the chain, nearer b, carries emitters. For the left chain, firstLink
    // 10 and i = 5 give slot 5, and i = 9 gives slot 9.
    if (i >= 5) {
      if (ParticleEmitter* emitter = Emitter(firstLink / 2 + i - 5)) {
        emitter->SetPosition(joints[i]);
        emitter->SetRotation(rotation);
        if (emit) emitter->SetEmitting(true);
      }
    }
  }
  m_chainsShown = 1;
}

void ClawPathMover::HideChain(int side) {
  const int32_t first = side == kRight ? 0 : 10;
  // Links 0 and 5 both belong to the right chain. For the left side this therefore tells whether
  // the right chain is still shown, which holds only because LayoutChains handles the right side
  // first.
  const bool wasShown = (GetLink(0) && GetLink(0)->IsVisible()) || (GetLink(5) && GetLink(5)->IsVisible());
  for (int32_t i = 0; i < 10; ++i) {
    if (ModelInstance* link = GetLink(first + i)) link->SetVisible(false);
  }
  for (int32_t i = 0; i < 5; ++i) {
    if (ParticleEmitter* emitter = Emitter(first / 2 + i)) emitter->SetEmitting(false);
  }
  m_chainsShown = wasShown ? 1 : 0;
}

// Decides for each side whether a chain is drawn: either its claw is out, or the owner's state
// calls for hanging chains. A side without a chain gets the emitter at its claw instead.
void ClawPathMover::LayoutChains() {
  bool hasChain[2] = {false, false};
  Vector3 a[2], b[2];
  for (int side = 0; side < 2; ++side) {
    const float progress = side == kRight ? m_rightProgress : m_leftProgress;
    const Vector3& end = side == kRight ? m_rightClawEnd : m_leftClawEnd;
    if (m_state != kIdle && progress > 0.0f) {
      const Vector3 hand = ChainDummy(side);
      // The same point as PlaceClawWeapon computes, written from the hand's side, so the chain
      // starts at the claw. The hand is b, which makes the hand's movement set the slack.
      a[side] = hand + (end - hand) * progress;
      b[side] = hand;
      hasChain[side] = true;
    }
  }
  CharacterState* state = m_owner ? m_owner->GetStateMachine()->GetState(-1) : nullptr;
  const bool chainState = state && ((state->GetFlags() & kChainStateFlag) != 0 ||
                                    (state->GetStateType() == kFinishedStateType && FatalityMgr::IsVictim(m_owner)));
  // Right must come before left: hiding the right chain after the left was laid out could clear
  // m_chainsShown while the left is visible.
  for (int side = 0; side < 2; ++side) {
    WeaponInstance* claw = ClawInstance(side);
    if (!hasChain[side] && chainState && claw) {
      // From the chain's start to the claw where it hangs (its weapon's dummy on the owner).
      a[side] = ChainDummy(side);
      b[side] = DummyNow(claw->GetDummy());
      hasChain[side] = true;
    }
    if (hasChain[side]) {
      LayoutChain(a[side], b[side], m_slackPoint[side], m_slackDirection[side], side == kRight ? 0 : 10, true);
      if (ParticleEmitter* end = Emitter(10 + side)) end->SetEmitting(false);
    } else {
      HideChain(side);
      PlaceEndEmitter(side);
    }
  }
}

// Runs for a side without a chain. The emitter is silenced when the current weapon set lacks that
// claw.
void ClawPathMover::PlaceEndEmitter(int side) {
  ParticleEmitter* emitter = Emitter(10 + side);
  if (!emitter) return;
  WeaponInstance* claw = ClawInstance(side);
  if (!claw) {
    emitter->SetEmitting(false);
    return;
  }
  // At the claw's blade end, the first node of its weapon model's "ColDummy0" group.
  const WeaponDef* def = claw->GetDefinition();
  ModelInstance& model = claw->GetModel();
  // Falls back on the claw's last stored position when the weapon has no definition or its model
  // lacks the dummy; that position is updated only while a move runs.
  if (def && model.GetDummyNode(def->m_colDummy0, 0)) emitter->SetPosition(model.GetDummyWorldPosition(def->m_colDummy0, 0));
  else emitter->SetPosition(m_clawPosition[side]);
  emitter->SetEmitting(true);
}

// The flag is taken before the links are hidden, so after a visible right chain it stays 1 and
// Draw still goes through the links; a second call sets it to 0.
void ClawPathMover::HideChains() {
  m_chainsShown = (GetLink(0) && GetLink(0)->IsVisible()) || (GetLink(5) && GetLink(5)->IsVisible()) ? 1 : 0;
  for (int32_t i = 0; i < kLinkCount; ++i) {
    if (ModelInstance* link = GetLink(i)) link->SetVisible(false);
  }
  for (int32_t i = 0; i < kEmitterCount; ++i) {
    if (ParticleEmitter* emitter = Emitter(i)) emitter->SetEmitting(false);
  }
}

void ClawPathMover::Draw() {
  if (!m_chainsShown) return;
  for (int32_t i = 0; i < kLinkCount; ++i) {
    if (ModelInstance* link = GetLink(i)) link->PrepareRender();
  }
  if (m_state != kIdle && m_path && g_debugClawPath) m_path->DebugDraw();
}

// GetLink gives null from here on, so the loops over the links do nothing until Setup runs again.
void ClawPathMover::Free() { m_links.reset(); }
