// CharacterProxy: a character without a body whose position is three floats owned by someone
// else (the camera manager's proxy stands at the camera controller's eye), so that code written
// for characters can treat that point as one. It reads the point at every query.
#pragma once
#include <cstdint>

#include "game/characters/Character.h"

class CharacterProxy final : public Character {
 public:
  static constexpr int32_t kKind = 3;

  // source: x, y, z; must outlive the proxy.
  explicit CharacterProxy(const float* source) : m_source(source) { m_modelPosition = false; }
  ~CharacterProxy() override = default;

  // Never the hero (1), an NPC (2) or a boss (4).
  int32_t GetKind() const override { return kKind; }
  void GetCharacterPosition(Vector3& out) const override;
  // The model interface's position: the same point.
  void GetPosition(float (&out)[3]) const override;

 private:
  const float* m_source = nullptr;
};
