// Orb set-up from its collectable definition, the pool launch and removal.
#include "game/level/Orb.h"

#include <cmath>

#include "core/Random.h"
#include "game/application/ObjectTable.h"
#include "game/level/CollectableDef.h"

bool Orb::Setup(int32_t collectableId, const float (&position)[3]) {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  CollectableDef* def = table ? table->Find(collectableId) : nullptr;
  if (!def) return false;
  m_collectableId = collectableId;
  m_collectableType = def->m_collectableType;
  if (m_collectableType == CollectableDef::kSign) {
    m_value = 0;
    m_stat = -1;
  } else if (m_collectableType == CollectableDef::kUpgrade) {
    m_stat = def->m_statUpgrade;
    m_value = def->m_valueUpgrade;
  } else {
    m_stat = def->m_stat;
    m_value = def->m_value;
  }
  m_state = kIdle;
  for (int i = 0; i < 3; ++i) m_position[i] = position[i];
  m_enabled = true;
  SetVisible(true);
  m_speed = Random::RangeFloat(15.0f, 30.0f);
  float d[3] = {Random::RangeFloat(-1.0f, 1.0f), Random::RangeFloat(-1.0f, 1.0f), Random::RangeFloat(0.0f, 0.2f)};
  float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) {
    float v = length > 0.0f ? d[i] / length : (i == 2 ? 1.0f : 0.0f);
    m_directionToHero[i] = v;
    m_motionDirection[i] = v;
  }
  return true;
}

void Orb::Remove() {
  SetEnabled(false);
  SetVisible(false);
  m_lightIndex = -1;
}

void Orb::SetEnabled(bool enabled) { m_enabled = enabled && m_state != kCollected; }

void Orb::SetVisible(bool visible) { m_visible = visible && m_state != kCollected; }

void Orb::GetPosition(float (&out)[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = m_position[i];
}
