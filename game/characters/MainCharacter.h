// MainCharacter: the player's hero (record type 86), the one character the HUD controls steer.
// It adds to the character its definition (MCDef), the five HUD controls it polls, the orb account
// and weapon-set requests, the hit chain, the meteor crown that limits projectiles, the spear
// emitters, auto-aim, rail flight on paths and riding. Split by operation group: construction and
// the step (MainCharacter.cpp), controls and flight (MainCharacterControls.cpp), weapons, orbs and
// the crown (MainCharacterArms.cpp), death, revival and rides (MainCharacterRides.cpp).
#pragma once
#include <cstdint>
#include <memory>

#include "game/characters/Character.h"
#include "game/level/ModelInstance.h"

class CameraMgr;
class ClawPathMover;
class Destructible;
class MCDef;
class Npc;
class ParticleEmitter;
class SwipeArea;
class TouchButton;
class VirtualStick;

class MainCharacter : public Character {
 public:
  static constexpr int32_t kRecordType = 86;
  static constexpr int32_t kOutOfCombatMs = 5000;
  static constexpr int32_t kDeathSound = 108;
  static constexpr int32_t kDashSound = 308;
  // Input slots of the state machine the controls feed.
  enum InputSlot : int32_t { kSlotStick = 0, kSlotSwipe = 1, kSlotButton = 2, kSlotWeaponSet = 3, kSlotAction = 7 };
  // Element kinds of the weapon sets' upgrade slots.
  enum Element : int32_t { kRock = 0, kAir = 1, kFrost = 2, kFire = 3 };

  // What SetFlyParams stores, in its argument order.
  struct FlyParams {
    float maxSpeed = 0.0f;
    float minAcceleration = 0.0f;
    float maxAcceleration = 0.0f;
    float deceleration = 0.0f;  // per second
    int32_t maxRoll = 0;        // degrees
    int32_t maxPitch = 0;       // degrees
    bool invertSide = false;
    float dashAcceleration = 0.0f;
    float dashMaxSpeed = 0.0f;
    int32_t dashDuration = 0;  // ms
  };

  MainCharacter();
  ~MainCharacter() override;

  // ---- Construction, step, drawing and saves (MainCharacter.cpp) ----
  int32_t GetKind() const override { return kKindHero; }
  // Takes its "MCDef", starts as a character, then its shadow, camera axis, meteors and spear.
  void Start() override;
  void Update(int32_t dtMs) override;
  // While riding, the mount's first "CameraFocus_Dummy" (its position without one).
  void GetPosition(float (&out)[3]) const override;
  void PrepareRender() override;
  // The character's state, then the mana restore delay.
  bool SaveState(Stream& out) override;
  // Keeps the present health and mana (whole numbers) whatever the checkpoint held.
  bool LoadState(Stream& in) override;
  void OnStateEntered() override;
  void CopyPathAttachment(const PlacementBlock& source) override;
  void DetachFromPath(const PlacementBlock& source) override;
  // Finds the "MCDef" the record names and marks it in use.
  void ResolveDefinition() override;
  void OnHurtEnded() override;
  void Remove() override {}
  float GetMaxHealth() const override;
  float GetMaxMana() const override;
  void OnJumpStarted() override;
  void OnStateType16Entered() override;
  void OnMovementModeChanged() override;
  void OnLanded() override;
  bool CanBePushLifted() const override { return true; }
  float GetFlyingDistance() const override { return 0.0f; }
  void UpdateFallTimer(int32_t dtMs) override;
  // The NPC form applies a definition; the hero has nothing to apply.
  void ApplyDefinition(CharacterDef* definition) { (void)definition; }
  void AddWeaponsToRenderList();

  void SetInputControls(VirtualStick* stick, SwipeArea* swipe, TouchButton* button, TouchButton* actionButton,
                        TouchButton* weaponSetButton);
  void SetCameraMgr(CameraMgr* cameras) { m_cameraMgr = cameras; }
  // Level load: the weapons' sweeps, then the upgrade slots.
  void PrepareWeaponSets();
  // The hero's or its mount's placement follows a path.
  bool IsOnPath() const;
  // Rides a mount along a ride path, neither following a path.
  bool IsRidingMount() const;
  // A current state that is no special attack, off any path.
  bool IsInNormalControl();
  MCDef* GetHeroDefinition() const { return m_heroDef; }
  // The level factory's creator: the hero becomes the level's hero with its HUD controls.
  static void RegisterLevelKind();

  // ---- Controls, movement, targeting and flight (MainCharacterControls.cpp) ----
  void HandleHudInput();
  void UpdateStickMovement();
  void GetStickRotation(Quaternion& out) const;
  void UpdateFlight(int32_t dtMs);
  void SetInputAxis(int32_t mode, bool force);
  void SetFlyParams(const FlyParams& params, float sideLimit, float upLimit, float sidePercent, float upPercent);
  const FlyParams& GetFlyParams() const { return m_fly; }
  // False stops the hero's looping state sound and the effects on its dummies (a cinematic
  // takes the stage); true lets them play again from the next state on.
  void SetActive(bool active);
  bool IsActive() const { return m_active; }
  // Takes the controls away: no input, no movement left over, the claw's pull stopped, and the
  // idle state unless the hero rides, hangs or faces a target.
  void StopControl();
  // Gives them back with no movement left over.
  void RestoreControl();
  // The best auto-aim candidate for the state: a character, or (characters not wanted) a
  // destructible marked "autoTarget"; null when none.
  LevelObject* FindAttackTarget(CharacterState* state, bool charactersWanted);
  // The nearest character (over any destructible) within 100; null when none.
  LevelObject* FindNearestTarget();
  void ApproachTarget();
  void OnAttackStarted() override;
  void ReleaseHitBit() override;
  bool IsBlocking(Character* attacker) override;
  void CountHurt(Character* attacker, float damage) override;
  void OnHurt(Character* attacker, AttackDef* attack) override;
  // The direction a rotation faces: (0, -1, 0) turned by it.
  static Vector3 FacingVector(const Quaternion& q);
  // b turned the way the rotation turns (0, -1, 0) into its facing vector.
  static Vector3 TurnLikeFacing(const Quaternion& r, const Vector3& b);
  bool IsInputEnabled() const { return m_inputEnabled; }
  void SetInputEnabled(bool enabled) { m_inputEnabled = enabled; }

  // ---- Weapons, orbs, elements and the meteor crown (MainCharacterArms.cpp) ----
  // The pending request when there is one, else the current set.
  int32_t GetWeaponSet() const override;
  void SetWeaponSet(int32_t index) override;
  void ApplyRequestedWeaponSet();
  void OnWeaponSetChanged() override;
  void OnTemporaryWeaponSetEnded() override;
  int32_t OnHitLanded(Character* target, WeaponInstance* weapon) override;
  int32_t GetOrbs() const { return m_orbs; }
  void SetOrbs(int32_t n) { m_orbs = n; }
  void AddOrbs(int32_t n);
  void SpendOrbsOnDamage(int32_t set, int32_t n);
  void SpendOrbsOnMagic(int32_t set, int32_t n);
  float GetHitTierBonusDamage() const override;
  float GetDamageMultiplier() const override { return m_weaponSets.GetDamageMultiplier(); }
  int32_t GetHitTierRed() const;
  int32_t GetHitTierGreen() const;
  int32_t GetHitTierBlue() const;
  // True when a projectile may leave: the crown is off, has no meteors, or a meteor was ready.
  int32_t TakeProjectileSlot() override;
  int32_t GetEnemyBurningProp() const override;
  int32_t GetEnemyFrostProp() const override;
  int32_t GetEnemyAirProp() const override;
  void CreateMeteors();
  void UpdateMeteors(int32_t dtMs);
  void CreateSpearEmitters();
  void UpdateSpearEmitters();
  int32_t GetMeteorCount() const { return m_meteorCount; }
  ModelInstance* GetMeteor(int32_t i) const { return i >= 0 && i < m_meteorCount ? &m_meteors[i] : nullptr; }
  int32_t GetMeteorTimer(int32_t i) const { return i >= 0 && i < m_meteorCount ? m_meteorTimers[i] : 0; }
  float GetMeteorAngle(int32_t i) const { return i >= 0 && i < m_meteorCount ? m_meteorAngles[i] : 0.0f; }
  ModelInstance& GetMeteorTargetModel() { return m_meteorTarget; }
  bool IsCrownActive() const { return m_crownActive; }
  int32_t GetCrownBlend() const { return m_crownBlend; }

  // ---- Death, revival, mounts and rides (MainCharacterRides.cpp) ----
  void Die(int32_t flag) override;
  void Revive() override;
  void Mount(Character* creature, int32_t rideLabel, int32_t rideActor, PathCurve* ridePath, float rideSpeed,
             float rampTimeMs) override;
  void OnRideStarted() override;
  void OnFatalityStarted() override;
  int32_t OnAttackHitConfirmed() override;
  void RequestDismount(bool blocked, bool slid) override;
  void KillMount();
  void UpdateRideControls(int32_t dtMs);
  void UpdateRide(int32_t dtMs);
  void UpdateFreeRideSteering(int32_t dtMs);

  // ---- Fields, in the hero's order ----
  VirtualStick* m_stick = nullptr;            // not owned; HUD control 0
  SwipeArea* m_swipe = nullptr;               // not owned; HUD control 1
  TouchButton* m_button = nullptr;            // not owned; HUD control 2
  TouchButton* m_weaponSetButton = nullptr;   // not owned; HUD control 3
  TouchButton* m_actionButton = nullptr;      // not owned; HUD control 7
  CameraMgr* m_cameraMgr = nullptr;           // not owned
  MCDef* m_heroDef = nullptr;                 // not owned; the character's definition
  int32_t m_inputAxisMode = 0;
  float m_storedCameraYaw = 0.0f;
  int32_t m_rideTimer = 0;
  int32_t m_requestedWeaponSet = -1;
  bool m_crownActive = false;
  ModelInstance* m_meteors = nullptr;  // owned array of m_meteorCount
  float* m_meteorAngles = nullptr;     // owned
  int32_t* m_meteorTimers = nullptr;   // owned
  int32_t m_meteorCount = 0;
  ModelInstance m_meteorTarget;
  int32_t m_crownBlend = 0;
  int32_t m_spearEmitters[2] = {-1, -1};  // EmmiterMgr slots, -1 none
  bool m_spearEmittersOn = false;
  bool m_stickRearmed = true;
  bool m_inputEnabled = true;
  bool m_active = true;
  int32_t m_orbs = 0;
  int32_t m_hitChainCount = 0;
  int32_t m_hitChainTimer = 0;
  int32_t m_outOfCombatTimer = 0;
  int32_t m_attackFallTimer = 0;
  Vector3 m_attackStartPosition;
  bool m_approachingTarget = false;
  bool m_canDismount = false;
  Npc* m_mountToRelease = nullptr;  // not owned
  int32_t m_setBeforeMounting = 0;
  float m_flightVelocity[2] = {0.0f, 0.0f};  // side, up
  FlyParams m_fly;
  int32_t m_dashTimer = 0;
  float m_dashAngle = 0.0f;
  float m_dashDirection[2] = {0.0f, 0.0f};
  Destructible* m_aimObject = nullptr;  // not owned

  // ---- Special attacks and mana (MainCharacterSpecials.cpp) ----
  // Every state change: entering a special-attack state starts its attack unless it runs;
  // otherwise leaving one stops its attack when it runs.
  void SwitchSpecialAttack(CharacterState* oldState, CharacterState* newState) override;
  // Told by a stopping attack: mana does not refill for its level's "manaRestoreDelay".
  void OnSpecialAttackStopped(void* specialAttack) override;
  // Each step: the attacks run; with none active and the delay over, mana refills by the pool
  // of the magic level when the current set holds the mana element.
  void UpdateMana(int32_t dtMs);
  // Makes the hero the owner of every attack of the level's table (once the level has started).
  void SetUpSpecialAttacks();
  int32_t m_manaRestoreDelay = 0;  // ms
  // ---- end of special attacks ----

 private:
  // The stick's direction in path space (side, up) with the side negated when inverted.
  void StickFlightDirection(float& side, float& up) const;
  void FreeMeteors();
  ParticleEmitter* SpearEmitter(int32_t k) const;
  int32_t m_definitionId = -1;
};
