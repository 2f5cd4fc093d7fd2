// The hero's controls: HUD events into state-machine inputs, the stick's turn and speed, auto-aim
// targets and the approach to them, blocks and hurts, and rail flight along a path.
#include <cmath>
#include <vector>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/DebugMenu.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/StateManager.h"
#include "game/characters/AttackDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/MCDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"
#include "game/characters/WeaponDef.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/input/SwipeArea.h"
#include "game/interface/input/VirtualStick.h"
#include "game/level/Destructible.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "game/sound/SoundMgr.h"

namespace {
// Pi / 180, for the roll and pitch limits that FlyParams gives in degrees.
constexpr float kDegToRad = 0.017453292f;
// The model's dummy group that OnAttackStarted reads to see whether an attack moves the hero to a
// final position.
constexpr int32_t kFinalPositionGroup = 1;

// A missing control reads as one without events. Code that has seen an event bit can therefore use
// the control's pointer without a null check.
uint32_t EventsOf(const TouchButton* control) { return control ? control->GetEvents() : 0u; }

Vector3 PositionOf(const LevelObject* object) {
  float p[3] = {0.0f, 0.0f, 0.0f};
  object->GetPosition(p);
  return Vector3(p[0], p[1], p[2]);
}
}  // namespace

// Expands the conjugate rotation of (0, -1, 0) for a unit quaternion. Identity gives (0, -1, 0); a
// quarter turn about z, with z = w = 0.7071, gives (-1, 0, 0). GetStickRotation builds its turn to
// match this sense, so the two must change together.
Vector3 MainCharacter::FacingVector(const Quaternion& q) {
  return Vector3(-2.0f * q.x * q.y - 2.0f * q.z * q.w, 2.0f * (q.x * q.x + q.z * q.z) - 1.0f,
                 2.0f * q.x * q.w - 2.0f * q.y * q.z);
}

// The same conjugate rotation for any vector: b - 2w(q x b) + 2q x (q x b). The minus sign is what
// makes it the conjugate; with b = (0, -1, 0) the result equals FacingVector. The quaternion must
// have unit length.
Vector3 MainCharacter::TurnLikeFacing(const Quaternion& r, const Vector3& b) {
  const Vector3 q(r.x, r.y, r.z);
  const Vector3 qb = q.Cross(b);
  return b - qb * (2.0f * r.w) + q.Cross(qb) * 2.0f;
}

// ---- HUD input ----

void MainCharacter::HandleHudInput() {
  // Turns the events of the five controls into queued inputs, each a code and the slot of its
  // control. Some inputs are followed at once by ProcessInputMarkers; the call at the end takes up
  // what was queued after the last of these.
  CharacterStateMachine* machine = GetStateMachine();
  CharacterState* state = machine->GetState(-1);
  const uint32_t stick = EventsOf(m_stick);
  const uint32_t swipe = EventsOf(m_swipe);
  const uint32_t action = EventsOf(m_actionButton);
  const uint32_t weaponSet = EventsOf(m_weaponSetButton);
  // Riding along a ride path the swipe area stands in for the button.
  const uint32_t button = IsRidingMount() ? swipe : EventsOf(m_button);

  // In a state with flag 0x400, a stick that stays pushed counts once. It must be let go, which
  // sets m_stickRearmed, before the next push is queued. Other states take the push on every call.
  const bool allowed = !(state && (state->GetFlags() & 0x400)) || m_stickRearmed;
  if (stick & TouchButton::kHeld) {
    if (allowed) {
      const int32_t level = m_stick->GetMagnitudeLevel();
      // Level 0 queues nothing and leaves the stick armed, so a touch that has not yet been pushed
      // out does not use up the one push.
      if (level >= 1) {
        machine->QueueInput(level == 2 ? 5 : 4, kSlotStick, 0);
        m_stickRearmed = false;
      }
      machine->ProcessInputMarkers(false);
    }
    // Up and down are tested apart from left and right, so a diagonal queues two inputs: down and
    // right give 9 and then 7. The directions are queued even when the push itself was not
    // allowed.
    if (stick & TouchButton::kDown) machine->QueueInput(9, kSlotStick, 0);
    else if (stick & TouchButton::kUp) machine->QueueInput(8, kSlotStick, 0);
    if (stick & TouchButton::kRight) machine->QueueInput(7, kSlotStick, 0);
    else if (stick & TouchButton::kLeft) machine->QueueInput(6, kSlotStick, 0);
  } else {
    m_stickRearmed = true;
    if (stick & TouchButton::kReleased) machine->QueueInput(3, kSlotStick, 0);
    if (stick & TouchButton::kDoubleTap) machine->QueueInput(11, kSlotStick, 0);
  }

  // Press and release are processed straight away, before the gesture below is queued, so the
  // state machine meets them as separate steps.
  if (swipe & TouchButton::kPressBegan) {
    machine->QueueInput(2, kSlotSwipe, 0);
    machine->ProcessInputMarkers(false);
  }
  if (swipe & TouchButton::kReleased) {
    machine->QueueInput(3, kSlotSwipe, 0);
    machine->ProcessInputMarkers(false);
  }
  // Only one gesture is taken per call, with a tap before a hold and a hold before the directions.
  if (swipe & TouchButton::kTap) {
    machine->QueueInput(0, kSlotSwipe, 0);
  } else if (swipe & TouchButton::kHeld) {
    // A hold that lacks mana, or comes while special attacks are disabled, queues nothing. The
    // chain still ends here, so no direction is queued in its place.
    if (g_specialAttacksEnabled && m_mana > 0.0f) machine->QueueInput(1, kSlotSwipe, 0);
  } else if (swipe & TouchButton::kRight) {
    machine->QueueInput(6, kSlotSwipe, 0);
    // Queued for either side in addition to the side's own code, so a transition can answer to a
    // sideways swipe without naming the side.
    machine->QueueInput(10, kSlotSwipe, 0);
  } else if (swipe & TouchButton::kLeft) {
    machine->QueueInput(7, kSlotSwipe, 0);
    machine->QueueInput(10, kSlotSwipe, 0);
  } else if (swipe & TouchButton::kUp) {
    machine->QueueInput(8, kSlotSwipe, 0);
  } else if (swipe & TouchButton::kDown) {
    machine->QueueInput(9, kSlotSwipe, 0);
  }

  // Takes the first matching event, with codes 2 for a press, 0 for a tap, 1 for a hold and 3 for
  // a release. The action button below uses the same codes.
  if (button & TouchButton::kPressBegan) machine->QueueInput(2, kSlotButton, 0);
  else if (button & TouchButton::kTap) machine->QueueInput(0, kSlotButton, 0);
  else if (button & TouchButton::kHeld) machine->QueueInput(1, kSlotButton, 0);
  else if (button & TouchButton::kReleased) machine->QueueInput(3, kSlotButton, 0);

  if (action & TouchButton::kPressBegan) {
    machine->QueueInput(2, kSlotAction, 0);
  } else if (action & TouchButton::kTap) {
    machine->QueueInput(0, kSlotAction, 0);
    machine->ProcessInputMarkers(false);
  } else if (action & TouchButton::kHeld) {
    machine->QueueInput(1, kSlotAction, 0);
  } else if (action & TouchButton::kReleased) {
    machine->QueueInput(3, kSlotAction, 0);
  }

  if (weaponSet & TouchButton::kPressBegan) machine->QueueInput(2, kSlotWeaponSet, 0);
  else if (weaponSet & TouchButton::kHeld) machine->QueueInput(1, kSlotWeaponSet, 0);
  else if (weaponSet & TouchButton::kReleased) machine->QueueInput(3, kSlotWeaponSet, 0);
  // Without this last call, the directions, holds and button inputs queued above would still be
  // waiting when the method returns.
  machine->ProcessInputMarkers(false);
}

// ---- Stick movement ----

void MainCharacter::UpdateStickMovement() {
  const bool held = (EventsOf(m_stick) & TouchButton::kHeld) != 0;
  // Mode 1 steers by a stored camera yaw, so a camera change does not bend the hero's way while
  // the stick is held. Only letting go asks the camera for its mode again, and if that is still 1,
  // the present yaw is stored for the next push.
  if (m_inputAxisMode == 1 && !held && m_cameraMgr) {
    m_inputAxisMode = m_cameraMgr->GetInputAxis();
    if (m_inputAxisMode == 1) m_storedCameraYaw = m_cameraMgr->GetCameraYaw();
  }
  // Off the ground, or while the settle counter runs, the stick neither turns the hero nor touches
  // the forward speed already set.
  if (m_movement.GetMode() != MovementController::kModeGround || m_movement.GetSettleCounter() > 0) return;

  CharacterState* state = GetStateMachine()->GetState(-1);
  const uint32_t flags = state ? state->GetFlags() : 0u;
  // Turning needs bit 0x10 set and 0x20 clear, and is off during the tutorial substate. Moving
  // needs 0x8 or 0x800, again with 0x20 clear. Without a state both are allowed.
  const bool turnByFlags = !state || ((flags & 0x30) == 0x10 && StateManager::GetSubState() != GameplayState::kSubTutorial);
  const bool moveByFlags = !state || ((flags & (0x8 | 0x800)) && !(flags & 0x20));
  // The state may carry a window of values along its animation. The one found between the previous
  // and the present animation time overrides the flags, and -1 means there is none.
  const int32_t v =
      state && state->m_inputWindow ? state->m_inputWindow->FindValue(GetPreviousAnimTime(), GetAnimTime(), -1) : -1;
  bool turn = turnByFlags, move = moveByFlags;
  // Values 2, 5, 6 and 7 settle both turning and moving. Values 0, 1, 3 and 4 settle one of them
  // and leave the other as the flags decided.
  switch (v) {
    case 4: turn = true; break;
    case 5: turn = true; move = true; break;
    case 7: turn = true; move = false; break;
    case 1: turn = false; break;
    case 2: turn = false; move = false; break;
    case 6: turn = false; move = true; break;
    case 3: move = true; break;
    case 0: move = false; break;
    default: break;
  }

  if (turn && held) {
    Quaternion rotation;
    GetStickRotation(rotation);
    SetRotation(rotation);
  }
  if (!move || !held) {
    // Has to be cleared here, as the speed is a stored value and the hero would otherwise run on
    // after the stick is let go.
    m_motion.m_forwardSpeed = 0.0f;
    return;
  }
  const float walk = m_heroDef ? m_heroDef->m_walkSpeed : 0.0f;
  const int32_t level = m_stick->GetMagnitudeLevel();
  // The order matters: 0x800 wins over 0x1, and both win over the stick's level. It gives a tenth
  // of the walking speed, however far the stick is pushed.
  if (flags & 0x800) {
    m_motion.m_forwardSpeed = walk * 0.1f;
  } else if (flags & 0x1) {
    // A jump gets its own forward speed only if the stick is pushed out and the state also has
    // 0x8; otherwise it goes straight up.
    m_motion.m_forwardSpeed = level != 0 && (flags & 0x8) ? m_jumpForwardSpeed : 0.0f;
  } else if (level == 1) {
    // Scales walking with the push, from nothing at magnitude 30 to full speed at 80. Magnitude 55
    // gives 25 * 0.02, half the walking speed.
    m_motion.m_forwardSpeed = walk * static_cast<float>(m_stick->GetMagnitude() - 30) * 0.02f;
  } else if (level == 2) {
    m_motion.m_forwardSpeed = m_heroDef ? m_heroDef->m_runSpeed : 0.0f;
  }
}

// Adds the stick's angle to the camera's yaw and turns the sum into a rotation that stands upright
// against gravity. With yaw 0 and a stick angle of 180 degrees the sum is 90 degrees, and the hero
// faces (1, 0, 0).
void MainCharacter::GetStickRotation(Quaternion& out) const {
  const float a = m_stick ? m_stick->GetAngle() : 0.0f;
  float angle;
  if (g_debugTopCamera) {
    angle = a + kPi * 0.5f;
  } else {
    // In mode 1 the yaw comes from the moment the mode was set or renewed, not from the camera as
    // it is now.
    const float yaw = m_inputAxisMode == 1 ? m_storedCameraYaw : (m_cameraMgr ? m_cameraMgr->GetCameraYaw() : 0.0f);
    angle = yaw + a - kPi * 0.5f;
  }
  // The turn about z whose facing vector has that yaw: the facing vector is the conjugate
  // rotation of (0, -1, 0), so the half angle's sine is negated.
  const Quaternion turn(0.0f, 0.0f, -std::sin(angle * 0.5f), std::cos(angle * 0.5f));
  DirectionToRotation(out, nullptr, nullptr, FacingVector(turn), -m_gravityDirection);
}

// Mode 1 holds against later calls unless they force the change; otherwise it ends in
// UpdateStickMovement when the stick is let go. Entering it stores the yaw that the stick angles
// are measured from.
void MainCharacter::SetInputAxis(int32_t mode, bool force) {
  if (!force && m_inputAxisMode == 1) return;
  m_inputAxisMode = mode;
  if (mode == 1 && m_cameraMgr) m_storedCameraYaw = m_cameraMgr->GetCameraYaw();
}

void MainCharacter::StopControl() {
  m_inputEnabled = false;
  // The speeds are stored values that outlast the input, so switching the input off alone would
  // leave the hero moving.
  m_motion.ClearAxisSpeeds();
  m_motion.m_worldVelocity = Vector3();
  if (m_clawPathMover) m_clawPathMover->Stop();
  // The idle state is set only for a living hero on the ground, so a death, a ride, a hanging pose
  // or a running attack on a target is not cut short.
  if (m_movement.GetMode() == MovementController::kModeGround && !m_dead && !m_mount && !m_target)
    SetStateByLabel(1, kStateLabelTable);
}

// The speeds are cleared again because something may have set them while the controls were away;
// the hero starts from rest.
void MainCharacter::RestoreControl() {
  m_inputEnabled = true;
  m_motion.ClearAxisSpeeds();
  m_motion.m_worldVelocity = Vector3();
}

void MainCharacter::SetActive(bool active) {
  m_active = active;
  if (active) return;
  CharacterState* state = GetStateMachine() ? GetStateMachine()->GetState(-1) : nullptr;
  if (state && state->m_soundSlot >= 0) {
    if (SoundMgr* sound = SoundMgr::GetInstance()) sound->Stop(state->m_soundSlot, 0.0f);
    // Forgetting the slot keeps a second call from stopping a sound that may have been given the
    // same slot since.
    state->m_soundSlot = -1;
  }
  // Only dummies that hold an emitter are touched; an index of -1 takes it off.
  for (size_t i = 0; i < m_dummyEmitters.size(); ++i)
    if (m_dummyEmitters[i].Get()) SetDummyEmitter(static_cast<int32_t>(i), -1);
}

// ---- Targets ----

LevelObject* MainCharacter::FindAttackTarget(CharacterState* state, bool charactersWanted) {
  // Searches a radius drawn from the weapons in hand. Candidates within the aim angle are scored
  // and the best one wins; if there is none, the nearest one outside the angle may be taken. A
  // second pass is made only when cycling through targets.
  bool cycling = false;
  bool stickIdle;
  // Special attack 4 passes over characters already marked, so that it moves from one to the next.
  // It also accepts targets outside the aim angle whatever the stick does.
  if (state && state->m_isSpecialAttack && state->m_specialAttack == 4) {
    cycling = charactersWanted;
    stickIdle = true;
  } else {
    // An untouched stick means the player gives no direction, so a target behind the hero is
    // acceptable. Any stick event limits the search to the aim angle.
    stickIdle = EventsOf(m_stick) == 0;
  }
  // The crown shoots all around the hero, so with meteors present the stick does not narrow the
  // choice.
  if (m_crownActive && m_meteorCount > 0) stickIdle = true;

  const int32_t stateIndex = state ? state->GetIndex() : 0;
  const int32_t label = state ? state->m_weaponAttack : -1;
  // The widest values among the current weapons count, each taken on its own. The link starts at
  // 1, so it can only lengthen the range.
  float range = 0.0f, link = 1.0f, angle = 0.0f;
  for (int32_t i = 0; i < m_weaponSets.GetCurrentWeaponCount(); ++i) {
    WeaponInstance* weapon = m_weaponSets.GetWeapon(i);
    const WeaponDef* def = weapon ? weapon->GetDefinition() : nullptr;
    if (!def) continue;
    // A weapon without an auto-aim range falls back on how far its sweep reaches in this state.
    const float reach = def->m_autoAimRange > 0.0f ? def->m_autoAimRange : weapon->GetSweepRadius(stateIndex);
    range = std::fmax(range, reach);
    link = std::fmax(link, m_weaponSets.GetLinkRadius(i, label));
    angle = std::fmax(angle, def->m_autoAimAngleRange);
  }
  // With reaches of 3 and 5 and a link of 1.5, the search radius is 7.5.
  const float radius = range * link;
  // The factor is pi / 360: it halves the full angle and converts it to radians. An angle of 90
  // degrees accepts 45 to each side, a cosine of 0.707.
  const float cosHalf = std::cos(angle * 0.008726646f);

  Vector3 centre;
  GetCharacterPosition(centre);
  Quaternion rotation;
  GetRotation(rotation);
  const Vector3 facing = FacingVector(rotation);
  // The segment runs a hundred radii both ways, far beyond any candidate, so the closest point on
  // it is the foot of the perpendicular on the facing line.
  const Vector3 segA = centre - facing * (radius * 100.0f);
  const Vector3 segB = centre + facing * (radius * 100.0f);

  for (int pass = 0; pass < 2; ++pass) {
    std::vector<LevelObject*> candidates;
    m_movement.GetObjectsInRadius(radius, candidates);
    LevelObject* best = nullptr;
    float bestScore = 1.0e18f;
    LevelObject* nearest = nullptr;
    float nearestSq = 1.0e18f;
    for (LevelObject* object : candidates) {
      if (!object || object == this || !object->IsEnabled()) continue;
      const int32_t type = object->GetClassId();
      if (charactersWanted) {
        if (type != kHeroRecordType && type != kNpcRecordType) continue;
        Character* character = static_cast<Character*>(object);
        if (!character->GetModelInstance().IsVisible() || character->IsDeadOrDying()) continue;
        if (type == kNpcRecordType) {
          Npc* npc = static_cast<Npc*>(character);
          // Leaves out an NPC whose host is this hero, so the hero does not aim at a creature tied
          // to it.
          if (npc->GetHost() == this) continue;
          const CharacterDef* def = npc->GetDefinition();
          // Only definitions of kind 1 are read as NPCDef, so the kind has to be tested before the
          // cast. Other kinds stay eligible.
          if (def && def->GetDefinitionKind() == 1 && !static_cast<const NPCDef*>(def)->m_autoTarget) continue;
        }
        if (cycling && character->m_targetCycleMark) continue;
      } else {
        if (type != LevelProp::kRecordType) continue;
        LevelProp* prop = static_cast<LevelProp*>(object);
        if (!prop->IsDestructible()) continue;
        Destructible* destructible = static_cast<Destructible*>(prop);
        if (!destructible->IsAutoTarget() || destructible->GetHealth() <= 0.0f) continue;
      }
      const Vector3 p = PositionOf(object);
      Vector3 to = p - centre;
      const float distSq = to.LengthSquared();
      // A candidate exactly at the centre keeps a zero direction. Its dot product is 0, so with an
      // aim angle under 180 degrees it can only be chosen as the nearest.
      if (distSq > 0.0f) to = to * (1.0f / std::sqrt(distSq));
      if (facing.Dot(to) >= cosHalf) {
        const Vector3 s = PathCurve::ClosestPointOnSegment(segA, segB, p);
        // Adds the distance along the facing line to the distance off it, which favours what lies
        // straight ahead. A target 4 ahead and 3 aside scores 7 and loses to one 6 straight ahead,
        // though it is closer.
        const float score = (centre - s).Length() + (s - p).Length();
        if (score < bestScore) {
          bestScore = score;
          best = object;
        }
      } else if (distSq < nearestSq) {
        nearestSq = distSq;
        nearest = object;
      }
    }
    // A target within the aim angle wins even over a closer one outside it.
    if (best) return best;
    if (stickIdle && nearest) return nearest;
    if (!cycling || pass == 1) return nullptr;
    // All candidates may have been passed over because of their marks. The marks of the whole
    // character list are cleared and the search runs once more; if nothing was marked, a repeat
    // would find the same, so it ends here.
    bool anyMarked = false;
    for (LevelObject* object : CharacterList) {
      if (!object) continue;
      Character* character = static_cast<Character*>(object);
      anyMarked = anyMarked || character->m_targetCycleMark;
      character->m_targetCycleMark = false;
    }
    if (!anyMarked) return nullptr;
  }
  return nullptr;
}

// Looks all around the hero, without regard to facing, weapons or the stick. It compares squared
// distances, which order the candidates the same way and need no roots.
LevelObject* MainCharacter::FindNearestTarget() {
  std::vector<LevelObject*> candidates;
  m_movement.GetObjectsInRadius(100.0f, candidates);
  Vector3 centre;
  GetCharacterPosition(centre);
  LevelObject* bestCharacter = nullptr;
  LevelObject* bestProp = nullptr;
  float characterSq = 1.0e18f, propSq = 1.0e18f;
  for (LevelObject* object : candidates) {
    if (!object || object == this || !object->IsEnabled()) continue;
    const int32_t type = object->GetClassId();
    const float d = (PositionOf(object) - centre).LengthSquared();
    if (type == kHeroRecordType || type == kNpcRecordType) {
      if (static_cast<Character*>(object)->IsDeadOrDying()) continue;
      // As in FindAttackTarget, an NPC hosted by the hero is no target.
      if (type == kNpcRecordType && static_cast<Npc*>(object)->GetHost() == this) continue;
      if (d < characterSq) {
        characterSq = d;
        bestCharacter = object;
      }
    } else if (type == LevelProp::kRecordType && static_cast<LevelProp*>(object)->IsDestructible()) {
      if (d < propSq) {
        propSq = d;
        bestProp = object;
      }
    }
  }
  return bestCharacter ? bestCharacter : bestProp;
}

// ---- Attacks ----

void MainCharacter::OnAttackStarted() {
  // Chooses whom the attack is aimed at, then decides whether the hero lunges or, in the air,
  // flies towards the target. A character is preferred; a destructible is looked for only when
  // there is none.
  CharacterState* state = GetStateMachine()->GetState(-1);
  // The target is kept through a series of attacks until one asks for a new target, or the old one
  // is missing or dead.
  const bool wantNew = m_weaponSets.CurrentAttackGeneratesTarget(state) || !m_target || m_target->m_dead;
  m_lungeEnabled = true;
  GetCharacterPosition(m_attackStartPosition);
  if (wantNew) {
    m_target = nullptr;
    m_aimObject = nullptr;
  }
  if (!state) {
    Character::OnAttackStarted();
    return;
  }
  if (wantNew) m_target = static_cast<Character*>(FindAttackTarget(state, true));
  const bool inAir = !m_movement.IsGrounded();
  // True when the model has no final-position dummy or it sits at the origin, so the animation
  // would not carry the hero anywhere.
  const bool zeroFinal = m_model.GetDummyCount(kFinalPositionGroup) == 0 ||
                         m_model.GetDummyLocalPosition(kFinalPositionGroup, 0).LengthSquared() == 0.0f;
  // False only for an attack in the air without such a final position. Below it is combined with
  // inAir, so an approach starts only in the air and with a final position.
  const bool rootMove = !(inAir && zeroFinal);
  if (m_target) {
    Quaternion rotation;
    GetRotation(rotation);
    // No lunge is needed when the weapon's sweep already reaches the target from where the hero
    // stands.
    m_lungeEnabled = !m_weaponSets.SweepReaches(m_attackStartPosition, rotation, state->GetIndex(), *m_target);
    Character::OnAttackStarted();
    if (inAir && rootMove) {
      m_motion.m_motionScale = 1.0f;
      m_approachingTarget = true;
    }
    return;
  }
  // Asked for destructibles, the search returns only destructible props, so the two casts that
  // follow hold.
  LevelObject* aim = FindAttackTarget(state, false);
  m_aimObject = aim ? static_cast<Destructible*>(static_cast<LevelProp*>(aim)) : nullptr;
  if (m_aimObject && inAir && rootMove) {
    m_motion.m_motionScale = 1.0f;
    m_approachingTarget = true;
  }
  Character::OnAttackStarted();
}

// Sets a velocity that closes the gap between the two bodies in half the attack's animation. With
// an 800 ms animation, k is 2.5; centres 5 apart with half diagonals 1 and 0.5 leave 3.5, which
// gives 8.75 units per second.
void MainCharacter::ApproachTarget() {
  if (!m_approachingTarget) return;
  Vector3 h = m_movement.GetProbePoint();
  const float rh = m_movement.GetBodyHalfDiagonal();
  Vector3 t;
  float rt = 0.0f;
  if (m_target) {
    t = m_target->GetMovementController().GetProbePoint();
    rt = m_target->GetMovementController().GetBodyHalfDiagonal();
  } else if (m_aimObject) {
    if (const BoxCollider* collider = m_aimObject->GetCollider()) {
      t = collider->m_position;
      rt = collider->m_size.Length() * 0.5f;
    } else {
      t = PositionOf(m_aimObject);
    }
  } else {
    // With no target left, both points are the origin, so the velocity comes out as zero.
    h = Vector3();
  }
  // The direction is level, so the body sizes shorten only the horizontal way, while the height
  // goes from probe point to probe point. Straight above or below the target it is zero, which
  // avoids a division by zero.
  Vector3 u(t.x - h.x, t.y - h.y, 0.0f);
  const float length = u.Length();
  u = length > 0.0f ? u * (1.0f / length) : Vector3();
  const int32_t animationLength = m_model.GetAnimationLength();
  const float time = static_cast<float>(animationLength) * 0.5f;
  // An animation of zero length gives a factor of 0, and so no movement.
  const float k = time > 0.0f ? 1000.0f / time : 0.0f;
  const Vector3 to = t - u * rt;
  const Vector3 from = h + u * rh;
  // When the bodies already overlap, the horizontal gap turns negative and the hero is moved back
  // until they just touch.
  m_externalVelocity = Vector3((to.x - from.x) * k, (to.y - from.y) * k, (t.z - h.z) * k);
  m_externalVelocityActive = true;
}

// Ends what OnAttackStarted began. The pull and the root motion are reset only if an approach was
// running, but the targets are always dropped, so the next attack looks for new ones.
void MainCharacter::ReleaseHitBit() {
  Character::ReleaseHitBit();
  if (m_approachingTarget) {
    m_approachingTarget = false;
    m_externalVelocityActive = false;
    ResetRootMotion();
  }
  m_target = nullptr;
  m_aimObject = nullptr;
}

// ---- Blocks and hurts ----

bool MainCharacter::IsBlocking(Character* attacker) {
  // Needs a state with the blocking transition. Within its invulnerable time every attack is
  // blocked; outside it only those from the front are.
  const CharacterState* state = GetStateMachine()->GetState(-1);
  if (!state || !state->HasTransition(1, 3)) return false;
  if (CharacterStateMachine::IsInvulnerable(state, GetPreviousAnimTime(), GetAnimTime(), true)) return true;
  // UpdateMeteors asks with no attacker, so for the crown only the invulnerable time counts as
  // blocking.
  if (!attacker) return false;
  Vector3 mine, theirs;
  GetCharacterPosition(mine);
  attacker->GetCharacterPosition(theirs);
  Quaternion rotation;
  GetRotation(rotation);
  // Negative when the attacker is ahead: facing (0, -1, 0) with the attacker 2 units that way
  // gives -2. An attacker exactly to the side gives 0 and is not blocked.
  return FacingVector(rotation).Dot(mine - theirs) < 0.0f;
}

void MainCharacter::CountHurt(Character* attacker, float damage) {
  Character::CountHurt(attacker, damage);
  const CharacterState* state = GetStateMachine()->GetState(-1);
  // The hero turns to its attacker only on the ground, and not in a state with flag 0x20, which
  // also bars stick turning. The hurt is counted below in either case.
  if (attacker && m_movement.GetMode() == MovementController::kModeGround && (!state || !(state->GetFlags() & 0x20))) {
    Vector3 at;
    attacker->GetCharacterPosition(at);
    FaceTowards(at);
  }
  CountMainCharacterHurt();
}

void MainCharacter::OnHurt(Character* attacker, AttackDef* attack) {
  // A hurt without an attack counts as not caused by a projectile.
  CheckBlockAchievements(attack && attack->IsProjectileKind());
  Character::OnHurt(attacker, attack);
}

// ---- Rail flight ----

void MainCharacter::SetFlyParams(const FlyParams& params, float sideLimit, float upLimit, float sidePercent,
                                 float upPercent) {
  m_fly = params;
  // On a mount it is the mount's placement that follows the path, so the limits go there.
  // UpdateFlight makes the same choice, and the two must agree.
  PlacementBlock* placement = m_mount ? m_mount->GetPlacement() : m_placement;
  if (placement) {
    placement->m_offsetLimits = Vector3(sideLimit, 0.0f, upLimit);
    // The percentages are cut to whole numbers, so 12.9 becomes 12.
    placement->m_sidePercent = static_cast<int32_t>(sidePercent);
    placement->m_upPercent = static_cast<int32_t>(upPercent);
  }
  if (m_mount && m_cameraMgr && m_cameraMgr->GetController()) m_cameraMgr->GetController()->SetRideMode(false);
}

void MainCharacter::StickFlightDirection(float& side, float& up) const {
  side = up = 0.0f;
  if (m_stick) m_stick->GetDirectionVector(&side, &up);
  // Turned round here, so steering and dashing both get the inverted side without further tests.
  if (m_fly.invertSide) side = -side;
}

// One step of flight: drift slows down, the stick or a dash speeds it up, the speed is capped, a
// dash ends or begins, and then the placement is moved along the path and tilted.
void MainCharacter::UpdateFlight(int32_t dtMs) {
  const bool dashing = m_dashTimer >= 1;
  const float b = dashing ? m_fly.dashMaxSpeed : m_fly.maxSpeed;
  float* v = m_flightVelocity;
  const float s = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (s > 0.0f) {
    // The deceleration is per second and the step in milliseconds: speed 10 with a deceleration of
    // 20 over 50 ms becomes 9. Should it fall below zero, the flight stops instead of turning
    // round.
    const float s2 = s - static_cast<float>(dtMs) * m_fly.deceleration * 0.001f;
    if (s * s2 >= 0.0f) {
      v[0] = v[0] / s * s2;
      v[1] = v[1] / s * s2;
    } else {
      v[0] = v[1] = 0.0f;
    }
  }
  const bool held = (EventsOf(m_stick) & TouchButton::kHeld) != 0;
  float d[2];
  StickFlightDirection(d[0], d[1]);
  if (held || dashing) {
    const float t = static_cast<float>(dtMs) * 0.001f;
    if (!dashing) {
      const float m = m_stick ? static_cast<float>(m_stick->GetMagnitude()) : 0.0f;
      // Blends the two accelerations by the stick's magnitude in percent: between 2 and 10, a
      // magnitude of 50 gives 6.
      const float a = m_fly.minAcceleration + (m_fly.maxAcceleration - m_fly.minAcceleration) * m * 0.01f;
      v[0] += d[0] * a * t;
      v[1] += d[1] * a * t;
    } else {
      // A dash keeps the direction stored at its start, so the stick cannot bend it.
      v[0] += m_dashDirection[0] * m_fly.dashAcceleration * t;
      v[1] += m_dashDirection[1] * m_fly.dashAcceleration * t;
    }
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    // Scales both parts alike, so the cap changes the speed but not the direction.
    if (length > b && length > 0.0f) {
      v[0] = v[0] / length * b;
      v[1] = v[1] / length * b;
    }
  }
  // The roll follows the sideways speed: at half the top speed, a maxRoll of 40 gives 20 degrees.
  // A top speed of 0 gives no roll instead of a division by zero.
  float roll = b != 0.0f ? v[0] * static_cast<float>(m_fly.maxRoll) / b * kDegToRad : 0.0f;

  if (dashing) {
    m_dashTimer -= dtMs;
    // The dash's speed is dropped with it, so the hero does not drift on faster than normal flight
    // allows.
    if (m_dashTimer < 1) {
      m_dashTimer = 0;
      v[0] = v[1] = 0.0f;
    }
  } else if (m_fly.dashDuration != 0 && (EventsOf(m_swipe) & TouchButton::kPressBegan) && (v[0] != 0.0f || v[1] != 0.0f)) {
    if (m_mount) {
      if (SoundMgr* sound = SoundMgr::GetInstance()) sound->Play(kDashSound, 2, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
    }
    m_dashTimer = m_fly.dashDuration;
    // The spin starts from the present roll, so the body does not jump when the dash begins.
    m_dashAngle = roll;
    m_dashDirection[0] = d[0];
    m_dashDirection[1] = d[1];
    // A dash against the drift first stops it.
    if (d[0] * v[0] + d[1] * v[1] < 0.0f) v[0] = v[1] = 0.0f;
  }

  PlacementBlock* placement = m_mount ? m_mount->GetPlacement() : m_placement;
  const float t = static_cast<float>(dtMs) * 0.001f;
  const bool held_at_limit = placement ? placement->MoveOnPath(v[0] * t, 0.0f, v[1] * t) : false;

  if (m_dashTimer >= 1 && m_fly.dashDuration > 0) {
    // Spreads one full turn over the dash: with a duration of 600 ms, a 50 ms step turns 30
    // degrees. The sideways speed picks the sense, and the angle is wrapped to stay within half a
    // turn either way.
    const float turn = static_cast<float>(dtMs) * 2.0f * kPi / static_cast<float>(m_fly.dashDuration);
    if (v[0] >= 0.0f) {
      m_dashAngle += turn;
      if (m_dashAngle > kPi) m_dashAngle -= 2.0f * kPi;
    } else {
      m_dashAngle -= turn;
      if (m_dashAngle < -kPi) m_dashAngle += 2.0f * kPi;
    }
    // During a dash the spin replaces the roll worked out from the speed.
    roll = m_dashAngle;
  }
  if (placement) {
    placement->m_rollAngle = roll;
    placement->m_pitchAngle = b != 0.0f ? v[1] * static_cast<float>(m_fly.maxPitch) / b * kDegToRad : 0.0f;
  }
  if (held_at_limit) {
    const float dot = v[0] * d[0] + v[1] * d[1];
    if ((!m_fly.invertSide && dot < 0.0f) || (m_fly.invertSide && dot >= 0.0f)) v[0] = v[1] = 0.0f;
  }
}
