// NPCSpawnMgr: the NPC spawn manager singleton. This holds what the checkpoint needs: which
// spawn area definitions (by their index in the level's spawn area library) have a spawner, so
// that a restored checkpoint restarts them. Spawning, the NPC pool and the queue of NPCs to
// release arrive with the spawners.
#pragma once
#include <cstdint>
#include <vector>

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

  // The count of spawners bound to a definition, then each definition index.
  bool SaveState(Stream& out) const;
  // Reads them back and restarts a spawner for each valid index; out-of-range indices are
  // skipped. False when the record is cut short or its count is impossible (nothing restarted
  // past that point).
  bool LoadState(Stream& in);

 private:
  std::vector<int32_t> m_bound;
  int32_t m_spawnAreaCount = 0;
};
