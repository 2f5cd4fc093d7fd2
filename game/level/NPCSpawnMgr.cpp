// The spawn manager: pools, spawners, releases and the checkpoint record.
#include "game/level/NPCSpawnMgr.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"

namespace {
// Binds pooled spawners to spawn areas, steps them together with the pooled NPCs and takes
// finished NPCs back through a release queue. Init fixes the NPC pool's size and has the spawn
// areas mark their NPC definitions; PrepareNpcPool relies on both, so Init comes first.
// StartLevelSpawners and the script calls then all bind through StartSpawner. Update runs the
// spawners, then the NPCs, then the release queue, so an NPC that gets disabled during its own
// step can leave the pool in that same step. Checkpoints hold library indices and are replayed
// through StartSpawner as well.
NPCSpawnMgr* s_spawnMgr = nullptr;
// Zero means the normal pool size. A positive value sizes the pool at the next Init, but switches
// on CountCrowd from the next Update.
int32_t s_measuringPool = 0;

// Built on first use, so marking does not depend on the order in which files initialise their
// statics. The set compares addresses and owns nothing: a mark has meaning only while its
// definition lives.
std::set<const CharacterDef*>& SpawnerMarks() {
  static std::set<const CharacterDef*> marks;
  return marks;
}
}  // namespace

NPCSpawnMgr* NPCSpawnMgr::Get() {
  if (!s_spawnMgr) s_spawnMgr = new NPCSpawnMgr();
  return s_spawnMgr;
}

// Null before the first Get and after Destroy, so a caller can ask without creating a manager.
NPCSpawnMgr* NPCSpawnMgr::Peek() { return s_spawnMgr; }

void NPCSpawnMgr::Destroy() {
  delete s_spawnMgr;
  s_spawnMgr = nullptr;
}

// Both pools construct all their items here, so every spawner and NPC exists before a level asks
// for one.
NPCSpawnMgr::NPCSpawnMgr() : m_spawners(kSpawnerCount), m_npcs(kNpcCount) {}

NPCSpawnMgr::~NPCSpawnMgr() {
  if (m_initialised) Log("spawns: the level ends after %d steps with %d NPCs out of the pool", m_steps, m_liveNpcs);
}

void NPCSpawnMgr::SetMeasuringPool(int32_t npcs) {
  if (npcs > kMaxNpcCount) Log("spawns: a pool of %d NPCs is more than %d; %d it is", npcs, kMaxNpcCount, kMaxNpcCount);
  // Clamped to 0 to 1000: 1200 becomes 1000 and -5 becomes 0, which is the normal size again.
  s_measuringPool = std::max(0, std::min(npcs, kMaxNpcCount));
}

int32_t NPCSpawnMgr::GetMeasuringPool() { return s_measuringPool; }

void NPCSpawnMgr::MarkUsedBySpawner(const CharacterDef* def) {
  if (def) SpawnerMarks().insert(def);
}

bool NPCSpawnMgr::IsUsedBySpawner(const CharacterDef* def) { return SpawnerMarks().count(def) != 0; }

void NPCSpawnMgr::ClearSpawnerMarks() { SpawnerMarks().clear(); }

void NPCSpawnMgr::Init(MainCharacter* hero, std::vector<LevelObject*>* characters) {
  m_hero = hero;
  m_characterCount = characters ? static_cast<int32_t>(characters->size()) : 0;
  m_releaseQueue.clear();
  m_prepared = 0;
  m_initialised = true;
  m_liveNpcs = 0;
  m_steps = 0;
  m_crowdSteps = 0;
  m_lastPositions.clear();
  // PrepareNpcPool accepts only definitions for which IsUsedBySpawner holds, so this pass has to
  // run before it.
  for (const auto& def : SpawnAreaDef::Library()) def->MarkSpawnedNpcDefs();
  // Init starts a level: nothing is out of the pool, so it may change size.
  m_npcs.Resize(s_measuringPool > 0 ? s_measuringPool : kNpcCount);
}

// Works in slices: the caller keeps cursor between calls, so the work can be spread out. With 50
// slots and a count of 20 the cursor goes 20, 40, 50, and the third call returns true.
bool NPCSpawnMgr::PrepareNpcPool(StateMachineLibrary* library, std::vector<LevelObject*>* characters,
                                 std::vector<LevelObject*>* actors, int32_t& cursor, int32_t& done, int32_t count) {
  CharacterDef* first = nullptr;
  if (ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get()) {
    for (CharacterDef* def : table->Items()) {
      if (def && def->IsNpcDef() && IsUsedBySpawner(def) && !def->HasClaws()) {
        first = def;
        break;
      }
    }
  }
  // With no fitting definition the cursor stays put and the answer is still true, so a caller that
  // loops until done comes to an end.
  if (!first) return true;
  const int32_t capacity = m_npcs.GetCapacity();
  for (int32_t n = 0; n < count && cursor < capacity; ++n) {
    Npc* npc = m_npcs.Item(cursor);
    // Spawned and despawned straight away: the set-up is done early, while the slot is not marked
    // used and stays free for a spawner to take.
    npc->Spawn(first, library, false);
    npc->Despawn();
    npc->SetId(-1);
    if (characters) {
      // Read before push_back, so the index equals the NPC's own place in the list.
      npc->m_activeIndex = static_cast<int32_t>(characters->size());
      characters->push_back(npc);
    }
    if (actors) actors->push_back(npc);
    ++cursor;
    ++done;
    ++m_prepared;
  }
  return cursor >= capacity;
}

void NPCSpawnMgr::StartLevelSpawners(ScriptHost* host) {
  (void)host;
  for (const auto& def : SpawnAreaDef::Library()) {
    // Disabled areas are prepared too, because StartSpawnArea can start one later and makes no
    // Prepare call of its own.
    def->Prepare(m_hero);
    if (def->m_enabled) StartSpawner(def.get(), false);
  }
}

// A slot in the walked range that still holds the definition is reused, even a freed one;
// otherwise a new slot is taken. When none is free the request is dropped without a log line.
void NPCSpawnMgr::StartSpawner(SpawnAreaDef* definition, bool activate) {
  if (!definition) return;
  int32_t slot = -1;
  // An empty pool has lowest 0 and highest -1, so this form of loop does not run at all then.
  for (int32_t i = m_spawners.GetLowest(); i >= 0 && i <= m_spawners.GetHighest(); ++i) {
    Spawner* spawner = m_spawners.Item(i);
    if (spawner->GetDefinition() == definition) {
      slot = i;
      spawner->SetActive(false, true);
      // The slot found may have been freed earlier. Marking one that is still in use leaves the
      // used count as it was.
      m_spawners.Mark(i);
      break;
    }
  }
  if (slot < 0) slot = m_spawners.Take();
  if (slot < 0) return;
  Spawner* spawner = m_spawners.Item(slot);
  spawner->Init(m_hero, definition);
  if (activate) spawner->SetActive(true, true);
}

void NPCSpawnMgr::StartSpawnArea(int32_t libraryIndex, bool activate) {
  StartSpawner(SpawnAreaDef::AtIndex(libraryIndex), activate);
}

bool NPCSpawnMgr::RestartSpawner(int32_t libraryIndex) {
  SpawnAreaDef* def = SpawnAreaDef::AtIndex(libraryIndex);
  if (!def) return false;
  const int32_t before = static_cast<int32_t>(GetBoundDefinitions().size());
  StartSpawner(def, false);
  const std::vector<int32_t> bound = GetBoundDefinitions();
  // StartSpawner returns nothing, so success is read from the bound list. A definition that was
  // bound before does not lengthen the list but is found in it; with a full pool and a new
  // definition neither test holds.
  return static_cast<int32_t>(bound.size()) > before ||
         std::find(bound.begin(), bound.end(), libraryIndex) != bound.end();
}

void NPCSpawnMgr::StopSpawnArea(int32_t libraryIndex) {
  SpawnAreaDef* def = SpawnAreaDef::AtIndex(libraryIndex);
  // The def test in the loop condition turns an unknown index into a call that does nothing.
  for (int32_t i = m_spawners.GetLowest(); def && i >= 0 && i <= m_spawners.GetHighest(); ++i) {
    if (m_spawners.Item(i)->GetDefinition() != def) continue;
    if (m_spawners.IsUsed(i)) {
      m_spawners.Item(i)->SetActive(false, false);
      m_spawners.Free(i);
    }
    return;
  }
}

bool NPCSpawnMgr::IsSpawnAreaActive(int32_t libraryIndex) const {
  SpawnAreaDef* def = SpawnAreaDef::AtIndex(libraryIndex);
  for (int32_t i = m_spawners.GetLowest(); def && i >= 0 && i <= m_spawners.GetHighest(); ++i) {
    if (m_spawners.Item(i)->GetDefinition() == def) return m_spawners.Item(i)->IsActive();
  }
  return false;
}

void NPCSpawnMgr::StopAllSpawners(int flag) {
  // Walks the whole capacity because Free moves the lowest and highest bounds while the loop runs.
  for (int32_t i = 0; i < m_spawners.GetCapacity(); ++i) {
    if (!m_spawners.IsUsed(i)) continue;
    Spawner* spawner = m_spawners.Item(i);
    if (spawner->IsActive()) spawner->SetActive(false, true);
    m_spawners.Free(i);
  }
  if (!flag) return;
  // ReleaseNpc blanks queue entries in place and erases none, so this walk stays valid; entries
  // already blank are ignored there.
  for (Npc* npc : m_releaseQueue) ReleaseNpc(npc);
  m_releaseQueue.clear();
}

// The NPC keeps its slot and goes on being updated until Update finds it disabled. Queuing it
// twice does no harm, as ReleaseNpc blanks all its entries.
void NPCSpawnMgr::QueueNpcRelease(Npc* npc) {
  if (npc) m_releaseQueue.push_back(npc);
}

void NPCSpawnMgr::ReleaseNpc(Npc* npc) {
  if (!npc) return;
  npc->Despawn();
  const int32_t slot = m_npcs.IndexOf(npc);
  // An object from outside the pool has index -1: it is despawned, but there is no slot to free.
  if (slot >= 0) m_npcs.Free(slot);
  // A queued entry must not be released a second time.
  for (Npc*& queued : m_releaseQueue)
    if (queued == npc) queued = nullptr;
}

void NPCSpawnMgr::Update(int32_t dtMs) {
  for (int32_t i = m_spawners.GetLowest(); i >= 0 && i <= m_spawners.GetHighest(); ++i)
    if (m_spawners.IsUsed(i)) m_spawners.Item(i)->Update(dtMs);
  for (int32_t i = m_spawners.GetLowest(); i >= 0 && i <= m_spawners.GetHighest(); ++i) {
    if (!m_spawners.IsUsed(i)) continue;
    // A return of 1 gives the slot back. Free can lower the highest index, which the loop
    // condition reads again on every turn.
    if (m_spawners.Item(i)->Update(dtMs) == 1) {
      m_spawners.Item(i)->SetActive(false, true);
      m_spawners.Free(i);
    }
  }
  // Each NPC's data is asked for ahead of its step (see Npc::PrefetchStep): ahead[k] is the
  // (k+1)-th used slot after the one updated, as the pool stands now.
  const int32_t highest = m_npcs.GetHighest();
  // Returns highest + 1 when no used slot is left. If slots 2, 5 and 9 are used and there are
  // three stages, updating slot 2 fills ahead with 5, 9 and 10, where 10 means none.
  auto nextUsed = [this, highest](int32_t from) {
    while (from <= highest && !m_npcs.IsUsed(from)) ++from;
    return from;
  };
  int32_t ahead[Npc::kPrefetchStages];
  for (int32_t& slot : ahead) slot = -1;
  for (int32_t i = m_npcs.GetLowest(); i >= 0 && i <= m_npcs.GetHighest(); ++i) {
    if (!m_npcs.IsUsed(i)) continue;
    int32_t from = i;
    for (int32_t& slot : ahead) {
      // An entry is searched again only when it no longer lies beyond the one before it, so the
      // window slides forward instead of being rebuilt for each NPC.
      if (slot <= from) slot = from <= highest ? nextUsed(from + 1) : from;
      from = slot;
    }
    // The farthest NPC gets the first stage, the next one the last.
    for (int k = 0; k < Npc::kPrefetchStages; ++k) {
      // The used flag is checked again because the slot may have been freed by an NPC's step after
      // the entry was found.
      if (ahead[k] <= highest && m_npcs.IsUsed(ahead[k])) m_npcs.Item(ahead[k])->PrefetchStep(Npc::kPrefetchStages - 1 - k);
    }
    m_npcs.Item(i)->Update(dtMs);
  }
  bool anyEnabled = false;
  for (size_t i = 0; i < m_releaseQueue.size(); ++i) {
    Npc* npc = m_releaseQueue[i];
    if (!npc) continue;
    if (!npc->IsEnabled()) {
      m_releaseQueue[i] = nullptr;
      ReleaseNpc(npc);
    } else {
      anyEnabled = true;
    }
  }
  // Blank entries stay until no queued NPC is enabled. With A enabled and B disabled the queue
  // becomes A, null; it empties in the step that finds A disabled too.
  if (!anyEnabled) m_releaseQueue.clear();
  ++m_steps;
  const int32_t live = m_npcs.GetUsedCount();
  if (live != m_liveNpcs) Log("spawns: %d NPCs out of the pool at step %d", live, m_steps);
  m_liveNpcs = live;
  if (s_measuringPool > 0) CountCrowd();
}

// Alive: out of the pool, enabled and not dead (the dying waiting for release are not). Acting:
// alive and moved since the last step or in an attack.
void NPCSpawnMgr::CountCrowd() {
  constexpr int32_t kBlock = 100;
  const size_t capacity = static_cast<size_t>(m_npcs.GetCapacity());
  // 1e30 stands for no previous position. The list is rebuilt when its size differs from the
  // pool's, as after Init clears it.
  if (m_lastPositions.size() != capacity) m_lastPositions.assign(capacity, Vector3(1e30f, 1e30f, 1e30f));
  int32_t alive = 0, acting = 0;
  for (int32_t i = 0; i < m_npcs.GetCapacity(); ++i) {
    Npc* npc = m_npcs.Item(i);
    Vector3& last = m_lastPositions[static_cast<size_t>(i)];
    if (!m_npcs.IsUsed(i) || !npc->IsEnabled() || npc->m_dead) {
      last = Vector3(1e30f, 1e30f, 1e30f);
      continue;
    }
    const Vector3 at = npc->GetModelInstance().GetPosition();
    const Vector3 d = at - last;
    // An NPC that has just appeared still has 1e30 stored, so it cannot count as moved before its
    // second step. The limit is on the squared distance: 1e-6 is a move of 0.001 units.
    const bool moved = last.x < 1e29f && d.x * d.x + d.y * d.y + d.z * d.z > 1e-6f;
    ++alive;
    if (moved || npc->m_currentAttack) ++acting;
    last = at;
  }
  // The first step of a block seeds both ends with its own counts; starting from 0 would pin the
  // minimum at 0.
  if (m_crowdSteps == 0) {
    m_aliveMin = m_aliveMax = alive;
    m_actingMin = m_actingMax = acting;
    m_aliveSum = m_actingSum = 0;
  }
  m_aliveMin = std::min(m_aliveMin, alive);
  m_aliveMax = std::max(m_aliveMax, alive);
  m_actingMin = std::min(m_actingMin, acting);
  m_actingMax = std::max(m_actingMax, acting);
  m_aliveSum += alive;
  m_actingSum += acting;
  if (++m_crowdSteps < kBlock) return;
  // The process's CPU time (every thread: the game's, the rasteriser's) lets a measuring run time
  // its own steps.
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  // At step 300 this reports steps 201 to 300; the average is the sum divided by 100.
  Log("spawns: steps %d to %d: alive %d %lld %d, acting %d %lld %d (min, sum, max), process CPU %.6f s",
      m_steps - kBlock + 1, m_steps, m_aliveMin, static_cast<long long>(m_aliveSum), m_aliveMax, m_actingMin,
      static_cast<long long>(m_actingSum), m_actingMax, static_cast<double>(cpu.tv_sec) + cpu.tv_nsec * 1e-9);
  m_crowdSteps = 0;
}

std::vector<int32_t> NPCSpawnMgr::GetBoundDefinitions() const {
  std::vector<int32_t> out;
  // The outer loop walks the library, so the result is in library order whatever slots the
  // spawners occupy.
  for (size_t d = 0; d < SpawnAreaDef::Library().size(); ++d) {
    const SpawnAreaDef* def = SpawnAreaDef::Library()[d].get();
    for (int32_t i = m_spawners.GetLowest(); i >= 0 && i <= m_spawners.GetHighest(); ++i)
      if (m_spawners.IsUsed(i) && m_spawners.Item(i)->GetDefinition() == def) out.push_back(static_cast<int32_t>(d));
  }
  return out;
}

bool NPCSpawnMgr::SaveState(Stream& out) const {
  const std::vector<int32_t> bound = GetBoundDefinitions();
  bool ok = WriteS32(out, static_cast<int32_t>(bound.size()));
  // The write comes before && ok, so the remaining indices are still written after one fails.
  for (int32_t index : bound) ok = WriteS32(out, index) && ok;
  return ok;
}

bool NPCSpawnMgr::LoadState(Stream& in) {
  int32_t count = 0;
  if (!ReadS32(in, count)) return false;
  // Tested before any spawner is touched. A record that ends later, among its indices, leaves the
  // spawners started up to that point.
  if (count < 0 || count > kSpawnerCount) {
    Log("spawner state: %d spawners is more than the pool holds; not applied", count);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t index = -1;
    if (!ReadS32(in, index)) return false;
    if (!SpawnAreaDef::AtIndex(index)) {
      Log("spawner state: spawn area %d does not exist; skipped", index);
      continue;
    }
    // Whether a spawner was active is not part of the record, so each one starts without being
    // activated.
    StartSpawner(SpawnAreaDef::AtIndex(index), false);
  }
  return true;
}
