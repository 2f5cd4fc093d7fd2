// Mana blocks, one per magic level (0 to 4, nested records "Level1" to "Level5"): the hero's
// definition carries five ManaPoolDef (how fast mana refills), every special attack five
// ManaConsumptionLevel (how it spends mana and what damage it deals). Absent keys leave 0.
#pragma once
#include <cstdint>

#include "core/InternedString.h"
#include "game/level/DefinitionBlock.h"
#include "game/level/LevelNode.h"

class ManaPoolDef final : public DefinitionBlock {
 public:
  void Load(const LevelNode& record) override {
    static const InternedString kMax("maxManaValue"), kRestore("manaRestoreTime");
    record.GetPropertyInt(kMax, m_maxManaValue);
    record.GetPropertyInt(kRestore, m_manaRestoreTime);
  }

  // The refill rate: maxManaValue per manaRestoreTime, not the maximum.
  int32_t m_maxManaValue = 0;
  int32_t m_manaRestoreTime = 0;  // ms
};

class ManaConsumptionLevel final : public DefinitionBlock {
 public:
  static constexpr int32_t kContinuous = 0;
  static constexpr int32_t kFixed = 1;
  static constexpr int32_t kCharged = 2;

  void Load(const LevelNode& record) override {
    static const InternedString kDelay("manaRestoreDelay"), kMin("minManaConsumption"),
        kMax("maxManaConsumption"), kType("ConsumptionType"), kTime("ConsumptionTime"), kMinDamage("minDamage"),
        kMaxDamage("maxDamage");
    record.GetPropertyInt(kDelay, m_manaRestoreDelay);
    record.GetPropertyInt(kMin, m_minManaConsumption);
    record.GetPropertyInt(kMax, m_maxManaConsumption);
    record.GetPropertyInt(kType, m_consumptionType);
    record.GetPropertyInt(kTime, m_consumptionTime);
    record.GetPropertyInt(kMinDamage, m_minDamage);
    record.GetPropertyInt(kMaxDamage, m_maxDamage);
  }

  int32_t m_manaRestoreDelay = 0;  // ms without refill after the attack stops
  int32_t m_minManaConsumption = 0;
  int32_t m_maxManaConsumption = 0;
  int32_t m_consumptionType = kContinuous;
  int32_t m_consumptionTime = 0;  // ms
  int32_t m_minDamage = 0;
  int32_t m_maxDamage = 0;
};
