// The spawn manager's checkpoint record.
#include "game/level/NPCSpawnMgr.h"

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/SaveStream.h"

namespace {
NPCSpawnMgr* s_spawnMgr = nullptr;
}

NPCSpawnMgr* NPCSpawnMgr::Get() {
  if (!s_spawnMgr) s_spawnMgr = new NPCSpawnMgr();
  return s_spawnMgr;
}

NPCSpawnMgr* NPCSpawnMgr::Peek() { return s_spawnMgr; }

void NPCSpawnMgr::Destroy() {
  delete s_spawnMgr;
  s_spawnMgr = nullptr;
}

bool NPCSpawnMgr::RestartSpawner(int32_t definitionIndex) {
  if (definitionIndex < 0 || definitionIndex >= m_spawnAreaCount) return false;
  if (static_cast<int32_t>(m_bound.size()) >= kSpawnerCount) return false;
  m_bound.push_back(definitionIndex);
  return true;
}

void NPCSpawnMgr::StopAllSpawners(int flag) {
  (void)flag;
  m_bound.clear();
}

bool NPCSpawnMgr::SaveState(Stream& out) const {
  bool ok = WriteS32(out, static_cast<int32_t>(m_bound.size()));
  for (int32_t index : m_bound) ok = WriteS32(out, index) && ok;
  return ok;
}

bool NPCSpawnMgr::LoadState(Stream& in) {
  int32_t count = 0;
  if (!ReadS32(in, count)) return false;
  if (count < 0 || count > kSpawnerCount) {
    Log("spawner state: %d spawners is more than the pool holds; not applied", count);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t index = -1;
    if (!ReadS32(in, index)) return false;
    if (!RestartSpawner(index)) Log("spawner state: spawn area %d does not exist; skipped", index);
  }
  return true;
}

void NPCSpawnMgr::Init(MainCharacter* hero, std::vector<LevelObject*>* characters) {
  m_hero = hero;
  m_characters = characters;
}

bool NPCSpawnMgr::PrepareNpcPool(StateMachineLibrary* library, std::vector<LevelObject*>* characters,
                                 std::vector<LevelObject*>* actors, int32_t& cursor, int32_t& done, int32_t count) {
  (void)library;
  (void)characters;
  (void)actors;
  for (int32_t i = 0; i < count && cursor < m_poolSize; ++i) {
    ++cursor;
    ++done;
  }
  return cursor >= m_poolSize;
}

void NPCSpawnMgr::StartLevelSpawners(ScriptHost* host) { m_host = host; }

void NPCSpawnMgr::Update(int32_t dtMs) { (void)dtMs; }
