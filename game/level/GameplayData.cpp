// The gameplay data singleton, its difficulty rows, and slide definitions.
#include "game/level/GameplayData.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/characters/ImpactDef.h"
#include "game/level/LevelNode.h"

// A fresh row multiplies by 0, so every multiplier has to be set here; the difficulty value stays
// 0.
DifficultyModifier DifficultyModifier::Neutral() {
  DifficultyModifier row;
  row.lockMod = row.cooldownMod = row.damageMod = row.splashDamageMod = row.frostDurationMod = 1.0f;
  row.fireDamageMod = row.liftDurationMod = row.manaFillrateMod = row.npcHpMod = 1.0f;
  return row;
}

GameplayData* GameplayData::Get() {
  if (!s_instance) {
    s_instance = new (std::nothrow) GameplayData();
    if (!s_instance) Log("gameplay data: out of memory");
  }
  return s_instance;
}

void GameplayData::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void GameplayData::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    // The record fills the singleton and produces no level object, hence the null result. Slide
    // definitions below also return null, because they live in their table.
    if (GameplayData* data = Get()) data->Load(record);
    return nullptr;
  });
  LevelObjectFactory::RegisterKind(SlideDef::kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    SlideDef* slide = new (std::nothrow) SlideDef();
    if (!slide) {
      Log("slide definition %d: out of memory", record.m_id);
      return nullptr;
    }
    slide->Load(record);
    // Until the table accepts it, the slide is held by this pointer alone, so a refused one is
    // deleted here.
    if (!ObjectTable<SlideDef>::GetOrCreate()->Add(slide, record.m_id)) delete slide;
    return nullptr;
  });
}

// Fills the members key by key. A missing key leaves its member as it was, which is the
// constructed default or the value from an earlier load. The difficulty rows are the exception,
// because they are rebuilt from nothing.
void GameplayData::Load(const LevelNode& record) {
  static const InternedString kIconModel("IconModel"), kIconOn("IconOnAnim"), kIconOff("IconOffAnim"),
      kBlood("BloodMaterial"), kChainR("ChainDummyR"), kChainL("ChainDummyL"), kRightClaw("RightClaw"),
      kLeftClaw("LeftClaw"), kInertia("MaxInertiaLength"), kChainModel("ChainModel"), kChainMaterial("ChainMaterial"),
      kChainEmitter("ChainEmitter"), kIdleEmitter("ModelIdleEmitter"), kSpearSet("spearWeaponSet"),
      kSpearDummy0("spearDummy0"), kSpearDummy1("spearDummy1"), kSpearEmitter("spearEmitter"),
      kCoralRange("CoralMaxRange"), kCoralTime("CoralTime"), kCoralThrow("CoralThrowProp"), kCoralHit("CoralHitProp"),
      kModifiers("DifficultyModifiers");
  m_recordId = record.m_id;
  record.GetPropertyInt(kIconModel, m_iconModel);
  record.GetPropertyInt(kIconOn, m_iconOnAnim);
  record.GetPropertyInt(kIconOff, m_iconOffAnim);
  record.GetPropertyInt(kBlood, m_bloodMaterial);
  record.GetPropertyInt(kChainR, m_chainDummyR);
  record.GetPropertyInt(kChainL, m_chainDummyL);
  record.GetPropertyInt(kRightClaw, m_rightClaw);
  record.GetPropertyInt(kLeftClaw, m_leftClaw);
  record.GetPropertyFloat(kInertia, m_maxInertiaLength);
  record.LoadBlock(kChainModel, m_chainModel);
  record.GetPropertyInt(kChainMaterial, m_chainMaterial);
  record.GetPropertyInt(kChainEmitter, m_chainEmitter);
  record.GetPropertyInt(kIdleEmitter, m_modelIdleEmitter);
  record.GetPropertyInt(kSpearSet, m_spearWeaponSet);
  record.GetPropertyInt(kSpearDummy0, m_spearDummy[0]);
  record.GetPropertyInt(kSpearDummy1, m_spearDummy[1]);
  record.GetPropertyInt(kSpearEmitter, m_spearEmitter);
  record.GetPropertyInt(kCoralRange, m_coralMaxRange);
  record.GetPropertyInt(kCoralTime, m_coralTime);
  record.GetPropertyInt(kCoralThrow, m_coralThrowProp);
  record.GetPropertyInt(kCoralHit, m_coralHitProp);
  // The impact ids may just have changed, so the cached pointers are dropped; the next getter call
  // looks them up again by the new ids.
  m_coralThrowImpact = nullptr;
  m_coralHitImpact = nullptr;

  static const InternedString kDifficulty("Difficulty"), kLock("LockMod"), kCooldown("CooldownMod"),
      kDamage("DamageMod"), kSplash("SplashDamageMod"), kFrost("FrostDurationMod"), kFire("FireDamageMod"),
      kLift("LiftDurationMod"), kMana("ManaFillrateMod"), kNpcHp("NPCHPMod");
  NodeList rows;
  record.GetNodeList(kModifiers, rows);
  // Rows are addressed by position, so rows from an earlier load must go first or the new ones
  // would land behind them and never be reached by difficulties 0 to 2.
  m_modifiers.clear();
  for (int i = 0; i < rows.GetCount(); ++i) {
    const LevelNode* node = rows.GetNode(i);
    DifficultyModifier row;
    // A null node still appends a row, which keeps the later rows in place: with the second node
    // null, difficulty 2 still reads the third row. The row appended for the null node keeps its
    // zero multipliers.
    if (node) {
      node->GetPropertyInt(kDifficulty, row.difficulty);
      node->GetPropertyFloat(kLock, row.lockMod);
      node->GetPropertyFloat(kCooldown, row.cooldownMod);
      node->GetPropertyFloat(kDamage, row.damageMod);
      node->GetPropertyFloat(kSplash, row.splashDamageMod);
      node->GetPropertyFloat(kFrost, row.frostDurationMod);
      node->GetPropertyFloat(kFire, row.fireDamageMod);
      node->GetPropertyFloat(kLift, row.liftDurationMod);
      node->GetPropertyFloat(kMana, row.manaFillrateMod);
      node->GetPropertyFloat(kNpcHp, row.npcHpMod);
    }
    m_modifiers.push_back(row);
  }
}

// The upper bound is the row count: with two rows, difficulty 2 fails the test and gets the
// neutral row. The result is a copy, so the caller's row is unaffected when a later Load clears
// the vector.
DifficultyModifier GameplayData::GetDifficultyModifier(int32_t difficulty) const {
  if (difficulty < 0 || difficulty >= GetDifficultyRowCount()) return DifficultyModifier::Neutral();
  return m_modifiers[static_cast<size_t>(difficulty)];
}

DifficultyModifier GameplayData::GetCurrentDifficultyModifier() const { return GetDifficultyModifier(g_difficulty); }

namespace {
// Takes the member by reference, so that a successful lookup is stored in the object and later
// calls skip the table. A missing table counts as not found.
ImpactDef* FindImpact(ImpactDef*& cached, int32_t id) {
  if (!cached) {
    ObjectTable<ImpactDef>* table = ObjectTable<ImpactDef>::Get();
    cached = table ? table->Find(id) : nullptr;
  }
  return cached;
}
}  // namespace

ImpactDef* GameplayData::GetCoralThrowImpact() { return FindImpact(m_coralThrowImpact, m_coralThrowProp); }
ImpactDef* GameplayData::GetCoralHitImpact() { return FindImpact(m_coralHitImpact, m_coralHitProp); }

SlideDef* SlideDef::Find(int32_t id) {
  // The table may not exist, for instance when no slide was ever added, and the result is then
  // null as for an unknown id.
  ObjectTable<SlideDef>* table = ObjectTable<SlideDef>::Get();
  return table ? table->Find(id) : nullptr;
}

void SlideDef::Load(const LevelNode& record) {
  static const InternedString kEdge("CanEdgeFall"), kFwMin("FwMinSpeed"), kFwMax("FwMaxSpeed"), kFriction("Friction"),
      kLrAccel("LRAccel"), kLrMax("LRMaxSpeed"), kDamage("Damage"), kTimer("DamageTimer"), kValue("DamageValue"),
      kInvulnerable("InvulnerableHit");
  record.GetPropertyBool(kEdge, m_canEdgeFall);
  record.GetPropertyFloat(kFwMin, m_fwMinSpeed);
  record.GetPropertyFloat(kFwMax, m_fwMaxSpeed);
  record.GetPropertyFloat(kFriction, m_friction);
  record.GetPropertyFloat(kLrAccel, m_lrAccel);
  record.GetPropertyFloat(kLrMax, m_lrMaxSpeed);
  record.GetPropertyBool(kDamage, m_damage);
  // Without "Damage" the three remaining members keep what they held, which is 0, 0 and false on a
  // newly made definition.
  if (!m_damage) return;
  record.GetPropertyInt(kTimer, m_damageTimer);
  // The file holds a whole number while the member is a float, so it goes through a local. That
  // local starts at 0, so a missing "DamageValue" sets the damage to 0, whereas a missing timer
  // leaves its member alone.
  int32_t value = 0;
  record.GetPropertyInt(kValue, value);
  m_damageValue = static_cast<float>(value);
  m_invulnerableHit = false;
  record.GetPropertyBool(kInvulnerable, m_invulnerableHit);
}
