// SlideDef: a level record (type 206) that describes a slide or hazard surface. The movement
// controller finds it in the slide definition table by a collider's game material; this holds
// the fields it reads. The record's reader and its level kind arrive with the level data.
#pragma once
#include <cstdint>

class SlideDef {
 public:
  static constexpr int32_t kRecordType = 206;

  bool m_canEdgeFall = false;
  float m_fwMinSpeed = 0.0f;
  float m_fwMaxSpeed = 0.0f;
  float m_friction = 0.0f;
  float m_lrAccel = 0.0f;
  float m_lrMaxSpeed = 0.0f;
  bool m_damage = false;
  int32_t m_damageTimer = 0;
  float m_damageValue = 0.0f;
  bool m_invulnerableHit = false;
};
