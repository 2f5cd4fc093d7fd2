// Orb set-up from its collectable definition, the pool launch, removal and checkpoint state.
#include "game/level/Orb.h"

#include <cmath>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/level/CollectableDef.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"

namespace {

CollectableDef* FindDefinition(int32_t id) {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  return table ? table->Find(id) : nullptr;
}

}  // namespace

void Orb::Load(LevelNode* record) {
  ModelObject::Load(record);
  if (!record) return;
  static const InternedString kOrbType("OrbType"), kSaveId("saveId");
  record->GetPropertyInt(kOrbType, m_collectableId);
  record->GetPropertyInt(kSaveId, m_saveId);
}

void Orb::SetupFromDefinition(const CollectableDef& def) {
  m_collectableType = def.m_collectableType;
  if (m_collectableType == CollectableDef::kSign) {
    m_value = 0;
    m_stat = -1;
  } else if (m_collectableType == CollectableDef::kUpgrade) {
    m_stat = def.m_statUpgrade;
    m_value = def.m_valueUpgrade;
  } else {
    m_stat = def.m_stat;
    m_value = def.m_value;
  }
  FreeModelBlock();
  m_ownsModelBlock = true;
  m_modelBlock = static_cast<const ModelBlock&>(def).Clone();
  m_model.SetMaterial(def.m_material);
  ModelObject::Start();
}

void Orb::Start() {
  const CollectableDef* def = FindDefinition(m_collectableId);
  if (!def) {
    Log("orb %d: no collectable %d; it stays as it is", m_id, m_collectableId);
    return;
  }
  SetupFromDefinition(*def);
  m_speed = 0.0f;
}

void Orb::PlaceAt(const Vector3& position) {
  if (!m_placement) m_placement = new (std::nothrow) PlacementBlock();
  if (m_placement) m_placement->m_position = m_placement->m_previousPosition = position;
  m_model.SetPosition(position);
}

bool Orb::Setup(int32_t collectableId, const float (&position)[3]) {
  const CollectableDef* def = FindDefinition(collectableId);
  if (!def) return false;
  m_collectableId = collectableId;
  m_model.ReleaseModel();
  m_state = kIdle;
  const Vector3 at(position[0], position[1], position[2]);
  PlaceAt(at);
  SetupFromDefinition(*def);
  PlaceAt(at);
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

void Orb::SetVisible(bool visible) { m_model.SetVisible(visible && m_state != kCollected); }

void Orb::GetPosition(float (&out)[3]) const {
  if (m_model.GetModel() || !m_placement) {
    ModelObject::GetPosition(out);
    return;
  }
  out[0] = m_placement->m_position.x;
  out[1] = m_placement->m_position.y;
  out[2] = m_placement->m_position.z;
}

bool Orb::SaveState(Stream& out) {
  const bool ok = WriteS32(out, m_state);
  return ModelObject::SaveState(out) && ok;
}

bool Orb::LoadState(Stream& in) {
  int32_t state = kIdle;
  if (!ReadS32(in, state)) {
    Log("orb %d: checkpoint state ends before its state", m_id);
    return false;
  }
  if (state >= kIdle && state <= kCollected) m_state = state;
  else Log("orb %d: saved state %d is unknown; kept %d", m_id, state, m_state);
  return ModelObject::LoadState(in);
}
