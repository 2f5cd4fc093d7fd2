// Character: the combat-capable actor, base of the hero, the NPCs and the bosses: a model object
// with health and mana and their maxima, the weapon sets, the current set and its re-equip, the
// mount it rides, its running state machine, and what the movement needs: its motion record and
// movement controller, gravity, probe height and the hooks the controller calls. Combat arrives
// with the combat code.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "game/application/ImpactEffects.h"
#include "game/application/MathHelpers.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/WeaponSets.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"
#include "game/level/ModelObject.h"

class AttackDef;
class ImpactDef;
class CharacterState;
class WeaponInstance;

// What the movement code reads of a state of the active machine: its flag word, StateType,
// StateLabel, "FallSpeedVal" (0 unless used) and "yawDelta" (degrees).
struct CharacterStateInfo {
  uint32_t flags = 0;
  int32_t stateType = -1;
  int32_t stateLabel = -1;
  float fallSpeed = 0.0f;
  float yawDelta = 0.0f;
};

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
  int32_t GetStateType();
  virtual bool HasStateLabel(int32_t label, int32_t table) const;
  // Keeps a runtime emitter on the index-th "DummyE_" dummy, finishing the one that was there.
  void SetDummyEmitter(int32_t index, int32_t emitterIndex);
  int32_t GetDummyEmitter(int32_t index) const;

  int32_t m_hurtTimer = 0;
  bool m_scriptedTurn = false;
  int32_t m_rideActor = 0;
  Vector3 m_rootMotionPosition;
  Quaternion m_rootMotionRotation;
  // ---- end of the state-machine block ----

  // ---- Combat: hits, death, hit bits, elements and parasites (CharacterHits.cpp) ----
  static constexpr int32_t kHitBits = 128;
  static constexpr int32_t kHeroRecordType = 86;
  static constexpr int32_t kNpcRecordType = 88;
  static constexpr int32_t kHurtLabelTable = 1;

  struct Parasite {
    Character* source = nullptr;  // the clinging NPC; not owned
    float speedReduction = 0.0f;  // percent
    float damage = 0.0f;          // per 1000 ms
  };
  // Knock-back handed to StartLift: duration (ms), horizontal distance, height.
  struct LiftParams {
    float time = 0.0f;
    float distance = 0.0f;
    float height = 0.0f;
  };

  // The global pool of swing bits, 128 bits, shared by every character.
  static SlotBitset& HitBitPool();
  // The attacker's bit goes into the hit-by set; cheats and debug options change the damage; at
  // 0 health a character that may die dies once, throwing off its rider.
  void TakeHit(Character* attacker, float damage, bool mayDie);
  bool CanBeHit(int32_t hitBit);
  bool IsBlocking(Character* attacker);
  void OnAttackStarted();
  void OnAttackEnded();
  void ReleaseHitBit();
  int32_t GetHitBit() const { return m_hitBit; }
  void SetHitBit(int32_t bit) { m_hitBit = bit; }
  bool WasHitBy(int32_t bit) const;
  void MarkHitBy(int32_t bit);
  // Step: forget the bits the pool no longer holds.
  void ForgetReleasedHitBits();
  // The event index of a "WLINK_" marker in this step's window (weapon flagged carrying), or -1.
  int32_t OnHitLanded(Character* target, WeaponInstance* weapon);
  void OnHurt(Character* attacker, AttackDef* attack);
  virtual void OnAttackBlocked() {}
  virtual void OnAttackHitConfirmed() {}
  void CountHurt(Character* attacker, float damage);
  void OnHurtEnded();
  void Die(int32_t flag);
  void Revive();
  void Remove();
  virtual void OnKilled() {}
  void SpendMana(float amount);
  bool IsFriendOf(const Character* other) const;
  void StartFrost(int32_t durationMs, float factor);
  void StartBurn(int32_t durationMs, float damage);
  // Frost slows the rest of the step: dt is scaled while frozen.
  void UpdateFrost(int32_t& dtMs);
  void UpdateBurn(int32_t dtMs);
  void AddParasite(Character* source, float speedReduction, float damage);
  void RemoveParasitesOf(Character* source);
  void ClearParasites();
  // The coral ring of a "CORAL_" marker: grows, shrinks or stays, stunning the target inside.
  void UpdateCoral(int32_t dtMs);
  // Parasite damage every 1000 ms and the speed they take away.
  void UpdateParasites(int32_t dtMs);
  // Told to let go of its host (an NPC parasite): by default it takes a killing hit.
  virtual void DetachParasite(Character* host);
  virtual void PostAIEvent(int32_t event) { (void)event; }
  virtual bool IsImpactedIfInvulnerable() const { return false; }
  // The NPC block stages; a plain character has none.
  virtual bool ConsumeBlockHealth(float damage) {
    (void)damage;
    return false;
  }
  virtual void EndBlockStages() {}
  // The hero's hit-chain bonus (percent) and its current set's damage multiplier.
  virtual float GetHitTierBonusDamage() const { return 0.0f; }
  virtual float GetDamageMultiplier() const { return 1.0f; }
  // Turns to face the point (horizontally).
  void FaceTowards(const Vector3& point);
  // Knock-back or lift; only while the character can be lifted and time > 0.
  virtual void StartLift(const LiftParams& lift, const Quaternion& rotation, bool lockState, bool rising);
  // Previous and current animation time of this step.
  int32_t GetPreviousAnimTime() const;
  int32_t GetAnimTime() const;
  int32_t GetRecordType() const { return GetClassId(); }

  AttackDef* m_currentAttack = nullptr;  // the attack being executed; not owned
  Character* m_lastAttacker = nullptr;  // not owned
  Character* m_target = nullptr;        // not owned
  Vector3 m_targetPoint;
  int32_t m_hitBit = -1;
  uint32_t m_hitBy[kHitBits / 32] = {};
  int32_t m_hurtCount = 0;
  bool m_targetCycleMark = false;
  int32_t m_team = 1;
  uint32_t m_friendlyTeams = 0;  // bit t: team t is a friend
  int32_t m_frostTime = 0;
  float m_frostFactor = 1.0f;
  int32_t m_burnTime = 0;
  float m_burnDamage = 0.0f;
  std::vector<Parasite> m_parasites;
  int32_t m_parasiteTimer = 0;
  int32_t m_coralState = -1;  // 0 growing, 1 shrinking, 2 full; -1 none
  int32_t m_coralTimer = 0;
  int32_t m_coralDuration = 0;
  float m_coralRadius = 0.0f;
  ImpactSpawnResult m_coralEffect;
  bool m_propsVisible = true;
  bool m_shadowsHidden = false;
  bool m_liftable = true;
  LiftParams m_lastLift;  // the last knock-back started
  bool m_lastLiftLocked = false;
  bool m_lastLiftRising = false;
  // The definition's combat values until definitions carry them: "IsAffectedByFrost",
  // "IsAffectedByFire", "LiftHeight", "LiftCenitTime", "LiftPushUpTime", the "Hurt" labels by
  // hurt count and the NPC's "MountHurtDamage".
  bool m_affectedByFrost = false;
  bool m_affectedByFire = false;
  float m_liftHeight = 0.0f;
  int32_t m_liftCenitTime = 0;
  int32_t m_liftPushUpTime = 0;
  std::vector<int32_t> m_hurtLabels;
  float m_mountHurtDamage = 0.0f;
  ImpactDef* m_impactedImpact = nullptr;  // "Impacted"; not owned
  // The NPC definition's "ChangeWeaponSetWithHits" and its resolved impact.
  bool m_changeWeaponSetWithHits = false;
  ImpactDef* m_changeWeaponSetImpact = nullptr;
  // ---- end of combat ----

  float m_health = 0.0f;
  float m_mana = 0.0f;
  // Set once the character has died; sound definitions stay still while the hero's is set.
  bool m_dead = false;

  // --- Movement: body, gravity, the controller and the hooks it calls ---------------------------
  static constexpr int32_t kKindPlain = 0;
  static constexpr int32_t kKindHero = 1;
  static constexpr int32_t kKindNpc = 2;
  static constexpr int32_t kStateLabelTable = 0;
  static constexpr int32_t kRideLabelTable = 4;

  // Model, placement and the movement controller with the body size of "Collision".
  void Start() override;
  // The state machine's step, then placement attachment, the movement step (unless frozen,
  // riding, suspended or stunned) and the model's animation.
  void Update(int32_t dtMs) override;

  // 0 plain, 1 hero, 2 NPC, 3 proxy, 4 boss.
  virtual int32_t GetKind() const { return kKindPlain; }
  // The mount's while riding, else the model's.
  virtual void GetCharacterPosition(Vector3& out) const;
  virtual void GetRotation(Quaternion& out) const;
  // Turns the model and refreshes the facing axes when the rotation differs.
  virtual void SetRotation(const Quaternion& rotation);
  // The current state of the active machine; null without one.
  virtual const CharacterStateInfo* GetCurrentStateInfo() const;
  // An event for the active machine; true when it changed the state.
  virtual bool SendStateEvent(int32_t event);
  // Bits for the NPC brain's current behaviour (1: blocked by an edge).
  virtual void PostBrainFlags(uint32_t bits) { (void)bits; }
  // Event 0; the vertical motion stops when that changed the state or the state is a hurt one.
  virtual void OnLanded();
  // Forwarded to the rider, else event 16.
  virtual void RequestDismount(bool blocked, bool slid);
  virtual void OnMovementModeChanged() {}
  // The step's root motion into the motion record.
  virtual void UpdateRootMotion(int32_t dtMs);
  // Back to ground mode with the fall's vertical speed and acceleration.
  void StartFall();
  void ResetMovementMode() { m_movement.SetMode(MovementController::kModeGround); }
  // Stores the normalised direction (unchanged for a zero one); null stores (0, 0, -1).
  void SetGravityDirection(const Vector3* direction);
  void SetGravityStrength(float strength);
  void SetProbeHeight(float height);

  MotionState& GetMotionState() { return m_motion; }
  MovementController& GetMovementController() { return m_movement; }
  const MovementController& GetMovementController() const { return m_movement; }
  Character* GetRider() const { return m_rider; }
  void SetRider(Character* rider) { m_rider = rider; }

  MotionState m_motion;
  MovementController m_movement;
  Vector3 m_gravityDirection = Vector3(0.0f, 0.0f, -1.0f);
  float m_gravityStrength = 1.0f;
  Vector3 m_upVector = Vector3(0.0f, 0.0f, 1.0f);
  float m_probeHeight = 1.0f;
  Vector3 m_upOffset = Vector3(0.0f, 0.0f, 1.0f);
  float m_pushStrength = 1.0f;
  int32_t m_activeIndex = -1;
  Character* m_rider = nullptr;  // not owned
  bool m_movementSuspended = false;
  int32_t m_stunTime = 0;
  Vector3 m_implosionPull;
  mutable CharacterStateInfo m_stateInfo;  // GetCurrentStateInfo's answer
  // The definition's movement values until definitions arrive: "Collision", "DamageBox",
  // "RollingBoxHeight" and "Weight".
  Vector3 m_collisionSize;
  Vector3 m_damageBox;
  float m_rollingBoxHeight = 0.0f;
  float m_weight = 0.0f;
  // --- end of movement -------------------------------------------------------------------------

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
