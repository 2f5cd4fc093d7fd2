// The hero's weapons: weapon-set requests, the orb account, element props on the hero and on hit
// targets, the hit chain and its tiers, the meteor crown that limits projectiles, and the spear's
// two emitters.
#include <algorithm>
#include <cmath>
#include <new>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/LevelLists.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/MCDef.h"
#include "game/characters/MainCharacter.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/GameplayData.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"

namespace {
// Upper bound on the crown's size: CreateMeteors cuts the definition's number down to this before
// it allocates, so a definition asking for 100 gets 64.
constexpr int32_t kMaxMeteors = 64;
constexpr int32_t kParticleEmitterRecordType = 92;
constexpr int32_t kHitCounterMs = 2000;
constexpr int32_t kHitTierMs = 5000;
constexpr int32_t kOrbPanelMs = 5000;
// The sine and cosine of 1.5 radians. UpdateMeteors uses them as a fixed pair for the block ring;
// their squares add up to 1, so every ring point lies exactly 0.5 from the ring's centre.
constexpr float kSin15 = 0.997495f;
constexpr float kCos15 = 0.0707372f;

// The magic level indexes tables that start at level 0.
int32_t TableLevel(int32_t magicLevel) { return std::clamp(magicLevel, 0, MCDef::kManaLevels - 1); }
}  // namespace

// ---- Weapon sets ----

int32_t MainCharacter::GetWeaponSet() const {
  // -1 stands for "no request". A request that still has to wait is already reported here, so
  // callers see the set the hero is about to hold rather than the one in hand.
  return m_requestedWeaponSet != -1 ? m_requestedWeaponSet : m_weaponSets.GetCurrentSet();
}

// Stores the request first and then tries it at once. If the hero's state forbids the switch, the
// request stays stored, and a later ApplyRequestedWeaponSet can carry it out.
void MainCharacter::SetWeaponSet(int32_t index) {
  m_requestedWeaponSet = index;
  ApplyRequestedWeaponSet();
}

// Carries out the stored request when the hero's state allows it. The early returns for riding,
// state, movement mode and animation time keep the request, so calling again later is enough; only
// an invalid index is dropped. A successful switch leaves the request stored too, and the
// comparison with the current set then makes further calls do nothing.
void MainCharacter::ApplyRequestedWeaponSet() {
  const int32_t requested = m_requestedWeaponSet;
  if (requested == -1 || requested == m_weaponSets.GetCurrentSet()) return;
  // Riding keeps the riding set; the request waits for the dismount.
  if (m_mount) return;
  if (!m_weaponSets.IsValidSet(requested)) {
    // A profile or script naming a set the hero lacks would otherwise be reported for ever.
    Log("hero: no weapon set %d", requested);
    m_requestedWeaponSet = -1;
    return;
  }
  CharacterStateMachine* machine = GetStateMachine();
  CharacterState* state = machine->GetState(-1);
  // A switch waits while there is no state, while the state has a weapon change of its own
  // (m_weaponToChange of 0 or more) and during a special attack.
  if (!state || state->m_weaponToChange >= 0 || state->m_isSpecialAttack) return;
  if (m_movement.GetMode() != MovementController::kModeGround) return;
  // A state of type 6 must have played more than three quarters of its animation first. With a
  // length of 800, a time of 600 still refuses and 601 passes.
  if (state->GetStateType() == 6 &&
      static_cast<float>(m_model.GetAnimationTime()) <= static_cast<float>(m_model.GetAnimationLength()) * 0.75f)
    return;
  // Read before the switch, because it decides below how the state machine is brought in line with
  // the new set.
  const int32_t label = state->GetStateLabel();
  m_weaponSets.SwitchSet(requested, true);
  m_weaponSet = requested;
  // Labels below 1 and label 2 enter the same state index again and put the animation time back,
  // so the motion goes on where it was instead of starting over. Any other label is looked up
  // afresh through SetStateByLabel.
  if (label < 1 || label == 2) {
    CharacterStateMachine* active = GetStateMachine();
    const int32_t time = m_model.GetAnimationTime();
    active->ChangeState(active->GetCurrentIndex(), true, false);
    m_model.SetAnimationTime(time);
  } else {
    SetStateByLabel(label, kStateLabelTable);
  }
}

void MainCharacter::OnWeaponSetChanged() {
  // Both of the hero's own prop slots are emptied first, so an element the new set lacks leaves
  // nothing behind, even when the definition is missing.
  RemoveProp(1);
  RemoveProp(0);
  if (!m_heroDef) return;
  int32_t prop = 0;
  // The chain picks one element for slot 0, in the order rock, fire, frost, air; a set with both
  // fire and air shows the fire prop. Rock alone also fills slot 1. An id of 0 means there is no
  // prop to attach.
  if (m_weaponSets.HasElement(kRock)) {
    if (m_heroDef->m_propIds[MCDef::kGetManaProp] != 0) AttachProp(m_heroDef->m_propIds[MCDef::kGetManaProp], 1);
    prop = m_heroDef->m_propIds[MCDef::kRockProp];
  } else if (m_weaponSets.HasElement(kFire)) {
    prop = m_heroDef->m_propIds[MCDef::kFireProp];
  } else if (m_weaponSets.HasElement(kFrost)) {
    prop = m_heroDef->m_propIds[MCDef::kFrostProp];
  } else if (m_weaponSets.HasElement(kAir)) {
    prop = m_heroDef->m_propIds[MCDef::kAirProp];
  }
  if (prop != 0) AttachProp(prop, 0);
}

void MainCharacter::OnTemporaryWeaponSetEnded() {
  if (m_clawPathMover) m_clawPathMover->Stop();
}

int32_t MainCharacter::GetEnemyBurningProp() const {
  // Zero means "no prop" here and in the two getters below; OnHitLanded relies on that to skip the
  // attachment.
  return m_heroDef && m_weaponSets.HasElement(kFire) ? m_heroDef->m_propIds[MCDef::kEnemyBurningProp] : 0;
}

int32_t MainCharacter::GetEnemyFrostProp() const {
  return m_heroDef && m_weaponSets.HasElement(kFrost) ? m_heroDef->m_propIds[MCDef::kEnemyFrostProp] : 0;
}

int32_t MainCharacter::GetEnemyAirProp() const {
  return m_heroDef && m_weaponSets.HasElement(kAir) ? m_heroDef->m_propIds[MCDef::kEnemyAirProp] : 0;
}

// ---- Orbs ----

void MainCharacter::AddOrbs(int32_t n) {
  m_orbs += n;
  GamePlayUI::GetInstance()->ShowOrbPanel(kOrbPanelMs);
}

// Offers at most what the account holds and pays only for what the set accepts, since
// AddDamageOrbs returns the rest. With 100 orbs and n = 150, c is 100; if 30 come back, 70 are
// paid and 30 remain. A negative n becomes 0 and costs nothing.
void MainCharacter::SpendOrbsOnDamage(int32_t set, int32_t n) {
  const int32_t c = std::max(0, std::min(m_orbs, n));
  const int32_t left = m_weaponSets.AddDamageOrbs(set, c);
  m_orbs -= c - left;
}

void MainCharacter::SpendOrbsOnMagic(int32_t set, int32_t n) {
  const int32_t c = std::max(0, std::min(m_orbs, n));
  const int32_t left = m_weaponSets.AddMagicOrbs(set, c);
  m_orbs -= c - left;
}

// ---- Hits and the hit chain ----

float MainCharacter::GetHitTierBonusDamage() const {
  // The tier is looked up from the running chain count on each call, so the bonus follows the
  // chain with no stored copy to keep in step. No definition or no tier reached gives 0, as in the
  // three colour getters below.
  const MCDef::HitCountTier* tier = m_heroDef ? m_heroDef->GetHitCountTier(m_hitChainCount) : nullptr;
  return tier ? tier->bonusDamage : 0.0f;
}

int32_t MainCharacter::GetHitTierRed() const {
  const MCDef::HitCountTier* tier = m_heroDef ? m_heroDef->GetHitCountTier(m_hitChainCount) : nullptr;
  return tier ? tier->extraRed : 0;
}

int32_t MainCharacter::GetHitTierGreen() const {
  const MCDef::HitCountTier* tier = m_heroDef ? m_heroDef->GetHitCountTier(m_hitChainCount) : nullptr;
  return tier ? tier->extraGreen : 0;
}

int32_t MainCharacter::GetHitTierBlue() const {
  const MCDef::HitCountTier* tier = m_heroDef ? m_heroDef->GetHitCountTier(m_hitChainCount) : nullptr;
  return tier ? tier->extraBlue : 0;
}

// Handles one landed hit: it counts the hit first, so the achievements, the counter panel and the
// tier lookup all see the new count, then ends a finished approach, then passes the element
// effects to the target. The base method runs last and supplies the result.
int32_t MainCharacter::OnHitLanded(Character* target, WeaponInstance* weapon) {
  // Has to come before the approach flag is cleared further down, or a hit that ends the approach
  // would not count here.
  if (m_approachingTarget) AdvanceType7Achievements();
  ++m_hitChainCount;
  CheckHitChainAchievements(m_hitChainCount);
  GamePlayUI* hud = GamePlayUI::GetInstance();
  hud->ShowCounterPanel(kHitCounterMs, m_hitChainCount);
  // Each hit restarts the chain's time from the full value instead of adding to it.
  m_hitChainTimer = m_heroDef ? m_heroDef->m_hitTimer : 0;
  // The tier reached shows in the reward panel: its text, the extra orbs each kill now drops and
  // the bonus damage.
  if (const MCDef::HitCountTier* tier = m_heroDef ? m_heroDef->GetHitCountTier(m_hitChainCount) : nullptr) {
    GamePlayUI::RewardRecord reward;
    reward.textId = tier->text;
    reward.amounts[0] = tier->extraRed;
    reward.amounts[1] = tier->extraGreen;
    reward.amounts[2] = tier->extraBlue;
    reward.bonus = static_cast<int32_t>(tier->bonusDamage);
    hud->ShowRewardPanel(kHitTierMs, reward);
  }
  const CharacterState* state = GetStateMachine()->GetState(-1);
  // A hit in a state with a weapon link ends the pull that ApproachTarget applies. Both flags go
  // together; the velocity flag left on would keep the hero moving with no approach to end it.
  if (state && state->m_weaponLink && m_approachingTarget) {
    m_approachingTarget = false;
    m_externalVelocityActive = false;
  }
  if (target && m_heroDef) {
    // Fire and frost are tested separately, so a set holding both starts both effects.
    if (m_weaponSets.HasElement(kFire))
      target->StartBurn(m_heroDef->m_fireHurtTime, static_cast<float>(m_heroDef->m_fireHurtDamage));
    if (m_weaponSets.HasElement(kFrost)) target->StartFrost(m_heroDef->m_frostHurtTime, m_heroDef->m_frostHurtTimePgt);
  }
  if (target) {
    // Slots 3, 4 and 5 keep the three element props apart, so one does not take another's place on
    // the target.
    if (const int32_t prop = GetEnemyBurningProp()) target->AttachProp(prop, 3);
    if (const int32_t prop = GetEnemyFrostProp()) target->AttachProp(prop, 4);
    if (const int32_t prop = GetEnemyAirProp()) target->AttachProp(prop, 5);
  }
  return Character::OnHitLanded(target, weapon);
}

// ---- The meteor crown ----

void MainCharacter::CreateMeteors() {
  // Frees the old arrays first, so the method can be called again without leaking them.
  FreeMeteors();
  m_crownActive = false;
  if (!m_heroDef) return;
  const MCDef& def = *m_heroDef;
  const int32_t n = std::min(def.m_numMeteors, kMaxMeteors);
  if (def.m_meteorModel.m_modelId > 0 && n > 0) {
    m_meteors = new (std::nothrow) ModelInstance[n];
    m_meteorAngles = new (std::nothrow) float[n];
    m_meteorTimers = new (std::nothrow) int32_t[n];
    // If one of the arrays cannot be allocated, all are given up and the count is not raised.
    // Loops and getters are bounded by m_meteorCount, so it must be set only once all three arrays
    // exist.
    if (!m_meteors || !m_meteorAngles || !m_meteorTimers) {
      FreeMeteors();
      return;
    }
    m_meteorCount = n;
    for (int32_t i = 0; i < n; ++i) {
      ModelInstance& meteor = m_meteors[i];
      meteor.LoadModel(def.m_meteorModel.m_modelId);
      meteor.SetMaterial(def.m_meteorMaterial);
      if (def.m_material < 0) meteor.SetNodeMaterials(def.m_meteorNodeMaterials);
      meteor.ApplyMaterial();
      if (def.m_meteorModel.m_animationId > 0)
        meteor.PlayAnimation(def.m_meteorModel.m_animationId, def.m_meteorModel.m_loop, false, 100);
      // Spreads the starting angles evenly over a full turn, in radians: four meteors start at 0,
      // 90, 180 and 270 degrees.
      m_meteorAngles[i] = static_cast<float>(i) * (360.0f / static_cast<float>(n)) * (kPi / 180.0f);
      m_meteorTimers[i] = 0;
    }
  } else if (n > 0) {
    Log("hero: %d meteors without a \"MeteorModel\"", n);
  }
  if (def.m_meteorTargetModel.m_modelId >= 1) {
    m_meteorTarget.LoadModel(def.m_meteorTargetModel.m_modelId);
    m_meteorTarget.SetMaterial(def.m_meteorTargetMaterial);
    m_meteorTarget.ApplyMaterial();
    if (def.m_meteorTargetModel.m_animationId > 0)
      m_meteorTarget.PlayAnimation(def.m_meteorTargetModel.m_animationId, def.m_meteorTargetModel.m_loop, false, 100);
  }
}

void MainCharacter::UpdateMeteors(int32_t dtMs) {
  // The crown is on only while a definition exists, which is why the code after the early return
  // reads m_heroDef without a check.
  const bool wanted = m_heroDef && m_weaponSets.HasCurrentWeapon(m_heroDef->m_meteorCrownWeapon) && m_model.IsVisible();
  if (wanted != m_crownActive) {
    m_crownActive = wanted;
    m_crownBlend = 0;
    // Only ready meteors follow the crown's change. One still regrowing stays hidden until its
    // timer runs out.
    for (int32_t i = 0; i < m_meteorCount; ++i)
      if (m_meteorTimers[i] < 1) m_meteors[i].SetVisible(wanted);
    m_meteorTarget.SetVisible(wanted);
  }
  // A meteor regrows whether or not the crown shows; it is shown only while it does.
  for (int32_t i = 0; i < m_meteorCount; ++i) {
    if (m_meteorTimers[i] <= 0) continue;
    m_meteorTimers[i] -= dtMs;
    if (m_meteorTimers[i] < 1) {
      // Set to exactly 0 because TakeProjectileSlot tests for 0: 20 ms left and a step of 33 would
      // otherwise leave -13, which never counts as ready.
      m_meteorTimers[i] = 0;
      if (m_crownActive) m_meteors[i].SetVisible(true);
    }
  }
  if (!m_crownActive || m_meteorCount == 0) return;

  const bool blocking = IsBlocking(nullptr);
  // Counts milliseconds between 0 and 1000, so the meteors take a second to move fully into the
  // block ring and a second to return.
  m_crownBlend = blocking ? std::min(1000, m_crownBlend + dtMs) : std::max(0, m_crownBlend - dtMs);
  // The angle speed is in radians per millisecond. From half blend on, the meteors turn twice as
  // fast.
  const float growth =
      static_cast<float>(dtMs) * m_heroDef->m_meteorAngleSpeed * (m_crownBlend >= 500 ? 2.0f : 1.0f);
  const int32_t n = m_meteorCount;
  const float range = m_heroDef->m_meteorAngleRange;
  // Tilts the orbits across the angle range, centred on 90 degrees. With four meteors and a range
  // of 90 degrees, start is 45 and step 22.5, so the tilts are 45, -67.5, 90 and -112.5; the
  // alternating sign comes with the odd indices.
  const float step = range / static_cast<float>(n);
  const float start = kPi * 0.5f - range * 0.5f;
  Vector3 position;
  GetCharacterPosition(position);
  const Vector3 centre = position + Vector3(0.0f, 0.0f, 1.2f);
  Quaternion rotation;
  GetRotation(rotation);
  const Vector3 facing = FacingVector(rotation);
  const float blend = static_cast<float>(m_crownBlend) / 1000.0f;
  for (int32_t i = 0; i < n; ++i) {
    m_meteorAngles[i] += growth;
    const float t = m_meteorAngles[i];
    const float alpha = (i % 2 == 0 ? 1.0f : -1.0f) * (start + static_cast<float>(i) * step);
    // A circle of radius 1.5 around a point 1.2 above the hero's position. It is laid out on world
    // axes, so turning the hero does not turn the orbits.
    const Vector3 orbit =
        centre + Vector3(-std::sin(t) * std::sin(alpha), std::cos(t), -std::sin(t) * std::cos(alpha)) * 1.5f;
    Vector3 at = orbit;
    if (blocking || m_crownBlend > 0) {
      // A ring of radius 0.5 around the y axis. TurnLikeFacing turns that axis onto the hero's
      // facing line, which puts the ring upright like a shield, one unit in front of the centre.
      const Vector3 b = Vector3(-std::sin(t) * kSin15, kCos15, std::cos(t) * kSin15) * 0.5f;
      const Vector3 blockPoint = centre + facing + TurnLikeFacing(rotation, b);
      at = orbit + (blockPoint - orbit) * blend;
    }
    m_meteors[i].SetPosition(at);
    if (m_meteors[i].IsDrawable()) m_meteors[i].Update(dtMs);
  }

  // With the crown on, the target is chosen anew each step and replaces m_target. The cast holds
  // because a search for characters returns only characters or null.
  m_target = static_cast<Character*>(FindAttackTarget(GetStateMachine()->GetState(-1), true));
  if (m_target) {
    Vector3 at;
    m_target->GetCharacterPosition(at);
    m_meteorTarget.SetPosition(at);
    m_meteorTarget.SetVisible(true);
    if (m_meteorTarget.IsDrawable()) m_meteorTarget.Update(dtMs);
  } else {
    m_meteorTarget.SetVisible(false);
  }
}

int32_t MainCharacter::TakeProjectileSlot() {
  if (!m_crownActive || m_meteorCount == 0) return 1;
  for (int32_t i = 0; i < m_meteorCount; ++i) {
    if (m_meteorTimers[i] != 0) continue;
    m_meteors[i].SetVisible(false);
    // The wait depends on the magic orb level, clamped to the table. The first ready meteor pays,
    // so the others stay available for the next projectiles.
    const int32_t cost = m_heroDef->m_meteorTimeCost[TableLevel(m_weaponSets.GetMagicOrbLevel(-1))];
    // A zero cost would leave the meteor hidden yet ready for ever.
    m_meteorTimers[i] = std::max(cost, 1);
    return 1;
  }
  return 0;
}

// ---- Spear emitters ----

ParticleEmitter* MainCharacter::SpearEmitter(int32_t k) const {
  // Only the slot number is kept, and the emitter is looked up at each use. The result is null
  // when there is no manager or the slot is -1, so callers test it.
  EmmiterMgr* emitters = EmmiterMgr::Peek();
  return emitters && m_spearEmitters[k] >= 0 ? emitters->GetEmitter(m_spearEmitters[k]) : nullptr;
}

void MainCharacter::CreateSpearEmitters() {
  m_spearEmitters[0] = m_spearEmitters[1] = -1;
  m_spearEmittersOn = false;
  const GameplayData* data = GameplayData::Peek();
  LevelObject* object = data ? GetLevelObjectById(data->m_spearEmitter) : nullptr;
  // The class id must be checked before the cast. On a mismatch both slots stay -1 and the later
  // updates find no emitter to move.
  if (!object || object->GetClassId() != kParticleEmitterRecordType) return;
  ParticleEmitterObject* source = static_cast<ParticleEmitterObject*>(object);
  for (int32_t k = 0; k < 2; ++k) {
    m_spearEmitters[k] = source->Spawn(m_model.GetPosition(), -1);
    // Created silent; UpdateSpearEmitters starts them once they have a place on the weapon.
    if (ParticleEmitter* emitter = SpearEmitter(k)) emitter->SetEmitting(false);
  }
}

void MainCharacter::UpdateSpearEmitters() {
  const GameplayData* data = GameplayData::Peek();
  // Without gameplay data this is false, so the branch that reads the dummy groups is never
  // entered with a null pointer.
  const bool wanted =
      data && m_weaponSets.GetCurrentSet() == data->m_spearWeaponSet && m_weaponSets.GetCurrentWeaponCount() > 0;
  if (wanted && m_spearEmittersOn) {
    WeaponInstance* weapon = m_weaponSets.GetWeapon(0);
    if (!weapon) return;
    ModelInstance& model = weapon->GetModel();
    for (int32_t k = 0; k < 2; ++k) {
      ParticleEmitter* emitter = SpearEmitter(k);
      const int32_t group = data->m_spearDummy[k];
      // A group that is out of range or has no dummy on this model is passed over, and its emitter
      // is left as it was.
      if (!emitter || group < 0 || group >= ModelInstance::kDummyGroupCount || model.GetDummyCount(group) == 0)
        continue;
      emitter->SetPosition(model.GetDummyWorldPosition(group, 0));
      emitter->SetRotation(model.GetDummyWorldRotation(group, 0));
      // Placed first and switched on afterwards, so no particles appear at the old position. A
      // hidden weapon silences its emitter while the set stays in hand.
      emitter->SetEmitting(weapon->IsModelVisible());
    }
  } else if (!wanted && m_spearEmittersOn) {
    m_spearEmittersOn = false;
    for (int32_t k = 0; k < 2; ++k)
      if (ParticleEmitter* emitter = SpearEmitter(k)) emitter->SetEmitting(false);
  } else if (wanted) {
    // The first wanted step only raises the flag; the emitters are placed and started from the
    // next call on.
    m_spearEmittersOn = true;
  }
}
