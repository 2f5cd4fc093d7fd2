// CharacterDef: a character definition of the level (the hero's "MCDef", record type 73, or an
// "NPCDef", 167), kept in the level's table of character definitions in load order (state-machine
// markers name them by position). The common part: model, materials and shadow, the state machine
// and default state, health, mana, weight, the weapon-set entries, collision boxes, hurt labels,
// impact feedback and lift values. A definition in use builds the state graphs of its machines
// once, against its own model; every character of the definition shares them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "game/level/CollisionBlock.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelBlock.h"

class CharacterStateGraph;
class ImpactDef;
class ModelInstance;
class SoundDef;
class StateMachineLibrary;

class CharacterDef {
 public:
  static constexpr int32_t kMCDefType = 73;
  static constexpr int32_t kNPCDefType = 167;
  static constexpr int32_t kNoAttackFallTime = 9999999;

  // One "Weapons" entry: the set it belongs to and that set's own state machine (-1 none).
  struct WeaponEntry {
    int32_t set = 0;
    int32_t stateMachine = -1;
    LevelNode* record = nullptr;  // owned by m_weaponRecords
  };

  explicit CharacterDef(int32_t recordType) : m_recordType(recordType) {}
  virtual ~CharacterDef();
  CharacterDef(const CharacterDef&) = delete;
  CharacterDef& operator=(const CharacterDef&) = delete;

  // The common keys; a missing key keeps its default. A null record keeps every default.
  virtual void Load(const LevelNode* record);
  virtual int32_t GetMountHurtDamage() const { return 0; }
  // Resolves "Impacted" and "ImpactedSound"; an id missing from its table gives none.
  virtual void Link();
  // Only for a definition in use: the graph of "StateMachine" and one per weapon set that names
  // a machine of its own.
  virtual void BuildStateMachines(StateMachineLibrary* library);
  // 0 plain, 1 NPC, 2 hero.
  virtual int32_t GetDefinitionKind() const { return 0; }
  virtual void MarkDependenciesUsed() {}
  // The gameplay data's claw values.
  virtual int32_t GetRightClaw() const;
  virtual int32_t GetLeftClaw() const;
  // Whether either claw value names a weapon definition of the level (-1, or an id no weapon
  // has, is no claw).
  bool HasClaws() const;
  virtual float GetBalanceDistSq() const { return 1.0f; }
  virtual int32_t GetAttackFallTime() const { return kNoAttackFallTime; }
  virtual bool GetDieAfterMount() const { return false; }
  virtual ImpactDef* GetInvulnerableImpact() const { return nullptr; }
  virtual SoundDef* GetInvulnerableImpactSound() const { return nullptr; }

  // Set by the level loading: graphs built meanwhile load every animation their states use.
  static void SetPreloadAnimations(bool preload) { s_preloadAnimations = preload; }
  static bool GetPreloadAnimations() { return s_preloadAnimations; }
  // For a definition in use, marks its machine and its weapon sets' machines in the library.
  void MarkStateMachinesUsed(StateMachineLibrary* library) const;
  // The link step of every definition of the level's table.
  static void LinkAll();

  int32_t GetRecordType() const { return m_recordType; }
  bool IsNpcDef() const { return m_recordType == kNPCDefType; }
  int32_t GetStateMachineId() const { return m_stateMachine; }
  CharacterStateGraph* GetGraph() const { return m_graph; }
  int32_t GetSetGraphCount() const { return static_cast<int32_t>(m_setGraphs.size()); }
  CharacterStateGraph* GetSetGraph(int32_t set) const;
  const std::vector<WeaponEntry>& GetWeapons() const { return m_weapons; }
  // The "Weapons" list as read, one record per weapon.
  const NodeList& GetWeaponRecords() const { return m_weaponRecords; }
  const std::vector<int32_t>& GetHurtLabels() const { return m_hurtLabels; }

  ModelBlock m_model;
  int32_t m_material = 0;
  IdList m_nodeMaterials;
  int32_t m_stateMachine = 0;
  int32_t m_defaultState = 0;
  float m_health = 0.0f;
  int32_t m_mana = 1000;
  float m_weight = 0.0f;
  int32_t m_impactedId = -1;
  ImpactDef* m_impacted = nullptr;  // not owned
  int32_t m_impactedSoundId = -1;
  SoundDef* m_impactedSound = nullptr;  // not owned
  CollisionBlock m_collision;
  CollisionBlock m_damageBox;
  float m_rollingBoxHeight = 1.0f;
  int32_t m_shadowModel = 0;
  int32_t m_shadowMaterial = 0;
  Vector3 m_shadowScale;
  float m_liftHeight = 0.0f;
  float m_liftCenitHeight = 0.0f;  // a fraction
  float m_liftCenitTime = 0.0f;    // ms
  float m_liftPushUpTime = 0.0f;   // ms
  bool m_affectedByFrost = false;
  bool m_affectedByFire = false;
  bool m_inUse = false;

 protected:
  // Reads a nested model or collision block when the key is present.
  static void LoadNested(const LevelNode& record, const char* key, DefinitionBlock& block);
  // A graph of the library's record, preloaded when asked; null when the record is missing.
  CharacterStateGraph* NewGraph(StateMachineLibrary* library, int32_t id, ModelInstance* model) const;

 private:
  int32_t m_recordType = 0;
  NodeList m_weaponRecords;
  std::vector<WeaponEntry> m_weapons;
  std::vector<int32_t> m_hurtLabels;
  CharacterStateGraph* m_graph = nullptr;         // owned
  std::vector<CharacterStateGraph*> m_setGraphs;  // owned; null where a set has no machine
  static inline bool s_preloadAnimations = false;
};
