// Orb set-up from its collectable definition, the pool launch, flight, pickup, reward, removal
// and checkpoint state.
#include "game/level/Orb.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/characters/AISwitch.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CollectableDef.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelNode.h"
#include "game/level/LightMgr.h"
#include "game/level/OrbMgr.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/PlacementBlock.h"
#include "game/level/TrailPool.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"

namespace {

// Carries a collectable from set-up to pickup. Orbs placed in the level come through Load and
// Start, launched ones through Setup; both take model, value, light and emitter from the
// definition in SetupFromDefinition. Update then acts by type: stat pickups fly to the hero, while
// upgrades and signs have pickup steps of their own. Collect pays out, removes the orb and sets
// kCollected. From then on SetEnabled and SetVisible refuse to switch it on, until Setup returns
// it to kIdle.
constexpr int kMusicGroup = 1;
constexpr int kEffectsGroup = 2;
constexpr int kHandDummyGroup = 9;  // "Dummy_Hand_R"

// A zero vector comes back unchanged, which avoids dividing by zero.
Vector3 Normalised(const Vector3& v) {
  const float length = v.Length();
  return length > 0.0f ? v * (1.0f / length) : v;
}

// The class id is checked before the cast, so an id that names another kind of object gives null,
// as does a negative one.
ParticleEmitterObject* EmitterObject(int32_t id) {
  LevelObject* object = id >= 0 ? GetLevelObjectById(id) : nullptr;
  return object && object->GetClassId() == ParticleEmitterObject::kRecordType ? static_cast<ParticleEmitterObject*>(object)
                                                                                : nullptr;
}

// The aim point lies one unit above the hero's position; z is up.
Vector3 HeroTarget(const MainCharacter& hero) {
  Vector3 position;
  hero.GetCharacterPosition(position);
  return position + Vector3(0.0f, 0.0f, 1.0f);
}

CollectableDef* FindDefinition(int32_t id) {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  return table ? table->Find(id) : nullptr;
}

}  // namespace

void Orb::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    Orb* orb = new (std::nothrow) Orb();
    // Only the record is read here. The definition is looked up later, in Start.
    if (!orb) return nullptr;
    orb->m_enabled = true;
    orb->Load(&record);
    return orb;
  });
}

void Orb::Load(LevelNode* record) {
  ModelObject::Load(record);
  if (!record) return;
  static const InternedString kOrbType("OrbType"), kSaveId("saveId");
  record->GetPropertyInt(kOrbType, m_collectableId);
  record->GetPropertyInt(kSaveId, m_saveId);
}

void Orb::SetupFromDefinition(const CollectableDef& def) {
  m_def = &def;
  m_collectableType = def.m_collectableType;
  // Cleared first, so signs and upgrades spawn no impact in Collect even when the orb held a stat
  // pickup before.
  m_impact = nullptr;
  if (m_collectableType == CollectableDef::kSign) {
    m_value = 0;
    m_stat = -1;
  } else if (m_collectableType == CollectableDef::kUpgrade) {
    m_stat = def.m_statUpgrade;
    m_value = def.m_valueUpgrade;
  } else {
    m_stat = def.m_stat;
    m_value = def.m_value;
    ObjectTable<ImpactDef>* impacts = ObjectTable<ImpactDef>::Get();
    m_impact = impacts ? impacts->Find(def.m_impactRef) : nullptr;
    // Returned before Acquire, so the orb's old ribbon can be handed out again when all the others
    // are in use.
    ReleaseTrail();
    ObjectTable<TrailDef>* trails = ObjectTable<TrailDef>::Get();
    // A negative trail id, or one the table lacks, leaves the orb without a ribbon; UpdateHoming
    // then adds no points.
    if (TrailDef* trailDef = trails && def.m_trailData >= 0 ? trails->Find(def.m_trailData) : nullptr) {
      // None when the pool's ribbons are all in use.
      m_trail = TrailPool::Get()->Acquire();
      if (m_trail) m_trail->Start(trailDef);
    }
    m_trailHalfWidth = def.m_trailHalfWidth;
  }
  // The old block goes before the pointer is overwritten. The clone belongs to this orb, hence the
  // ownership flag.
  FreeModelBlock();
  m_ownsModelBlock = true;
  m_modelBlock = static_cast<const ModelBlock&>(def).Clone();
  m_model.SetMaterial(def.m_material);
  EndEmitter();
  if (auto* emitterObject = EmitterObject(def.m_emitter)) {
    // This runs before the model is started. GetPosition falls back to the placement while there
    // is no model, so the emitter still gets a position.
    m_emitter = EmitterHandle::FromIndex(emitterObject->Spawn(CurrentPosition(), 0));
  }
  ModelObject::Start();
  ReleaseLight();
  // Comes after the start because the light copies the model's rotation.
  if (def.m_light) m_lightIndex = def.m_light->SpawnCopyRotated(CurrentPosition(), m_model.GetRotation(), 0);
}

Vector3 Orb::CurrentPosition() const {
  float p[3];
  GetPosition(p);
  return Vector3(p[0], p[1], p[2]);
}

void Orb::EndEmitter() {
  // Only the emitter the orb spawned: its slot may since have gone to another.
  EmmiterMgr* emitters = EmmiterMgr::Peek();
  if (emitters && m_emitter.Get()) emitters->Kill(m_emitter.GetIndex());
  m_emitter.Reset();
}

void Orb::ReleaseLight() {
  if (m_lightIndex < 0) return;
  if (LightMgr* lights = LightMgr::Peek()) lights->Release(m_lightIndex);
  // Back to -1, so a second release does nothing and EnsureEffects knows that it may spawn a light
  // again.
  m_lightIndex = -1;
}

// Creates just what is absent. Hiding the orb ends its emitter but keeps its light, so showing it
// again usually needs a new emitter alone.
void Orb::EnsureEffects() {
  if (!m_def) return;
  const Vector3 at = CurrentPosition();
  if (!m_emitter.Get()) {
    if (auto* emitterObject = EmitterObject(m_def->m_emitter)) {
      m_emitter = EmitterHandle::FromIndex(emitterObject->Spawn(at, 0));
    }
  }
  if (m_lightIndex < 0 && m_def->m_light) m_lightIndex = m_def->m_light->SpawnCopyRotated(at, m_model.GetRotation(), 0);
}

void Orb::MoveEffects() {
  const Vector3 at = CurrentPosition();
  if (LightMgr* lights = LightMgr::Peek()) {
    if (DynamicLight* light = lights->GetLight(m_lightIndex)) {
      light->SetPosition(at);
      light->SetRotation(m_model.GetRotation());
    }
  }
  ParticleEmitter* emitter = m_emitter.Get();
  if (!emitter) return;
  emitter->SetPosition(at);  // recentres its box on the orb
  const Vector3 motion(m_motionDirection[0], m_motionDirection[1], m_motionDirection[2]);
  // A zero motion has no direction to face, so the emitter keeps its last rotation.
  if (motion.LengthSquared() > 0.0f) {
    Quaternion facing;
    RotationFromDirection(facing, motion, Vector3(0.0f, 0.0f, 1.0f));
    emitter->SetRotation(facing);
  }
}

void Orb::Start() {
  const CollectableDef* def = FindDefinition(m_collectableId);
  if (!def) {
    Log("orb %d: no collectable %d; it stays as it is", m_id, m_collectableId);
    return;
  }
  SetupFromDefinition(*def);
  // With no launch speed, UpdateHoming leaves the orb where it is until the hero comes within 5
  // units.
  m_speed = 0.0f;
  m_collectSound = nullptr;
  if (m_collectableType == CollectableDef::kSign) OrbMgr::Get()->SetSignSeen(def->m_sign, 1);
}

bool Orb::OnModelPosition(const Vector3& position) {
  PlaceAt(position);
  MoveEffects();
  return true;
}

bool Orb::OnModelRotation(const Quaternion& rotation) {
  m_model.SetRotation(rotation);
  MoveEffects();
  return true;
}

void Orb::PlaceAt(const Vector3& position) {
  // An orb set up through Setup may not have been through Load, which is where a placement is
  // otherwise made.
  if (!m_placement) m_placement = new (std::nothrow) PlacementBlock();
  // Both positions get the same value, so the jump does not look like a movement between two
  // steps.
  if (m_placement) m_placement->m_position = m_placement->m_previousPosition = position;
  m_model.SetPosition(position);
}

bool Orb::Setup(int32_t collectableId, const float (&position)[3]) {
  const CollectableDef* def = FindDefinition(collectableId);
  if (!def) {
    Log("orb: no collectable %d; the spawn is dropped", collectableId);
    return false;
  }
  m_collectableId = collectableId;
  m_model.ReleaseModel();
  // Has to precede SetVisible, which keeps a collected orb hidden; a reused orb would otherwise
  // not appear.
  m_state = kIdle;
  const Vector3 at(position[0], position[1], position[2]);
  // Placed before the set-up so that the emitter spawns at the right point, and again after it
  // because the start inside places the model itself.
  PlaceAt(at);
  SetupFromDefinition(*def);
  PlaceAt(at);
  m_enabled = true;
  SetVisible(true);
  m_collectSound = def->m_collectSoundDef;
  // Units per second. UpdateHoming takes off 0.04 per millisecond, so the orb slows to 5 after
  // about 250 ms from 15 and 625 ms from 30.
  m_speed = Random::RangeFloat(15.0f, 30.0f);
  // The small upward range keeps most launches close to level.
  float d[3] = {Random::RangeFloat(-1.0f, 1.0f), Random::RangeFloat(-1.0f, 1.0f), Random::RangeFloat(0.0f, 0.2f)};
  float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) {
    // Scaled to length 1; a draw of all zeros becomes straight up, (0, 0, 1).
    float v = length > 0.0f ? d[i] / length : (i == 2 ? 1.0f : 0.0f);
    m_directionToHero[i] = v;
    m_motionDirection[i] = v;
  }
  return true;
}

// Leaves m_state alone: Collect and CheckCollected set kCollected after it. Repeating it is
// harmless, since the handles are cleared as they are released.
void Orb::Remove() {
  SetEnabled(false);
  SetVisible(false);
  EndEmitter();
  ReleaseLight();
  ReleaseTrail();
}

Orb::~Orb() { ReleaseTrail(); }

void Orb::ReleaseTrail() {
  if (!m_trail) return;
  // Peek does not create a pool, so an orb deleted after the pool has gone does not bring it back.
  if (TrailPool* pool = TrailPool::Peek()) pool->Release(m_trail);
  m_trail = nullptr;
}

// Enabling starts no emitter; that is left to SetVisible.
void Orb::SetEnabled(bool enabled) {
  m_enabled = enabled && m_state != kCollected;
  if (!m_enabled) EndEmitter();
}

void Orb::SetVisible(bool visible) {
  const bool shown = visible && m_state != kCollected;
  m_model.SetVisible(shown);
  if (shown) EnsureEffects();
  else EndEmitter();
}

void Orb::Update(int32_t dtMs) {
  ModelObject::Update(dtMs);
  if (m_collectableType == CollectableDef::kStatPickup) UpdateHoming(dtMs);
  else if (m_collectableType == CollectableDef::kUpgrade) UpdateUpgradePickup(dtMs);
  else if (m_collectableType == CollectableDef::kSign) UpdateSignPickup(dtMs);
  // Runs after the type's own step and catches orbs that the save data already lists as taken.
  CheckCollected();
}

// Two phases: a launched orb slows down while kIdle, then speeds up and curves towards the hero
// while kAttracted.
void Orb::UpdateHoming(int32_t dtMs) {
  if (!g_hero || m_state == kCollected) return;
  const Vector3 target = HeroTarget(*g_hero);
  const float dt = static_cast<float>(dtMs);
  Vector3 position = CurrentPosition();
  MoveEffects();
  if (m_state == kIdle) {
    if (m_speed > 0.0f) m_speed = std::max(0.0f, m_speed - 0.04f * dt);
    // A launched orb slowed to 5 or less is drawn in from any distance. One at speed 0 needs the
    // hero within 5 units; that includes an orb stopped by one long step, such as 200 ms from
    // speed 6.
    if (m_speed <= 5.0f && ((target - position).Length() < 5.0f || m_speed > 0.0f)) {
      m_state = kAttracted;
      m_speed = 0.0f;
      const Vector3 d = Normalised(target - position);
      m_directionToHero[0] = d.x;
      m_directionToHero[1] = d.y;
      m_directionToHero[2] = d.z;
      // The level part of the direction is turned a quarter to the side: with the hero along (1,
      // 0, 0) the orb sets off along (0, -1, 0) and bends round.
      m_motionDirection[0] = d.y;  // a sideways start
      m_motionDirection[1] = -d.x;
      m_motionDirection[2] = d.z;
    }
  } else if (m_state == kAttracted) {
    // From rest the limit of 30 is reached after 1500 ms.
    m_speed = std::min(30.0f, m_speed + 0.02f * dt);
    const Vector3 d = Normalised(target - position);
    m_directionToHero[0] = d.x;
    m_directionToHero[1] = d.y;
    m_directionToHero[2] = d.z;
    const float f = dt / 450.0f;
    // A 45 ms step closes 10% of the gap between the two directions. The result is not rescaled to
    // length 1, so the orb travels slower than m_speed while it is still turning.
    for (int i = 0; i < 3; ++i) m_motionDirection[i] += (m_directionToHero[i] - m_motionDirection[i]) * f;
    if ((target - position).Length() < 1.0f) {
      // Only Setup assigns a sound; orbs begun through Start are collected without one.
      if (m_collectSound) {
        const float at[3] = {position.x, position.y, position.z};
        SoundDefRing::GetInstance().Play(*m_collectSound, at);
      }
      Collect();
      // Collect has removed the orb and given back its trail, so the movement below must not run.
      return;
    }
  }
  // Speed is per second and dt in milliseconds: 30 units per second over 33 ms is 0.99 units.
  const float step = m_speed * dt * 0.001f;
  const Vector3 before = position;
  position = position + Vector3(m_motionDirection[0], m_motionDirection[1], m_motionDirection[2]) * step;
  PlaceAt(position);
  MoveEffects();
  if (m_trail) {
    const Vector3 m = Normalised(position - before);
    // (z, 0, -x) is at right angles to the motion, so the two points lie on either side of the
    // path. For motion purely along y it is zero and the points coincide.
    const Vector3 side = Normalised(Vector3(m.z, 0.0f, -m.x)) * m_trailHalfWidth;
    m_trail->AddPoints(position + side, position - side);
  }
}

// Steps through kIdle, kPickupCountdown and kAttracted, which here means held in the hero's hand.
// Music volume and AI are changed at the start and put back at the end, so the sequence has to run
// through to Collect.
void Orb::UpdateHeldPickup(int32_t dtMs, int32_t heroLabel) {
  if (!g_hero || m_state == kCollected) return;
  MainCharacter& hero = *g_hero;
  if (m_state == kIdle) {
    if ((HeroTarget(hero) - CurrentPosition()).Length() < 1.0f && !MiniGame::IsPromptShown()) {
      // Clears a skip left from an earlier pickup, which would cut this one short.
      s_cinematicSkip = false;
      hero.GetMotionState().m_worldVelocity = Vector3();
      hero.SetStateByLabel(1, Character::kStateLabelTable);
      hero.GetWeaponSets().DetachAll(false);
      // The UI returns the length of the wait, which the next state counts down in milliseconds.
      m_countdown = GamePlayUI::GetInstance()->SetCinematicEnabled(true, false, false);
      if (GameplayState* gameplay = GetCurrentGameplayState()) gameplay->SetPickupCinematic(true);
      m_state = kPickupCountdown;
      if (SoundMgr* sounds = SoundMgr::GetInstance()) {
        // The volume is stored before it is halved, because the end of the pickup restores this
        // value.
        m_musicVolume = sounds->GetGroupVolume(kMusicGroup);
        sounds->SetGroupVolume(kMusicGroup, m_musicVolume * 0.5f);
      }
      SetAIEnabled(false);
    }
  } else if (m_state == kPickupCountdown) {
    m_countdown -= dtMs;
    if (m_countdown < 1) {
      hero.SetStateByLabel(heroLabel, Character::kStateLabelTable);
      m_state = kAttracted;
      if (SoundMgr* sounds = SoundMgr::GetInstance()) {
        sounds->Play(kPickupSound, kEffectsGroup, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
      }
    }
  } else if (m_state == kAttracted) {
    if (LightMgr* lights = LightMgr::Peek()) {
      if (DynamicLight* light = lights->GetLight(m_lightIndex)) light->SetPosition(CurrentPosition());
    }
    // Repeated every step so that the orb follows the hand through the animation.
    PlaceAt(hero.GetModelInstance().GetDummyWorldPosition(kHandDummyGroup, 0));
    m_model.SetRotation(Quaternion());
    // Ends on a skip or when the hero's animation is over, whichever comes first.
    if (s_cinematicSkip || hero.GetModelInstance().IsAnimationFinished()) {
      hero.GetWeaponSets().SwitchSet(-1, true);
      hero.SetStateByLabel(1, Character::kStateLabelTable);
      if (SoundMgr* sounds = SoundMgr::GetInstance()) sounds->SetGroupVolume(kMusicGroup, m_musicVolume);
      Collect();
      SetAIEnabled(true);
    }
  }
  MoveEffects();
}

void Orb::Collect() {
  OrbMgr* orbs = OrbMgr::Get();
  if (m_collectableType == CollectableDef::kStatPickup && g_hero) {
    MainCharacter& hero = *g_hero;
    const float value = static_cast<float>(m_value);
    // Stat 2 adds orbs, 1 mana and 0 health; other values pay nothing. Mana and health stop at
    // their maximum: 95 plus 20 with a maximum of 100 gives 100.
    if (m_stat == 2) hero.AddOrbs(m_value);
    else if (m_stat == 1) hero.m_mana = std::min(hero.GetMaxMana(), hero.m_mana + value);
    else if (m_stat == 0) hero.m_health = std::min(hero.GetMaxHealth(), hero.m_health + value);
  }
  GameplayState* gameplay = GetCurrentGameplayState();
  const bool showcased = m_collectableType == CollectableDef::kUpgrade || m_collectableType == CollectableDef::kSign;
  if (gameplay && showcased) {
    gameplay->StartShowcase(m_collectableType == CollectableDef::kUpgrade ? CollectableShowcase::kUpgrade
                                                                           : CollectableShowcase::kSign,
                            m_stat, m_collectableId);
    // A skip made during the pickup carries over to the showcase that follows it.
    if (s_cinematicSkip) gameplay->SkipShowcase();
  }
  // Position and rotation are copied before Remove, as the impact is spawned after the orb has
  // been switched off.
  const Vector3 at = CurrentPosition();
  const Quaternion rotation = m_model.GetRotation();
  Remove();
  // Signs are left out here; CheckCollected looks them up by sign value instead of save id.
  if (m_collectableType != CollectableDef::kSign && orbs) orbs->SetPickedUp(m_saveId, 1);
  if (m_impact) ImpactDef::Spawn(m_impact, at, rotation, true);
  m_state = kCollected;
}

// For an orb recorded as taken elsewhere: it disappears with no reward, showcase or impact.
void Orb::CheckCollected() {
  if (m_state == kCollected) return;
  OrbMgr* orbs = OrbMgr::Peek();
  if (!orbs) return;
  bool taken = false;
  if (m_collectableType == CollectableDef::kSign) taken = m_def && orbs->GetSignValue(m_def->m_sign) >= 1;
  else taken = orbs->IsPickedUp(m_saveId) != 0;
  if (!taken) return;
  Remove();
  m_state = kCollected;
}

void Orb::GetPosition(float (&out)[3]) const {
  // Without a model there is no root position to ask for, so the placement answers, provided there
  // is one.
  if (m_model.GetModel() || !m_placement) {
    ModelObject::GetPosition(out);
    return;
  }
  out[0] = m_placement->m_position.x;
  out[1] = m_placement->m_position.y;
  out[2] = m_placement->m_position.z;
}

bool Orb::SaveState(Stream& out) {
  // The state goes ahead of the base's data, and LoadState reads in the same order.
  const bool ok = WriteS32(out, m_state);
  return ModelObject::SaveState(out) && ok;
}

bool Orb::LoadState(Stream& in) {
  int32_t state = kIdle;
  if (!ReadS32(in, state)) {
    Log("orb %d: checkpoint state ends before its state", m_id);
    return false;
  }
  // An unknown state is dropped but its bytes have been read, so the base's data after it still
  // lines up.
  if (state >= kIdle && state <= kCollected) m_state = state;
  else Log("orb %d: saved state %d is unknown; kept %d", m_id, state, m_state);
  return ModelObject::LoadState(in);
}
