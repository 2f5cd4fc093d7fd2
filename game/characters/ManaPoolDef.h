// ManaPoolDef: one magic level's mana pool of the hero's definition: the refill amount and the
// time a full refill of it takes.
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

  int32_t m_maxManaValue = 0;
  int32_t m_manaRestoreTime = 0;  // ms
};
