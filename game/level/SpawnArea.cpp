// Spawn area definitions and the spawners that run them.
#include "game/level/SpawnArea.h"

#include <cmath>
#include <new>

#include "core/InternedString.h"
#include "core/Random.h"
#include "game/application/Achievements.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/characters/AIBehaviours.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/LevelNode.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/OrbMgr.h"
#include "game/script/ScriptInstance.h"

namespace {
// The order must match SpawnAreaDef::Event, since CallEvent passes the enum value on as the index
// of the bound function.
const char* const kEvents[] = {"OnActivation", "WhileActive", "OnEmptied"};
constexpr int32_t kEventCount = 3;
constexpr int32_t kSpawnLabelTable = 2;
constexpr int32_t kSignRewardWaves = 20;

using ai_geometry::Rotate;
}  // namespace

// ---- SpawnListEntry ----

void SpawnListEntry::Load(const LevelNode& record) {
  record.GetPropertyInt(InternedString("NPC"), npc);
  int32_t order = 0;
  record.GetPropertyInt(InternedString("BatchOrder"), order);
  // File batch 1 becomes 0. An order of 0 becomes -1, which a run starting at batch 0 never
  // matches, so that row spawns nothing.
  batchOrder = order - 1;
  record.GetPropertyInt(InternedString("Quantity"), quantity);
  record.GetPropertyInt(InternedString("SpawnMethod"), spawnMethod);
}

void SpawnListEntry::ResolveNpcDef() {
  ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
  // A missing table or unknown id leaves null, and SpawnNpc then skips the entry.
  definition = table ? table->Find(npc) : nullptr;
}

// ---- SpawnAreaDef ----

SpawnAreaDef::SpawnAreaDef() = default;
// Defined here because the header only forward-declares ScriptInstance, and the unique_ptr needs
// the full type to delete it.
SpawnAreaDef::~SpawnAreaDef() = default;

std::vector<std::unique_ptr<SpawnAreaDef>>& SpawnAreaDef::Library() {
  static std::vector<std::unique_ptr<SpawnAreaDef>> library;
  return library;
}

SpawnAreaDef* SpawnAreaDef::AtIndex(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(Library().size()) ? Library()[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

int32_t SpawnAreaDef::IndexOf(const SpawnAreaDef* def) {
  for (size_t i = 0; i < Library().size(); ++i)
    if (Library()[i].get() == def) return static_cast<int32_t>(i);
  return -1;
}

void SpawnAreaDef::ClearLibrary() { Library().clear(); }

void SpawnAreaDef::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    std::unique_ptr<SpawnAreaDef> def(new (std::nothrow) SpawnAreaDef());
    if (!def) return nullptr;
    def->Load(record, context.scriptHost);
    Library().push_back(std::move(def));
    // Null even on success: the library owns the definition, which is not a LevelObject the
    // factory could hand on.
    return nullptr;
  });
}

void SpawnAreaDef::Load(const LevelNode& record, ScriptHost* host) {
  m_id = record.m_id;
  record.GetPropertyBool(InternedString("Enabled"), m_enabled);
  record.GetPropertyBool(InternedString("OnTouch"), m_onTouch);
  record.LoadBlock(InternedString("Position"), m_position);
  record.LoadBlock(InternedString("CollisionData"), m_collision);
  // Cleared first so that loading the same definition again does not double its rows.
  m_spawnList.clear();
  NodeList list;
  if (record.GetNodeList(InternedString("SpawnList"), list)) {
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      if (const LevelNode* row = list.GetNode(i)) {
        SpawnListEntry entry;
        entry.Load(*row);
        m_spawnList.push_back(entry);
      }
    }
  }
  record.GetPropertyBool(InternedString("RandomBatch"), m_randomBatch);
  record.GetPropertyInt(InternedString("DelayInstance"), m_delayInstance);
  record.GetPropertyInt(InternedString("DelayBatch"), m_delayBatch);
  record.GetPropertyBool(InternedString("LoopSpawn"), m_loopSpawn);
  record.GetPropertyInt(InternedString("InitialLoopBatch"), m_initialLoopBatch);
  record.GetPropertyInt(InternedString("MinNpcs"), m_minNpcs);
  record.GetPropertyBool(InternedString("ArenaMode"), m_arenaMode);
  m_script.reset(new (std::nothrow) ScriptInstance(host, nullptr));
  if (m_script) {
    m_script->LoadScripts(record, kEventCount, kEvents);
    m_script->BindFunctions(record.m_name.c_str(), kEventCount, kEvents);
  }
}

void SpawnAreaDef::MarkSpawnedNpcDefs() const {
  // Looks each id up in the table instead of using entry.definition, which is still null until
  // Prepare has resolved it.
  for (const SpawnListEntry& entry : m_spawnList) {
    ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
    if (CharacterDef* def = table ? table->Find(entry.npc) : nullptr) NPCSpawnMgr::MarkUsedBySpawner(def);
  }
}

void SpawnAreaDef::Prepare(MainCharacter* owner) {
  // A spawner relies on this having run: before it the rows have no definitions, and SpawnNpc
  // returns null for each of them.
  m_position.Start();
  if (m_script) m_script->SetContext(owner);
  for (SpawnListEntry& entry : m_spawnList) entry.ResolveNpcDef();
}

bool SpawnAreaDef::IsEventBound(int32_t event) const { return m_script && m_script->IsEventBound(event); }

bool SpawnAreaDef::CallEvent(int32_t event) {
  if (!IsEventBound(event)) return false;
  m_script->CallEvent(event);
  return true;
}

// ---- Spawner ----

Spawner::Spawner() {
  for (int32_t i = 0; i < kQueueCapacity; ++i) {
    m_queue[i] = -1;
    m_spawned[i] = nullptr;
  }
}

void Spawner::Init(MainCharacter* owner, SpawnAreaDef* definition) {
  m_active = false;
  // Runs before the new definition is stored, so NPCs of the previous area are handed back first.
  // On a fresh spawner the constructor's nulls make it do nothing.
  UnlinkAll(true);
  m_definition = definition;
  m_owner = owner;
  m_maxBatch = 0;
  if (definition) {
    // The highest order wins, gaps included: orders 0 and 2 give 2, and batch 1 then runs with an
    // empty queue. A definition without rows keeps 0.
    for (const SpawnListEntry& entry : definition->m_spawnList)
      if (entry.batchOrder > m_maxBatch) m_maxBatch = entry.batchOrder;
  }
  // The wave counter is static, so starting any spawner resets it for all of them.
  s_arenaWaves = 0;
  StartArenaWaveAchievements(g_currentLevel);
  ResetArenaWaveCount();
}

bool Spawner::IsOwnerInside() const {
  if (!m_owner || !m_definition) return false;
  Vector3 p;
  m_owner->GetCharacterPosition(p);
  // The conjugate turns the world offset into the area's own axes, so a rotated box can be tested
  // with plain absolute values. A size of 4 gives a half of 2: a local x of 2 is still inside, 2.1
  // is not.
  const Vector3 local = Rotate(m_definition->m_position.m_rotation.Conjugate(), p - m_definition->m_position.m_position);
  const Vector3 half = m_definition->m_collision.m_size * 0.5f;
  return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
}

int32_t Spawner::Update(int32_t dtMs) {
  if (m_active) return Run(dtMs);
  // Touch is only tested while inactive; once started, the area keeps running when the hero walks
  // out. The first batch is prepared on the next Update, as this one returns after setting the
  // state.
  if (m_definition && m_definition->m_onTouch && IsOwnerInside()) {
    m_active = true;
    m_state = kStart;
  }
  return 0;
}

void Spawner::SetActive(bool active, bool releaseNow) {
  m_active = active;
  if (active) {
    // Only the state is set here. Run prepares batch 0 on the next Update and then calls
    // OnActivation.
    m_state = kStart;
    return;
  }
  UnlinkAll(releaseNow);
}

void Spawner::UnlinkNpc(Npc* npc, bool releaseNow) {
  if (!npc) return;
  NPCSpawnMgr* spawns = NPCSpawnMgr::Get();
  if (!releaseNow) {
    spawns->QueueNpcRelease(npc);
    return;
  }
  // The hero's mount stays under him; he hands it back when he dismounts.
  if (g_hero && g_hero->GetMount() == npc) return;
  spawns->ReleaseNpc(npc);
}

void Spawner::UnlinkAll(bool releaseNow) {
  for (int32_t i = 0; i < kQueueCapacity; ++i) {
    UnlinkNpc(m_spawned[i], releaseNow);
    m_spawned[i] = nullptr;
  }
}

void Spawner::PrepareBatch(int32_t first) {
  if (!m_definition) return;
  int32_t batches = 1;
  if (m_definition->m_minNpcs < 1) {
    m_state = kBatch;
  } else {
    m_state = kKeepAlive;
    // Keep-alive mode puts the batches into one queue, so the loop walks batch numbers from first
    // on. Numbers past the maximum match no row. With a maximum of 2 and first 0, m_currentBatch
    // ends at 2, so the step after kBetween goes straight to looping or finishing.
    batches = m_maxBatch + 1;
  }
  m_timer = m_queueLength = m_reserved = m_nextInstance = 0;
  // The pointers are dropped without handing the NPCs back, so a caller has to unlink them
  // beforehand, as BatchCleared does.
  for (int32_t i = 0; i < kQueueCapacity; ++i) {
    m_queue[i] = -1;
    m_spawned[i] = nullptr;
  }
  const std::vector<SpawnListEntry>& list = m_definition->m_spawnList;
  for (int32_t n = 0; n < batches; ++n) {
    const int32_t c = first + n;
    m_currentBatch = c;
    const int32_t start = m_queueLength;
    for (size_t e = 0; e < list.size(); ++e) {
      if (list[e].batchOrder != c) continue;
      // Each copy gets its own slot holding the row's index: quantities 2 and 1 give 0, 0, 1.
      // Copies past the 100th are dropped.
      for (int32_t q = 0; q < list[e].quantity && m_queueLength < kQueueCapacity; ++q)
        m_queue[m_queueLength++] = static_cast<int32_t>(e);
    }
    const int32_t count = m_queueLength - start;
    // Shuffles from this batch's first slot only, so in keep-alive mode the batches stay in order
    // while their members mix.
    if (m_definition->m_randomBatch && count >= 2) {
      for (int32_t j = start; j < m_queueLength; ++j) {
        // One draw among the other entries: redrawing until different never ends on a
        // generator that repeats itself.
        int32_t d = Random::RangeInt(start, m_queueLength - 1);
        // Skips slot j itself: for j = 1 a draw of 0 stays 0 and a draw of 1 becomes 2.
        if (d >= j) ++d;
        const int32_t swap = m_queue[j];
        m_queue[j] = m_queue[d];
        m_queue[d] = swap;
      }
    }
  }
  if (m_definition->m_arenaMode) {
    // The counter holds cleared waves, so the one now starting is one higher: with none cleared it
    // shows 1.
    if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->ShowCounterMessage(s_arenaWaves + 1);
  }
}

Npc* Spawner::SpawnNpc(const SpawnListEntry& entry) {
  NPCSpawnMgr* spawns = NPCSpawnMgr::Get();
  // Checked before a pool slot is taken, so an unresolved entry does not use one up.
  if (!entry.definition) return nullptr;
  const int32_t slot = spawns->GetNpcPool().Take();
  // With the pool empty the entry is given up, not retried: Run moves on to the next instance
  // whatever this returns.
  if (slot < 0) return nullptr;
  Npc* npc = spawns->GetNpcPool().Item(slot);
  npc->Spawn(entry.definition, npc->GetStateMachine()->GetLibrary(), true);
  CharacterStateMachine* machine = npc->GetStateMachine();
  // Blending is off just for this one change, so the spawn state starts at once instead of
  // blending from whatever the pooled NPC was doing before.
  machine->m_useBlend = false;
  machine->SetStateByLabel(entry.spawnMethod, kSpawnLabelTable, -1, true);
  machine->m_useBlend = true;
  const PlacementBlock& area = m_definition->m_position;
  const Vector3 half = m_definition->m_collision.m_size * 0.5f;
  // A random point on the area's local x/y plane through its centre; z stays 0. A zero extent uses
  // the centre instead of asking for a random number in an empty range.
  const float x = half.x > 0.0f ? Random::RangeFloat(-half.x, half.x) : 0.0f;
  const float y = half.y > 0.0f ? Random::RangeFloat(-half.y, half.y) : 0.0f;
  npc->SetSpawnPosition(area.m_position + Rotate(area.m_rotation, Vector3(x, y, 0.0f)));
  // Comes after the position is set, since the direction to the hero depends on where the NPC
  // stands.
  if (m_owner) {
    Vector3 at;
    m_owner->GetCharacterPosition(at);
    npc->FaceTowards(at);
  }
  Npc::CountSpawnedCharacter();
  return npc;
}

int32_t Spawner::AliveCount() const {
  int32_t alive = 0;
  // Slots not spawned yet, or whose spawn failed, are null and count as not alive. Dead NPCs keep
  // their slot until BatchCleared.
  for (int32_t i = 0; i < m_queueLength; ++i)
    if (m_spawned[i] && !m_spawned[i]->m_dead) ++alive;
  return alive;
}

void Spawner::WhileActive() {
  if (m_definition) m_definition->CallEvent(SpawnAreaDef::kWhileActive);
}

void Spawner::BatchCleared(bool wave) {
  for (int32_t i = 0; i < m_queueLength; ++i) {
    // Queued rather than released at once; the slots are emptied here, so the next batch cannot
    // count these NPCs.
    UnlinkNpc(m_spawned[i], false);
    m_spawned[i] = nullptr;
  }
  m_state = kBetween;
  m_timer = 0;
  // Keep-alive mode passes false, so its cleared queue never counts as a wave, even with ArenaMode
  // on.
  if (!wave || !m_definition || !m_definition->m_arenaMode) return;
  ++s_arenaWaves;
  CheckSpawnWaveAchievements(g_currentLevel);
  CountArenaWave();
  // The counter has just gone up, so the reward comes at 20, 40 and so on, not at the start. It
  // appears 1 unit above the hero.
  if (s_arenaWaves % kSignRewardWaves == 0 && g_hero) {
    Vector3 p;
    g_hero->GetCharacterPosition(p);
    const float at[3] = {p.x, p.y, p.z + 1.0f};
    OrbMgr::Get()->SpawnSignReward(at);
  }
  SaveProfile();
}

int32_t Spawner::Run(int32_t dtMs) {
  if (!m_definition) return 0;
  switch (m_state) {
    case kStart:
      // PrepareBatch also picks the next state from MinNpcs, and it runs before the event so that
      // OnActivation finds the queue ready.
      PrepareBatch(0);
      m_definition->CallEvent(SpawnAreaDef::kOnActivation);
      break;
    case kBatch:
      m_timer += dtMs;
      // At most one NPC per update, and the first waits too. With a delay of 500 and steps of 16
      // ms, the 32nd update (512) spawns it.
      if (m_timer > m_definition->m_delayInstance && m_nextInstance < m_queueLength) {
        const int32_t index = m_queue[m_nextInstance];
        if (index >= 0 && index < static_cast<int32_t>(m_definition->m_spawnList.size()))
          m_spawned[m_nextInstance] = SpawnNpc(m_definition->m_spawnList[static_cast<size_t>(index)]);
        ++m_nextInstance;
        m_timer = 0;
      }
      // An empty batch passes straight to kWaiting and is cleared on the next update.
      if (m_nextInstance >= m_queueLength) m_state = kWaiting;
      break;
    case kWaiting:
      if (AliveCount() == 0) BatchCleared(true);
      break;
    case kKeepAlive: {
      const int32_t alive = AliveCount();
      // The break also stops the timer: the delay only advances while too few are alive. Once the
      // queue is spent, falling below the minimum changes nothing until the last NPC is dead.
      if (alive >= m_definition->m_minNpcs) break;
      if (m_nextInstance < m_queueLength) {
        m_timer += dtMs;
        if (m_timer > m_definition->m_delayInstance) {
          const int32_t index = m_queue[m_nextInstance];
          if (index >= 0 && index < static_cast<int32_t>(m_definition->m_spawnList.size()))
            m_spawned[m_nextInstance] = SpawnNpc(m_definition->m_spawnList[static_cast<size_t>(index)]);
          ++m_nextInstance;
          m_timer = 0;
        }
      } else if (alive == 0) {
        BatchCleared(false);
      }
      break;
    }
    case kBetween:
      m_timer += dtMs;
      if (m_timer > m_definition->m_delayBatch) {
        ++m_currentBatch;
        if (m_currentBatch > m_maxBatch) {
          if (m_definition->m_loopSpawn) {
            // Used as a 0-based batch number, unlike the rows' file orders: a value of 1 restarts
            // at the file's batch 2.
            PrepareBatch(m_definition->m_initialLoopBatch);
          } else {
            m_state = kFinished;
            // Called once, since kFinished takes the default branch from then on. This update
            // still returns 0; the next one reports 1.
            m_definition->CallEvent(SpawnAreaDef::kOnEmptied);
          }
        } else {
          PrepareBatch(m_currentBatch);
        }
      }
      break;
    default:
      return 1;
  }
  WhileActive();
  return 0;
}
