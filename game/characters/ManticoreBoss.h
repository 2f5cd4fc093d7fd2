// ManticoreBoss: the scripted boss fight in ten phases. In the air it follows its first path,
// shoots at the hero and sends NPC waves; it lands at the end of its second path and fights on
// the ground with hand attacks, fireballs and a separate tail model that breaks floor tile C; a
// tail stuck in the broken tile lets the hero climb on and ride it (chords, the lift script, the
// balance game and the pull prompt), and a strike at the right head position wins.
// Words: "approximate distance" is the float-exponent-halving square root (ApproxLength); the
// arena's centre is the world origin, which the boss faces on the ground.
#pragma once
#include <cstdint>
#include <memory>

#include "game/characters/Boss.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelBlock.h"

class CameraMgr;
class CharacterState;
class ImpactDef;
class LevelObject;
class ModelInstance;
class ParticleEmitterObject;
class PathCurve;
class ProjectileDef;
class ScriptInstance;
class SpawnAreaDef;

class ManticoreBoss : public Boss {
 public:
  enum Phase : int32_t {
    kPhaseAir = 0, kPhaseLanding = 1, kPhaseGround = 2, kPhaseTailGrab = 3, kPhaseLift = 4, kPhaseRide = 5,
    kPhaseBackToAir = 6, kPhasePull = 7, kPhaseFall = 8, kPhaseWin = 9
  };
  enum Camera : int32_t { kCamera1 = 0, kCamera2 = 1, kCamera3 = 2, kCameraLiftTail = 3, kCameraCount = 4 };
  enum Script : int32_t { kScriptLift = 0, kScriptIntro = 1, kScriptDestructTile = 2, kScriptWin = 3, kScriptFail = 4,
                          kScriptCount = 5 };
  // Tile objects: A, B, C each complete, cracked and broken.
  enum Tile : int32_t { kTileAComplete = 0, kTileACracked, kTileABroken, kTileBComplete, kTileBCracked, kTileBBroken,
                        kTileCComplete, kTileCCracked, kTileCBroken, kTileCount };
  enum TailAnim : int32_t {
    kTailAttack = 0, kTailLift, kTailIdle, kTailIdleUp, kTailMovement, kTailHitLeft, kTailHitRight, kTailHitCenter,
    kTailPullLeft, kTailPullRight, kTailPullCenter, kTailRiseLeft, kTailRiseRight, kTailRiseCenter, kTailLaunchMC,
    kTailAnimCount
  };
  enum HeroAnim : int32_t { kBelinPushLeft = 0, kBelinPushRight, kBelinPull, kBelinFail, kBelinTailAttack, kBelinTailIdle,
                            kHeroAnimCount };
  enum HitZone : int32_t { kZoneLeft = 0, kZoneRight = 1, kZoneCenter = 2 };

  // What the ride and the climb read of the HUD in one step: the stick's events and deflection
  // level, and the swipe area's and action button's events.
  struct HudInput {
    uint32_t stickEvents = 0;
    int32_t stickLevel = 0;
    uint32_t swipeEvents = 0;
    uint32_t actionEvents = 0;
  };
  using InputSource = HudInput (*)();
  // Tests drive the ride with a source of their own; null reads the HUD's controls again.
  static void SetInputSource(InputSource source) { s_inputSource = source; }
  static HudInput ReadHudInput();

  ManticoreBoss();
  ~ManticoreBoss() override;

  void LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) override;
  // Links cameras, paths, definitions, scripts, tiles and the emitter; spawns the hidden tail;
  // leaves the boss invisible and disabled for the level script to enable.
  void Start() override;
  // Disabling also hides the tail.
  void SetEnabled(bool enabled) override;
  // The first step after start or a checkpoint only arms phase 0; steps above 1000 ms are ignored.
  void Update(int32_t dtMs) override;
  // The fight restarts from its first phase on a checkpoint: nothing is saved.
  bool SaveState(Stream& out) override;
  bool LoadState(Stream& in) override;
  void OnAttackStarted() override;
  void OnAttackEnded() override;
  void UpdateAttack(int32_t dtMs, CharacterState* state) override;

  // The entry actions of the phase, then the phase changes.
  void SetPhase(int32_t phase);
  // After a tail strike: tile C cracks, then breaks, when the tail is within 6 of it. True when
  // the tile was already broken (the tail then sticks).
  bool HitFloorTile();

  // The length of a vector from its squared length by halving the float's exponent.
  static float ApproxLength(const Vector3& v);
  // The ride's strike against the boss's head position h (percent) with the tail at t percent:
  // -1 a win, else the zone of the miss.
  static int32_t StrikeZone(float tailPercent, int32_t headPercent);

  int32_t GetPhase() const { return m_phase; }
  int32_t GetTileDamage() const { return m_tileDamage; }
  int32_t GetFireballCount() const { return m_fireballCount; }
  int32_t GetTailAttackCount() const { return m_tailAttackCount; }
  bool IsTailAttacking() const { return m_tailAttacking; }
  bool IsClimbing() const { return m_climbing; }
  bool IsAttacking() const { return m_attacking; }
  int32_t GetTimer() const { return m_timer; }
  float GetBalance() const { return m_balance; }
  float GetTailPercent() const { return m_tailPercent; }
  bool GetHit(int32_t zone) const { return zone == kZoneLeft ? m_hitLeft : zone == kZoneRight ? m_hitRight : m_hitCenter; }
  const Vector3& GetPathTarget() const { return m_pathTarget; }
  const Vector3& GetTailPosition() const { return m_tailPosition; }
  // The tail's model; null before start or when the pool had no slot.
  ModelInstance* GetTail() const;
  int32_t GetTailAnim(int32_t which) const { return m_tailAnims[which]; }
  int32_t GetHeroAnim(int32_t which) const { return m_heroAnims[which]; }
  int32_t GetTileId(int32_t tile) const { return m_tileIds[tile]; }
  LevelObject* GetTileObject(int32_t tile) const { return m_tiles[tile]; }
  CameraConfig& GetCamera(int32_t which) { return m_cameras[which]; }
  ScriptInstance* GetScript(int32_t which) const { return m_scripts[which]; }
  ProjectileDef* GetProjectileWeapon() const { return m_projectileWeapon; }
  ProjectileDef* GetFireballWeapon() const { return m_fireballWeapon; }
  int32_t GetProjectileTimerKey() const { return m_projectileTimerMs; }
  int32_t GetMinimumTailDistance() const { return m_minTailDistance; }
  int32_t GetMaximumTailDistance() const { return m_maxTailDistance; }
  int32_t GetHeadAnim(int32_t zone) const { return m_headAnims[zone]; }

 private:
  // Phases of the fight (ManticoreBoss.cpp) and of the tail ride (ManticoreTailRide.cpp).
  void UpdateAir(int32_t dtMs);
  void UpdateLanding(int32_t dtMs);
  void UpdateGround(int32_t dtMs, const HudInput& input);
  void UpdateTailStrike(int32_t dtMs, const HudInput& input);
  void UpdateBackToAir(int32_t dtMs);
  void UpdateTailGrab();
  void UpdateRide(int32_t dtMs, const HudInput& input);
  void UpdatePull();
  void EnterTailGrab();
  void EnterRide();
  void EnterPull();
  void EnterFall();
  void EnterWin();

  void SetCamera(int32_t which, int32_t blendMs);
  void SetCamera(int32_t which) { SetCamera(which, m_cameraTimes[which]); }
  bool RunScript(int32_t which);
  bool IsScriptRunning(int32_t which) const;
  void SetTailVisible(bool visible);
  bool IsTailVisible() const;
  // Plays one of the tail's animations unless it is the one playing (restart forces it).
  void PlayTail(int32_t which, bool loop, bool restart);
  bool TailPlays(int32_t which) const;
  void PlaceTail(const Vector3& position, const Quaternion& rotation);
  // The hero's model onto the tail's Dummy_Ride.
  void PlaceHeroOnTail();
  void PlayHero(int32_t which, bool loop, bool restart);
  int32_t CurrentLabel() const;
  void SetLabelUnlessCurrent(int32_t label);
  void LaunchAtHero(ProjectileDef* weapon);
  Vector3 PathPointNearHero(PathCurve* curve) const;
  Vector3 LastSample(PathCurve* curve) const;
  PathCurve* PathCurveOf(LevelObject* path) const;
  void PushHeroFromTail(float scale);
  void SetTileEnabled(int32_t tile, bool enabled);
  bool IsTileEnabled(int32_t tile) const;

  // ---- Keys ----
  CameraConfig m_cameras[kCameraCount];
  int32_t m_cameraTimes[kCameraCount] = {};
  int32_t m_pathIds[2] = {-1, -1};
  int32_t m_projectileTimerMs = 0;
  int32_t m_weaponId = -1;
  int32_t m_spawnAreaIds[3] = {-1, -1, -1};
  int32_t m_scriptIds[kScriptCount] = {-1, -1, -1, -1, -1};
  ModelBlock m_tailModel;
  int32_t m_tailAnims[kTailAnimCount] = {};
  int32_t m_tailImpactId = -1;
  int32_t m_tailAttackTimerMs = 0;
  int32_t m_liftToTailAnim = 0;
  int32_t m_minTailDistance = 0;
  int32_t m_maxTailDistance = 0;
  int32_t m_groundFireballTimerMs = 0;
  int32_t m_fireballWeaponId = -1;
  NodeList m_handAttackRecords;
  int32_t m_tileIds[kTileCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t m_tileEmitterId = -1;
  int32_t m_headAnims[3] = {};  // left, right, centre
  int32_t m_heroAnims[kHeroAnimCount] = {};

  // ---- Resolved at start ----
  CameraMgr* m_cameraMgr = nullptr;  // not owned
  LevelObject* m_paths[2] = {nullptr, nullptr};  // not owned
  ProjectileDef* m_projectileWeapon = nullptr;  // not owned
  ProjectileDef* m_fireballWeapon = nullptr;    // not owned
  int32_t m_spawnAreaIndices[3] = {-1, -1, -1};  // spawn-area library indices
  ScriptInstance* m_scripts[kScriptCount] = {};  // not owned
  ImpactDef* m_tailImpact = nullptr;             // not owned
  LevelObject* m_tiles[kTileCount] = {};         // not owned
  ParticleEmitterObject* m_tileEmitter = nullptr;  // not owned

  // ---- Fight state ----
  int32_t m_phase = -1;
  Vector3 m_pathTarget;
  int32_t m_tileDamage = 0;
  int32_t m_projectileTimer = 0;
  bool m_attacking = false;
  bool m_waveStarted = false;
  int32_t m_timer = 0;
  int32_t m_fireballTimer = 0;
  int32_t m_fireballCount = 0;
  bool m_climbing = false;
  int32_t m_tailSlot = -1;
  Vector3 m_tailPosition;
  Vector3 m_tailTarget;
  bool m_tailAttacking = false;
  int32_t m_tailTimer = 0;
  int32_t m_tailAttackCount = 0;

  // ---- Ride state ----
  bool m_chordMissed = false;
  int32_t m_chordTransition = -1;
  bool m_chordShown = false;
  const CharacterState* m_lastHeroState = nullptr;  // not owned
  bool m_chordsDone = false;
  bool m_hitLeft = false;
  bool m_hitRight = false;
  bool m_hitCenter = false;
  float m_balance = 0.0f;
  float m_tailPercent = 0.0f;
  float m_lastMeter = 0.0f;

  static inline InputSource s_inputSource = nullptr;
};
