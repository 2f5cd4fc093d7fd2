// WeaponDef (record type 162): one weapon: its model and put-away model, its materials, the two
// collision dummies of its blade, its auto-aim reach, its pool of attacks (with the state attack
// label each answers) and the orb thresholds and damage factors of its five upgrade levels.
#pragma once
#include <cstdint>
#include <vector>

#include "game/level/LevelNode.h"
#include "game/level/ModelBlock.h"

class AttackDef;

class WeaponDef {
 public:
  static constexpr int32_t kRecordType = 162;
  static constexpr int32_t kLevels = 5;

  WeaponDef() = default;
  // Deletes every attack.
  ~WeaponDef();
  WeaponDef(const WeaponDef&) = delete;
  WeaponDef& operator=(const WeaponDef&) = delete;

  // Registers the kind (kept in the weapon definition table by record id) and its link step.
  static void RegisterLevelKind();
  static void LinkAll();
  // The definition of that id; null when none.
  static WeaponDef* Find(int32_t id);

  void Load(LevelNode& record);
  // Links every attack once all level objects exist.
  void Link();

  // The first attack answering the label and its index; null and -1 when none.
  AttackDef* FindAttack(int32_t label, int32_t* index = nullptr) const;
  int32_t GetAttackCount() const { return static_cast<int32_t>(m_attacks.size()); }
  AttackDef* GetAttack(int32_t i) const;

  // Upgrade lookups over the damage (magic false) or magic thresholds.
  // Thresholds reached minus 1: -1 below the first.
  int32_t GetLevel(int32_t orbs, bool magic) const;
  // Towards the next level; 1.0 when every threshold is reached or the fraction is negative.
  float GetProgress(int32_t orbs, bool magic) const;
  // Orbs to the next threshold; 0 when none is left.
  int32_t GetOrbsToNextLevel(int32_t orbs, bool magic) const;
  // The level-5 threshold.
  int32_t GetMaxOrbs(bool magic) const { return (magic ? m_magicOrbs : m_damageOrbs)[kLevels - 1]; }

  int32_t m_id = 0;
  ModelBlock m_model;
  int32_t m_material = 0;
  int32_t m_warningMaterial = 0;
  IdList m_nodeMaterials{-1, 0, {}};
  ModelBlock m_hideModel;
  bool m_collision = false;
  int32_t m_colDummy0 = 0;
  int32_t m_colDummy1 = 0;
  std::vector<int32_t> m_attackLabels;
  std::vector<AttackDef*> m_attacks;  // owned
  float m_autoAimAngleRange = 30.0f;
  float m_autoAimRange = 0.0f;
  int32_t m_damageOrbs[kLevels] = {};
  float m_damageMult[kLevels] = {};
  int32_t m_magicOrbs[kLevels] = {};
};
