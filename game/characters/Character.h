// Character: the combat-capable actor, base of the hero, the NPCs and the bosses: a model object
// with health and mana and their maxima, the weapon sets, the current set and its re-equip, the
// mount it rides, and its running state machine. Movement and combat arrive with the combat code.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/WeaponSets.h"
#include "game/level/ModelObject.h"

class CharacterState;

class Character : public ModelObject {
 public:
  Character() { m_weaponSets.SetOwner(this); }

  // The maxima of the character's definition.
  virtual float GetMaxHealth() const { return m_maxHealth; }
  virtual float GetMaxMana() const { return m_maxMana; }
  void SetMaxima(float maxHealth, float maxMana) {
    m_maxHealth = maxHealth;
    m_maxMana = maxMana;
  }
  virtual int32_t GetWeaponSet() const { return m_weaponSet; }
  // Records the set and switches the weapon sets to it when it exists and is not current.
  virtual void SetWeaponSet(int32_t index);
  // Told by the weapon sets after a switch; nothing for a plain character.
  virtual void OnWeaponSetChanged() {}
  // Applies the current set again (its weapons hung on anew) when one of its weapons is shown,
  // unless the character rides a mount or a quick-time prompt is shown.
  void ReequipWeaponSet();

  // The creature the character rides; null when none.
  Character* GetMount() const { return m_mount; }
  void SetMount(Character* mount) { m_mount = mount; }

  WeaponSets& GetWeaponSets() { return m_weaponSets; }
  // Whether the character's definition marks it as one that blocks attacks (the level settings'
  // block-breaker prompt); false until definitions say otherwise.
  virtual bool IsAttackBlocker() const { return false; }

  // ---- State machine: what the running state machine asks of its owner ----
  // 0 plain character, 1 hero, 2 NPC, 3 proxy, 4 boss.
  virtual int32_t GetKind() const { return 0; }
  // The active machine: the one a weapon set selected, else the character's own.
  CharacterStateMachine* GetStateMachine() { return m_activeMachine ? m_activeMachine : &m_stateMachine; }
  CharacterStateMachine& GetOwnStateMachine() { return m_stateMachine; }
  // Makes the machine (null: the character's own) the active one and resets its events.
  void SetStateMachine(CharacterStateMachine* machine);
  // The machine's step, then the character's reaction to its flag word.
  void UpdateStateMachine(int32_t dtMs);
  virtual void HandleStateFlags() {}
  void ApplyPendingState() { GetStateMachine()->ApplyPendingState(); }
  // The model object's forms (by state index) stay callable beside the machine's hooks.
  using ModelObject::OnStateEntered;
  using ModelObject::OnStateLeft;
  virtual void OnStateEntered() {}
  // The anchor point may be replaced by a stored point when leaving some states.
  virtual void OnStateLeft(Vector3& anchor) { (void)anchor; }
  virtual void SwitchSpecialAttack(CharacterState* oldState, CharacterState* newState) {
    (void)oldState;
    (void)newState;
  }
  virtual void ResetRootMotion() { StoreRootMotionReference(); }
  // Keeps the "Movement_Dummy" pose as the root-motion reference when the model has one.
  void StoreRootMotionReference();
  // A forced change of the active machine to the label's state, with the ride actor.
  virtual void SetStateByLabel(int32_t label, int32_t table);
  virtual void RemoveParasites() {}
  // Health minus the damage; dies at 0 when allowed.
  void TakeHit(Character* attacker, float damage, bool mayDie);
  int32_t GetStateType();
  bool HasStateLabel(int32_t label, int32_t table);
  void Update(int32_t dtMs) override;
  // Keeps a runtime emitter on the index-th "DummyE_" dummy, finishing the one that was there.
  void SetDummyEmitter(int32_t index, int32_t emitterIndex);
  int32_t GetDummyEmitter(int32_t index) const;

  int32_t m_hurtTimer = 0;
  bool m_scriptedTurn = false;
  int32_t m_rideActor = 0;
  Vector3 m_rootMotionPosition;
  Quaternion m_rootMotionRotation;
  // ---- end of the state-machine block ----

  float m_health = 0.0f;
  float m_mana = 0.0f;
  // Set once the character has died; sound definitions stay still while the hero's is set.
  bool m_dead = false;

 protected:
  WeaponSets m_weaponSets;
  float m_maxHealth = 0.0f;
  float m_maxMana = 0.0f;
  int32_t m_weaponSet = 0;
  Character* m_mount = nullptr;  // not owned
  CharacterStateMachine m_stateMachine;
  CharacterStateMachine* m_activeMachine = nullptr;  // not owned; null: m_stateMachine
  std::vector<int32_t> m_dummyEmitters;  // EmmiterMgr slots by "DummyE_" index, -1 none
};
