// The hero's construction, level kind, start, step, drawing and checkpoint state.
#include "game/characters/MainCharacter.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "scene/AnimatedModel.h"

#include "game/application/DebugMenu.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/MCDef.h"
#include "game/characters/Npc.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/SwipeArea.h"
#include "game/interface/input/VirtualStick.h"
#include "game/level/LevelNode.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/OrbMgr.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "game/application/DebugDraw.h"
#include "game/level/Destructible.h"

namespace {
// Drives the hero on top of the Character base. The registered creator builds it, publishes it as
// g_hero, loads it and connects it to the HUD and the camera; Start then resolves the definition,
// builds the state graphs, starts the base and shows the hero. Update turns input into flight,
// riding or walking before the base step, and handles meteors, facing, timers and a mount's
// release after it. Joining a path swaps the body sizes and leaving it restores them. The
// checkpoint methods add one value behind the base's data, so their order has to stay the same.
constexpr int32_t kCameraFocusGroup = 2;
constexpr int32_t kFinalPositionGroup = 1;
constexpr float kStepDistance = 0.03f;
constexpr float kShadowHeightOffset = 0.1f;
constexpr uint32_t kStateAttack = 0x4;
constexpr uint32_t kStateCombatIdle = 0x2000;
constexpr int32_t kRideStateType = 19;
}  // namespace

MainCharacter::MainCharacter() {
  m_pushStrength = 2.0f;
  m_mana = 100.0f;
  m_model.m_staticPose = true;
  if (AnimatedModel* model = m_model.GetModel()) model->m_updateMode = AnimatedModel::kUpdateImmediate;
  // The hero stays hidden until Start has set it up and shows it.
  Character::SetVisible(false);
  if (m_placement) {
    m_placement->m_offsetLimits = Vector3();
    m_placement->m_sidePercent = 0;
    m_placement->m_upPercent = 0;
  }
}

// The controls and the camera manager are only borrowed, so their pointers are just dropped. The
// meteor arrays belong to the hero and are freed.
MainCharacter::~MainCharacter() {
  m_stick = nullptr;
  m_swipe = nullptr;
  m_button = nullptr;
  m_weaponSetButton = nullptr;
  m_actionButton = nullptr;
  m_cameraMgr = nullptr;
  FreeMeteors();
  m_meteorTarget.ReleaseModel();
}

// The count goes to 0 together with the pointers, so loops over m_meteorCount do not touch freed
// arrays. Calling it again does no harm, since deleting a null array does nothing.
void MainCharacter::FreeMeteors() {
  delete[] m_meteors;
  delete[] m_meteorAngles;
  delete[] m_meteorTimers;
  m_meteors = nullptr;
  m_meteorAngles = nullptr;
  m_meteorTimers = nullptr;
  m_meteorCount = 0;
}

void MainCharacter::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    MainCharacter* hero = new (std::nothrow) MainCharacter();
    if (!hero) return nullptr;
    // Set before the record is loaded, so code that reads g_hero during the load finds a hero that
    // is not filled in yet. A failed allocation returns earlier and leaves g_hero alone.
    g_hero = hero;
    static const InternedString kMCDef("MCDef");
    record.GetPropertyInt(kMCDef, hero->m_definitionId);
    // The body comes from the definition when the record names one, else from its own "Model".
    if (hero->m_definitionId >= 0) hero->LoadWithLibrary(&record, context.library);
    else hero->Load(&record);
    GamePlayUI* hud = GamePlayUI::GetInstance();
    // These casts are not checked: kStick and kSwipeArea have to name controls of exactly these
    // types.
    hero->SetInputControls(static_cast<VirtualStick*>(hud->GetControl(GamePlayUI::kStick)),
                           static_cast<SwipeArea*>(hud->GetControl(GamePlayUI::kSwipeArea)),
                           hud->GetControl(GamePlayUI::kButton), hud->GetControl(GamePlayUI::kActionButton),
                           hud->GetControl(GamePlayUI::kWeaponSetButton));
    hero->SetCameraMgr(CameraMgr::GetInstance());
    hero->SetGravityDirection(nullptr);
    hero->SetGravityStrength(1.0f);
    hero->SetProbeHeight(1.0f);
    return hero;
  });
}

void MainCharacter::SetInputControls(VirtualStick* stick, SwipeArea* swipe, TouchButton* button,
                                     TouchButton* actionButton, TouchButton* weaponSetButton) {
  m_stick = stick;
  m_swipe = swipe;
  m_button = button;
  m_actionButton = actionButton;
  m_weaponSetButton = weaponSetButton;
}

// Kind 2 is what MCDef reports, and that check is what allows the cast at the end. With a missing
// or different definition, only a log line is written and the current one stays.
void MainCharacter::ResolveDefinition() {
  if (m_definitionId < 0) return;
  ObjectTable<CharacterDef>* defs = ObjectTable<CharacterDef>::Get();
  CharacterDef* def = defs ? defs->Find(m_definitionId) : nullptr;
  if (!def || def->GetDefinitionKind() != 2) {
    Log("hero: no MCDef %d", m_definitionId);
    return;
  }
  def->m_inUse = true;
  SetDefinition(def);
  m_heroDef = static_cast<MCDef*>(def);
}

void MainCharacter::PrepareWeaponSets() {
  m_weaponSets.PrecomputeAttackSweeps();
  // The upgrades are sized by the number of sets, so the sets have to be loaded before this runs.
  m_weaponSets.AllocUpgrades(m_weaponSets.GetSetCount());
}

void MainCharacter::Start() {
  ResolveDefinition();
  // Resolving marked the definition in use; its graphs are built here, before the machine needs them.
  if (m_definition) m_definition->BuildStateMachines(m_library);
  // Covers a definition that was set by some other way than ResolveDefinition; the kind is checked
  // again before the cast.
  if (m_definition && m_definition->GetDefinitionKind() == 2) m_heroDef = static_cast<MCDef*>(m_definition);
  Character::Start();
  if (m_definition) {
    m_shadows.Allocate(1);
    m_shadows.SetShadow(0, m_definition->m_shadowModel, m_definition->m_shadowMaterial, m_definition->m_shadowScale,
                        true, true);
  }
  if (m_cameraMgr) {
    m_inputAxisMode = m_cameraMgr->GetInputAxis();
    // The yaw is stored only for input axis mode 1; in other modes the old value stays.
    if (m_inputAxisMode == 1) m_storedCameraYaw = m_cameraMgr->GetCameraYaw();
  }
  m_team = 0;
  m_movement.m_stepDistance = kStepDistance;
  m_orbs = 0;
  CreateMeteors();
  CreateSpearEmitters();
  m_flying = false;
  m_canDismount = false;
  m_mountToRelease = nullptr;
  Character::SetVisible(true);
  m_flightVelocity[0] = m_flightVelocity[1] = 0.0f;
  // Has to follow CreateMeteors, as do the meteor loops in Update and drawing. The meteors start
  // hidden even though the hero has just been shown.
  for (int32_t i = 0; i < m_meteorCount; ++i) m_meteors[i].SetVisible(false);
  m_meteorTarget.SetVisible(false);
  m_shadows.SetHeightOffset(kShadowHeightOffset);
  m_stepStartPosition = m_model.GetPosition();
}

void MainCharacter::Update(int32_t dtMs) {
  // Taken before anything in this step can move the hero.
  m_stepStartPosition = m_model.GetPosition();
  // Burn and frost run ahead of the input check, so they go on while the hero is stunned or input
  // is off.
  UpdateBurn(dtMs);
  UpdateFrost(dtMs);
  GamePlayUI::GetInstance()->SetControlsFrozen(m_stunTime > 0);
  if (m_inputEnabled && m_stunTime <= 0) {
    HandleHudInput();
    // The hero's own path comes first, then a mount on a path, then a mount on the ground, and
    // last walking. UpdateMana is called only in the walking case, so it does not run while
    // riding, flying, stunned or without input.
    if (m_placement && m_placement->IsOnPath()) {
      UpdateFlight(dtMs);
    } else if (m_mount) {
      if (m_mount->GetPlacement() && m_mount->GetPlacement()->IsOnPath()) UpdateFlight(dtMs);
      else UpdateRideControls(dtMs);
    } else {
      UpdateMana(dtMs);
      UpdateStickMovement();
    }
    if (m_clawPathMover && m_actionButton) m_clawPathMover->SetInputEvents(m_actionButton->GetEvents());
  }
  ApproachTarget();
  Character::Update(dtMs);
  UpdateMeteors(dtMs);
  UpdateSpearEmitters();

  // Read after the base step, which may have changed the state; the facing below has to follow the
  // state that is current now.
  CharacterState* state = GetStateMachine()->GetState(-1);
  if (!m_mount && state && (state->GetFlags() & kStateAttack)) {
    Vector3 position;
    GetCharacterPosition(position);
    Character* target = m_target;
    bool faced = false;
    if (target && !target->m_dead && !target->m_carryingWeapon) {
      Vector3 targetPosition;
      target->GetCharacterPosition(targetPosition);
      const float range = m_weaponSets.GetMaxAttackRange(state);
      // Both sides are squared: with a range of 3, a target 2.5 away gives 6.25 against 9 and is
      // faced. A target that is dead, carrying a weapon or out of range leaves the turn to the aim
      // object, if that still has health.
      if ((targetPosition - position).LengthSquared() < range * range) {
        FaceTowards(targetPosition);
        faced = true;
      }
    }
    if (!faced && m_aimObject && m_aimObject->GetHealth() > 0.0f) {
      float p[3];
      m_aimObject->GetPosition(p);
      FaceTowards(Vector3(p[0], p[1], p[2]));
    }
  }

  // The chain ends once, when the timer crosses zero: 40 with steps of 16 goes to 24, 8 and -8,
  // and the count is cleared. After that the value is below 1 and the block is skipped until the
  // timer is set again.
  if (m_hitChainTimer >= 1) {
    m_hitChainTimer -= dtMs;
    if (m_hitChainTimer <= 0) m_hitChainCount = 0;
  }

  state = GetStateMachine()->GetState(-1);
  if (state && (state->GetFlags() & kStateCombatIdle)) {
    BlobSystem* blobs = BlobSystem::Peek();
    // While the blob system has members, event 13 is sent in each step and the timer stands still.
    // Otherwise it runs down and sends event 14 once, because 0 no longer passes the test.
    if (blobs && blobs->GetMemberCount() > 0) {
      SendStateEvent(13);
    } else if (m_outOfCombatTimer >= 1) {
      m_outOfCombatTimer -= dtMs;
      if (m_outOfCombatTimer <= 0) {
        m_outOfCombatTimer = 0;
        SendStateEvent(14);
      }
    }
  }

  // A mount is let go only after it has been disabled. Clearing the pointer makes sure that it is
  // released once.
  if (m_mountToRelease && !m_mountToRelease->IsEnabled()) {
    if (NPCSpawnMgr* spawns = NPCSpawnMgr::Peek()) spawns->ReleaseNpc(m_mountToRelease);
    else m_mountToRelease->Despawn();
    m_mountToRelease = nullptr;
  }

  ApplyRequestedWeaponSet();
  // The character step has advanced the animation already: a second advance would run every
  // state twice as fast and skip half of its event windows.
  if (m_stunTime <= 0) UpdateAroundModel(dtMs);
}

// Time adds up only in states with a nonzero m_fallSpeed and is not cleared between such states,
// only by a jump or a landing. From the limit on, event 20 is sent in each such step, since
// sending it does not reset the timer.
void MainCharacter::UpdateFallTimer(int32_t dtMs) {
  Character::UpdateFallTimer(dtMs);
  CharacterState* state = GetStateMachine()->GetState(-1);
  if (!state || state->m_fallSpeed == 0.0f) return;
  m_attackFallTimer += dtMs;
  if (m_heroDef && m_attackFallTimer >= m_heroDef->m_constantFallSpeedTime) SendStateEvent(20);
}

// While mounted, this reports the mount's focus dummy, or the mount's position if it has none.
// Code that needs the hero's own place uses GetCharacterPosition instead.
void MainCharacter::GetPosition(float (&out)[3]) const {
  Vector3 p;
  if (m_mount) {
    if (m_mount->GetModelInstance().GetDummyCount(kCameraFocusGroup) > 0)
      p = m_mount->GetModelInstance().GetDummyWorldPosition(kCameraFocusGroup, 0);
    else
      m_mount->GetCharacterPosition(p);
  } else {
    GetCharacterPosition(p);
  }
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

void MainCharacter::PrepareRender() {
  Character::PrepareRender();
  if (m_crownActive)
    for (int32_t i = 0; i < m_meteorCount; ++i) m_meteors[i].PrepareRender();
  if (g_debugActorCollisionBox) {
    if (m_ridePath) m_ridePath->DebugDraw();
    CharacterState* state = GetStateMachine()->GetState(-1);
    if (state && state->HasAttackMarkers() && state->GetStateType() != kRideStateType) {
      // Without a dummy in the final position group the end equals the start and the line has no
      // length.
      Vector3 end = m_attackStartPosition;
      if (m_model.GetDummyCount(kFinalPositionGroup) > 0)
        end = end + m_model.GetDummyLocalPosition(kFinalPositionGroup, 0) * m_motion.m_motionScale;
      DrawWorldLine(m_attackStartPosition, end, 0xFF00FF00, true);
      Quaternion rotation;
      GetRotation(rotation);
      for (int32_t i = 0; i < m_weaponSets.GetCurrentWeaponCount(); ++i) {
        WeaponInstance* weapon = m_weaponSets.GetWeapon(i);
        if (!weapon || !weapon->HasSweep(state->GetIndex())) continue;
        Vector3 min, max;
        weapon->GetSweepBox(state->GetIndex(), min, max);
        // The sweep box is relative to the hero, so its centre is turned with the facing and added
        // to the place where the attack began, not to where the hero is now.
        const Vector3 centre = m_attackStartPosition + TurnLikeFacing(rotation, (min + max) * 0.5f);
        DrawDebugOrientedBox(centre, max - min, rotation, 0xFFFF0000);
      }
      if (m_target) {
        Vector3 from, to;
        GetCharacterPosition(from);
        m_target->GetCharacterPosition(to);
        // Both ends are raised by 1 on the z axis, which lifts the line off the characters' base
        // positions.
        DrawWorldLine(from + Vector3(0, 0, 1), to + Vector3(0, 0, 1), 0xFF0000FF, false);
      }
    }
  }
  // The marker needs a target as well as an active crown, while the meteors above are drawn
  // without one.
  if (m_crownActive && m_meteorCount > 0 && m_target) m_meteorTarget.PrepareRender();
}

void MainCharacter::AddWeaponsToRenderList() {
  m_weaponSets.AddToRenderList();
  m_model.AddToRenderList();
}

bool MainCharacter::SaveState(Stream& out) {
  const bool ok = Character::SaveState(out);
  // The write stands before ok, so the delay is written even when the base reports a failure; the
  // result is true only if both succeed.
  return WriteS32(out, m_manaRestoreDelay) && ok;
}

bool MainCharacter::LoadState(Stream& in) {
  // Saved before the base load, which may overwrite them. They are put back below as whole
  // numbers, so 57.8 health comes back as 57.
  const float health = m_health;
  const float mana = m_mana;
  if (!Character::LoadState(in)) return false;
  int32_t delay = 0;
  if (!ReadS32(in, delay)) return false;
  m_manaRestoreDelay = delay;
  // A checkpoint keeps what the hero has now, not what it had when the checkpoint was written.
  m_health = static_cast<float>(static_cast<int32_t>(health));
  m_mana = static_cast<float>(static_cast<int32_t>(mana));
  SetStateByLabel(1, kStateLabelTable);
  return true;
}

void MainCharacter::OnStateEntered() {
  Character::OnStateEntered();
  // Each state entry refills the timer, so event 14 needs the whole time to pass within one state.
  m_outOfCombatTimer = kOutOfCombatMs;
  // The landing counter holds the stick for the states entered after a catch.
  if (m_movement.m_settleCounter > 0) --m_movement.m_settleCounter;
}

// On a path the body takes the hero definition's path boxes. Without a hero definition it keeps
// the sizes it has.
void MainCharacter::CopyPathAttachment(const PlacementBlock& source) {
  Character::CopyPathAttachment(source);
  if (!m_heroDef) return;
  m_movement.SetBodySize(m_heroDef->m_pathCollision.m_size, false);
  m_movement.SetBodyExtents(m_heroDef->m_pathDamageBox.m_size);
}

// Calls the ModelObject version directly, passing over any in between. The normal sizes are
// restored before PlaceColliders, so that the colliders are placed with the body they belong to.
void MainCharacter::DetachFromPath(const PlacementBlock& source) {
  ModelObject::DetachFromPath(source);
  if (m_definition) {
    m_movement.SetBodySize(m_definition->m_collision.m_size, true);
    m_movement.SetBodyExtents(m_definition->m_damageBox.m_size);
  }
  m_stepStartPosition = m_model.GetPosition();
  m_movement.PlaceColliders();
  SetStateByLabel(1, kStateLabelTable);
  m_weaponSets.RefreshWeapons();
}

void MainCharacter::OnHurtEnded() {
  // Flight velocity is cleared only on a path, the hero's own or the mount's.
  if (IsOnPath()) m_flightVelocity[0] = m_flightVelocity[1] = 0.0f;
}

// Worked out on each call, so a new orb bonus counts at once: a base of 100 and a counter of 25
// give 125. Without an orb manager the bonus is 0.
float MainCharacter::GetMaxHealth() const {
  const float base = m_heroDef ? static_cast<float>(m_heroDef->m_health) : Character::GetMaxHealth();
  const OrbMgr* orbs = OrbMgr::Peek();
  return base + (orbs ? static_cast<float>(orbs->GetCounter(OrbMgr::kMaxHealthBonus)) : 0.0f);
}

float MainCharacter::GetMaxMana() const {
  const float base = m_heroDef ? static_cast<float>(m_heroDef->m_mana) : Character::GetMaxMana();
  const OrbMgr* orbs = OrbMgr::Peek();
  return base + (orbs ? static_cast<float>(orbs->GetCounter(OrbMgr::kMaxManaBonus)) : 0.0f);
}

void MainCharacter::OnJumpStarted() {
  Character::OnJumpStarted();
  // A new jump starts the time towards event 20 from zero, whatever an earlier fall had added up.
  m_attackFallTimer = 0;
}

void MainCharacter::OnStateType16Entered() { m_movement.SnapToGround(); }

void MainCharacter::OnMovementModeChanged() {
  if (m_cameraMgr) m_cameraMgr->StartBlend(2000);
}

void MainCharacter::OnLanded() {
  // Cleared ahead of the base call, so whatever that call triggers already sees a timer of 0.
  m_attackFallTimer = 0;
  Character::OnLanded();
}

bool MainCharacter::IsOnPath() const {
  if (m_placement && m_placement->IsOnPath()) return true;
  return m_mount && m_mount->GetPlacement() && m_mount->GetPlacement()->IsOnPath();
}

// A mount on a path does not count as ridden here, because IsOnPath covers it and Update treats it
// as flight.
bool MainCharacter::IsRidingMount() const { return !IsOnPath() && m_mount && m_ridePath; }

// Only the hero's own placement is checked, so a hero on a mount that follows a path can still
// pass. Without a current state the answer is false.
bool MainCharacter::IsInNormalControl() {
  CharacterState* state = GetStateMachine()->GetState(-1);
  return state && !state->m_isSpecialAttack && !(m_placement && m_placement->IsOnPath());
}
