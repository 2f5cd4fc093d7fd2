// SeleneBoss: the flying boss its level script drives. It hovers facing the hero (mode 0), strikes
// a titan hit on the script's order and hovers again (mode 1), and once attached to a path makes
// air attacks on a quarter (or sub-quarter) of the screen, hurting the hero, or the mount the hero
// rides, when it stands in the attacked part (mode 2).
// Words: screen quarters and sub-quarters are numbered 0 top left, 1 top right, 2 bottom right,
// 3 bottom left; sub-quarter -1 is the whole quarter.
#pragma once
#include <cstdint>

#include "game/characters/Boss.h"

class CameraShakeDef;
class ProjectileDef;

class SeleneBoss : public Boss {
 public:
  enum Mode : int32_t { kModeHover = 0, kModeTitanHit = 1, kModeAirAttacks = 2 };
  static constexpr int32_t kAirAttackDummies = 4;

  SeleneBoss() = default;

  void LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) override;
  // No weapon set; hovers where it stands, in label 1.
  void Start() override;
  void Update(int32_t dtMs) override;
  // Attaching to a path starts mode 2 with air attacks off until the script gives a kind.
  void CopyPathAttachment(const PlacementBlock& source) override;
  void OnAttackStarted() override;
  // The end of the titan strike returns to hovering where the boss now is.
  void OnAttackEnded() override;

  // The script's air attack: kind (-1 off, 0 by sub-quarter, else by the quarter's zone dummy),
  // the pause after each attack and its random part (ms).
  void SetTitanAttack(int32_t kind, int32_t delayMs, int32_t randomMs);
  // Starts the titan strike at the point; returns the wait for the script: the first attack
  // event of the label-48 state plus 500 ms, or 500 without one.
  int32_t StartTitanHit(const Vector3& point);
  void StartAirAttack();

  // The screen quarter and sub-quarter of a world point; false (both -1) when it cannot be
  // projected.
  static bool GetScreenZone(const Vector3& point, int32_t& zone, int32_t& subZone);
  // The same for a point already on a w x h screen.
  static void ScreenZoneOf(float x, float y, int32_t width, int32_t height, int32_t& zone, int32_t& subZone);
  // The world centre of a quarter (or sub-quarter) of the view at the camera target; the origin
  // for a quarter outside 0..3.
  static Vector3 GetZonePoint(int32_t zone, int32_t subZone);
  // The same from the view corners: top left, top right, bottom left.
  static Vector3 ZonePointOf(const Vector3& c0, const Vector3& c1, const Vector3& c2, int32_t zone, int32_t subZone);

  int32_t GetMode() const { return m_mode; }
  bool IsAttacking() const { return m_attacking; }
  const Vector3& GetHome() const { return m_home; }
  const Quaternion& GetHomeRotation() const { return m_homeRotation; }
  const Vector3& GetTitanPoint() const { return m_titanPoint; }
  int32_t GetTimer() const { return m_timer; }
  int32_t GetAirAttackKind() const { return m_airAttackKind; }
  int32_t GetAirDelay() const { return m_airDelay; }
  int32_t GetAirDelayRandom() const { return m_airDelayRandom; }
  int32_t GetZone() const { return m_zone; }
  int32_t GetSubZone() const { return m_subZone; }
  int32_t GetZoneDummy() const { return m_zoneDummy; }
  bool IsHitDone() const { return m_hitDone; }
  int32_t GetPauseTimer() const { return m_pauseTimer; }
  int32_t GetAttackTimer() const { return m_attackTimer; }
  int32_t GetAttackDuration() const { return m_attackDuration; }
  int32_t GetAirAttackDamage() const { return m_airAttackDamage; }
  int32_t GetAirHurtState() const { return m_airHurtState; }
  int32_t GetFireballTimer() const { return m_fireballTimerMs; }
  int32_t GetAirAttackDummy(int32_t zone) const { return zone >= 0 && zone < kAirAttackDummies ? m_airAttackDummies[zone] : -1; }
  CameraShakeDef* GetCameraShake() const { return m_cameraShake; }
  ProjectileDef* GetFireballWeapon() const { return m_fireballWeapon; }

 private:
  void UpdateHover(int32_t dtMs);
  void UpdateTitanHit(int32_t dtMs);
  void UpdateAirAttacks(int32_t dtMs);
  // The hero, or the mount it rides; null without a hero.
  Character* AirTarget() const;
  void MoveTowardsHome(int32_t dtMs);
  int32_t CurrentLabel() const;

  // ---- Keys ----
  int32_t m_fireballTimerMs = 0;
  int32_t m_fireballWeaponId = -1;
  int32_t m_cameraShakeId = -1;
  int32_t m_airAttackDamage = 0;
  int32_t m_airHurtState = 0;
  int32_t m_airAttackDummies[kAirAttackDummies] = {-1, -1, -1, -1};
  ProjectileDef* m_fireballWeapon = nullptr;  // not owned
  CameraShakeDef* m_cameraShake = nullptr;    // not owned

  // ---- State ----
  int32_t m_mode = kModeHover;
  bool m_attacking = false;
  Quaternion m_homeRotation;
  Vector3 m_home;
  int32_t m_timer = 0;
  Vector3 m_titanPoint;
  int32_t m_airAttackKind = -1;
  int32_t m_airDelay = 0;
  int32_t m_airDelayRandom = 0;
  int32_t m_attackTimer = 0;
  int32_t m_attackRemaining = 0;
  int32_t m_attackDuration = 0;
  int32_t m_zone = 0;
  int32_t m_subZone = -1;
  int32_t m_zoneDummy = -1;
  bool m_hitDone = false;
  int32_t m_pauseTimer = 0;
};
