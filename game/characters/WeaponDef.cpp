// Weapon definitions: reading the record and its attack pool, linking, attack and upgrade lookups.
#include "game/characters/WeaponDef.h"

#include <cstdio>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AttackDef.h"
#include "game/characters/ProjectileDef.h"

// Turns weapon records of a level into definitions kept by id in a shared table, and answers
// attack and upgrade questions from them. Registration sets up the path: a prepare step creates
// the table, the kind handler loads one definition per record, and a later link step walks the
// table so the attacks can link. The attack pool becomes two parallel arrays, labels and owned
// attacks, which must stay the same length. The upgrade lookups read the damage or the magic
// thresholds and expect them in ascending order.
WeaponDef::~WeaponDef() {
  for (AttackDef* attack : m_attacks) delete attack;
}

void WeaponDef::RegisterLevelKind() {
  LevelObjectFactory::RegisterPrepareStep([] { ObjectTable<WeaponDef>::GetOrCreate(); });
  // The handler returns null even on success, because a definition is no level object: the table
  // holds it. When the table refuses it, nobody else has the pointer, so it is deleted here.
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    WeaponDef* def = new (std::nothrow) WeaponDef();
    if (!def) return nullptr;
    def->Load(record);
    if (!ObjectTable<WeaponDef>::GetOrCreate()->Add(def, record.m_id)) delete def;
    return nullptr;
  });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kWeaponDef, &WeaponDef::LinkAll);
}

void WeaponDef::LinkAll() {
  ObjectTable<WeaponDef>* table = ObjectTable<WeaponDef>::Get();
  if (!table) return;
  for (WeaponDef* def : table->Items()) {
    if (def) def->Link();
  }
}

WeaponDef* WeaponDef::Find(int32_t id) {
  ObjectTable<WeaponDef>* table = ObjectTable<WeaponDef>::Get();
  return table ? table->Find(id) : nullptr;
}

void WeaponDef::Load(LevelNode& record) {
  static const InternedString kModel("Model"), kMaterial("Material"), kWarning("WarningMaterial"),
      kNodeMaterials("NodeMaterials"), kHideModel("HideModel"), kAimRange("AutoAimRange"),
      kAimAngle("AutoAimAngleRange"), kCollision("Collision"), kDummy0("ColDummy0"), kDummy1("ColDummy1"),
      kPool("AttackPool"), kLabel("AttackLabel"), kProjectile("Projectile");
  m_id = record.m_id;
  record.LoadBlock(kModel, m_model);
  record.GetPropertyInt(kMaterial, m_material);
  record.GetPropertyInt(kWarning, m_warningMaterial);
  // A negative material means the model takes its materials per node, so the list is read only in
  // that case.
  if (m_material < 0) record.GetIdList(kNodeMaterials, m_nodeMaterials);
  record.LoadBlock(kHideModel, m_hideModel);
  record.GetPropertyFloat(kAimRange, m_autoAimRange);
  record.GetPropertyFloat(kAimAngle, m_autoAimAngleRange);
  record.GetPropertyBool(kCollision, m_collision);
  if (m_collision) {
    record.GetPropertyInt(kDummy0, m_colDummy0);
    record.GetPropertyInt(kDummy1, m_colDummy1);
  }
  NodeList pool;
  record.GetNodeList(kPool, pool);
  for (int32_t i = 0; i < pool.GetCount(); ++i) {
    LevelNode* entry = pool.GetNode(i);
    if (!entry) continue;
    int32_t label = 0;
    entry->GetPropertyInt(kLabel, label);
    int32_t projectile = -1;
    entry->GetPropertyInt(kProjectile, projectile);
    // The projectile value picks the class: 0 and above makes a ProjectileDef, a negative one a
    // plain AttackDef.
    AttackDef* attack = projectile >= 0 ? new (std::nothrow) ProjectileDef() : new (std::nothrow) AttackDef();
    if (!attack) continue;
    attack->Load(*entry);
    // The pool's entries are freed with the list below; the attack must not keep one.
    attack->m_node = nullptr;
    // Label and attack are pushed together, after the last point where an entry can be skipped, so
    // index i names the same attack in both arrays.
    m_attackLabels.push_back(label);
    m_attacks.push_back(attack);
  }
  char key[32];
  for (int32_t level = 1; level <= kLevels; ++level) {
    // Keys count from 1 and the arrays from 0: "Level1DmgOrbs" fills m_damageOrbs[0].
    std::snprintf(key, sizeof key, "Level%dDmgOrbs", level);
    record.GetPropertyInt(InternedString(key), m_damageOrbs[level - 1]);
    std::snprintf(key, sizeof key, "Level%dDmgMult", level);
    record.GetPropertyFloat(InternedString(key), m_damageMult[level - 1]);
    std::snprintf(key, sizeof key, "Level%dMagicOrbs", level);
    record.GetPropertyInt(InternedString(key), m_magicOrbs[level - 1]);
  }
}

void WeaponDef::Link() {
  for (AttackDef* attack : m_attacks) attack->Link();
}

AttackDef* WeaponDef::GetAttack(int32_t i) const {
  return i >= 0 && i < GetAttackCount() ? m_attacks[static_cast<size_t>(i)] : nullptr;
}

AttackDef* WeaponDef::FindAttack(int32_t label, int32_t* index) const {
  for (size_t i = 0; i < m_attacks.size(); ++i) {
    if (m_attackLabels[i] != label) continue;
    if (index) *index = static_cast<int32_t>(i);
    return m_attacks[i];
  }
  if (index) *index = -1;
  return nullptr;
}

int32_t WeaponDef::GetLevel(int32_t orbs, bool magic) const {
  const int32_t* t = magic ? m_magicOrbs : m_damageOrbs;
  int32_t reached = 0;
  // Counts the thresholds reached. With 0, 100, 300, 600, 1000 and 150 orbs two are reached, so
  // the result is 1, an index into the per-level arrays.
  for (int32_t i = 0; i < kLevels; ++i) reached += orbs >= t[i] ? 1 : 0;
  return reached - 1;
}

float WeaponDef::GetProgress(int32_t orbs, bool magic) const {
  const int32_t* t = magic ? m_magicOrbs : m_damageOrbs;
  // The first threshold above the count ends the search. With 0, 100, 300 and 150 orbs that is
  // 300, the previous one is 100, and the progress is 50 / 200 = 0.25.
  for (int32_t i = 0; i < kLevels; ++i) {
    if (t[i] <= orbs) continue;
    // Below the first threshold the count runs from no orbs.
    const int32_t previous = i >= 1 ? t[i - 1] : 0;
    // Only a negative orb count gets here with a first threshold of 0 or less; the test keeps the
    // division below from a zero or negative span.
    if (t[i] <= previous) return 1.0f;
    const float fraction = static_cast<float>(orbs - previous) / static_cast<float>(t[i] - previous);
    return fraction < 0.0f ? 1.0f : fraction;
  }
  return 1.0f;
}

int32_t WeaponDef::GetOrbsToNextLevel(int32_t orbs, bool magic) const {
  const int32_t* t = magic ? m_magicOrbs : m_damageOrbs;
  for (int32_t i = 0; i < kLevels; ++i) {
    if (t[i] > orbs) return t[i] - orbs;
  }
  return 0;
}
