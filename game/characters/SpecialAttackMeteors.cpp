// The mega meteor (type 7), grown at a dummy of the hero while its state lasts and launched when
// it ends, and the meteor rain (type 8), meteors dropped round the hero at the level's rate.
#include <cstdio>

#include "core/InternedString.h"
#include "core/Random.h"
#include "game/characters/AIBehaviours.h"
#include "game/characters/Character.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/SpecialAttackKinds.h"
#include "game/characters/SpecialAttackShared.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelInstance.h"

namespace {

// The buffer takes 63 characters and the terminator; snprintf cuts a longer result short and does
// not run past the end. With "meteorCreationTime%d" and 2 the key is "meteorCreationTime2".
InternedString NumberedKey(const char* format, int32_t n) {
  char key[64];
  std::snprintf(key, sizeof key, format, static_cast<int>(n));
  return InternedString(key);
}

// A candidate's cosine must exceed this, so the target lies within about 84 degrees of the hero's
// facing.
constexpr float kTargetCosine = 0.1f;
// Compared with a squared distance, so as a starting value it admits characters nearer than about
// 31,600 units.
constexpr float kFarAway = 1e9f;
// The ground ray starts 5 above the chosen point and is 30 long, so it reaches ground from 5 above
// to 25 below the hero's height.
constexpr float kRainRise = 5.0f;
constexpr float kRainRay = 30.0f;
constexpr float kRainDrop = 15.0f;
constexpr float kRainWallTest = 10.0f;

}  // namespace

// --- MegaMeteorAttack ----------------------------------------------------------------------------

MegaMeteorAttack::~MegaMeteorAttack() {
  // The slot is still held here when the attack is destroyed between Start and Stop; Stop sets it
  // back to -1.
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  if (models && m_modelSlot >= 0) models->Stop(m_modelSlot);
}

void MegaMeteorAttack::Load(LevelNode& record) {
  SpecialAttack::Load(record);
  // The keys count levels from 1 and the array from 0: "maxMegaMeteorScaleLevel1" fills
  // m_maxScale[0].
  for (int32_t i = 0; i < kLevelCount; ++i) {
    record.GetPropertyFloat(NumberedKey("maxMegaMeteorScaleLevel%d", i + 1), m_maxScale[i]);
  }
  static const InternedString kDummy("megaMeteorDummy"), kProjectile("megaMeteorProjectile");
  record.GetPropertyInt(kDummy, m_dummy);
  m_projectile = special_attacks::LoadProjectile(record, kProjectile);
}

void MegaMeteorAttack::SetOwner(Character* owner) {
  SpecialAttack::SetOwner(owner);
  // The projectile comes from Load, so Load has to run before the owner is set for the link to be
  // made here.
  if (m_projectile) m_projectile->Link();
}

int32_t MegaMeteorAttack::Start() {
  ConsumeMana(kPhaseStart, 0);
  m_active = 1;
  // Scale and damage restart here because Update adds to them step by step and Launch reads
  // whatever they have reached.
  m_scale = 1.0f;
  m_damage = static_cast<float>(GetCurrentLevel().m_minDamage);
  const ProjectileData* data = m_projectile ? m_projectile->m_data : nullptr;
  // The slot test keeps a second Start without a Stop from spawning another model and losing the
  // number of the first.
  if (m_owner && data && m_modelSlot < 0) {
    Vector3 position;
    Quaternion rotation;
    special_attacks::DummyPlace(*m_owner, m_dummy, position, rotation);
    DinamicModelMgr* models = DinamicModelMgr::Get();
    m_modelSlot = models ? models->Spawn(data->m_model, position, rotation, data->m_materialId, false) : -1;
    ModelInstance* model = models ? models->GetModel(m_modelSlot) : nullptr;
    if (model && data->m_model.m_animationId > 0) model->PlayAnimation(data->m_model.m_animationId, true, false, 0);
  }
  // The target is picked once, at the start, and Launch aims at it when the attack ends; the hero
  // is turned to face it now.
  m_target = ChooseTarget();
  if (m_target && m_owner) {
    Vector3 at;
    m_target->GetCharacterPosition(at);
    m_owner->FaceTowards(at);
  }
  return 1;
}

void MegaMeteorAttack::Stop() {
  ConsumeMana(kPhaseRelease, 0);
  if (m_owner) m_owner->OnSpecialAttackStopped(this);
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  // The held model goes before Launch puts a projectile at the same dummy, so the two do not stand
  // there together. Clearing the slot lets the next Start spawn again.
  if (models && m_modelSlot >= 0) models->Stop(m_modelSlot);
  m_modelSlot = -1;
  Launch();
  m_active = 0;
}

void MegaMeteorAttack::Update(int32_t dtMs) {
  ConsumeMana(kPhaseTick, dtMs);
  const ManaConsumptionLevel& level = GetCurrentLevel();
  const float maxScale = m_maxScale[m_levelIndex];
  const float maxDamage = static_cast<float>(level.m_maxDamage);
  const float minDamage = static_cast<float>(level.m_minDamage);
  if (level.m_consumptionTime <= 0) {
    // Held for no time at all: the meteor is at once as big and as strong as it gets.
    if (maxScale >= 0.0f) m_scale = maxScale;
    m_damage = maxDamage;
  } else {
    // k is the share of the consumption time that this step covers: 100 ms of 2000 ms gives 0.05.
    const float k = static_cast<float>(dtMs) / static_cast<float>(level.m_consumptionTime);
    // A negative maximum (the key absent) means the meteor does not grow.
    if (maxScale >= 0.0f) {
      // Growth starts from 1 and adds a share of the whole maximum. With a maximum of 3 and k 0.05
      // a step adds 0.15, so the cap is met on the 14th step, while the damage takes 20.
      m_scale += k * maxScale;
      if (m_scale > maxScale) m_scale = maxScale;
    }
    // Damage climbs from the minimum to the maximum over the consumption time: from 10 to 50 with
    // k 0.05 it gains 2 a step.
    m_damage += k * (maxDamage - minDamage);
    if (m_damage > maxDamage) m_damage = maxDamage;
  }
  PlaceModel();
}

void MegaMeteorAttack::PlaceModel() {
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  ModelInstance* model = models ? models->GetModel(m_modelSlot) : nullptr;
  if (!model || !m_owner) return;
  special_attacks::ScaleModel(model, Vector3(m_scale, m_scale, m_scale));
  Vector3 position;
  Quaternion rotation;
  // The dummy is read again on each update, so the model follows the hero's pose and movement.
  special_attacks::DummyPlace(*m_owner, m_dummy, position, rotation);
  model->SetPosition(position);
  model->SetRotation(rotation);
}

// Walks the characters in range once and keeps the best so far, so the order of the list matters.
// With one at cosine 0.5 and distance 3 and another at 0.9 and distance 6, neither beats the other
// on both counts, and the first one met stays. Null when nobody qualifies.
Character* MegaMeteorAttack::ChooseTarget() {
  if (!m_owner) return nullptr;
  std::vector<Character*> around;
  special_attacks::CharactersInRadius(*m_owner, m_maxRange, around);
  Vector3 p;
  m_owner->GetCharacterPosition(p);
  Quaternion rotation;
  m_owner->GetRotation(rotation);
  const Vector3 forward = ai_geometry::Forward(rotation);
  float bestCosine = kTargetCosine, bestDistance = kFarAway;
  Character* best = nullptr;
  for (Character* c : around) {
    if (!c->IsEnabled() || c->m_dead) continue;
    Vector3 q;
    c->GetCharacterPosition(q);
    Vector3 v = q - p;
    const float d = v.LengthSquared();
    const float length = v.Length();
    // A character exactly at the hero's position keeps a zero vector; its cosine is 0, which fails
    // the 0.1 threshold.
    if (length > 0.0f) v = v * (1.0f / length);
    const float cosine = v.Dot(forward);
    // Both must improve: ahead and nearer than the best so far.
    if (cosine > bestCosine && d < bestDistance) {
      best = c;
      bestCosine = cosine;
      bestDistance = d;
    }
  }
  return best;
}

void MegaMeteorAttack::Launch() {
  if (!m_owner || !m_projectile) return;
  Vector3 start;
  Quaternion rotation;
  special_attacks::DummyPlace(*m_owner, m_dummy, start, rotation);
  // The values grown in Update go into the attack's own projectile definition, which is what the
  // pool is handed below.
  m_projectile->m_damage = m_damage;
  m_projectile->m_radiusScale = m_scale;
  ProjectilePool* pool = ProjectilePool::Get();
  Projectile* launched = nullptr;
  if (m_target) {
    launched = pool->Launch(m_owner, m_projectile.get(), m_projectile->m_impact, start, m_target,
                            m_owner->GetWeaponSet(), nullptr, nullptr);
  } else {
    // Along the hero's facing axis, normalised where it is kept.
    Vector3& axis = m_owner->GetMotionState().m_axis[0];
    const float length = axis.Length();
    if (length > 0.0f) axis = axis * (1.0f / length);
    launched = pool->LaunchTowards(m_owner, m_projectile.get(), start, start + axis, m_owner->GetWeaponSet());
  }
  // The pool's result is tested because it can be null; a launched projectile takes the size the
  // held model had reached.
  if (launched) launched->SetScale(m_scale);
}

// --- MeteorRainAttack ----------------------------------------------------------------------------

void MeteorRainAttack::Load(LevelNode& record) {
  SpecialAttack::Load(record);
  for (int32_t i = 0; i < kLevelCount; ++i) {
    record.GetPropertyInt(NumberedKey("meteorCreationTime%d", i + 1), m_creationTime[i]);
  }
  static const InternedString kProjectile("meteorRainProjectile");
  m_projectile = special_attacks::LoadProjectile(record, kProjectile);
}

void MeteorRainAttack::SetOwner(Character* owner) {
  SpecialAttack::SetOwner(owner);
  if (m_projectile) m_projectile->Link();
}

int32_t MeteorRainAttack::Start() {
  ConsumeMana(kPhaseStart, 0);
  m_active = 1;
  // The first meteor waits a full creation time, whatever the previous run left in the timer.
  m_timer = 0;
  return 1;
}

void MeteorRainAttack::Stop() {
  ConsumeMana(kPhaseRelease, 0);
  if (m_owner) m_owner->OnSpecialAttackStopped(this);
  m_active = 0;
}

void MeteorRainAttack::Update(int32_t dtMs) {
  ConsumeMana(kPhaseTick, dtMs);
  m_timer += dtMs;
  // The comparison is strict and the surplus is dropped. With a creation time of 500 and steps of
  // 100 the fifth step still waits and the sixth, at 600, drops a meteor. One update drops at most
  // one.
  if (m_timer <= m_creationTime[m_levelIndex]) return;
  m_timer = 0;
  // Mana is tested when a meteor is due and after the timer restarts, so a hero without mana is
  // reported once a period and not on each step.
  if (!OwnerHasMana()) {
    SendOutOfMana();
    return;
  }
  DropMeteor();
}

void MeteorRainAttack::DropMeteor() {
  if (!m_owner) return;
  Vector3 p;
  m_owner->GetCharacterPosition(p);
  // With m_minRange 0 and m_maxRange 10 the offset on each axis runs from -5 to 5; a larger
  // minimum raises just the lower end.
  p.x += Random::RangeFloat(m_minRange, m_maxRange) - m_maxRange * 0.5f;
  p.y += Random::RangeFloat(m_minRange, m_maxRange) - m_maxRange * 0.5f;
  p.z += kRainRise;
  Vector3 hit;
  // On a miss the rise is taken back, so the meteor aims at the hero's own height.
  if (m_owner->GetMovementController().RayTest(p, Vector3(0.0f, 0.0f, -1.0f), kRainRay, hit)) p = hit;
  else p.z -= kRainRise;
  // The start is straight above the landing point, so the meteor falls vertically.
  const Vector3 from = p + Vector3(0.0f, 0.0f, kRainDrop);
  Projectile* launched =
      ProjectilePool::Get()->LaunchTowards(m_owner, m_projectile.get(), from, p, m_owner->GetWeaponSet());
  if (launched) launched->SetWallTestDistance(kRainWallTest);
}
