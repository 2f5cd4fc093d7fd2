// NPCSpawnMgr: the NPC spawn manager singleton. This holds what the checkpoint needs: which
// spawn area definitions (by their index in the level's spawn area library) have a spawner, so
// that a restored checkpoint restarts them. Spawning, the NPC pool and the queue of NPCs to
// release arrive with the spawners.
#pragma once
#include <cstdint>
#include <vector>

class LevelObject;
class MainCharacter;
class ScriptHost;
class StateMachineLibrary;
class Stream;

class NPCSpawnMgr {
 public:
  // Size of the spawner pool: no more spawners than this can run.
  static constexpr int32_t kSpawnerCount = 20;

  static NPCSpawnMgr* Get();
  static NPCSpawnMgr* Peek();
  static void Destroy();

  // The number of spawn area definitions of the level (indices 0 .. n - 1 are valid).
  void SetSpawnAreaCount(int32_t n) { m_spawnAreaCount = n < 0 ? 0 : n; }
  int32_t GetSpawnAreaCount() const { return m_spawnAreaCount; }
  // Starts an inactive spawner bound to that definition; false when the index is out of range
  // or every spawner is in use.
  bool RestartSpawner(int32_t definitionIndex);
  // Stops and frees every spawner (the flag also empties the release queue).
  void StopAllSpawners(int flag);
  const std::vector<int32_t>& GetBoundDefinitions() const { return m_bound; }

  // Level set-up: the hero and the character list the pooled NPCs join.
  void Init(MainCharacter* hero, std::vector<LevelObject*>* characters);
  // Prepares up to `count` pooled NPCs from the cursor, advancing it and the done counter for
  // each; true once the pool is complete. The pool holds no NPCs until the NPC definitions
  // exist, so it is complete at once.
  bool PrepareNpcPool(StateMachineLibrary* library, std::vector<LevelObject*>* characters,
                      std::vector<LevelObject*>* actors, int32_t& cursor, int32_t& done, int32_t count);
  // Starts the spawners of the spawn areas enabled at level start.
  void StartLevelSpawners(ScriptHost* host);
  // One step of every running spawner.
  void Update(int32_t dtMs);
  int32_t GetPoolSize() const { return m_poolSize; }
  bool IsInitialised() const { return m_hero != nullptr || m_characters != nullptr; }

  // The count of spawners bound to a definition, then each definition index.
  bool SaveState(Stream& out) const;
  // Reads them back and restarts a spawner for each valid index; out-of-range indices are
  // skipped. False when the record is cut short or its count is impossible (nothing restarted
  // past that point).
  bool LoadState(Stream& in);

 private:
  std::vector<int32_t> m_bound;
  MainCharacter* m_hero = nullptr;                 // not owned
  std::vector<LevelObject*>* m_characters = nullptr;  // not owned
  int32_t m_poolSize = 0;
  ScriptHost* m_host = nullptr;  // not owned
  int32_t m_spawnAreaCount = 0;
};
