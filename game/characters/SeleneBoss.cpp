// Selene's keys, start, its three modes and the screen zones of its air attacks.
#include "game/characters/SeleneBoss.h"

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/GameplayState.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/characters/BossHelpers.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/WeaponDef.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/CameraShakeDef.h"
#include "game/level/LevelNode.h"
#include "render/RenderDriver.h"

namespace {

// Drives a flying boss through three modes: hovering level with the hero, one hit on a given
// point, and a series of air attacks on parts of the screen. Update runs the step of the current
// mode, then the state machine. StartTitanHit enters the second mode and OnAttackEnded leads from
// it back to hovering. CopyPathAttachment enters the third, where attacks begin once
// SetTitanAttack has given a kind of 0 or more. There the screen is split into quarters and
// sub-quarters, and a hit lands when the target's part matches the attacked one.
constexpr int32_t kLabelHover = 1;
constexpr int32_t kLabelTitanHit = 48;
constexpr int32_t kLabelShake = 58;
constexpr int32_t kLabelPath = 67;
constexpr int32_t kLabelZoneAttack = 68;   // + quarter, by sub-quarter
constexpr int32_t kLabelDummyAttack = 72;  // + quarter, by the zone dummy
constexpr int32_t kRideLabelHurt = 19;
// Serves both as the wait before the hit state and as part of the time StartTitanHit returns, so
// the two stay in step.
constexpr int32_t kTitanWaitMs = 500;
constexpr int kFinalPositionDummyGroup = 1;

// Leaves out the height difference, so the boss turns towards a higher or lower point without
// tilting.
Quaternion HorizontalLook(const Vector3& from, const Vector3& to) {
  Vector3 direction(to.x - from.x, to.y - from.y, 0.0f);
  direction.Normalize();
  Quaternion rotation;
  DirectionToRotation(rotation, nullptr, nullptr, direction, Vector3(0.0f, 0.0f, 1.0f));
  return rotation;
}

}  // namespace

void SeleneBoss::LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) {
  Boss::LoadWithLibrary(record, library);
  if (!record) return;
  record->GetPropertyInt(InternedString("SeleneFireballTimmer"), m_fireballTimerMs);
  record->GetPropertyInt(InternedString("SeleneFireballWeapon"), m_fireballWeaponId);
  record->GetPropertyInt(InternedString("SeleneCameraShakeEffect"), m_cameraShakeId);
  record->GetPropertyInt(InternedString("AirAttackDamage"), m_airAttackDamage);
  record->GetPropertyInt(InternedString("AirHurtState"), m_airHurtState);
  char key[32];
  for (int32_t i = 0; i < kAirAttackDummies; ++i) {
    std::snprintf(key, sizeof key, "AirAttackDummy%d", i);
    // The index is a screen quarter: StartAirAttack picks the dummy by zone.
    record->GetPropertyInt(InternedString(key), m_airAttackDummies[i]);
  }
}

void SeleneBoss::Start() {
  Boss::Start();
  WeaponDef* weapon = m_fireballWeaponId >= 0 ? WeaponDef::Find(m_fireballWeaponId) : nullptr;
  AttackDef* first = weapon ? weapon->GetAttack(0) : nullptr;
  // The cast needs IsProjectile to be true. Only the weapon's first attack is considered; one of
  // another kind leaves the pointer null.
  m_fireballWeapon = first && first->IsProjectile() ? static_cast<ProjectileDef*>(first) : nullptr;
  ObjectTable<CameraShakeDef>* shakes = ObjectTable<CameraShakeDef>::Get();
  m_cameraShake = shakes ? shakes->Find(m_cameraShakeId) : nullptr;
  ClearHitBySet(*this);
  ReleaseHitBit();
  m_weaponSets.SwitchSet(-1, true);
  // The position at the start becomes the point that hovering pulls back to.
  m_home = m_model.GetPosition();
  m_homeRotation = m_model.GetRotation();
  SetStateByLabel(kLabelHover, kStateLabelTable);
  m_timer = 0;
  m_attacking = false;
  m_mode = kModeHover;
}

void SeleneBoss::SetTitanAttack(int32_t kind, int32_t delayMs, int32_t randomMs) {
  // A negative kind holds the air attacks back, 0 attacks the sub-quarter the target is in, and
  // other values attack a quarter found through a dummy. CopyPathAttachment resets the kind to -1,
  // so this call has to come after it.
  m_airAttackKind = kind;
  m_airDelay = delayMs;
  m_airDelayRandom = randomMs;
}

int32_t SeleneBoss::StartTitanHit(const Vector3& point) {
  m_titanPoint = point;
  SetStateByLabel(kLabelHover, kStateLabelTable);
  m_timer = 0;
  m_attacking = false;
  m_mode = kModeTitanHit;
  // Only the height is taken from the point: the boss levels with it but keeps its home in x and
  // y.
  m_home.z = point.z;
  CharacterStateMachine* machine = GetStateMachine();
  CharacterStateGraph* graph = machine ? machine->GetGraph() : nullptr;
  // The hit state is looked up ahead of time, as it is entered only after the wait. An attack
  // event starting at 1200 ms gives 1200 + 500 = 1700 ms; without a graph, state or event the
  // result is 500.
  const int32_t index = graph ? graph->GetStateIndex(kLabelTitanHit, kStateLabelTable, m_rideActor) : -1;
  const TrackEvent* event = index >= 0 ? FirstAttackEvent(graph->GetStateAt(index)) : nullptr;
  return event ? event->start + kTitanWaitMs : kTitanWaitMs;
}

void SeleneBoss::CopyPathAttachment(const PlacementBlock& source) {
  SetStateByLabel(kLabelPath, kStateLabelTable);
  m_airAttackKind = -1;
  m_attackTimer = 0;
  m_timer = 0;
  m_pauseTimer = 0;
  m_attacking = false;
  m_mode = kModeAirAttacks;
  Character::CopyPathAttachment(source);
}

void SeleneBoss::OnAttackStarted() {
  TakeFreshHitBit(*this);
  m_attacking = true;
}

void SeleneBoss::OnAttackEnded() {
  ReleaseHitBit();
  if (m_mode == kModeTitanHit) {
    // The place where the attack ended becomes the new home; otherwise hovering would pull the
    // boss back to the old one.
    m_home = m_model.GetPosition();
    m_homeRotation = m_model.GetRotation();
    SetStateByLabel(kLabelHover, kStateLabelTable);
    m_timer = 0;
    m_mode = kModeHover;
  }
  m_attacking = false;
}

void SeleneBoss::Update(int32_t dtMs) {
  Boss::Update(dtMs);
  ForgetReleasedHitBits();
  m_weaponSets.UpdateWeapons(dtMs);
  switch (m_mode) {
    case kModeHover: UpdateHover(dtMs); break;
    case kModeTitanHit: UpdateTitanHit(dtMs); break;
    case kModeAirAttacks: UpdateAirAttacks(dtMs); break;
    default: break;
  }
  m_movement.CheckHazardSurfaces(dtMs);
  UpdateStateMachine(dtMs);
}

void SeleneBoss::MoveTowardsHome(int32_t dtMs) {
  const Vector3 position = m_model.GetPosition();
  // Covers dtMs / 900 of the remaining way, so the movement slows as it nears home: a step of 90
  // ms covers a tenth, taking a gap of 10 to 9 and the next one to 8.1.
  m_model.SetPosition(position + (m_home - position) * (static_cast<float>(dtMs) / 900.0f));
}

void SeleneBoss::UpdateHover(int32_t dtMs) {
  if (g_hero) {
    Vector3 hero;
    g_hero->GetCharacterPosition(hero);
    m_home.z = hero.z;
    // Looks from home and not from the current position, so the drift towards home does not swing
    // the facing.
    m_homeRotation = HorizontalLook(m_home, hero);
    SetRotation(m_homeRotation);
  }
  MoveTowardsHome(dtMs);
}

void SeleneBoss::UpdateTitanHit(int32_t dtMs) {
  if (m_attacking) {
    // While the attack runs, the turn and the pull towards home are left off; the shake starts at
    // the attack event, and only in the state labelled 58.
    if (AttackEventInStep(*this) && CurrentLabel() == kLabelShake && m_cameraShake) m_cameraShake->Start();
    return;
  }
  SetRotation(HorizontalLook(m_home, m_titanPoint));
  MoveTowardsHome(dtMs);
  m_timer += dtMs;
  // With steps of 16 ms the sum is 496 after 31 steps and 512 after 32, so the hit state is set on
  // the 32nd.
  if (m_timer > kTitanWaitMs) {
    SetStateByLabel(kLabelTitanHit, kStateLabelTable);
    m_timer = 0;
  }
}

Character* SeleneBoss::AirTarget() const {
  MainCharacter* hero = g_hero;
  if (!hero) return nullptr;
  // A mounted hero is attacked through the mount, which takes the damage; the rider is reached
  // from it by GetRider.
  return hero->GetMount() ? hero->GetMount() : static_cast<Character*>(hero);
}

void SeleneBoss::StartAirAttack() {
  if (m_airAttackKind < 0) return;
  Character* target = AirTarget();
  Vector3 at;
  if (target) target->GetCharacterPosition(at);
  GetScreenZone(at, m_zone, m_subZone);
  m_zoneDummy = -1;
  // A target off the screen is attacked in quarter 0.
  const int32_t zone = m_zone < 0 ? 0 : m_zone;
  m_zone = zone;
  if (m_airAttackKind != 0) {
    SetStateByLabel(kLabelDummyAttack + zone, kStateLabelTable);
    // -1 stands for the whole quarter: the hit test then ignores sub-quarters and the aim point is
    // the quarter's centre.
    m_subZone = -1;
    m_zoneDummy = m_airAttackDummies[zone];
  } else {
    SetStateByLabel(kLabelZoneAttack + zone, kStateLabelTable);
  }
  // Read after the state change, so it is the length of the new attack's animation; it stays the
  // time to strike when the state has no attack event.
  m_attackDuration = m_model.GetAnimationLength();
  CharacterStateMachine* machine = GetStateMachine();
  if (const TrackEvent* event = FirstAttackEvent(machine ? machine->GetState(-1) : nullptr)) {
    // With an event at 800 ms that lasts 200 ms, the boss closes in for 800 ms and can then hit
    // for 200 ms.
    m_attackDuration = event->start;
    m_attackRemaining = event->length;
  }
  m_attacking = true;
  m_hitDone = false;
  m_attackTimer = 0;
}

void SeleneBoss::UpdateAirAttacks(int32_t dtMs) {
  Character* target = AirTarget();
  if (m_attacking) {
    m_attackTimer += dtMs;
    if (m_attackTimer >= m_attackDuration) {
      int32_t z = m_zone, s = m_subZone;
      if (m_zoneDummy >= 0) {
        m_model.GetDummyNode(m_zoneDummy, 0);
        // The dummy is measured again in each step of the hit window, so the struck quarter
        // follows the animation. When it cannot be projected the zone is -1, which matches no
        // target.
        GetScreenZone(m_model.GetDummyWorldPosition(m_zoneDummy, 0), z, s);
        if (m_subZone == -1) s = -1;
      }
      if (!m_hitDone && target) {
        Vector3 at;
        target->GetCharacterPosition(at);
        int32_t tz = -1, ts = -1;
        if (GetScreenZone(at, tz, ts) && tz == z && (s == -1 || ts == s)) {
          // The test repeats through the window, and this flag limits an attack to one hit.
          m_hitDone = true;
          target->TakeHit(nullptr, static_cast<float>(m_airAttackDamage), true);
          if (Character* rider = target->GetRider()) rider->SetStateByLabel(kRideLabelHurt, kRideLabelTable);
        }
      }
      m_attackRemaining -= dtMs;
      if (m_attackRemaining < 1) {
        m_attacking = false;
        // The duration now becomes the rest of the animation, and the timer counts it down: a
        // window closing at 1000 ms of 1500 leaves a return of 500 ms.
        m_attackDuration = m_model.GetAnimationLength() - m_model.GetAnimationTime();
        // The random part is taken modulo airDelayRandom only when that is positive.
        m_pauseTimer = m_airDelay + (m_airDelayRandom > 0 ? Random::NextInt() % m_airDelayRandom : 0);
      }
      // Holds the timer at its top during the hit window, which keeps the share below at 1.
      m_attackTimer = m_attackDuration;
    }
  } else if (m_attackTimer >= 1) {
    m_attackTimer -= dtMs;
    if (m_attackTimer < 1) m_attackTimer = 0;
  } else {
    m_attackTimer = 0;
  }
  if (m_attackTimer < 1) {
    // The pause runs only when the return is over. If the kind is still negative at its end,
    // StartAirAttack does nothing and is tried again in the next step.
    m_pauseTimer -= dtMs;
    if (m_pauseTimer < 1) {
      m_pauseTimer = 0;
      StartAirAttack();
    }
    return;
  }
  // Flies its final-position dummy towards the attacked part of the view.
  if (m_attackDuration <= 0) return;
  const Vector3 point = GetZonePoint(m_zone, m_subZone);
  m_model.GetDummyNode(kFinalPositionDummyGroup, 0);
  const Vector3 dummy = m_model.GetDummyWorldPosition(kFinalPositionDummyGroup, 0);
  // Rises to 1 on the approach, stays there in the hit window and falls to 0 on the return. At 400
  // of 800 ms the model moves by half the present gap between dummy and zone point; at 1 it closes
  // the gap fully.
  const float share = static_cast<float>(m_attackTimer) / static_cast<float>(m_attackDuration);
  m_model.SetPosition(m_model.GetPosition() + (point - dummy) * share);
}

bool SeleneBoss::GetScreenZone(const Vector3& point, int32_t& zone, int32_t& subZone) {
  zone = subZone = -1;
  RenderDriver* driver = g_platform ? g_platform->m_renderDriver : nullptr;
  if (!driver) return false;
  // WorldToScreen replaces the world position with the screen one, so it works on a copy.
  Vector3 screen = point;
  if (!WorldToScreen(screen)) return false;
  const ScreenRect viewport = driver->GetViewport();
  ScreenZoneOf(screen.x, screen.y, viewport.right - viewport.left, viewport.bottom - viewport.top, zone, subZone);
  return true;
}

void SeleneBoss::ScreenZoneOf(float x, float y, int32_t width, int32_t height, int32_t& zone, int32_t& subZone) {
  // Quarters run clockwise: 0 top left, 1 top right, 2 bottom right, 3 bottom left. In a view of
  // 800 by 600, the point (700, 100) is right of 400 and above 300, so zone 1; within that quarter
  // (300, 100) is right of 200 and above 150, so sub-quarter 1. A point exactly on a dividing line
  // counts as left or top.
  auto quarter = [](bool right, bool bottom) { return bottom ? (right ? 2 : 3) : (right ? 1 : 0); };
  const int32_t halfW = width >> 1, halfH = height >> 1;
  const bool right = static_cast<float>(halfW) < x;
  const bool bottom = static_cast<float>(halfH) < y;
  zone = quarter(right, bottom);
  const float qx = x - (right ? static_cast<float>(halfW) : 0.0f);
  const float qy = y - (bottom ? static_cast<float>(halfH) : 0.0f);
  subZone = quarter(static_cast<float>(width >> 2) < qx, static_cast<float>(height >> 2) < qy);
}

Vector3 SeleneBoss::GetZonePoint(int32_t zone, int32_t subZone) {
  CameraMgr* cameras = CameraMgr::PeekInstance();
  Vector3 c0, c1, c2, c3;
  if (cameras) cameras->GetViewCornersAtTarget(c0, c1, c2, c3);
  return ZonePointOf(c0, c1, c2, zone, subZone);
}

Vector3 SeleneBoss::ZonePointOf(const Vector3& c0, const Vector3& c1, const Vector3& c2, int32_t zone, int32_t subZone) {
  if (zone < 0 || zone > 3) return Vector3(0.0f, 0.0f, 0.0f);
  const Vector3 e1 = c1 - c0, e2 = c2 - c0;
  auto isRight = [](int32_t q) { return q == 1 || q == 2; };
  auto isBottom = [](int32_t q) { return q == 2 || q == 3; };
  // Starts at the centre and steps a quarter of each edge into the zone, then an eighth into the
  // sub-quarter. Zone 1 with sub-quarter 3 lies at 0.5 + 0.25 - 0.125 = 0.625 along e1 and 0.5 -
  // 0.25 + 0.125 = 0.375 along e2. The numbering must match ScreenZoneOf, or the boss would fly to
  // another part than the one tested.
  Vector3 p = c0 + e1 * 0.5f + e2 * 0.5f;
  p = p + e1 * (isRight(zone) ? 0.25f : -0.25f) + e2 * (isBottom(zone) ? 0.25f : -0.25f);
  if (subZone < 0 || subZone > 3) return p;
  return p + e1 * (isRight(subZone) ? 0.125f : -0.125f) + e2 * (isBottom(subZone) ? 0.125f : -0.125f);
}

int32_t SeleneBoss::CurrentLabel() const {
  const CharacterStateInfo* info = GetCurrentStateInfo();
  // Without a current state, -1 equals none of the labels used here.
  return info ? info->stateLabel : -1;
}
