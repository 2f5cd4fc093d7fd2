// Character: the combat-capable actor, base of the hero, the NPCs and the bosses: a model object
// with health and mana and their maxima, the weapon sets, the current set and its re-equip, the
// mount it rides, its running state machine, and what the movement needs: its motion record and
// movement controller, gravity, probe height and the hooks the controller calls, and its combat
// side: hits, death, hit bits, elements and parasites. Split by operation group: making, the step,
// drawing, props and saves (Character.cpp), the state machine's hooks (CharacterStateHooks.cpp),
// motion, jumps and lifts (CharacterMotion.cpp), riding (CharacterRides.cpp), combat
// (CharacterHits.cpp) and what the movement asks (CharacterMovementExtras.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "game/application/ImpactEffects.h"
#include "game/application/MathHelpers.h"
#include "game/characters/CharacterShadows.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/WeaponSets.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"
#include "game/level/ModelObject.h"

class AttackDef;
class CharacterDef;
class ClawPathMover;
class CharacterState;
class PathCurve;
class PropInstance;
class StateMachineLibrary;
class Stream;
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

class Character : public ModelObject, private ModelHooks {
 public:
  Character();
  ~Character() override;

  // The definition's "HP" and "Mana"; without a definition the maxima set here.
  virtual float GetMaxHealth() const;
  virtual float GetMaxMana() const;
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
  void SetMount(Character* mount) {
    if (mount != m_mount) ++s_mountChanges;
    m_mount = mount;
  }
  // Counts every character's mount changes (what a rider's position is read from).
  static uint32_t MountChanges() { return s_mountChanges; }

  WeaponSets& GetWeaponSets() { return m_weaponSets; }
  CharacterShadows& GetShadows() { return m_shadows; }
  // Whether the character's definition marks it as one that blocks attacks (the level settings'
  // block-breaker prompt); false until definitions say otherwise.
  virtual bool IsAttackBlocker() const { return false; }

  // ---- State machine: what the running state machine asks of its owner ----
  // The active machine: the one a weapon set selected, else the character's own.
  CharacterStateMachine* GetStateMachine() { return m_activeMachine ? m_activeMachine : &m_stateMachine; }
  CharacterStateMachine& GetOwnStateMachine() { return m_stateMachine; }
  // Makes the machine (null: the character's own) the active one and resets its events; with
  // enterDefault and a definition, enters the definition's "DefaultState". The AI switched off
  // by the state left behind comes back on.
  void SetStateMachine(CharacterStateMachine* machine, bool enterDefault = false);
  // The machine's step, then the character's reaction to its flag word.
  void UpdateStateMachine(int32_t dtMs);
  // Reacts to the active machine's owner-flag word, then sets it back to 1 (nothing new).
  virtual void HandleStateFlags();
  void ApplyPendingState() { GetStateMachine()->ApplyPendingState(); }
  // The model object's forms (by state index) stay callable beside the machine's hooks.
  using ModelObject::OnStateEntered;
  using ModelObject::OnStateLeft;
  // The new state's weapon change and weapon action, and the mount's ride state.
  virtual void OnStateEntered();
  // Hit bit, weapon action and the movement's hook; the anchor may be replaced by the movement.
  virtual void OnStateLeft(Vector3& anchor);
  virtual void SwitchSpecialAttack(CharacterState* oldState, CharacterState* newState) {
    (void)oldState;
    (void)newState;
  }
  virtual void ResetRootMotion() { StoreRootMotionReference(); }
  // Keeps the "Movement_Dummy" pose as the root-motion reference when the model has one.
  void StoreRootMotionReference();
  // A forced change of the active machine to the label's state, with the ride actor.
  virtual void SetStateByLabel(int32_t label, int32_t table);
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

  float m_health = 100.0f;
  float m_mana = 0.0f;
  // Set once the character has died; sound definitions stay still while the hero's is set.
  bool m_dead = false;
  // Dead, or worn to nothing by a hit that could not kill: no blow lands on it any more, so
  // nobody aims at it.
  bool IsDeadOrDying() const { return m_dead || m_health <= 0.0f; }

  // --- Movement: body, gravity, the controller and the hooks it calls ---------------------------
  static constexpr int32_t kKindPlain = 0;
  static constexpr int32_t kKindHero = 1;
  static constexpr int32_t kKindNpc = 2;
  static constexpr int32_t kStateLabelTable = 0;
  static constexpr int32_t kRideLabelTable = 4;


  // 0 plain, 1 hero, 2 NPC, 3 proxy, 4 boss.
  virtual int32_t GetKind() const { return kKindPlain; }
  // The mount's while riding, else the model's.
  virtual void GetCharacterPosition(Vector3& out) const;
  // True while GetCharacterPosition is this class's own (the mount's position, else the model's
  // root): callers that read it for every pair of a crowd may then read it without the virtual
  // call. A class that replaces GetCharacterPosition clears it.
  bool HasModelPosition() const { return m_modelPosition; }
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

  // ---- Character data model: definition, lifecycle, jumps, lifts, props, riding, saves ----
  static constexpr int32_t kKindProxy = 3;
  static constexpr int32_t kKindBoss = 4;
  static constexpr int32_t kHeroRecordType = 86;
  static constexpr int32_t kNpcRecordType = 88;
  static constexpr int32_t kPropSlots = 6;
  static constexpr int32_t kHitBits = 128;
  // Owner-flag bits of the active machine.
  static constexpr uint32_t kFlagNothingNew = 1;
  static constexpr uint32_t kFlagStateChanged = 0x2;
  static constexpr uint32_t kFlagAttackStarted = 0x4;
  static constexpr uint32_t kFlagJump = 0x8;
  static constexpr uint32_t kFlagFall = 0x10;
  static constexpr uint32_t kFlagRemove = 0x20;
  static constexpr uint32_t kFlagAttackEnded = 0x40;
  static constexpr uint32_t kFlagGrabEdge = 0x80;
  static constexpr uint32_t kFlagGroundMode = 0x100;
  static constexpr uint32_t kFlagStateType16 = 0x200;
  static constexpr uint32_t kFlagFatality = 0x400;
  static constexpr uint32_t kFlagRide = 0x800;
  static constexpr uint32_t kFlagHurtEnded = 0x1000;
  enum LiftState : int32_t { kLiftNone = 0, kLiftRising = 1, kLiftHanging = 2 };

  // Binds the definition's model and machine, the movement, health, mana and the weapon sets.
  void Start() override;
  // Placement, hit-by aging, the machine, the movement step (unless frozen, riding, suspended or
  // stunned), the stun clock, the model and the attached props.
  void Update(int32_t dtMs) override;
  // Keeps the library and takes the model block from the definition at Start.
  virtual void LoadWithLibrary(LevelNode* record, StateMachineLibrary* library);
  // The model object's state, then health, mana, dead and the weapon set.
  bool SaveState(Stream& out) override;
  // The same order; a stored dead flag kills again, a live one revives a dead character.
  bool LoadState(Stream& in) override;
  Vector3 GetTargetPoint() const override;
  void CopyPathAttachment(const PlacementBlock& source) override;
  // Model, weapons and props follow; the shadows only when riding nothing.
  virtual void SetVisible(bool visible);
  // The model, then the current weapons.
  void PrepareRender() override;
  // The model's stages, with the shadows and the weapons beside them.
  void PrefetchPrepare(int stage) const override;
  virtual void ResolveDefinition() {}
  // The external velocity × dt while it is active; else the vector is left.
  virtual void GetVelocity(int32_t dtMs, Vector3& inOut) const;
  virtual void OnJumpStarted();
  virtual void OnStateType16Entered() {}
  // The hero's fatality state and ride start reach the finishing moves; nothing for others.
  virtual void OnFatalityStarted();
  virtual void OnRideStarted();
  virtual void OnJumpDescent();
  virtual bool CanBePushLifted() const { return false; }
  virtual float GetFlyingDistance() const { return 0.0f; }
  virtual int32_t TakeProjectileSlot() { return 1; }
  virtual int32_t OnAttackHitConfirmed() { return 0; }
  virtual void OnSpecialAttackStopped(void* specialAttack) { (void)specialAttack; }
  virtual void OnTemporaryWeaponSetEnded() {}
  virtual int32_t GetEnemyBurningProp() const { return 0; }
  virtual int32_t GetEnemyFrostProp() const { return 0; }
  virtual int32_t GetEnemyAirProp() const { return 0; }
  virtual bool IsImpactedIfInvulnerable() const { return false; }
  virtual void PostAIEvent() {}
  virtual void UpdateJump();
  virtual void UpdateFallTimer(int32_t dtMs);
  // A creature to ride (null dismounts): ride label, actor, path, speed and ramp time (ms).
  virtual void Mount(Character* creature, int32_t rideLabel, int32_t rideActor, PathCurve* ridePath,
                     float rideSpeed, float rampTimeMs);
  // An NPC's brain stops while ridden and starts again after; nothing for others.
  virtual void SetBrainEnabled(bool enabled, bool resume) { (void)enabled, (void)resume; }
  // A state put on the character from outside its brain (a push, an event's transition): an
  // NPC's thinking brain pauses until that state has played out; nothing for others.
  virtual void PauseBrainForState() {}

  // ---- Combat: hits, death, hit bits, elements and parasites (CharacterHits.cpp) ----
  static constexpr int32_t kHurtLabelTable = 1;

  struct Parasite {
    Character* source = nullptr;  // the clinging NPC; not owned
    float speedReduction = 0.0f;  // percent
    float damage = 0.0f;          // per 1000 ms
  };

  // Takes a hit bit from the pool; a ridden creature picks its own target; faces the target,
  // lunges at it within the attack's link radius and aims at its target point.
  virtual void OnAttackStarted();
  // Whom the character's attacks aim at (an NPC keeps its own).
  virtual Character* GetCombatTarget() const { return m_target; }
  virtual void SetCombatTarget(Character* target) { m_target = target; }
  // The character nearest the ridden creature's line of attack within the attack's range and
  // the aim cone of its current weapons.
  Character* FindRiddenTarget(float range);
  // For the definition's right or left claw weapon: the world position of the gameplay data's
  // claw dummy; false (out untouched) for other weapons or without the dummy.
  bool GetClawDummyPosition(int32_t weapon, Vector3& out);
  // A character carried by a weapon follows it while airborne; the attacker's weapons let go
  // once its "WLINK_" window has passed.
  void UpdateWeaponLink(int32_t dtMs);
  static Vector3 CarryDummyPosition(WeaponInstance* weapon);
  // Set while a tutorial shows: nobody can be hit.
  static void SetTutorialInvulnerable(bool on) { s_tutorialInvulnerable = on ? 1 : 0; }
  static bool IsTutorialInvulnerable() { return s_tutorialInvulnerable != 0; }
  // An attack that hands over to the next weapon set does so when it ends.
  virtual void OnAttackEnded();
  virtual void OnHurtEnded();
  virtual void Remove();
  // Executes the attacks whose damage events the step crossed, then the weapons' trails.
  virtual void UpdateAttack(int32_t dtMs, CharacterState* state);
  // Colliders off, dead, parasites let go and the coral ring ended.
  virtual void Die(int32_t flag);
  virtual void Revive();
  // Returns the swing's hit bit to the pool.
  virtual void ReleaseHitBit();
  // The pool of swing hit bits all characters share; cleared at every level load.
  static SlotBitset& HitBitPool();
  static void ClearHitBitPool();
  // The attacker's bit goes into the hit-by set; cheats and debug options change the damage; at
  // 0 health a character that may die dies once, throwing off its rider.
  void TakeHit(Character* attacker, float damage, bool mayDie);
  virtual bool IsBlocking(Character* attacker);
  int32_t GetHitBit() const { return m_hitBit; }
  void SetHitBit(int32_t bit) { m_hitBit = bit; }
  bool WasHitBy(int32_t bit) const;
  void MarkHitBy(int32_t bit);
  // Step: forget the bits the pool no longer holds.
  void ForgetReleasedHitBits();
  // The event index of a "WLINK_" marker in this step's window (weapon flagged carrying), or -1.
  virtual int32_t OnHitLanded(Character* target, WeaponInstance* weapon);
  virtual void OnHurt(Character* attacker, AttackDef* attack);
  virtual void OnAttackBlocked() {}
  virtual void CountHurt(Character* attacker, float damage);
  virtual void OnKilled() {}
  void SpendMana(float amount);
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
  // Told by a host that is being destroyed, so the parasite keeps no pointer to it.
  virtual void ForgetHost(Character* host) { (void)host; }
  // The NPC block stages; a plain character has none.
  virtual bool ConsumeBlockHealth(float damage) {
    (void)damage;
    return false;
  }
  virtual void EndBlockStages() {}
  // The hero's hit-chain bonus (percent) and its current set's damage multiplier.
  virtual float GetHitTierBonusDamage() const { return 0.0f; }
  virtual float GetDamageMultiplier() const { return 1.0f; }
  // Previous and current animation time of this step.
  int32_t GetPreviousAnimTime() const;
  int32_t GetAnimTime() const;
  int32_t GetRecordType() const { return GetClassId(); }
  std::vector<Parasite> m_parasites;
  ImpactSpawnResult m_coralEffect;
  static uint8_t s_tutorialInvulnerable;
  // ---- end of combat ----

  CharacterDef* GetDefinition() const { return m_definition; }
  void SetDefinition(CharacterDef* definition) { m_definition = definition; }
  StateMachineLibrary* GetLibrary() const { return m_library; }
  void FaceTowards(const Vector3& point);
  // Props by slot (0 ground, 1 and 4 on the ground, 2 and 5 in the air, 3 burn, 4 frost, 5 air).
  void AttachProp(int32_t propDefId, int32_t slot);
  void RemoveProp(int32_t slot);
  void SetPropsVisible(bool visible);
  void UpdateProps();
  PropInstance* GetProp(int32_t slot) const { return slot >= 0 && slot < kPropSlots ? m_props[slot] : nullptr; }
  // A push-lift over durationMs: distance forward, peak height up; lockState holds the machine.
  void StartLift(int32_t durationMs, float distance, float height, const Quaternion& rotation, bool lockState,
                 bool rising);
  void UpdateLift();
  // The arc itself, whoever may be lifted: over durationMs, distance forward and peak height up;
  // without height the push slows to a stop after the distance.
  void StartArc(int32_t durationMs, float distance, float height, const Quaternion& rotation);
  // A ballistic push-lift along the rotation for one that can be push-lifted; fitAnimation plays
  // the state's animation over the duration, setHurtTimer holds the hurt timer as long.
  void Launch(int32_t durationMs, float distance, float height, const Quaternion& rotation, bool fitAnimation,
              bool setHurtTimer);
  void UpdateTargetEvents();
  // Made at start for a character that holds a claw weapon; null otherwise.
  ClawPathMover* GetClawPathMover() const { return m_clawPathMover.get(); }
  // A restart or loop the model reported: its pose now, and the root-motion reference anew.
  void TakeAnimationRestart();
  // The controller's grab ahead unless already hanging.
  void TryGrabEdgeAhead();
  // True when this character's team is 0 or the other's team is among its friendly teams.
  bool IsFriendOf(const Character* other) const;

  std::vector<int32_t> m_friendlyTeams;
  CharacterDef* m_definition = nullptr;  // not owned
  int32_t m_team = 0;
  StateMachineLibrary* m_library = nullptr;  // not owned
  Character* m_lastAttacker = nullptr;       // not owned
  Vector3 m_stepStartPosition;
  float m_jumpForwardSpeed = 0.0f;
  float m_jumpStartHeight = 0.0f;
  Character* m_target = nullptr;  // not owned
  Vector3 m_targetPoint;
  WeaponInstance* m_carryingWeapon = nullptr;  // not owned
  Vector3 m_carryOffset;
  bool m_lungeEnabled = true;
  bool m_rootRotation = false;
  bool m_externalVelocityActive = false;
  Vector3 m_externalVelocity;
  PathCurve* m_ridePath = nullptr;  // not owned
  float m_rideProgress = 0.0f;
  float m_rideSpeed = 0.0f;
  float m_rideAcceleration = 0.0f;
  int32_t m_parasiteTimer = 0;
  SlotBitset m_hitBy;
  // False while no bit of m_hitBy can be set: the step then skips the words (a miss per NPC).
  // Only MarkHitBy sets bits; whatever clears them may leave this true.
  bool m_hitByAny = false;
  bool m_flying = false;
  int32_t m_hurtCount = 0;
  bool m_aiPaused = false;
  int32_t m_frostTime = 0;
  float m_frostFactor = 0.0f;
  int32_t m_burnTime = 0;
  float m_burnDamage = 0.0f;
  std::unique_ptr<ClawPathMover> m_clawPathMover;
  PropInstance* m_props[kPropSlots] = {};  // owned by the prop manager
  AttackDef* m_currentAttack = nullptr;    // not owned
  bool m_propsVisible = false;
  int32_t m_hitBit = -1;
  int32_t m_liftState = kLiftNone;
  int32_t m_fallTimer = 0;
  bool m_targetCycleMark = false;
  int32_t m_coralState = -1;
  int32_t m_coralTimer = 0;
  int32_t m_coralDuration = 0;
  float m_coralRadius = 0.0f;
  // The machine's lock timer while lifted (ms; -1 held until landing) and its clock.
  int32_t m_lockTimer = 0;
  int32_t m_lockClock = 0;
  // Read by the NPC, AI and combat code.
  bool m_wait = false;
  float m_turnRate = 0.0f;  // radians per second
  bool m_aiOff = false;
  bool m_groundRotation = false;
  bool m_spawnedOutside = false;
  void* m_lastProjectile = nullptr;  // not owned
  // ---- end of the character data model ----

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
  bool m_changingWeaponByState = false;
  bool m_movementSuspended = false;
  int32_t m_stunTime = 0;
  float m_implosionPull = 0.0f;  // the implode attack's pull accumulator
  mutable CharacterStateInfo m_stateInfo;  // GetCurrentStateInfo's answer
  // The definition's movement values until definitions arrive: "Collision", "DamageBox",
  // "RollingBoxHeight" and "Weight".
  Vector3 m_collisionSize;
  Vector3 m_damageBox;
  float m_rollingBoxHeight = 0.0f;
  float m_weight = 0.0f;
  // --- end of movement -------------------------------------------------------------------------

  // --- Movement extras: what ledges, walls, separation, hazards and proximity ask -------------
  // False unless enabled and alive, and while the current state is frozen (invulnerable).
  virtual bool CanBeHit(int32_t hitBit) const;
  // Event 23: the character pushed into its target.
  virtual void OnBumpedTarget();
  // What the movement reads of the active machine's state for the label; null without one.
  virtual const CharacterStateInfo* GetStateInfoForLabel(int32_t label, int32_t table) const;
  Character* m_currentTarget = nullptr;  // not owned
  mutable CharacterStateInfo m_labelStateInfo;  // GetStateInfoForLabel's answer
  // --- end of movement extras ------------------------------------------------------------------

 protected:
  CharacterShadows m_shadows;
  WeaponSets m_weaponSets;
  float m_maxHealth = 0.0f;
  float m_maxMana = 0.0f;
  int32_t m_weaponSet = 0;
  Character* m_mount = nullptr;  // not owned; written through SetMount
  static uint32_t s_mountChanges;
  bool m_modelPosition = true;   // see HasModelPosition
  CharacterStateMachine m_stateMachine;
  CharacterStateMachine* m_activeMachine = nullptr;  // not owned; null: m_stateMachine
  std::vector<EmitterHandle> m_dummyEmitters;  // by "DummyE_" index

 private:
  // The model instance's calls answered by the character.
  bool OnModelVisible(bool visible) override {
    SetVisible(visible);
    return true;
  }
  bool OnModelRotation(const Quaternion& rotation) override {
    SetRotation(rotation);
    return true;
  }
  bool OnModelResetRootMotion() override {
    ResetRootMotion();
    return true;
  }
  bool OnModelGetPosition(Vector3& out) const override {
    GetCharacterPosition(out);
    return true;
  }
  bool OnModelGetRotation(Quaternion& out) const override {
    GetRotation(out);
    return true;
  }
};
