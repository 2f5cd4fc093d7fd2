// MotionState: the record through which everything that wants a character to move says so:
// root motion, speeds along the facing axes, a decaying push, world velocity, a timed impulse,
// the vertical speed under gravity and a speed factor. The movement controller integrates it
// once per step into a displacement of the probe point and a turn of the character.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class Character;

class MotionState {
 public:
  // The fastest fall, in units per second.
  static constexpr float kTerminalSpeed = -35.0f;

  MotionState() = default;

  // Clears every motion term; the speed factor becomes 0 until the owner's next movement update.
  void Reset();
  // The three facing axes of the rotation; null leaves them.
  void SetFacing(const Quaternion* rotation);
  // Ignored while an impulse runs.
  void StartImpulse(float speed, float verticalSpeed, const Quaternion& rotation, float acceleration, float height,
                    float durationSeconds);
  void ApplyGravity(Vector3& position, const Vector3& gravity, float fallSpeed, int32_t dtMs);
  void Integrate(Character* owner, Vector3& position, Quaternion& rotation, int32_t dtMs);
  void ClearAxisSpeeds() { m_forwardSpeed = m_sideSpeed = m_upSpeed = 0.0f; }

  // Set by the gameplay state while it updates the level in its practice sub-state: only the
  // vertical displacement is applied then.
  static void SetVerticalOnly(bool on) { s_verticalOnly = on; }
  static bool IsVerticalOnly() { return s_verticalOnly; }

  Vector3 m_axis[3];
  Vector3 m_push;
  Vector3 m_stepDisplacement;
  Quaternion m_stepRotation;
  float m_motionScale = 1.0f;
  uint8_t m_keepVertical = 0;
  float m_forwardSpeed = 0.0f;
  float m_sideSpeed = 0.0f;
  float m_upSpeed = 0.0f;
  float m_verticalSpeed = 0.0f;
  float m_verticalAcceleration = 0.0f;
  float m_speedFactor = 1.0f;
  float m_impulseVelocity[2] = {0.0f, 0.0f};
  float m_impulseHeight = 0.0f;
  float m_impulseAcceleration[2] = {0.0f, 0.0f};
  int32_t m_impulseTimeLeft = 0;
  Vector3 m_worldVelocity;

 private:
  static inline bool s_verticalOnly = false;
};
