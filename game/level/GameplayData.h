// GameplayData (record type 32): the level's game-wide tuning in one singleton: the hero's icon
// ids, the blood material, the claw chains, the spear effects, the coral throw and the
// "DifficultyModifiers" rows. Readers take the row at the position of the current difficulty
// (0, 1 or 2); the row's own "Difficulty" value is kept but not used for the lookup.
// SlideDef (record type 206): a slide or hazard surface the movement controller looks up by id.
#pragma once
#include <cstdint>
#include <vector>

#include "game/level/ModelBlock.h"

class ImpactDef;
class LevelNode;

// One row of "DifficultyModifiers"; a column missing from the row multiplies by 0.
struct DifficultyModifier {
  int32_t difficulty = 0;
  float lockMod = 0.0f;
  float cooldownMod = 0.0f;
  float damageMod = 0.0f;
  float splashDamageMod = 0.0f;
  float frostDurationMod = 0.0f;
  float fireDamageMod = 0.0f;
  float liftDurationMod = 0.0f;
  float manaFillrateMod = 0.0f;
  float npcHpMod = 0.0f;

  // The row with every multiplier 1.0.
  static DifficultyModifier Neutral();
};

class GameplayData {
 public:
  static constexpr int32_t kRecordType = 32;

  // The singleton, created with the constructed defaults on first use; null when out of memory.
  static GameplayData* Get();
  static GameplayData* Peek() { return s_instance; }
  static void Destroy();
  // The factory's creators for record types 32 (into the singleton) and 206 (into the table).
  static void RegisterLevelKind();

  GameplayData() = default;
  GameplayData(const GameplayData&) = delete;
  GameplayData& operator=(const GameplayData&) = delete;

  void Load(const LevelNode& record);

  // The row at position `difficulty`; a file with fewer rows (or a difficulty outside them)
  // gives the neutral row of 1.0 multipliers.
  DifficultyModifier GetDifficultyModifier(int32_t difficulty) const;
  // The row of the current difficulty (g_difficulty).
  DifficultyModifier GetCurrentDifficultyModifier() const;
  int32_t GetDifficultyRowCount() const { return static_cast<int32_t>(m_modifiers.size()); }

  // The impact definitions named by "CoralThrowProp" and "CoralHitProp", looked up on first use
  // and kept; a lookup that finds nothing is tried again next time.
  ImpactDef* GetCoralThrowImpact();
  ImpactDef* GetCoralHitImpact();

  int32_t GetBloodMaterialId() const { return m_bloodMaterial; }
  int32_t GetRecordId() const { return m_recordId; }

  int32_t m_iconModel = -1;
  int32_t m_iconOnAnim = -1;
  int32_t m_iconOffAnim = -1;
  int32_t m_bloodMaterial = -1;
  std::vector<DifficultyModifier> m_modifiers;
  int32_t m_chainDummyR = 0;
  int32_t m_chainDummyL = 0;
  int32_t m_rightClaw = 0;
  int32_t m_leftClaw = 0;
  float m_maxInertiaLength = 0.0f;
  ModelBlock m_chainModel;
  int32_t m_chainMaterial = 0;
  int32_t m_chainEmitter = 0;
  int32_t m_modelIdleEmitter = 0;
  int32_t m_spearDummy[2] = {0, 0};
  int32_t m_spearWeaponSet = 0;
  int32_t m_spearEmitter = 0;
  int32_t m_coralMaxRange = 0;
  int32_t m_coralTime = 0;
  int32_t m_coralThrowProp = 0;
  int32_t m_coralHitProp = 0;

 private:
  int32_t m_recordId = -1;
  ImpactDef* m_coralThrowImpact = nullptr;  // in the impact definition table
  ImpactDef* m_coralHitImpact = nullptr;
  static inline GameplayData* s_instance = nullptr;
};

class SlideDef {
 public:
  static constexpr int32_t kRecordType = 206;

  SlideDef() = default;
  SlideDef(const SlideDef&) = delete;
  SlideDef& operator=(const SlideDef&) = delete;

  // The slide definition of that id in the table, or null.
  static SlideDef* Find(int32_t id);
  // The keys in order; the three damage keys only when "Damage" is set ("InvulnerableHit"
  // cleared first).
  void Load(const LevelNode& record);

  bool m_canEdgeFall = false;
  float m_fwMinSpeed = 0.0f;
  float m_fwMaxSpeed = 0.0f;
  float m_friction = 0.0f;
  float m_lrAccel = 0.0f;
  float m_lrMaxSpeed = 0.0f;
  bool m_damage = false;
  int32_t m_damageTimer = 0;
  float m_damageValue = 0.0f;
  bool m_invulnerableHit = false;
};
