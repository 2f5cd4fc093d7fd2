// The special-attack base: the factory by type, the level blocks, the mana computation and the
// default attack.
#include "game/characters/SpecialAttack.h"

#include <cstdio>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelObjectFactory.h"
#include "game/characters/AIBehaviours.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/SpecialAttackKinds.h"
#include "game/characters/SpecialAttackShared.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelInstance.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"

namespace {

// Turns a level record into an attack object and carries that object's mana cost through its run.
// Create picks the class from the record's type and then lets the virtual Load fill it, so a
// derived class reads its own keys too. Start, Update and Stop each hand a phase to ConsumeMana,
// which picks the level block anew and keeps the amount owed in m_charge between calls; Start must
// therefore come before the others. The helpers at the end hold no state: they find characters,
// places and animation events for the attack kinds.
InternedString LevelKey(int32_t n) {
  // The only caller passes 1 to 5, so a key such as "Level5" needs 7 of the 16 bytes.
  char key[16];
  std::snprintf(key, sizeof key, "Level%d", static_cast<int>(n));
  return InternedString(key);
}

// Type 5, or the -1 of a record that names no type, falls to the default case. The nothrow form
// yields null on exhausted memory, which Create reports.
SpecialAttack* Construct(int32_t type) {
  switch (type) {
    case SpecialAttack::kImplodeExplode: return new (std::nothrow) ImplodeExplodeAttack();
    case SpecialAttack::kFlapManeuver: return new (std::nothrow) FlapManeuverAttack();
    case SpecialAttack::kMegaMeteor: return new (std::nothrow) MegaMeteorAttack();
    case SpecialAttack::kMeteorRain: return new (std::nothrow) MeteorRainAttack();
    case SpecialAttack::kElectric: return new (std::nothrow) ElectricAttack();
    default: return new (std::nothrow) DefaultSpecialAttack();
  }
}

}  // namespace

SpecialAttack* SpecialAttack::Create(LevelNode& record) {
  static const InternedString kType("specialAttackType");
  int32_t type = -1;
  record.GetPropertyInt(kType, type);
  SpecialAttack* attack = Construct(type);
  if (!attack) {
    Log("special attack %d: out of memory", record.m_id);
    return nullptr;
  }
  // Load is virtual and so has to wait until the object is fully built; the type was read earlier
  // only to choose the class.
  attack->Load(record);
  return attack;
}

void SpecialAttack::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    SpecialAttack* attack = Create(record);
    // The table keeps the attack once Add accepts it. If Add refuses, nothing else holds the
    // pointer, so it is deleted here.
    if (attack && !ObjectTable<SpecialAttack>::GetOrCreate()->Add(attack, attack->GetType())) delete attack;
    // An attack is not a LevelObject, so the factory is given no object even when registration
    // worked.
    return nullptr;
  });
}

SpecialAttack* SpecialAttack::Find(int32_t type) {
  ObjectTable<SpecialAttack>* table = Table();
  return table ? table->Find(type) : nullptr;
}

void SpecialAttack::Load(LevelNode& record) {
  static const InternedString kType("specialAttackType"), kMin("minRange"), kMax("maxRange");
  record.GetPropertyInt(kType, m_specialAttackType);
  record.GetPropertyFloat(kMin, m_minRange);
  record.GetPropertyFloat(kMax, m_maxRange);
  // The keys count from 1 and the array from 0: "Level1" fills m_levels[0] and "Level5" fills
  // m_levels[4].
  for (int32_t i = 0; i < kLevelCount; ++i) record.LoadBlock(LevelKey(i + 1), m_levels[i]);
}

// Returns 0 and leaves m_active alone; a class that wants to count as running must override this,
// as DefaultSpecialAttack does.
int32_t SpecialAttack::Start() {
  ConsumeMana(kPhaseStart, 0);
  return 0;
}

void SpecialAttack::Stop() {
  ConsumeMana(kPhaseRelease, 0);
  if (m_owner) m_owner->OnSpecialAttackStopped(this);
}

void SpecialAttack::Update(int32_t dtMs) { ConsumeMana(kPhaseTick, dtMs); }

// Clamps rather than rejects: -3 becomes 0 and 9 becomes 4, so m_levels[m_levelIndex] stays within
// the array.
void SpecialAttack::SetLevelIndex(int32_t index) {
  m_levelIndex = index < 0 ? 0 : (index >= kLevelCount ? kLevelCount - 1 : index);
}

const ManaConsumptionLevel& SpecialAttack::GetLevel(int32_t index) const {
  if (index < 0) index = 0;
  if (index >= kLevelCount) index = kLevelCount - 1;
  return m_levels[index];
}

int32_t SpecialAttack::GetMagicLevel() const {
  if (!m_owner) return 0;
  const int32_t level = m_owner->GetWeaponSets().GetMagicOrbLevel(-1);
  // No magic orbs invested (-1) uses the first block; the blocks end at 4.
  if (level < 0) return 0;
  return level >= kLevelCount ? kLevelCount - 1 : level;
}

bool SpecialAttack::OwnerHasMana() const { return m_owner && m_owner->m_mana > 0.0f; }

void SpecialAttack::SendOutOfMana() {
  if (m_owner) m_owner->GetStateMachine()->SendEvent(kOutOfManaEvent);
}

// Worked costs with minimum 10, maximum 30 and time 2000 ms: a continuous attack loses 50 * 10 /
// 2000 = 0.25 mana in a 50 ms tick. A charged one starts owing 10, gains 50 * 20 / 2000 = 0.5 per
// such tick, owes 20 after one second, and pays only at the release.
void SpecialAttack::ConsumeMana(int32_t phase, int32_t dtMs) {
  // The level is looked up again in every phase, so a change of magic level during an attack
  // applies from the next call, while m_charge keeps what was gathered before.
  SetLevelIndex(GetMagicLevel());
  const ManaConsumptionLevel& level = m_levels[m_levelIndex];
  const float minimum = static_cast<float>(level.m_minManaConsumption);
  const float maximum = static_cast<float>(level.m_maxManaConsumption);
  const int32_t type = level.m_consumptionType;
  // A consumption time of 0 would divide by zero: the whole cost falls due at once.
  const bool instant = level.m_consumptionTime <= 0;
  const float time = static_cast<float>(level.m_consumptionTime);
  const float dt = static_cast<float>(dtMs);
  switch (phase) {
    case kPhaseStart:
      if (type == ManaConsumptionLevel::kFixed) m_charge = minimum;
      else if (type == ManaConsumptionLevel::kCharged) m_charge = instant ? maximum : minimum;
      else m_charge = 0.0f;
      // With no consumption time there are no ticks to spread the cost over, so a continuous
      // attack pays its minimum here, once.
      if (type == ManaConsumptionLevel::kContinuous && instant && m_owner) m_owner->SpendMana(minimum);
      break;
    case kPhaseTick:
      // This leaves the switch, not the method: the check for an empty owner below still runs.
      if (instant) break;
      if (type == ManaConsumptionLevel::kContinuous && m_owner) m_owner->SpendMana(dt * minimum / time);
      else if (type == ManaConsumptionLevel::kCharged) m_charge += dt * (maximum - minimum) / time;
      break;
    case kPhaseRelease:
      // Continuous costs were already paid along the way. m_charge is not cleared, so a second
      // release without a new start pays again; ElectricAttack uses this to pay per strike.
      if ((type == ManaConsumptionLevel::kFixed || type == ManaConsumptionLevel::kCharged) && m_owner) {
        m_owner->SpendMana(m_charge);
      }
      break;
    default: break;
  }
  // Tested after every phase, even one that spent nothing, so an owner staying at zero gets the
  // event again on each tick.
  if (m_owner && m_owner->m_mana <= 0.0f) SendOutOfMana();
}

int32_t DefaultSpecialAttack::Start() {
  ConsumeMana(kPhaseStart, 0);
  m_active = 1;
  return 1;
}

void DefaultSpecialAttack::Stop() {
  ConsumeMana(kPhaseRelease, 0);
  // The owner is told while m_active is still 1; the flag drops only after the call.
  if (m_owner) m_owner->OnSpecialAttackStopped(this);
  m_active = 0;
}

void DefaultSpecialAttack::Update(int32_t dtMs) { ConsumeMana(kPhaseTick, dtMs); }

// --- Shared helpers --------------------------------------------------------------------------------

namespace special_attacks {

void CharactersInRadius(Character& around, float radius, std::vector<Character*>& out) {
  out.clear();
  std::vector<LevelObject*> objects;
  around.GetMovementController().GetObjectsInRadius(radius, objects);
  for (LevelObject* object : objects) {
    // The search may return the centre character itself, which must not become its own target.
    if (!object || object == &around) continue;
    const int32_t type = object->GetClassId();
    // The class id is what justifies the downcast below; objects of other kinds are left out.
    if (type == Character::kHeroRecordType || type == Character::kNpcRecordType) {
      out.push_back(static_cast<Character*>(object));
    }
  }
}

// Looks for an event between the previous and the current animation time, so one that falls
// between two steps is still noticed. FindEvent gives an index, hence 0 counts as found.
bool CustomEventInStep(Character* character) {
  if (!character) return false;
  const CharacterState* state = character->GetStateMachine()->GetState(-1);
  if (!state || !state->m_specialCustom) return false;
  const ModelInstance& model = character->GetModelInstance();
  return state->m_specialCustom->FindEvent(model.GetPreviousAnimationTime(), model.GetAnimationTime()) >= 0;
}

float BodyRadius(const Character& character) {
  const BoxCollider* body = character.GetMovementController().GetBodyCollider();
  return body ? body->m_radius : 0.0f;
}

Vector3 BoundsCentre(Character& character) {
  AnimatedModel* engine = character.GetModelInstance().GetModel();
  if (!engine) {
    Vector3 p;
    character.GetCharacterPosition(p);
    return p;
  }
  return (engine->GetBoxMin() + engine->GetBoxMax()) * 0.5f;
}

Vector3 TurnByWorldRotation(const Quaternion& q, const Vector3& v) {
  // Negating x, y and z gives the conjugate, which for a unit quaternion is the inverse rotation.
  return ai_geometry::Rotate(Quaternion(-q.x, -q.y, -q.z, q.w), v);
}

void DummyPlace(Character& character, int32_t group, Vector3& position, Quaternion& rotation) {
  const ModelInstance& model = character.GetModelInstance();
  // A group of -1, the usual "not set" value, fails the range test and falls back to the
  // character's own position and rotation.
  if (group >= 0 && group < ModelInstance::kDummyGroupCount && model.GetDummy(group, 0)) {
    position = model.GetDummyWorldPosition(group, 0);
    rotation = model.GetDummyWorldRotation(group, 0);
    return;
  }
  character.GetCharacterPosition(position);
  character.GetRotation(rotation);
}

void ScaleModel(ModelInstance* model, const Vector3& s) {
  AnimatedModel* engine = model ? model->GetModel() : nullptr;
  // Scaling node 0, the root, scales the whole model; a missing model or node is skipped.
  if (SceneNode* root = engine ? engine->GetNode(0) : nullptr) root->SetScale(s);
}

// The caller owns the result. Null means either that the record has no such sub-node or that
// memory ran out.
std::unique_ptr<ProjectileDef> LoadProjectile(const LevelNode& record, const InternedString& key) {
  std::unique_ptr<LevelNode> node = record.NewSubNode(key);
  if (!node) return nullptr;
  std::unique_ptr<ProjectileDef> projectile(new (std::nothrow) ProjectileDef());
  if (!projectile) return nullptr;
  projectile->Load(*node);
  // The nested record lives only for this call.
  projectile->m_node = nullptr;
  return projectile;
}

}  // namespace special_attacks
