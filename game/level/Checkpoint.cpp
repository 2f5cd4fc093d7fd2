// Checkpoints: the level's list, the ids of the checkpoint file and the event a restore runs.
#include "game/level/Checkpoint.h"

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/characters/MainCharacter.h"
#include "game/level/LevelNode.h"
#include "game/script/ScriptInstance.h"

Checkpoint::Checkpoint(ScriptHost* host) : m_host(host) {}

// Leaves the list, so that a checkpoint deleted before the list is emptied is never found again.
Checkpoint::~Checkpoint() {
  for (Checkpoint*& entry : s_list) {
    if (entry == this) entry = nullptr;
  }
}

void Checkpoint::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!record) return;
  bool enabled = m_enabled;
  if (record->GetPropertyBool("Enabled", enabled)) m_enabled = enabled;
  record->GetPropertyBool("keepNpcs", m_keepNpcs);
  m_script = std::make_unique<ScriptInstance>(m_host, nullptr);
  m_script->Load(*record);
  s_list.push_back(this);
}

void Checkpoint::Start() {
  bool pegasus = false;
  if (m_record) m_record->GetPropertyBool("PegasusCheckpoint", pegasus);
  m_repositionPoint = nullptr;
  if (pegasus) {
    int32_t id = -1;
    m_record->GetPropertyInt("RepositionPoint", id);
    if (id >= 0) m_repositionPoint = GetLevelObjectById(id);
  }
  LevelObject::Start();
  m_hero = g_hero;
  if (m_script) {
    m_script->SetContext(m_hero);
    m_script->SetOwner(this);
  }
}

void Checkpoint::RegisterLevelKind() {
  LevelObjectFactory::RegisterPrepareStep(&Checkpoint::ClearList);
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    Checkpoint* checkpoint = new Checkpoint(context.scriptHost);
    checkpoint->Load(&record);
    return checkpoint;
  });
}

void Checkpoint::ClearList() {
  s_list.clear();
  s_currentId = -1;
}

Checkpoint* Checkpoint::Find(int32_t id) {
  for (Checkpoint* checkpoint : s_list) {
    if (checkpoint && checkpoint->GetId() == id) return checkpoint;
  }
  return nullptr;
}

LevelObject* Checkpoint::GetPegasusRepositionPoint() {
  if (s_lastPegasusId < 0) return nullptr;
  Checkpoint* checkpoint = Find(s_lastPegasusId);
  return checkpoint ? checkpoint->m_repositionPoint : nullptr;
}

bool Checkpoint::SaveCurrent(Stream& out) {
  bool ok = WriteS32(out, s_currentId);
  return WriteS32(out, s_lastPegasusId) && ok;
}

bool Checkpoint::ReadCurrent(Stream& in) {
  int32_t current = -1, pegasus = -1;
  if (!ReadS32(in, current) || !ReadS32(in, pegasus)) return false;
  SetCurrent(current, pegasus);
  return true;
}

void Checkpoint::RunCurrentEvent() {
  if (s_currentId < 0) return;
  Checkpoint* checkpoint = Find(s_currentId);
  if (!checkpoint || !checkpoint->m_script) return;
  if (checkpoint->m_script->IsEventBound(ScriptInstance::kOnEnter))
    checkpoint->m_script->CallEvent(ScriptInstance::kOnEnter);
}

bool Checkpoint::RespawnAt(int32_t id) {
  const int32_t wanted = id == -1 ? s_currentId : id;
  if (wanted < 0 || !Find(wanted)) {
    Log("checkpoint: no checkpoint %d to respawn at", id);
    return false;
  }
  s_pendingRespawn = wanted;
  return true;
}

bool Checkpoint::LoadCurrent(Stream& in) {
  if (!ReadCurrent(in)) return false;
  RunCurrentEvent();
  return true;
}
