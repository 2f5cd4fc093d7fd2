// SlideDef: a level record (type 206) that describes a slide or hazard surface: whether a
// character may fall off its edges, the slide speeds, and the damage it deals. Kept in the slide
// definition table by record id; the movement controller finds it by a collider's game material.
#pragma once
#include <cstdint>

class LevelNode;

class SlideDef {
 public:
  static constexpr int32_t kRecordType = 206;

  // The keys in table order; the three damage keys only when "Damage" is set.
  void Load(const LevelNode* record);
  // The kind's creator for the level factory.
  static void RegisterLevelKind();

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
