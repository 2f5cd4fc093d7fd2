// The Manticore's keys, start, update and the phases of the air and ground fight (0, 1, 2, 6);
// the tail ride's phases are in ManticoreTailRide.cpp.
#include "game/characters/ManticoreBoss.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/characters/BossHelpers.h"
#include "game/characters/CharacterState.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/WeaponDef.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/TouchButton.h"
#include "game/interface/input/VirtualStick.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/Path.h"
#include "game/level/PathCurve.h"
#include "game/level/SpawnArea.h"
#include "game/script/ScriptInstance.h"
#include "game/sound/SoundMgr.h"

namespace {

// A step longer than this is dropped whole by Update, base update and state machine included, so
// no timer or movement sees a huge dt.
constexpr int32_t kMaxStepMs = 1000;
constexpr int kDamageDummyGroup = 6;  // Dummy_Damage01
constexpr int32_t kTailSound = 229;
constexpr int32_t kTailSoundGroup = 2;
constexpr float kTailSoundDistance = 100.0f;
constexpr int32_t kBlendMs = 100;
// How long the tail stays stuck in the broken tile, waiting for the action button, before it lifts
// by itself.
constexpr int32_t kStuckWindowMs = 4000;
// Units per second. UpdateTailStrike uses it both for the hero's movement and to work out how long
// the climb lasts, so the two stay in step.
constexpr float kClimbSpeed = 5.0f;

// Labels of the boss's state machine.
constexpr int32_t kLabelIdle = 1;
constexpr int32_t kLabelTakeOff = 2;
constexpr int32_t kLabelLanding = 21;
constexpr int32_t kLabelWalkBack = 50;
constexpr int32_t kLabelWalkForward = 51;
constexpr int32_t kLabelWave = 53;
constexpr int32_t kLabelTailStrike = 54;
constexpr int32_t kLabelProjectile = 55;
constexpr int32_t kLabelHandAttack = 57;
constexpr int32_t kLabelFireball = 58;
constexpr int32_t kLabelTailStuck = 59;
constexpr int32_t kLabelTailLift = 60;
// Labels of the hero's.
constexpr int32_t kHeroLabelClimb = 2;
constexpr int32_t kHeroLabelKnockDown = 11;

const Vector3 kOrigin(0.0f, 0.0f, 0.0f);

// Indexed by camera number and parallel to the transition time keys below. LoadWithLibrary loads
// and Start links each block under the same key.
const char* const kCameraKeys[ManticoreBoss::kCameraCount] = {"ManticoreCamera1", "ManticoreCamera2",
                                                              "ManticoreCamera3", "ManticoreCameraLiftTail"};
const char* const kCameraTimeKeys[ManticoreBoss::kCameraCount] = {
    "ManticoreCamera1TransitionTime", "ManticoreCamera2TransitionTime", "ManticoreCamera3TransitionTime",
    "ManticoreCameraLiftTailTransitionTime"};
const char* const kScriptKeys[ManticoreBoss::kScriptCount] = {"ScriptLiftMc", "IntroGradesScript",
                                                              "DestructTileScript", "WinBossScript",
                                                              "failTailMinigameScript"};
// Three entries per tile, in the order complete, cracked, broken. The strings are looked up in the
// record exactly as spelled here.
const char* const kTileKeys[ManticoreBoss::kTileCount] = {"TileAComplete", "TileACraked", "TileABroken",
                                                          "TileBComplete", "TileBCraked", "TileBBroken",
                                                          "TileCComplete", "TileCCraked", "TileCBroken"};
const char* const kTailAnimKeys[ManticoreBoss::kTailAnimCount] = {
    "TailAttackAnim", "TailLiftAnim", "TailIdleAnim", "TailIdleUpAnim", "TailMovementAnim", "TailHitLeftAnim",
    "TailHitRightAnim", "TailHitCenterAnim", "TailPullLeftAnim", "TailPullRightAnim", "TailPullCenterAnim",
    "TailRiseLeftAnim", "TailRiseRightAnim", "TailRiseCenterAnim", "TailLaunchMCAnim"};
const char* const kHeadAnimKeys[3] = {"ManticoreHeadLeftAnim", "ManticoreHeadRightAnim", "ManticoreHeadCenterAnim"};
const char* const kHeroAnimKeys[ManticoreBoss::kHeroAnimCount] = {"BelinPushLeftAnim", "BelinPushRightAnim",
                                                                  "BelinPullAnim",     "BelinFailAnim",
                                                                  "BelinTailAttackAnim", "BelinTailIdleAnim"};

// A key that is absent leaves the member at its initial value, which so serves as the default.
void ReadInt(const LevelNode& record, const char* key, int32_t& out) { record.GetPropertyInt(InternedString(key), out); }

// The definition's first weapon when it is a projectile weapon, else none.
ProjectileDef* ProjectileWeaponOf(int32_t weaponDefId) {
  WeaponDef* def = weaponDefId >= 0 ? WeaponDef::Find(weaponDefId) : nullptr;
  AttackDef* first = def ? def->GetAttack(0) : nullptr;
  return first && first->IsProjectile() ? static_cast<ProjectileDef*>(first) : nullptr;
}

// The spawn manager is addressed by position in the library, while the record holds ids. Empty
// entries are skipped and -1 means no such area.
int32_t SpawnAreaIndexOf(int32_t id) {
  const auto& library = SpawnAreaDef::Library();
  for (size_t i = 0; i < library.size(); ++i)
    if (library[i] && library[i]->m_id == id) return static_cast<int32_t>(i);
  return -1;
}

Vector3 PositionOf(const Character& character) {
  Vector3 p;
  character.GetCharacterPosition(p);
  return p;
}

// Z is the height axis, so dropping it leaves the distance or direction along the floor.
Vector3 Horizontal(const Vector3& v) { return Vector3(v.x, v.y, 0.0f); }

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

ManticoreBoss::ManticoreBoss() = default;

ManticoreBoss::~ManticoreBoss() {
  // The tail's slot goes back to the effect-model pool, which outlives the level's objects.
  if (m_tailSlot >= 0)
    if (DinamicModelMgr* models = DinamicModelMgr::Peek()) models->Stop(m_tailSlot);
}

float ManticoreBoss::ApproxLength(const Vector3& v) {
  const float q = v.LengthSquared();
  int32_t bits = 0;
  std::memcpy(&bits, &q, sizeof bits);
  constexpr int32_t kOne = 0x3F800000;
  // Arithmetic shift, as the fast square root has it.
  const int32_t root = ((bits - kOne) >> 1) + kOne;
  float out = 0.0f;
  std::memcpy(&out, &root, sizeof out);
  return out;
}

ManticoreBoss::HudInput ManticoreBoss::ReadHudInput() {
  // When a source is set it replaces the HUD entirely; otherwise a missing HUD or control leaves
  // the matching fields at their initial values.
  if (s_inputSource) return s_inputSource();
  HudInput input;
  GamePlayUI* hud = GamePlayUI::PeekInstance();
  if (!hud) return input;
  if (TouchButton* stick = hud->GetControl(GamePlayUI::kStick)) {
    input.stickEvents = stick->GetEvents();
    // GetControl hands out the base type, so this cast relies on the stick's slot holding a
    // VirtualStick.
    input.stickLevel = static_cast<VirtualStick*>(stick)->GetMagnitudeLevel();
  }
  if (TouchButton* swipe = hud->GetControl(GamePlayUI::kSwipeArea)) input.swipeEvents = swipe->GetEvents();
  if (TouchButton* action = hud->GetControl(GamePlayUI::kActionButton)) input.actionEvents = action->GetEvents();
  return input;
}

// Reads only blocks, numbers and ids. The ids become pointers or library indices in Start, which
// therefore has to run after this.
void ManticoreBoss::LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) {
  Boss::LoadWithLibrary(record, library);
  if (!record) return;
  const LevelNode& r = *record;
  for (int32_t i = 0; i < kCameraCount; ++i) {
    r.LoadBlock(InternedString(kCameraKeys[i]), m_cameras[i]);
    ReadInt(r, kCameraTimeKeys[i], m_cameraTimes[i]);
  }
  ReadInt(r, "ManticorePath1", m_pathIds[0]);
  ReadInt(r, "ManticorePath2", m_pathIds[1]);
  ReadInt(r, "ProjectileTimer", m_projectileTimerMs);
  ReadInt(r, "Weapon", m_weaponId);
  ReadInt(r, "SpawnArea1", m_spawnAreaIds[0]);
  ReadInt(r, "SpawnArea2", m_spawnAreaIds[1]);
  ReadInt(r, "SpawnArea3", m_spawnAreaIds[2]);
  for (int32_t i = 0; i < kScriptCount; ++i) ReadInt(r, kScriptKeys[i], m_scriptIds[i]);
  r.LoadBlock(InternedString("TailModel"), m_tailModel);
  for (int32_t i = 0; i < kTailAnimCount; ++i) ReadInt(r, kTailAnimKeys[i], m_tailAnims[i]);
  ReadInt(r, "TailImpact", m_tailImpactId);
  ReadInt(r, "TailAttackTimmer", m_tailAttackTimerMs);
  ReadInt(r, "MCLiftToTailAnim", m_liftToTailAnim);
  ReadInt(r, "MinimumDistanceTailAttack", m_minTailDistance);
  ReadInt(r, "MaximumDistanceTailAttack", m_maxTailDistance);
  ReadInt(r, "GroundFireballTimmer", m_groundFireballTimerMs);
  ReadInt(r, "FireballWeapon", m_fireballWeaponId);
  // Kept as raw records; Start builds the weapon sets from them.
  r.GetNodeList(InternedString("HandAttackWeaponList"), m_handAttackRecords);
  for (int32_t i = 0; i < kTileCount; ++i) ReadInt(r, kTileKeys[i], m_tileIds[i]);
  ReadInt(r, "TileBrokedEmmiter", m_tileEmitterId);
  for (int32_t i = 0; i < 3; ++i) ReadInt(r, kHeadAnimKeys[i], m_headAnims[i]);
  for (int32_t i = 0; i < kHeroAnimCount; ++i) ReadInt(r, kHeroAnimKeys[i], m_heroAnims[i]);
}

// Resolves the ids, builds the weapons and the tail, and leaves the boss hidden and disabled with
// the fight not yet begun. An id that finds nothing leaves a null pointer, which the phase code
// checks for before use.
void ManticoreBoss::Start() {
  Boss::Start();
  for (int32_t i = 0; i < kCameraCount; ++i)
    if (m_record) m_record->LinkBlock(InternedString(kCameraKeys[i]), m_cameras[i]);
  for (int32_t i = 0; i < 2; ++i) {
    LevelObject* path = m_pathIds[i] >= 0 ? GetLevelObjectById(m_pathIds[i]) : nullptr;
    // This class check is what allows PathCurveOf to cast the stored object to Path without asking
    // again.
    m_paths[i] = path && path->GetClassId() == Path::kRecordType ? path : nullptr;
  }
  m_projectileWeapon = ProjectileWeaponOf(m_weaponId);
  m_fireballWeapon = ProjectileWeaponOf(m_fireballWeaponId);
  for (int32_t i = 0; i < 3; ++i) m_spawnAreaIndices[i] = SpawnAreaIndexOf(m_spawnAreaIds[i]);
  ObjectTable<ScriptInstance>* scripts = ObjectTable<ScriptInstance>::Get();
  for (int32_t i = 0; i < kScriptCount; ++i) m_scripts[i] = scripts ? scripts->Find(m_scriptIds[i]) : nullptr;
  ObjectTable<ImpactDef>* impacts = ObjectTable<ImpactDef>::Get();
  m_tailImpact = impacts ? impacts->Find(m_tailImpactId) : nullptr;
  for (int32_t i = 0; i < kTileCount; ++i) m_tiles[i] = m_tileIds[i] >= 0 ? GetLevelObjectById(m_tileIds[i]) : nullptr;
  LevelObject* emitter = m_tileEmitterId >= 0 ? GetLevelObjectById(m_tileEmitterId) : nullptr;
  m_tileEmitter = emitter && emitter->GetClassId() == ParticleEmitterObject::kRecordType
                      ? static_cast<ParticleEmitterObject*>(emitter)
                      : nullptr;
  DinamicModelMgr* models = DinamicModelMgr::Get();
  if (models) models->Preload(m_tailModel);
  ClearHitBySet(*this);
  ReleaseHitBit();
  // The sets have to be built before one can be switched to.
  m_weaponSets.Build(this, m_handAttackRecords, m_library);
  m_weaponSets.SwitchSet(0, true);
  // With the target on the boss itself, the first air step finds it within 5 units and picks a
  // real path point.
  m_pathTarget = m_model.GetPosition();
  m_timer = 0;
  // Marks a fight that has not begun; the first Update turns it into the air phase.
  m_phase = -1;
  m_attacking = false;
  m_fireballCount = 0;
  m_tileDamage = 0;
  // Each tile has three variants of which one shows at a time; the fight begins with the complete
  // ones.
  for (int32_t i = 0; i < kTileCount; ++i)
    SetTileEnabled(i, i == kTileAComplete || i == kTileBComplete || i == kTileCComplete);
  // The check keeps a repeated Start from taking a second slot while the first tail still exists.
  if (models && !GetTail()) {
    m_tailSlot = models->Spawn(m_tailModel, kOrigin, Quaternion(), -1, false);
  }
  SetTailVisible(false);
  SetVisible(false);
  SetEnabled(false);
}

// The tail is a separate model from the effect pool and would stay on screen without the boss.
// Enabling does not bring it back, as the phases decide when it shows.
void ManticoreBoss::SetEnabled(bool enabled) {
  LevelObject::SetEnabled(enabled);
  if (!enabled) SetTailVisible(false);
}

bool ManticoreBoss::SaveState(Stream& out) {
  (void)out;
  // Nothing is written: LoadState reads nothing either and sets the fight back to its beginning.
  return true;
}

bool ManticoreBoss::LoadState(Stream& in) {
  (void)in;
  // Called for its entry work, the camera and the cleared wave flag. SetPhase also stores the
  // phase, so the -1 below must come after it.
  SetPhase(kPhaseAir);
  m_pathTarget = m_model.GetPosition();
  m_timer = 0;
  m_phase = -1;
  m_tileDamage = 0;
  m_attacking = false;
  if (NPCSpawnMgr* spawns = NPCSpawnMgr::Peek()) spawns->StopAllSpawners(1);
  return true;
}

// One step of the fight: base class and weapons first, then the handler of the current phase, then
// hazards and the state machine. The HUD is read once, so a phase works with one consistent set of
// events. Handlers change phase through SetPhase, and the new phase's handler first runs in the
// next step.
void ManticoreBoss::Update(int32_t dtMs) {
  if (m_phase < 0) {
    // Stored directly, without the entry work of SetPhase, and the rest of this first step is
    // skipped.
    m_phase = kPhaseAir;
    return;
  }
  if (dtMs > kMaxStepMs) return;
  Boss::Update(dtMs);
  ForgetReleasedHitBits();
  m_weaponSets.UpdateWeapons(dtMs);
  const HudInput input = ReadHudInput();
  switch (m_phase) {
    case kPhaseAir: UpdateAir(dtMs); break;
    case kPhaseLanding: UpdateLanding(dtMs); break;
    case kPhaseGround: UpdateGround(dtMs, input); break;
    case kPhaseTailGrab: UpdateTailGrab(); break;
    case kPhaseLift:
      if (!IsScriptRunning(kScriptLift)) SetPhase(kPhaseRide);
      break;
    case kPhaseRide: UpdateRide(dtMs, input); break;
    case kPhaseBackToAir: UpdateBackToAir(dtMs); break;
    case kPhasePull: UpdatePull(); break;
    case kPhaseFall:
      if (!IsScriptRunning(kScriptFail)) {
        // Blend time 0 puts the camera in place at once, before the flight back begins.
        SetCamera(kCamera1, 0);
        SetPhase(kPhaseBackToAir);
      }
      break;
    case kPhaseWin:
      // No phase follows this one, so the boss simply stays hidden once the script is over.
      if (!IsScriptRunning(kScriptWin)) SetVisible(false);
      break;
    default: break;
  }
  m_movement.CheckHazardSurfaces(dtMs);
  UpdateStateMachine(dtMs);
}

// Does the entry work of a phase and then makes it current. Landing has no entry work and falls to
// the default. Entering the current phase again repeats its entry work but logs nothing.
void ManticoreBoss::SetPhase(int32_t phase) {
  MainCharacter* hero = g_hero;
  switch (phase) {
    case kPhaseAir:
      SetCamera(kCamera1);
      m_pathTarget = m_model.GetPosition();
      // Lets UpdateAir start a new wave, chosen by the tile damage reached so far.
      m_waveStarted = false;
      break;
    case kPhaseGround:
      m_fireballCount = 0;
      m_climbing = false;
      // UpdateTailStrike ends the ground phase when this count reaches 3, so every visit to the
      // ground starts from 0.
      m_tailAttackCount = 0;
      m_tailAttacking = false;
      m_tailTimer = 0;
      SetCamera(kCamera2);
      // UpdateGround holds the fight back for as long as this script runs.
      RunScript(kScriptIntro);
      break;
    case kPhaseTailGrab: EnterTailGrab(); break;
    case kPhaseLift:
      SetTailVisible(false);
      RunScript(kScriptLift);
      break;
    case kPhaseRide: EnterRide(); break;
    case kPhaseBackToAir:
      // This phase follows a failed ride as well as a plain ground fight, so the hero's movement
      // mode and the tail are reset whichever way it was reached.
      if (hero) hero->GetMovementController().SetMode(MovementController::kModeGround);
      SetTailVisible(false);
      SetStateByLabel(kLabelTakeOff, kStateLabelTable);
      break;
    case kPhasePull: EnterPull(); break;
    case kPhaseFall: EnterFall(); break;
    case kPhaseWin: EnterWin(); break;
    default: break;
  }
  // The fight's road, for whoever follows a run in its log.
  if (phase != m_phase) Log("manticore %d: phase %d", GetId(), phase);
  // Stored last, so that the log test above can still compare with the old phase.
  m_phase = phase;
}

// ---- Phase 0: in the air ----

void ManticoreBoss::UpdateAir(int32_t dtMs) {
  MainCharacter* hero = g_hero;
  // Tile damage picks the wave: 0 uses SpawnArea1, 1 uses SpawnArea2, 2 uses SpawnArea3. The clamp
  // keeps the index inside the array.
  const int32_t wave = m_spawnAreaIndices[std::min(std::max(m_tileDamage, 0), 2)];
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  if (!spawns || !spawns->IsSpawnAreaActive(wave)) {
    // An inactive area means two things, told apart by this flag: the wave has not been started
    // yet, or it has ended and the boss can land. Without a spawn manager the boss lands one step
    // after the flag is set.
    if (m_waveStarted) {
      SetPhase(kPhaseLanding);
    } else {
      SetStateByLabel(kLabelWave, kStateLabelTable);
      if (spawns) spawns->StartSpawnArea(wave, true);
      m_waveStarted = true;
    }
  }
  // While an attack runs the boss hangs still and only waits for the attack event; the projectile
  // timer stands still too.
  if (!m_attacking) {
    m_projectileTimer += dtMs;
    // The timer keeps growing during a fatality, so an overdue shot comes in the first free step
    // after it.
    if (m_projectileTimer >= m_projectileTimerMs && !FatalityMgr::IsActive()) {
      SetStateByLabel(kLabelProjectile, kStateLabelTable);
      m_projectileTimer = 0;
    }
    const Vector3 position = m_model.GetPosition();
    if (ApproxLength(m_pathTarget - position) < 5.0f && hero) m_pathTarget = PathPointNearHero(PathCurveOf(m_paths[0]));
    // Covers a share of the remaining way, so the flight slows as it nears the target: a 30 ms
    // step moves 1/30 of it, 5 units out of 150.
    m_model.SetPosition(position + (m_pathTarget - position) * (static_cast<float>(dtMs) / 900.0f));
    if (hero) FaceTowards(PositionOf(*hero));
  } else if (m_projectileWeapon && AttackEventInStep(*this)) {
    LaunchAtHero(m_projectileWeapon);
  }
}

// ---- Phase 1: landing ----

void ManticoreBoss::UpdateLanding(int32_t dtMs) {
  const Vector3 position = m_model.GetPosition();
  // Without a usable path this is the boss's own position, so it counts as arrived and lands on
  // the spot.
  Vector3 target = LastSample(PathCurveOf(m_paths[1]));
  // From afar the boss aims above the landing point and only sinks to it over the last 40 units or
  // so.
  if (ApproxLength(target - position) > 40.0f) target.z += 30.0f;
  const float scale = static_cast<float>(dtMs) / 30.0f;
  // A tenth of the offset per 30 ms, capped at 0.5 on each axis. An offset of 20 gives 2, cut to
  // 0.5; an offset of 3 gives 0.3. A 60 ms step doubles either result.
  const Vector3 delta = (target - position) * 0.1f;
  const Vector3 next(position.x + Clamp(delta.x, -0.5f, 0.5f) * scale, position.y + Clamp(delta.y, -0.5f, 0.5f) * scale,
                     position.z + Clamp(delta.z, -0.5f, 0.5f) * scale);
  const int32_t label = CurrentLabel();
  // The idle state is the sign that landing is over. The landing state is requested once, within 3
  // units of the target, and the label test below keeps it from being restarted in later steps.
  if (label == kLabelIdle) {
    SetPhase(kPhaseGround);
  } else if ((next - target).Length() < 3.0f && label != kLabelLanding) {
    SetStateByLabel(kLabelLanding, kStateLabelTable);
    // Leaves the target close by, so the ground phase soon picks a fresh point on the path.
    m_pathTarget = next;
  }
  m_model.SetPosition(next);
  FaceTowards(kOrigin);
}

// ---- Phase 2: on the ground ----

void ManticoreBoss::UpdateGround(int32_t dtMs, const HudInput& input) {
  // The early returns are a priority order: running scripts, the hero's climb, an attack in
  // progress, a tail strike, and only then a new action chosen by distance.
  MainCharacter* hero = g_hero;
  if (IsScriptRunning(kScriptIntro) || IsScriptRunning(kScriptDestructTile)) {
    PushHeroFromTail(1.0f);
    return;
  }
  if (m_climbing) {
    // During the climb m_timer holds the travel time set by UpdateTailStrike. When it runs out the
    // hero has reached the tail and the grab begins.
    m_timer -= dtMs;
    if (m_timer <= 0) {
      m_timer = 0;
      m_climbing = false;
      SetPhase(kPhaseTailGrab);
    }
    return;
  }
  if (m_attacking) {
    // Every attack sets m_attacking, so the label decides whether the event belongs to a fireball.
    if (m_fireballWeapon && AttackEventInStep(*this) && CurrentLabel() == kLabelFireball) LaunchAtHero(m_fireballWeapon);
    return;
  }
  if (m_tailAttacking) {
    UpdateTailStrike(dtMs, input);
    return;
  }
  if (!hero) return;
  const Vector3 heroAt = PositionOf(*hero);
  const Vector3 position = m_model.GetPosition();
  // The fraction is cut off before comparing. With limits 10 and 30, a distance of 9.8 becomes 9
  // and brings hand attacks, 11 to 29 bring the tail, and other values bring fireballs.
  const int32_t d = static_cast<int32_t>(ApproxLength(position - heroAt));
  const int32_t m = m_minTailDistance, M = m_maxTailDistance;
  if (d < m) {
    SetTailVisible(false);
    SetLabelUnlessCurrent(kLabelHandAttack);
    // While hidden the tail follows a point 5 units above the hero, so it comes down from above
    // once it shows.
    m_tailTarget = heroAt + Vector3(0.0f, 0.0f, 5.0f);
  } else if (m < d && d < M) {
    SetTailVisible(true);
    // On reaching a point the boss takes the next one near the hero, along the landing path.
    if (ApproxLength(m_pathTarget - position) < 5.0f) m_pathTarget = PathPointNearHero(PathCurveOf(m_paths[1]));
    if ((m_pathTarget - position).Length() > 1.0f) {
      const Vector3 next = position + (m_pathTarget - position) * (static_cast<float>(dtMs) / 900.0f);
      m_model.SetPosition(next);
      SetLabelUnlessCurrent(next.y >= position.y ? kLabelWalkForward : kLabelWalkBack);
    } else {
      SetLabelUnlessCurrent(kLabelIdle);
    }
    FaceTowards(kOrigin);
    if (ModelInstance* tail = GetTail()) {
      // Turns the tail to point away from the boss; height is left out so that it stays upright.
      Vector3 away = Horizontal(tail->GetPosition() - m_model.GetPosition());
      away.Normalize();
      Quaternion rotation;
      DirectionToRotation(rotation, nullptr, nullptr, away, Vector3(0.0f, 0.0f, 1.0f));
      tail->SetRotation(rotation);
    }
    m_tailTimer += dtMs;
    // Without a restart this leaves an idle loop that is already playing alone. It comes before
    // the strike below, which would otherwise be overwritten at once.
    PlayTail(kTailIdleUp, true, false);
    // The timer runs only in this distance band and is not cleared on leaving it, so several short
    // stays add up to a strike.
    if (m_tailTimer > m_tailAttackTimerMs) {
      ++m_tailAttackCount;
      SetStateByLabel(kLabelTailStrike, kStateLabelTable);
      PlayTail(kTailAttack, false, true);
      // From the next step on UpdateTailStrike takes over and the following code below is not
      // reached, so the tail strikes where it was and no longer tracks the hero.
      m_tailAttacking = true;
      m_tailTimer = 0;
    }
    m_tailTarget = heroAt;
  } else {
    SetTailVisible(false);
    m_fireballTimer += dtMs;
    if (m_fireballTimer > m_groundFireballTimerMs) {
      // Ten fireballs are allowed per ground phase, counted across visits to the other bands.
      // After the tenth, one more full interval passes before the boss takes off.
      if (m_fireballCount > 9) {
        m_fireballCount = 0;
        SetPhase(kPhaseBackToAir);
      } else {
        m_fireballTimer = 0;
        if (CurrentLabel() != kLabelFireball) {
          ++m_fireballCount;
          SetStateByLabel(kLabelFireball, kStateLabelTable);
        }
      }
    }
    m_tailTarget = heroAt + Vector3(0.0f, 0.0f, 5.0f);
    FaceTowards(kOrigin);
  }
  // Closes 20 percent of the gap per 30 ms, so a tail 10 units off moves 2. It also runs while the
  // tail is hidden, which keeps its position current.
  m_tailPosition = m_tailPosition + (m_tailTarget - m_tailPosition) * (0.2f * static_cast<float>(dtMs) / 30.0f);
  if (ModelInstance* tail = GetTail()) tail->SetPosition(m_tailPosition);
}

// Follows the tail's own animation: the attack ends in an impact, then the tail either lifts or,
// in a broken tile, stays stuck in its idle animation. Only a stuck tail can be climbed.
void ManticoreBoss::UpdateTailStrike(int32_t dtMs, const HudInput& input) {
  ModelInstance* tail = GetTail();
  MainCharacter* hero = g_hero;
  // Counts only while the tail is stuck, for the window checked below.
  if (TailPlays(kTailIdle)) m_timer += dtMs;
  const bool finished = tail && tail->IsAnimationFinished();
  if (finished && TailPlays(kTailAttack)) {
    const Vector3 at = tail->GetPosition();
    ImpactDef::Spawn(m_tailImpact, at, tail->GetRotation(), true);
    if (SoundMgr* sound = SoundMgr::PeekInstance()) {
      const float position[3] = {at.x, at.y, at.z};
      sound->Play(kTailSound, kTailSoundGroup, false, 0, 0.0f, position, kTailSoundDistance, 1.0f, 1.0f);
    }
    // Height is ignored here, so being above the impact does not spare the hero.
    if (hero && ApproxLength(Horizontal(at - PositionOf(*hero))) < 2.0f) {
      hero->SetStateByLabel(kHeroLabelKnockDown, kStateLabelTable);
      Quaternion rotation;
      GetRotation(rotation);
      hero->StartLift(500, 3.0f, 0.0f, rotation, false, false);
      hero->m_hurtTimer = 500;
      hero->TakeHit(this, 100.0f, true);
    }
    if (HitFloorTile()) {
      PlayTail(kTailIdle, false, true);
      tail->SetAnimPercent(0);
      SetStateByLabel(kLabelTailStuck, kStateLabelTable);
    } else {
      PlayTail(kTailLift, false, true);
      SetStateByLabel(kLabelTailLift, kStateLabelTable);
    }
    // The finished flag was read for the attack animation and says nothing about the one just
    // started, so the step ends here.
    return;
  }
  if (finished && TailPlays(kTailLift)) {
    m_tailAttacking = false;
    // The count gets here by three strikes, or at once when HitFloorTile has changed a tile and
    // set it to 3.
    if (m_tailAttackCount >= 3) SetPhase(kPhaseBackToAir);
    return;
  }
  if (!TailPlays(kTailIdle) || !tail) return;
  if (m_timer > kStuckWindowMs) {
    SetStateByLabel(kLabelTailLift, kStateLabelTable);
    PlayTail(kTailLift, false, true);
    m_timer = 0;
    return;
  }
  if (!hero) return;
  const Vector3 toHero = PositionOf(*hero) - tail->GetPosition();
  const float d = ApproxLength(toHero);
  // The second test excludes a hero exactly on the tail, which ApproxLength does not report as 0.
  if (d < 4.0f && toHero.LengthSquared() != 0.0f)
    if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->StartInteractHighlight();
  if (input.actionEvents != 0) {
    if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->SetCinematicEnabled(true, true, true);
    hero->SetStateByLabel(kHeroLabelClimb, kStateLabelTable);
    // The tail was placed this step: its grip's world transform is brought up to date first.
    tail->GetDummyNode(0, 0);
    const Vector3 grip = tail->GetDummyWorldPosition(0, 0);
    hero->FaceTowards(grip);
    hero->MoveTo(grip, kClimbSpeed);
    // Travel time in ms at the climb speed: 10 units at 5 per second give 2000. UpdateGround
    // counts it down, so it must be taken before the hero has moved.
    m_timer = static_cast<int32_t>((grip - PositionOf(*hero)).Length() * 1000.0f / kClimbSpeed);
    m_climbing = true;
  } else if (d < 2.0f) {
    PushHeroFromTail(1.5f);
  }
}

// Damages the third tile by one stage if the tail came down within about 6 units of it. The result
// does not mean that a tile was hit: it is true only if the tile was already broken beforehand.
// The strike that breaks it still returns false, so the tail lifts and gets stuck only on a later
// strike.
bool ManticoreBoss::HitFloorTile() {
  ModelInstance* tail = GetTail();
  LevelObject* complete = m_tiles[kTileCComplete];
  if (!tail || !complete) return false;
  float at[3];
  // The complete variant marks the place for all three stages, even when it is disabled.
  complete->GetPosition(at);
  const Vector3 tileAt(at[0], at[1], at[2]);
  if (ApproxLength(tail->GetPosition() - tileAt) >= 6.0f) return false;
  int32_t level = 0;
  int32_t enabled = -1;
  if (IsTileEnabled(kTileCComplete)) {
    SetTileEnabled(kTileCComplete, false);
    SetTileEnabled(kTileCCracked, true);
    level = 1;
    enabled = kTileCCracked;
  } else if (IsTileEnabled(kTileCCracked)) {
    SetTileEnabled(kTileCCracked, false);
    SetTileEnabled(kTileCBroken, true);
    level = 2;
    enabled = kTileCBroken;
  }
  if (enabled >= 0) {
    if (m_tiles[enabled] && m_tiles[enabled]->HasModel()) {
      ModelInstance& model = static_cast<ModelObject*>(m_tiles[enabled])->GetModelInstance();
      // Plays the new variant's own animation again from the start, keeping its looping setting.
      model.PlayAnimation(model.GetAnimationId(), model.IsAnimationLooping(), true, kBlendMs);
    }
    // Makes UpdateTailStrike send the boss back into the air after this lift, whatever the number
    // of strikes.
    m_tailAttackCount = 3;
    if (m_tileEmitter) {
      const Quaternion rotation =
          complete->HasModel() ? static_cast<ModelObject*>(complete)->GetModelInstance().GetRotation() : Quaternion();
      m_tileEmitter->SpawnOriented(tileAt, rotation, -1);
    }
    if (SoundMgr* sound = SoundMgr::PeekInstance()) {
      const Vector3 tailAt = tail->GetPosition();
      const float position[3] = {tailAt.x, tailAt.y, tailAt.z};
      sound->Play(kTailSound, kTailSoundGroup, false, 0, 0.0f, position, kTailSoundDistance, 1.0f, 1.0f);
    }
    // A stage counts once. The stored value later picks the wave in UpdateAir, and the script
    // holds UpdateGround while it runs, but is not started for a dead hero.
    if (level > m_tileDamage) {
      m_tileDamage = level;
      if (g_hero && g_hero->m_health > 0.0f) RunScript(kScriptDestructTile);
    }
  }
  // Neither the complete nor the cracked tile was up: the tail hit the broken one.
  return enabled < 0 && IsTileEnabled(kTileCBroken);
}

// ---- Phase 6: back to the air ----

void ManticoreBoss::UpdateBackToAir(int32_t dtMs) {
  // Stays in place until the state machine has left the take-off state that SetPhase requested.
  if (CurrentLabel() == kLabelTakeOff) return;
  const Vector3 position = m_model.GetPosition();
  const Vector3 target = LastSample(PathCurveOf(m_paths[0]));
  const float scale = static_cast<float>(dtMs) / 30.0f;
  const Vector3 delta = (target - position) * 0.1f;
  // Only x and y are capped, so the boss rises much faster than it drifts: at 30 ms an offset of
  // 50 gives 0.3 sideways but 5 in height.
  const Vector3 next(position.x + Clamp(delta.x, -0.3f, 0.3f) * scale, position.y + Clamp(delta.y, -0.3f, 0.3f) * scale,
                     position.z + delta.z * scale);
  m_model.SetPosition(next);
  // The position has to be set first, because entering the air phase takes the boss's current
  // position as its path target.
  if ((next - target).Length() < 1.0f) SetPhase(kPhaseAir);
  FaceTowards(kOrigin);
}

// ---- Attack hooks ----

void ManticoreBoss::OnAttackStarted() {
  // Only the hand attack uses the base class's attack handling, with the hero as target. The other
  // attacks just take a new hit bit and deliver their hits through the projectile and tail code.
  if (CurrentLabel() == kLabelHandAttack) {
    m_target = g_hero;
    Character::OnAttackStarted();
  } else {
    TakeFreshHitBit(*this);
  }
  m_attacking = true;
}

void ManticoreBoss::OnAttackEnded() {
  // Goes by the label at the time of the call, matching the base start made in OnAttackStarted.
  if (CurrentLabel() == kLabelHandAttack) Character::OnAttackEnded();
  m_attacking = false;
}

void ManticoreBoss::UpdateAttack(int32_t dtMs, CharacterState* state) {
  if (CurrentLabel() != kLabelHandAttack) return;
  Character::UpdateAttack(dtMs, state);
  // Comes after the base update so that this facing has the last word.
  FaceTowards(kOrigin);
}

// ---- Helpers ----

void ManticoreBoss::SetCamera(int32_t which, int32_t blendMs) {
  if (CameraMgr* cameras = CameraMgr::GetInstance()) cameras->SetCamera(&m_cameras[which], blendMs, true);
}

bool ManticoreBoss::RunScript(int32_t which) {
  ScriptInstance* script = m_scripts[which];
  // With no script or nothing bound to event 0 nothing starts. The callers here ignore the result
  // and watch IsScriptRunning instead.
  if (!script || !script->IsEventBound(0)) return false;
  script->CallEvent(0, this);
  return true;
}

bool ManticoreBoss::IsScriptRunning(int32_t which) const {
  // A missing script counts as not running, so a phase that waits for one moves on instead of
  // hanging.
  return m_scripts[which] && m_scripts[which]->IsEventRunning(0);
}

ModelInstance* ManticoreBoss::GetTail() const {
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  // Looked up through the slot on every use rather than stored; null when there is no pool or no
  // slot, which callers must allow for.
  return models && m_tailSlot >= 0 ? models->GetModel(m_tailSlot) : nullptr;
}

void ManticoreBoss::SetTailVisible(bool visible) {
  if (ModelInstance* tail = GetTail()) tail->SetVisible(visible);
}

bool ManticoreBoss::IsTailVisible() const {
  ModelInstance* tail = GetTail();
  return tail && tail->IsVisible();
}

void ManticoreBoss::PlayTail(int32_t which, bool loop, bool restart) {
  ModelInstance* tail = GetTail();
  // Without restart, an animation that is already set goes on undisturbed, which lets callers ask
  // for it in every step.
  if (!tail || (!restart && TailPlays(which))) return;
  tail->PlayAnimation(m_tailAnims[which], loop, restart, kBlendMs);
}

bool ManticoreBoss::TailPlays(int32_t which) const {
  ModelInstance* tail = GetTail();
  // Compares ids only, so an animation that has finished still counts until another is played.
  // UpdateTailStrike depends on this to see which one ended.
  return tail && tail->GetAnimationId() == m_tailAnims[which];
}

void ManticoreBoss::PlaceTail(const Vector3& position, const Quaternion& rotation) {
  // Stored as well as applied, so that the easing in UpdateGround continues from here and does not
  // pull the tail from an old spot.
  m_tailPosition = position;
  if (ModelInstance* tail = GetTail()) {
    tail->SetPosition(position);
    tail->SetRotation(rotation);
  }
}

void ManticoreBoss::PlayHero(int32_t which, bool loop, bool restart) {
  if (g_hero) g_hero->GetModelInstance().PlayAnimation(m_heroAnims[which], loop, restart, kBlendMs);
}

int32_t ManticoreBoss::CurrentLabel() const {
  const CharacterStateInfo* info = GetCurrentStateInfo();
  // Without a state this is -1, which equals none of the labels used here.
  return info ? info->stateLabel : -1;
}

void ManticoreBoss::SetLabelUnlessCurrent(int32_t label) {
  // For calls made in every step: a state that is already current is left to run on.
  if (CurrentLabel() != label) SetStateByLabel(label, kStateLabelTable);
}

void ManticoreBoss::LaunchAtHero(ProjectileDef* weapon) {
  ProjectilePool* pool = ProjectilePool::Get();
  if (!pool || !g_hero) return;
  const Vector3 from = m_model.GetDummyWorldPosition(kDamageDummyGroup, 0);
  pool->Launch(this, weapon, weapon->m_impact, from, g_hero, GetWeaponSet(), nullptr, nullptr);
}

PathCurve* ManticoreBoss::PathCurveOf(LevelObject* path) const {
  // The cast rests on the class check made in Start.
  return path ? static_cast<Path*>(path)->GetCurve() : nullptr;
}

Vector3 ManticoreBoss::PathPointNearHero(PathCurve* curve) const {
  // Falling back to the present target lets callers assign the result without a check; the boss
  // then keeps its old goal.
  if (!curve || !g_hero || curve->GetSampleCount() == 0) return m_pathTarget;
  return curve->FindPointAtDistance(PositionOf(*g_hero), 0.0f, m_model.GetPosition(), 0, 10);
}

Vector3 ManticoreBoss::LastSample(PathCurve* curve) const {
  // The boss's own position makes the offset zero, so the flight phases treat it as arrived.
  if (!curve || curve->GetSampleCount() == 0) return m_model.GetPosition();
  return curve->GetSample(curve->GetSampleCount() - 1);
}

void ManticoreBoss::PushHeroFromTail(float scale) {
  ModelInstance* tail = GetTail();
  MainCharacter* hero = g_hero;
  if (!tail || !hero) return;
  const Vector3 away = PositionOf(*hero) - tail->GetPosition();
  const float d = ApproxLength(away);
  // ApproxLength gives a small positive value even for a zero vector, so that case is tested on
  // the exact squared length.
  if (!(d < 2.0f && away.LengthSquared() != 0.0f)) return;
  Vector3 direction = Horizontal(away);
  direction.Normalize();
  // The push is horizontal, and its strength is the scale alone, however close the hero is.
  hero->GetMotionState().m_push = direction * scale;
}

void ManticoreBoss::SetTileEnabled(int32_t tile, bool enabled) {
  if (m_tiles[tile]) m_tiles[tile]->SetEnabled(enabled);
}

// A tile that was not found counts as disabled, and SetTileEnabled ignores it.
bool ManticoreBoss::IsTileEnabled(int32_t tile) const { return m_tiles[tile] && m_tiles[tile]->IsEnabled(); }
