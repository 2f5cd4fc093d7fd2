// The proxy's position: a copy of its source point.
#include "game/characters/CharacterProxy.h"

void CharacterProxy::GetCharacterPosition(Vector3& out) const {
  out = m_source ? Vector3(m_source[0], m_source[1], m_source[2]) : Vector3();
}

void CharacterProxy::GetPosition(float (&out)[3]) const {
  Vector3 p;
  GetCharacterPosition(p);
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}
