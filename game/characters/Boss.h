// Boss: the character class of the level's bosses (record type 215). A boss has no character
// definition: its record names the state machine, the material and the node materials itself,
// and its "BossType" picks the class the level factory builds (RegisterBossKinds). The plain boss
// enters state label 0 at start and then only follows its timed moves and placement.
#pragma once
#include <cstdint>

#include "game/characters/Character.h"

class LevelNode;
class StateMachineLibrary;

class Boss : public Character {
 public:
  static constexpr int32_t kRecordType = 215;
  // "BossType" values; any other value (or none) builds a plain boss.
  static constexpr int32_t kManticore = 0;
  static constexpr int32_t kSelene = 1;
  static constexpr int32_t kColossus = 2;
  static constexpr int32_t kInvulnerable = 3;
  static constexpr int32_t kPlainVariant = -1;

  // A boss has no character step: its model-object step moves it along its placement.
  Boss() { m_model.m_placementDrivesModel = true; }

  // The model object's load (no definition), the library kept, "StateMachine", "Material" and,
  // only for a material below 0, "NodeMaterials". A record without "Material" reads as -1.
  void LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) override;
  // Keeps the boss's machine when the library drops the unused ones; nothing without a library.
  void MarkStateMachineUsed(StateMachineLibrary* library) const;
  // Model, its own machine from the library (active, events reset), state label 0 and a movement
  // controller with a 5 x 5 x 5 body. A machine the library lacks leaves the boss without states.
  void Start() override;
  // The timed move and the placement only: the plain boss's machine never steps.
  void Update(int32_t dtMs) override;
  // The model, then the weapons of its sets.
  void PrepareRender() override;
  int32_t GetKind() const override { return kKindBoss; }
  // The "BossType" of the class (a plain boss: kPlainVariant).
  virtual int32_t GetBossType() const { return kPlainVariant; }

  int32_t GetStateMachineId() const { return m_stateMachineId; }
  int32_t GetMaterialId() const { return m_materialId; }

 protected:
  int32_t m_stateMachineId = -1;
  int32_t m_materialId = -1;
};

// Registers record type 215 for every "BossType" row of the level factory: each creator builds
// its class, loads it with the level's machine library and marks that machine used.
void RegisterBossKinds();
void UnregisterBossKinds();
