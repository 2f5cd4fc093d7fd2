// The proxy's position: a copy of its source point.
#include "game/characters/CharacterProxy.h"

void CharacterProxy::GetCharacterPosition(float (&out)[3]) const {
  if (!m_source) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  out[0] = m_source[0];
  out[1] = m_source[1];
  out[2] = m_source[2];
}
