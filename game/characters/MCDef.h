// MCDef: the hero's definition (record type 73): walking and running speeds, the five mana pools,
// the meteor values, the elemental hurt values and props, the hit-count tiers that reward
// consecutive hits and the collision boxes used while the hero follows a path.
#pragma once
#include <cstdint>
#include <vector>

#include "game/characters/CharacterDef.h"
#include "game/characters/ManaPoolDef.h"

class PropDef;

class MCDef final : public CharacterDef {
 public:
  static constexpr int32_t kManaLevels = 5;
  static constexpr int32_t kDefaultMeteorAngleTime = 2000;

  // One "HitCount" entry.
  struct HitCountTier {
    int32_t hits = 0;
    int32_t extraRed = 0;
    int32_t extraGreen = 0;
    int32_t extraBlue = 0;
    float bonusDamage = 0.0f;
    int32_t text = 0;
  };

  // The eight element props, in key order.
  enum Prop : int32_t {
    kFrostProp, kEnemyFrostProp, kFireProp, kEnemyBurningProp, kAirProp, kEnemyAirProp, kRockProp, kGetManaProp,
    kPropCount
  };

  MCDef() : CharacterDef(kMCDefType) {}

  // The common keys, then the hero's.
  void Load(const LevelNode* record) override;
  // The common links, then the eight props (none when missing from the prop table).
  void Link() override;
  int32_t GetDefinitionKind() const override { return 2; }
  float GetBalanceDistSq() const override { return m_balanceDistSq; }
  int32_t GetAttackFallTime() const override { return m_attackFallTime; }

  // The tier with the largest "Hits" not above hits (the first of equal ones); null when none.
  const HitCountTier* GetHitCountTier(int32_t hits) const;
  PropDef* GetProp(Prop prop) const { return m_props[prop]; }

  float m_walkSpeed = 0.0f;
  float m_runSpeed = 0.0f;
  ManaPoolDef m_manaPools[kManaLevels];
  int32_t m_constantFallSpeedTime = 0;
  float m_balanceDistSq = 1.0f;
  int32_t m_attackFallTime = kNoAttackFallTime;
  int32_t m_numMeteors = 0;
  int32_t m_meteorManaCost = 20;
  int32_t m_meteorTimeCost[kManaLevels] = {};
  int32_t m_meteorCrownWeapon = 0;
  ModelBlock m_meteorModel;
  int32_t m_meteorMaterial = 0;
  IdList m_meteorNodeMaterials;
  float m_meteorAngleRange = 1.5707964f;  // radians
  float m_meteorAngleSpeed = 6.2831855f / kDefaultMeteorAngleTime;  // radians per ms
  ModelBlock m_meteorTargetModel;
  int32_t m_meteorTargetMaterial = 0;
  int32_t m_hitTimer = 0;
  std::vector<HitCountTier> m_hitCountTiers;
  CollisionBlock m_pathCollision;
  CollisionBlock m_pathDamageBox;
  int32_t m_frostHurtTime = 0;
  float m_frostHurtTimePgt = 0.0f;
  int32_t m_fireHurtTime = 0;
  int32_t m_fireHurtDamage = 0;
  float m_airHurtLiftMult = 0.0f;
  int32_t m_propIds[kPropCount] = {};
  PropDef* m_props[kPropCount] = {};  // not owned
};
