// Fog volumes: loading, placing and switching their fog.
#include "game/level/FogVolume.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/FogMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"

// The blocks were allocated by Load and belong to the volume, so they are deleted here; deleting a
// null pointer does nothing.
FogVolume::~FogVolume() {
  delete m_placement;
  m_placement = nullptr;
  delete m_params;
  m_params = nullptr;
}

void FogVolume::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    FogVolume* volume = new (std::nothrow) FogVolume();
    if (volume) volume->Load(&record);
    return volume;
  });
}

void FogVolume::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!record) return;
  static const InternedString kPosition("Position"), kFog("FogParams");
  // Blocks that already exist are kept, so a repeated Load fills the same objects instead of
  // replacing them.
  if (!m_placement) m_placement = new (std::nothrow) PlacementBlock();
  if (!m_params) m_params = new (std::nothrow) FogParams();
  // With either block missing, neither is loaded or attached and no fog is registered.
  if (!m_placement || !m_params) {
    Log("fog volume %d: out of memory for its blocks", m_id);
    return;
  }
  record->LoadBlock(kPosition, *m_placement);
  AttachBlock(m_placement);
  record->LoadBlock(kFog, *m_params);
  AttachBlock(m_params);
  if (FogMgr* fog = FogMgr::Get()) fog->Register(m_params);
}

void FogVolume::Start() {
  LevelObject::Start();
  // The params start out disabled, so fog registered at Load carries no enabled flag until this
  // point.
  if (m_params) {
    m_params->m_enabled = true;
    if (m_placement) m_params->m_position = m_placement->m_position;
  }
  // The fog manager reads the flag and position straight from the params, so the volume has
  // nothing to do per step.
  m_wantsUpdate = false;
}

void FogVolume::SetEnabled(bool enabled) {
  LevelObject::SetEnabled(enabled);
  if (m_params) m_params->m_enabled = enabled;
}
