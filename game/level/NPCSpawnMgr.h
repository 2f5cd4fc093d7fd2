// NPCSpawnMgr: the NPC spawn manager singleton. It owns a pool of 20 spawners and a pool of 50
// NPCs, binds a spawner to each started spawn area, runs the spawners every step (twice, as the
// game always has: their delays pass at double speed), updates the pooled NPCs and gives NPCs
// back to the pool. Checkpoints save which spawn areas have spawners.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/level/SpawnArea.h"

class CharacterDef;
class LevelObject;
class MainCharacter;
class Npc;
class ScriptHost;
class StateMachineLibrary;
class Stream;

// A fixed pool of items with used flags, a lowest-used hint and the highest used index.
template <typename T>
class SlotPool {
 public:
  explicit SlotPool(int32_t capacity) : m_used(static_cast<size_t>(capacity), 0) {
    for (int32_t i = 0; i < capacity; ++i) m_items.push_back(std::make_unique<T>());
  }
  int32_t GetCapacity() const { return static_cast<int32_t>(m_items.size()); }
  // Grows or shrinks a pool whose slots are all free (new items are constructed once here).
  void Resize(int32_t capacity) {
    if (capacity < 0 || capacity == GetCapacity()) return;
    m_items.resize(static_cast<size_t>(capacity));
    for (auto& item : m_items)
      if (!item) item = std::make_unique<T>();
    m_used.assign(static_cast<size_t>(capacity), 0);
    m_lowest = 0;
    m_highest = -1;
    m_usedCount = 0;
  }
  int32_t GetUsedCount() const { return m_usedCount; }
  T* Item(int32_t i) const { return i >= 0 && i < GetCapacity() ? m_items[static_cast<size_t>(i)].get() : nullptr; }
  bool IsUsed(int32_t i) const { return i >= 0 && i < GetCapacity() && m_used[static_cast<size_t>(i)] != 0; }
  int32_t GetLowest() const { return m_lowest; }
  int32_t GetHighest() const { return m_highest; }
  // A free slot, searched down from the hint, then up from 0; -1 when full.
  int32_t Take() {
    int32_t found = -1;
    for (int32_t i = m_lowest; i >= 0 && found < 0; --i)
      if (i < GetCapacity() && !m_used[static_cast<size_t>(i)]) found = i;
    for (int32_t i = 0; i < GetCapacity() && found < 0; ++i)
      if (!m_used[static_cast<size_t>(i)]) found = i;
    if (found >= 0) Mark(found);
    return found;
  }
  void Mark(int32_t i) {
    if (i < 0 || i >= GetCapacity()) return;
    m_usedCount += m_used[static_cast<size_t>(i)] ? 0 : 1;
    m_used[static_cast<size_t>(i)] = 1;
    if (i > m_highest) m_highest = i;
    if (i < m_lowest) m_lowest = i;
  }
  // The hint moves up past freed slots; the highest index moves down, so that slots still used
  // below a freed top slot stay in the walked range.
  void Free(int32_t i) {
    if (i < 0 || i >= GetCapacity()) return;
    m_usedCount -= m_used[static_cast<size_t>(i)] ? 1 : 0;
    m_used[static_cast<size_t>(i)] = 0;
    int32_t lowest = -1, highest = -1;
    for (int32_t k = 0; k < GetCapacity(); ++k) {
      if (!m_used[static_cast<size_t>(k)]) continue;
      if (lowest < 0) lowest = k;
      highest = k;
    }
    if (lowest < 0) {
      m_lowest = 0;
      m_highest = -1;
      return;
    }
    m_lowest = lowest;
    m_highest = highest;
  }
  int32_t IndexOf(const T* item) const {
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_items[i].get() == item) return static_cast<int32_t>(i);
    return -1;
  }

 private:
  std::vector<uint8_t> m_used;
  std::vector<std::unique_ptr<T>> m_items;
  int32_t m_lowest = 0;
  int32_t m_highest = -1;
  int32_t m_usedCount = 0;
};

using SpawnerPool = SlotPool<Spawner>;
using NpcPool = SlotPool<Npc>;

class NPCSpawnMgr {
 public:
  static constexpr int32_t kSpawnerCount = 20;
  static constexpr int32_t kNpcCount = 50;
  // The most NPCs a measuring run may ask the pool to hold.
  static constexpr int32_t kMaxNpcCount = 1000;

  // For measuring crowds: every later level's NPC pool holds this many NPCs (0: the game's 50),
  // and the spawn manager logs, per 100 steps, how many were alive and how many acted, and the
  // process's CPU time.
  // Never set by the game itself.
  static void SetMeasuringPool(int32_t npcs);
  static int32_t GetMeasuringPool();

  static NPCSpawnMgr* Get();
  static NPCSpawnMgr* Peek();
  static void Destroy();

  NPCSpawnMgr();
  ~NPCSpawnMgr();

  // Level set-up: the hero and the character list the pooled NPCs join; both pools free.
  void Init(MainCharacter* hero, std::vector<LevelObject*>* characters);
  // Sets up to `count` pooled NPCs with the first definition a spawn area uses that is an NPC's
  // and has no claws; true once the pool is complete (at once when there is none).
  bool PrepareNpcPool(StateMachineLibrary* library, std::vector<LevelObject*>* characters,
                      std::vector<LevelObject*>* actors, int32_t& cursor, int32_t& done, int32_t count);
  // Prepares every spawn area and starts a spawner for the enabled ones.
  void StartLevelSpawners(ScriptHost* host);
  void StartSpawner(SpawnAreaDef* definition, bool activate);
  void StartSpawnArea(int32_t libraryIndex, bool activate);
  void StopSpawnArea(int32_t libraryIndex);
  bool IsSpawnAreaActive(int32_t libraryIndex) const;
  // Stops and frees every active spawner (its NPCs released at once); the flag also releases
  // every queued NPC.
  void StopAllSpawners(int flag);
  void QueueNpcRelease(Npc* npc);
  void ReleaseNpc(Npc* npc);
  void Update(int32_t dtMs);

  // Starts an inactive spawner for the spawn area at that library index; false when the index is
  // out of range or every spawner is in use.
  bool RestartSpawner(int32_t libraryIndex);
  int32_t GetSpawnAreaCount() const { return static_cast<int32_t>(SpawnAreaDef::Library().size()); }
  // The library index of each bound spawner, in spawner order.
  std::vector<int32_t> GetBoundDefinitions() const;

  bool SaveState(Stream& out) const;
  // Reads the count and the indices and restarts a spawner for each valid index; out-of-range
  // indices are skipped. False when the record is cut short or its count is impossible.
  bool LoadState(Stream& in);

  SpawnerPool& GetSpawnerPool() { return m_spawners; }
  NpcPool& GetNpcPool() { return m_npcs; }
  int32_t GetCharacterCountAtInit() const { return m_characterCount; }
  const std::vector<Npc*>& GetReleaseQueue() const { return m_releaseQueue; }
  MainCharacter* GetHero() const { return m_hero; }
  int32_t GetPoolSize() const { return m_prepared; }
  bool IsInitialised() const { return m_initialised; }

  // Flags a definition as used by a spawner (its NPCs fill the pool).
  static void MarkUsedBySpawner(const CharacterDef* def);
  static bool IsUsedBySpawner(const CharacterDef* def);
  static void ClearSpawnerMarks();

 private:
  MainCharacter* m_hero = nullptr;  // not owned
  int32_t m_characterCount = 0;
  std::vector<Npc*> m_releaseQueue;  // not owned
  SpawnerPool m_spawners;
  NpcPool m_npcs;
  int32_t m_prepared = 0;
  bool m_initialised = false;
  // NPCs out of the pool at the last update, and the updates since Init (said in the log when
  // the count changes).
  int32_t m_liveNpcs = 0;
  int32_t m_steps = 0;
  // Measuring runs only: each pool NPC's position at the last step, and the alive and acting
  // counts of the steps since the last figures went to the log.
  void CountCrowd();
  std::vector<Vector3> m_lastPositions;
  int32_t m_crowdSteps = 0;
  int32_t m_aliveMin = 0, m_aliveMax = 0, m_actingMin = 0, m_actingMax = 0;
  int64_t m_aliveSum = 0, m_actingSum = 0;
};
