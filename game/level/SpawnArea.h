// Spawn areas: a spawn area definition (record type 174) lists which NPC definitions appear, how
// many, in which batch and how; a Spawner (pooled by NPCSpawnMgr) runs one area's batches: batch
// mode spawns a batch and waits for it to die, keep-alive mode ("MinNpcs" 1 or more) keeps that
// many alive until the queue is spent; between batches it waits "DelayBatch", loops back with
// "LoopSpawn" and counts cleared batches as arena waves with "ArenaMode".
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "game/level/CollisionBlock.h"
#include "game/level/PlacementBlock.h"

class CharacterDef;
class LevelNode;
class MainCharacter;
class Npc;
class ScriptHost;
class ScriptInstance;

struct SpawnListEntry {
  CharacterDef* definition = nullptr;  // not owned; null until resolved
  int32_t npc = 0;
  int32_t batchOrder = -1;  // 0-based (the file counts from 1)
  int32_t quantity = 0;
  int32_t spawnMethod = 0;

  void Load(const LevelNode& record);
  void ResolveNpcDef();
};

class SpawnAreaDef {
 public:
  static constexpr int32_t kRecordType = 174;
  enum Event : int32_t { kOnActivation = 0, kWhileActive = 1, kOnEmptied = 2 };

  SpawnAreaDef();
  ~SpawnAreaDef();

  void Load(const LevelNode& record, ScriptHost* host);
  void MarkSpawnedNpcDefs() const;
  void Prepare(MainCharacter* owner);
  // Runs the event's bound function; false when it is not bound.
  bool CallEvent(int32_t event);
  bool IsEventBound(int32_t event) const;

  // The level's spawn area library: every definition in record order (owned).
  static std::vector<std::unique_ptr<SpawnAreaDef>>& Library();
  static SpawnAreaDef* AtIndex(int32_t index);
  static int32_t IndexOf(const SpawnAreaDef* def);
  static void RegisterLevelKind();
  static void ClearLibrary();

  int32_t m_id = -1;
  bool m_enabled = false;
  bool m_onTouch = false;
  PlacementBlock m_position;
  CollisionBlock m_collision;
  std::vector<SpawnListEntry> m_spawnList;
  bool m_randomBatch = false;
  int32_t m_delayInstance = 0;
  int32_t m_delayBatch = 0;
  int32_t m_minNpcs = 0;
  bool m_loopSpawn = false;
  int32_t m_initialLoopBatch = 0;
  bool m_arenaMode = false;
  std::unique_ptr<ScriptInstance> m_script;
};

class Spawner {
 public:
  static constexpr int32_t kQueueCapacity = 100;
  enum State : int32_t { kStart = 0, kBatch = 1, kWaiting = 2, kKeepAlive = 3, kBetween = 4, kFinished = 5 };

  Spawner();

  void Init(MainCharacter* owner, SpawnAreaDef* definition);
  // 1 once the area is finished.
  int32_t Update(int32_t dtMs);
  void SetActive(bool active, bool releaseNow);
  void UnlinkNpc(Npc* npc, bool releaseNow);
  void PrepareBatch(int32_t first);
  Npc* SpawnNpc(const SpawnListEntry& entry);
  int32_t Run(int32_t dtMs);
  // The hero inside the area's box.
  bool IsOwnerInside() const;

  SpawnAreaDef* GetDefinition() const { return m_definition; }
  bool IsActive() const { return m_active; }
  int32_t GetState() const { return m_state; }
  int32_t GetCurrentBatch() const { return m_currentBatch; }
  int32_t GetMaxBatch() const { return m_maxBatch; }
  int32_t GetQueueLength() const { return m_queueLength; }
  int32_t GetNextInstance() const { return m_nextInstance; }
  int32_t GetQueueEntry(int32_t i) const { return i >= 0 && i < kQueueCapacity ? m_queue[i] : -1; }
  Npc* GetSpawned(int32_t i) const { return i >= 0 && i < kQueueCapacity ? m_spawned[i] : nullptr; }
  int32_t AliveCount() const;

  // Cleared batches of arena-mode spawners.
  static int32_t GetArenaWaveCounter() { return s_arenaWaves; }
  static void SetArenaWaveCounter(int32_t n) { s_arenaWaves = n; }

 private:
  void UnlinkAll(bool releaseNow);
  // Every NPC of the queue handed back; an arena batch counts as a wave.
  void BatchCleared(bool wave);
  void WhileActive();

  SpawnAreaDef* m_definition = nullptr;  // not owned
  bool m_active = false;
  int32_t m_state = kStart;
  int32_t m_currentBatch = 0;
  int32_t m_maxBatch = 0;
  int32_t m_timer = 0;
  int32_t m_queueLength = 0;
  int32_t m_reserved = 0;
  int32_t m_nextInstance = 0;
  int32_t m_queue[kQueueCapacity];
  Npc* m_spawned[kQueueCapacity];
  MainCharacter* m_owner = nullptr;  // not owned
  static inline int32_t s_arenaWaves = 0;
};
