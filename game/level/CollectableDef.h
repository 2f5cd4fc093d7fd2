// CollectableDef: one kind of pickup of the level file (record type 192): stat orbs, upgrade
// gems and the twelve signs. This holds what the profile, the orb progress and the achievements
// read; models, effects, sounds and values arrive with the orb objects.
#pragma once
#include <cstdint>

class LevelNode;

class CollectableDef {
 public:
  enum Type : int32_t { kStatPickup = 0, kUpgrade = 1, kSign = 2 };

  CollectableDef() = default;
  // Reads the record id and the keys below; an absent key leaves its field as it was.
  void Load(const LevelNode* record);

  int32_t m_id = -1;
  int32_t m_collectableType = kStatPickup;  // "CollectableType"
  int32_t m_statUpgrade = 0;                // "StatUpgrade": 0 health, 1 mana
  int32_t m_sign = -1;                      // "Sign": 0 to 11
  int32_t m_signGroup = 0;                  // "SignGroup"
  int32_t m_stat = 0;                       // "Stat" (type 0): 0 health, 1 mana, 2 currency orbs
  int32_t m_value = 0;                      // "Value" (type 0): amount added
  int32_t m_valueUpgrade = 0;               // "ValueUpgrade" (type 1): bonus per completed set
};
