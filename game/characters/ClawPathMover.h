// ClawPathMover: the claw move of one character. It throws the right or left claw at a claw
// point, waits for the pull state, runs the character along the claw path, releases it with the
// gathered speed (limited to "MaxInertiaLength") and brings the claws back; it lays out the two
// chains of ten links between the hands and the claws. A release of the action button ends the
// move at any stage.
#pragma once
#include <cstdint>
#include <memory>

#include "core/Math3D.h"

class Character;
class GameplayData;
class LevelObject;
class ModelInstance;
class ParticleEmitter;
class PathCurve;
class WeaponInstance;

class ClawPathMover {
 public:
  enum State : int32_t { kIdle = 0, kRightOut = 1, kLeftOut = 2, kGripped = 3, kPulled = 4, kReturning = 5 };
  static constexpr int32_t kLinkCount = 20;
  static constexpr int32_t kEmitterCount = 12;
  static constexpr uint32_t kReleased = 0x4;  // the action button's release event
  static constexpr int32_t kPullStateType = 17;
  static constexpr int32_t kPullStateLabel = 1;
  static constexpr int32_t kGripEvent = 9;

  ClawPathMover();
  ~ClawPathMover();
  ClawPathMover(const ClawPathMover&) = delete;
  ClawPathMover& operator=(const ClawPathMover&) = delete;

  // True when the character's current weapon set holds the right or the left claw weapon.
  static bool IsSupported(Character& character);

  void Init(Character* owner);
  // The gameplay data's chain model, material and emitters: 20 links and 12 emitters.
  void Setup();
  void Start(LevelObject* clawPoint, PathCurve* path, int32_t clawTimeMs);
  void Update(int32_t dtMs);
  void Stop();
  void HideChains();
  void Draw();
  void Free();

  // The hero copies the action button's events here before the character update; they count in
  // that step only.
  void SetInputEvents(uint32_t events) { m_inputEvents = events; }

  int32_t GetState() const { return m_state; }
  float GetRightProgress() const { return m_rightProgress; }
  float GetLeftProgress() const { return m_leftProgress; }
  float GetExtendRate() const { return m_extendRate; }
  float GetRetractRate() const { return m_retractRate; }
  const Vector3& GetReleaseVelocity() const { return m_releaseVelocity; }
  const Vector3& GetRightClawEnd() const { return m_rightClawEnd; }
  const Vector3& GetLeftClawEnd() const { return m_leftClawEnd; }
  // Where each claw was put in the last step (the hand's side end of its flight).
  const Vector3& GetClawPosition(int side) const { return m_clawPosition[side]; }
  PathCurve* GetPath() const { return m_path; }
  ModelInstance* GetLink(int32_t i) const;
  bool AreChainsShown() const { return m_chainsShown != 0; }

  // Joint i of a chain from a to b, sagging sideways along direction by sin of its angle.
  static void ChainJoints(const Vector3& a, const Vector3& b, const Vector3& direction, Vector3 (&joints)[11]);

 private:
  int32_t ClawWeapon(int side) const;
  // The first weapon of the owner's current set that is that side's claw; null when none.
  WeaponInstance* ClawInstance(int side) const;
  Vector3 ChainDummy(int side) const;
  // The world position of the first node of one of the owner's dummy groups, as it stands now.
  Vector3 DummyNow(int32_t group) const;
  Vector3 MovementPosition() const;
  void PlaceClawWeapon(int side, const Vector3& end, float progress);
  void LayoutChains();
  void LayoutChain(const Vector3& a, const Vector3& b, Vector3& slackPoint, Vector3& slackDirection, int32_t firstLink,
                   bool emit);
  void HideChain(int side);
  void PlaceEndEmitter(int side);
  ParticleEmitter* Emitter(int32_t i) const;
  // The first "CUSTOM_" marker of the owner's current state; null when it has none.
  bool ThrowMarker(int32_t& start, int32_t& length) const;

  GameplayData* m_gameplayData = nullptr;
  Character* m_owner = nullptr;
  int32_t m_state = kIdle;
  PathCurve* m_path = nullptr;
  Vector3 m_clawPointPosition;
  Vector3 m_rightClawEnd;
  Vector3 m_leftClawEnd;
  Vector3 m_releaseVelocity;
  int32_t m_clawTime = 0;
  int32_t m_elapsed = 0;
  float m_rightProgress = 0.0f;
  float m_leftProgress = 0.0f;
  float m_extendRate = 0.0f;
  float m_retractRate = 0.0f;
  Vector3 m_slackPoint[2];
  Vector3 m_slackDirection[2];
  std::unique_ptr<ModelInstance[]> m_links;
  int32_t m_emitters[kEmitterCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // EmmiterMgr slots
  uint8_t m_chainsShown = 0;
  uint32_t m_inputEvents = 0;
  Vector3 m_clawPosition[2];
};
