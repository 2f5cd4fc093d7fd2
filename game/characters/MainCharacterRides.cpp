// The hero's death and revival at the checkpoint, mounting and dismounting creatures, and steering
// a ridden creature freely or along a ride path.
#include <algorithm>
#include <cmath>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/HitComputation.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/InputState.h"
#include "game/interface/input/VirtualStick.h"
#include "game/level/Checkpoint.h"
#include "game/level/LevelSettings.h"
#include "game/level/PathCurve.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"
#include "scene/AnimatedModel.h"

namespace {
constexpr int32_t kRideDummyGroup = 15;
constexpr int32_t kRideStateType = 19;
constexpr int32_t kDeathStateLabel = 3;
constexpr int32_t kDismountHoldMs = 1000;
constexpr float kRideSpeed = 2.0f;
constexpr float kRampMs = 1000.0f;
constexpr float kFreeTurnAngle = 0.7853982f;  // 45 degrees
constexpr float kTurnDoneAngle = 0.17453292f;  // 10 degrees

void SetRideCameraMode(CameraMgr* cameras, bool on) {
  if (cameras && cameras->GetController()) cameras->GetController()->SetRideMode(on);
}

// The side of b relative to a about z: not negative when b lies counter-clockwise of a.
float SideOf(const Vector3& a, const Vector3& b) { return a.x * b.y - a.y * b.x; }
}  // namespace

// ---- Death and revival ----

void MainCharacter::Die(int32_t flag) {
  // The mount's path still counts for the camera, though he falls from the saddle below.
  const bool onPath = IsOnPath();
  if (m_mount) {
    // A dead hero does not stay seated: the ride ends as a dismount ends it, the creature freed
    // to its own brain, and he goes on in the death the blow chose for him.
    // By label: the set from before the ride may run a machine of its own.
    const CharacterState* state = GetStateMachine()->GetState(-1);
    const int32_t dying = state && state->GetStateType() != kRideStateType ? state->GetStateLabel() : kDeathStateLabel;
    Mount(nullptr, 0, 0, nullptr, kRideSpeed, kRampMs);
    SetStateByLabel(dying, kStateLabelTable);
    // A death handles no fall: left at the seat's height he would lie on the air. On a flight
    // rail he stays where he fell, as a hero flying it alone does.
    if (!onPath) m_movement.DropToGround();
  }
  Character::Die(flag);
  if (GameApp* app = GameApp::GetInstance()) {
    if (InputState* input = app->GetInputState()) {
      input->ResetTouches(true);
      input->ClearKeys();
    }
  }
  BeginPlayerDeath();
  SoundDefRing::GetInstance().StopAll();
  if (g_levelSettings) g_levelSettings->PauseMusic(0.1f);
  if (SoundMgr* sound = SoundMgr::GetInstance()) {
    sound->StopAll(0.0f);
    sound->Play(kDeathSound, 1, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  }
  if (onPath) {
    if (m_placement && m_placement->IsOnPath()) m_placement->DetachFromPath(*m_placement);
    if (g_levelSettings) g_levelSettings->ShowFlyDeadCamera();
  }
}

void MainCharacter::Revive() {
  // Whatever put him back in a saddle while dead, he comes back on his own feet.
  if (m_mount) Mount(nullptr, 0, 0, nullptr, kRideSpeed, kRampMs);
  if (g_levelSettings) g_levelSettings->ResumeMusic(0.1f);
  if (m_placement && m_placement->IsOnPath()) {
    SetStateByLabel(34, kStateLabelTable);
  } else {
    SetStateByLabel(1, kStateLabelTable);
    m_weaponSets.RefreshWeapons();
  }
  m_motion.Reset();
  m_shadows.m_held = false;
  m_shadows.SetVisible(true);
  Character::Revive();
  Checkpoint::RespawnAt(-1);
  m_health = std::max(m_health, 0.75f * GetMaxHealth());
  ResetRootMotion();
  if (m_weaponSets.IsValidSet(m_weaponSets.GetCurrentSet())) m_weaponSets.SwitchSet(m_weaponSets.GetCurrentSet(), true);
}

// ---- Mounting ----

void MainCharacter::Mount(Character* creature, int32_t rideLabel, int32_t rideActor, PathCurve* ridePath,
                          float rideSpeed, float rampTimeMs) {
  m_rideTimer = 0;
  if (creature) {
    m_setBeforeMounting = m_weaponSets.GetCurrentSet();
    // The last set is the riding set.
    Character::SetWeaponSet(m_weaponSets.GetSetCount() - 1);
    m_weaponSets.ForgetPreviousSet();
  } else if (m_mount) {
    Vector3 at;
    m_mount->GetCharacterPosition(at);
    m_movement.m_lastOwnerPosition = at;
    // The ground he stood on before the ride no longer carries him: its point would pull him
    // back there. The next ground probe finds what lies under the seat.
    m_movement.SetGroundCollider(nullptr);
  }
  Character::Mount(creature, rideLabel, rideActor, ridePath, rideSpeed, rampTimeMs);
  GamePlayUI* hud = GamePlayUI::GetInstance();
  if (creature) {
    hud->SetGaugeMode(1);
    SetRideCameraMode(m_cameraMgr, true);
  } else {
    hud->SetGaugeMode(0);
    SetRideCameraMode(m_cameraMgr, false);
    Character::SetWeaponSet(m_setBeforeMounting);
    m_weaponSets.ForgetPreviousSet();
  }
}

void MainCharacter::OnRideStarted() {
  Character* victim = FatalityMgr::GetVictim();
  CharacterStateMachine* machine = GetStateMachine();
  CharacterState* state = machine->GetState(-1);
  if (!m_mount && victim && state) {
    const int32_t label = state->GetSubLabel();
    const int32_t actor = state->m_rideActor;
    Character::OnRideStarted();  // a finishing move in progress ends first
    Mount(victim, label, actor, nullptr, kRideSpeed, kRampMs);
  }
  m_canDismount = GetStateMachine()->HasEvent(16);
  if (m_mount) {
    m_model.SetPosition(Vector3());
    m_model.SetRotation(Quaternion());
  }
}

void MainCharacter::OnFatalityStarted() { Character::OnFatalityStarted(); }

int32_t MainCharacter::OnAttackHitConfirmed() {
  if (!m_mount) return 0;
  m_rideProgress = 1.0f;
  SendStateEvent(17);
  return 1;
}

void MainCharacter::KillMount() {
  if (m_mount) m_mount->TakeHit(nullptr, m_mount->m_health, true);
}

void MainCharacter::RequestDismount(bool blocked, bool slid) {
  (void)blocked;
  Character* mount = m_mount;
  if (!mount) return;
  if (m_ridePath) {
    if (!slid) return;
    m_rideProgress = 1.0f;
    mount->GetMotionState().m_motionScale = m_rideProgress;
    m_ridePath->ResetRun();
    SendStateEvent(16);
    return;
  }
  if (!m_canDismount) return;
  const float angle = mount->GetMovementController().GetSurfaceAngle();
  float threshold = 0.0f;
  const CharacterDef* def = mount->GetDefinition();
  if (mount->GetKind() == kKindNpc && def && def->GetDefinitionKind() == 1)
    threshold = static_cast<const NPCDef*>(def)->m_runCollisionAngle;
  if (std::fabs(angle) < threshold || !SendStateEvent(16)) return;
  CharacterStateMachine* machine = GetStateMachine();
  const CharacterState* state = machine->GetState(-1);
  if (!state) return;
  if (state->GetStateType() == kRideStateType) {
    mount->SetStateByLabel(state->GetSubLabel(), kRideLabelTable);
    return;
  }
  // The event took him out of the ride states: the crash ends the ride, and he goes on in the
  // state it chose rather than the dismount's run.
  const int32_t thrown = machine->GetCurrentIndex();
  Mount(nullptr, 0, 0, nullptr, kRideSpeed, kRampMs);
  machine->ChangeState(thrown, true, true);
}

// ---- Riding ----

void MainCharacter::UpdateRideControls(int32_t dtMs) {
  Character* mount = m_mount;
  if (!mount) return;
  m_rideTimer += dtMs;
  const bool pressed = m_button && (m_button->GetEvents() & TouchButton::kPressBegan);
  if (pressed && !mount->GetStateMachine()->HasState(5, kRideLabelTable, m_rideActor) && m_rideTimer > kDismountHoldMs) {
    ModelInstance& mountModel = mount->GetModelInstance();
    Vector3 at;
    Quaternion turn;
    if (mountModel.GetDummyCount(kRideDummyGroup) > 0) {
      at = mountModel.GetDummyWorldPosition(kRideDummyGroup, 0);
      turn = mountModel.GetDummyWorldRotation(kRideDummyGroup, 0);
    } else {
      mount->GetCharacterPosition(at);
      mount->GetRotation(turn);
    }
    const CharacterDef* def = mount->GetDefinition();
    const bool dies = def && def->GetDieAfterMount();
    Mount(nullptr, 0, 0, nullptr, kRideSpeed, kRampMs);
    if (dies) {
      // Counted as a kill by riding, as the ride's wear is.
      g_killKind = 1;
      g_killSpecialAttack = -1;
      mount->TakeHit(nullptr, mount->m_health, true);
      g_killKind = g_killSpecialAttack = -1;
      if (mount->GetKind() == kKindNpc) m_mountToRelease = static_cast<Npc*>(mount);
    }
    SetStateByLabel(2, kStateLabelTable);
    m_model.SetPosition(at);
    SetRotation(turn);
    if (AnimatedModel* model = m_model.GetModel()) {
      if (m_model.IsVisible()) model->ApplyAnimation(true);
    }
    return;
  }
  if (m_ridePath) UpdateRide(dtMs);
  else UpdateFreeRideSteering(dtMs);
  m_model.SetPosition(Vector3());
  m_model.SetRotation(Quaternion());
}

void MainCharacter::UpdateRide(int32_t dtMs) {
  Character* mount = m_mount;
  if (!mount || !m_ridePath) return;
  Vector3 at;
  GetCharacterPosition(at);
  Quaternion facing;
  RotationFromDirection(facing, m_ridePath->GetTangentNearest(at, false), Vector3(0.0f, 0.0f, 1.0f));
  mount->SetRotation(facing);

  const CharacterState* state = GetStateMachine()->GetState(-1);
  const int32_t b = state ? state->GetSubLabel() : -1;
  if (b == 16) return;
  if (b == 3) m_rideProgress = 1.0f;
  else m_rideProgress = std::min(m_rideProgress + m_rideAcceleration * static_cast<float>(dtMs), m_rideSpeed);
  mount->GetMotionState().m_motionScale = m_rideProgress;

  const bool held = m_stick && (m_stick->GetEvents() & TouchButton::kHeld);
  if (!held || b == 4 || b == 5 || b == 20) return;
  const int32_t m = m_stick->GetMagnitudeLevel();
  const int32_t d = m_stick->GetDirection();
  int32_t label = 6;
  if (d == 0 || d == 1 || d == 7) label = m == 1 ? 7 : m == 2 ? 9 : 6;
  else if (d == 3 || d == 4 || d == 5) label = m == 1 ? 8 : m == 2 ? 10 : 6;
  if (label == b) return;
  // Both animations keep the phase of the ride.
  const int32_t time = m_model.GetAnimationTime();
  SetStateByLabel(label, kRideLabelTable);
  m_model.SetAnimationTime(time);
  mount->GetModelInstance().SetAnimationTime(time);
}

void MainCharacter::UpdateFreeRideSteering(int32_t dtMs) {
  Character* mount = m_mount;
  if (!mount || !m_stick || !(m_stick->GetEvents() & TouchButton::kHeld)) return;
  Quaternion p, q;
  GetStickRotation(p);
  mount->GetRotation(q);
  Vector3 fp = FacingVector(p), fq = FacingVector(q);
  const float lp = fp.Length(), lq = fq.Length();
  if (lp > 0.0f) fp = fp * (1.0f / lp);
  if (lq > 0.0f) fq = fq * (1.0f / lq);
  const float alpha = std::acos(std::clamp(fp.Dot(fq), -1.0f, 1.0f));
  const CharacterState* state = GetStateMachine()->GetState(-1);
  const int32_t b = state ? state->GetSubLabel() : -1;

  if (b == 6) {
    const CharacterDef* def = mount->GetDefinition();
    const float rate = def && def->GetDefinitionKind() == 1 ? static_cast<const NPCDef*>(def)->m_runRotateSpeed : 0.0f;
    const float step = static_cast<float>(dtMs) * rate * 0.001f;
    if (step >= alpha) {
      mount->SetRotation(p);
      return;
    }
    const float a = SideOf(fq, fp) >= 0.0f ? step : -step;
    const Vector3 turned(fq.x * std::cos(a) - fq.y * std::sin(a), fq.x * std::sin(a) + fq.y * std::cos(a), fq.z);
    Quaternion r;
    DirectionToRotation(r, nullptr, nullptr, turned, Vector3(0.0f, 0.0f, 1.0f));
    mount->SetRotation(r);
    return;
  }
  if (b != 11 && b != 12) {
    if (alpha < kFreeTurnAngle) {
      mount->SetRotation(p);
      return;
    }
  } else if (alpha < kTurnDoneAngle) {
    SetStateByLabel(4, kRideLabelTable);
    return;
  }
  const int32_t label = SideOf(fq, fp) >= 0.0f ? 11 : 12;
  CharacterStateMachine* machine = GetStateMachine();
  const CharacterStateGraph* graph = machine->GetGraph();
  const int32_t wanted = graph ? graph->GetStateIndex(label, kRideLabelTable, m_rideActor) : -1;
  if (machine->GetCurrentIndex() == wanted) return;
  SetStateByLabel(label, kRideLabelTable);
  mount->m_rootRotation = true;
}
