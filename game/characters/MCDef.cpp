// The hero's definition keys and its hit-count tiers.
#include "game/characters/MCDef.h"

#include <cstdio>

#include "core/InternedString.h"
#include "game/application/ObjectTable.h"
#include "game/level/PropDef.h"

namespace {

// Fills the hero's definition from a level record and later answers which hit-count tier applies.
// Load runs the common part first and reads most keys straight into the fields, so a missing key
// leaves the field as it was; a few values go through a local to be converted. Link then turns the
// prop ids into pointers and therefore has to follow Load.
InternedString Numbered(const char* format, int32_t n) {
  char key[32];
  std::snprintf(key, sizeof(key), format, n);
  return InternedString(key);
}

constexpr float kPi = 3.14159265f;
// The order has to match the Prop enum, because the same index picks the key here, the id in
// m_propIds and the pointer in m_props.
const char* const kPropKeys[MCDef::kPropCount] = {"FrostProp", "EnemyFrostProp", "FireProp", "EnemyBurningProp",
                                                  "AirProp",   "EnemyAirProp",   "RockProp", "GetManaProp"};

}  // namespace

void MCDef::Load(const LevelNode* record) {
  CharacterDef::Load(record);
  if (!record) return;
  static const InternedString kWalk("Walk Speed"), kRun("Run Speed"), kConstantFall("ConstantFallSpeedTime"),
      kBalance("BalanceDist"), kAttackFall("AttackFallTime"), kNumMeteors("NumMeteors"),
      kMeteorManaCost("MeteorManaCost"), kCrown("MeteorCrownWeapon"), kMeteorMaterial("MeteorMaterial"),
      kMeteorNodeMaterials("MeteorNodeMaterials"), kAngleRange("MeteorAngleRange"), kAngleTime("MeteorAngleTime"),
      kTargetMaterial("MeteorTargetMaterial"), kHitTimer("HitTimer"), kHitCount("HitCount"),
      kFrostTime("FrostHurtTime"), kFrostPgt("FrostHurtTimePgt"), kFireTime("FireHurtTime"),
      kFireDamage("FireHurtDamage"), kAirLift("AirHurtLiftMult"), kHits("Hits"), kRed("ExtraRed"),
      kGreen("ExtraGreen"), kBlue("ExtraBlue"), kBonus("BonusDamage"), kString("String");
  record->GetPropertyFloat(kWalk, m_walkSpeed);
  record->GetPropertyFloat(kRun, m_runSpeed);
  // The pools are numbered from 1, the meteor time costs from 0.
  for (int32_t i = 0; i < kManaLevels; ++i) record->LoadBlock(Numbered("Level%d", i + 1), m_manaPools[i]);
  record->GetPropertyInt(kConstantFall, m_constantFallSpeedTime);
  // The record holds a plain distance and the field its square: 1.5 becomes 2.25. Without the key
  // the result is 1.
  float balance = 1.0f;
  record->GetPropertyFloat(kBalance, balance);
  m_balanceDistSq = balance * balance;
  record->GetPropertyInt(kAttackFall, m_attackFallTime);
  record->GetPropertyInt(kNumMeteors, m_numMeteors);
  record->GetPropertyInt(kMeteorManaCost, m_meteorManaCost);
  for (int32_t i = 0; i < kManaLevels; ++i) record->GetPropertyInt(Numbered("MeteorTimeCost%d", i), m_meteorTimeCost[i]);
  record->GetPropertyInt(kCrown, m_meteorCrownWeapon);
  LoadNested(*record, "MeteorModel", m_meteorModel);
  record->GetPropertyInt(kMeteorMaterial, m_meteorMaterial);
  record->GetIdList(kMeteorNodeMaterials, m_meteorNodeMaterials);
  // The record uses degrees and the field radians. Converting the current value first gives a
  // missing key something to fall back on: the default 1.5707964 becomes 90 degrees and is turned
  // back below.
  float degrees = m_meteorAngleRange * 180.0f / kPi;
  record->GetPropertyFloat(kAngleRange, degrees);
  m_meteorAngleRange = degrees * kPi / 180.0f;
  int32_t angleTime = kDefaultMeteorAngleTime;
  record->GetPropertyInt(kAngleTime, angleTime);
  // A time of 0 (or below) would stop or reverse the sweep: the default stays.
  if (angleTime > 0) m_meteorAngleSpeed = 2.0f * kPi / static_cast<float>(angleTime);
  LoadNested(*record, "MeteorTargetModel", m_meteorTargetModel);
  record->GetPropertyInt(kTargetMaterial, m_meteorTargetMaterial);
  record->GetPropertyInt(kHitTimer, m_hitTimer);
  // Emptied first, so that loading again does not add the tiers a second time.
  m_hitCountTiers.clear();
  NodeList tiers;
  if (record->GetNodeList(kHitCount, tiers)) {
    for (int32_t i = 0; i < tiers.GetCount(); ++i) {
      const LevelNode* node = tiers.GetNode(i);
      if (!node) continue;
      // A new tier for each node, so a missing key reads as 0 and not as the previous node's
      // value.
      HitCountTier tier;
      node->GetPropertyInt(kHits, tier.hits);
      node->GetPropertyInt(kRed, tier.extraRed);
      node->GetPropertyInt(kGreen, tier.extraGreen);
      node->GetPropertyInt(kBlue, tier.extraBlue);
      node->GetPropertyFloat(kBonus, tier.bonusDamage);
      node->GetPropertyInt(kString, tier.text);
      m_hitCountTiers.push_back(tier);
    }
  }
  LoadNested(*record, "PathCollision", m_pathCollision);
  LoadNested(*record, "PathDamageBox", m_pathDamageBox);
  record->GetPropertyInt(kFrostTime, m_frostHurtTime);
  record->GetPropertyFloat(kFrostPgt, m_frostHurtTimePgt);
  record->GetPropertyInt(kFireTime, m_fireHurtTime);
  record->GetPropertyInt(kFireDamage, m_fireHurtDamage);
  record->GetPropertyFloat(kAirLift, m_airHurtLiftMult);
  for (int32_t i = 0; i < kPropCount; ++i) record->GetPropertyInt(InternedString(kPropKeys[i]), m_propIds[i]);
}

void MCDef::Link() {
  CharacterDef::Link();
  ObjectTable<PropDef>* props = ObjectTable<PropDef>::Get();
  // Each pointer is written even when the table is missing, so no old one survives a new link.
  for (int32_t i = 0; i < kPropCount; ++i) m_props[i] = props ? props->Find(m_propIds[i]) : nullptr;
}

// The tiers may come in any order. With tiers at 5, 10 and 20, 12 hits give the one at 10 and 3
// hits give null. The result points into m_hitCountTiers, so it must not be kept across another
// Load.
const MCDef::HitCountTier* MCDef::GetHitCountTier(int32_t hits) const {
  const HitCountTier* best = nullptr;
  for (const HitCountTier& tier : m_hitCountTiers) {
    if (tier.hits <= hits && (!best || tier.hits > best->hits)) best = &tier;
  }
  return best;
}
