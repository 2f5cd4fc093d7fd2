// Checkpoints: the trigger box, the level's list, the ids of the checkpoint file, the event a
// restore runs and the hero's respawn.
#include "game/level/Checkpoint.h"

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/characters/MainCharacter.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelObject.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/PlacementStep.h"
#include "game/script/ScriptInstance.h"

namespace {
// Start hands kWatchedBits to the trigger volume, and Update masks the volume's test result with
// kReachedBits. The second is a subset of the first (0x33 & 0x11 is 0x11), so a result that holds
// only bits of 0x22 does not count as reached.
constexpr uint32_t kWatchedBits = 0x33;
constexpr uint32_t kReachedBits = 0x11;
}  // namespace

Checkpoint::Checkpoint(ScriptHost* host) : SwitchableObject(new TriggerVolume()), m_host(host) {}

// Leaves the list, so that a checkpoint deleted before the list is emptied is never found again.
Checkpoint::~Checkpoint() {
  for (Checkpoint*& entry : s_list) {
    // The entry is nulled, not erased, so the list keeps its size; code that walks the list must
    // therefore skip null entries, as Find does.
    if (entry == this) entry = nullptr;
  }
}

void Checkpoint::Load(LevelNode* record) {
  SwitchableObject::Load(record);
  if (!record) return;
  record->LoadBlock(InternedString("Position"), m_placement);
  record->LoadBlock(InternedString("CollisionData"), m_box);
  record->GetPropertyBool("keepNpcs", m_keepNpcs);
  m_script = std::make_unique<ScriptInstance>(m_host, nullptr);
  m_script->Load(*record);
  // The list holds a plain pointer and does not check for duplicates. A null record has returned
  // above, so such a checkpoint has no script and cannot be found by id.
  s_list.push_back(this);
}

void Checkpoint::Start() {
  m_placement.Start();
  bool pegasus = false;
  if (m_record) m_record->GetPropertyBool("PegasusCheckpoint", pegasus);
  // Cleared first, so a second Start does not keep an object found by an earlier one. Update takes
  // the Pegasus branch on this pointer alone, not on the property.
  m_repositionPoint = nullptr;
  if (pegasus) {
    int32_t id = -1;
    m_record->GetPropertyInt("RepositionPoint", id);
    if (id >= 0) m_repositionPoint = GetLevelObjectById(id);
  }
  LevelObject::Start();
  m_hero = g_hero;
  if (m_script) m_script->SetContext(m_hero);
  if (m_volume) m_volume->SetupFromBlocks(m_hero, kWatchedBits, m_placement, m_box);
  if (m_script) m_script->SetOwner(this);
}

void Checkpoint::FireEnter() {
  if (m_script && m_script->IsEventBound(ScriptInstance::kOnEnter)) m_script->CallEvent(ScriptInstance::kOnEnter);
}

void Checkpoint::Update(int32_t dtMs) {
  // The box follows the placement before it is tested below; otherwise the test would use the
  // position from before this step.
  if (StepPlacement(m_placement, dtMs).moved && m_volume) m_volume->SetPosition(m_placement.m_position);
  // Outside a level, or in one without a hero, nobody reaches a checkpoint.
  if (!m_hero || !m_volume) return;
  if ((m_volume->Test() & kReachedBits) == 0) return;
  FireEnter();
  NPCSpawnMgr::Get()->StopAllSpawners(m_keepNpcs ? 0 : 1);
  // A Pegasus checkpoint returns before SetEnabled, so it stays enabled and fires again on each
  // update whose test succeeds. The current id and the retry count are left alone.
  if (m_repositionPoint) {
    s_lastPegasusId = m_id;
    return;
  }
  // The id has to be set before the file is written, because SaveCurrent writes s_currentId.
  s_currentId = m_id;
  s_retryCount = 0;
  // Being disabled is also the mark of a reached checkpoint: Respawn runs "OnEnter" again only for
  // one that is not enabled.
  SetEnabled(false);
  if (!SaveCheckpoint()) Log("checkpoint: %d reached but the checkpoint file was not written", m_id);
}

void Checkpoint::GetPosition(float (&out)[3]) const {
  out[0] = m_placement.m_position.x;
  out[1] = m_placement.m_position.y;
  out[2] = m_placement.m_position.z;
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
  // Only the pointers are dropped; the checkpoints themselves are not deleted here. The pending
  // respawn id survives as well.
  s_list.clear();
  s_currentId = -1;
  s_retryCount = 0;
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
  // The write comes before "&& ok", so the second id is written even when the first write failed,
  // and either failure gives false.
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
  if (Checkpoint* checkpoint = Find(s_currentId)) checkpoint->FireEnter();
}

bool Checkpoint::RespawnAt(int32_t id) {
  const bool restore = id == -1;
  const int32_t wanted = restore ? s_currentId : id;
  // With s_currentId 7, an id of -1 looks up 7. With nothing reached yet, wanted stays -1, the
  // lookup is skipped and the branch below restores without moving the hero.
  Checkpoint* checkpoint = wanted >= 0 ? Find(wanted) : nullptr;
  if (!checkpoint) {
    Log("checkpoint: no checkpoint %d to respawn at", id);
    if (restore) {
      ++s_retryCount;
      NPCSpawnMgr::Get()->StopAllSpawners(1);
      RestoreCheckpoint();
    }
    return false;
  }
  // Stores the resolved id, so after a respawn with -1 the pending value is the real checkpoint
  // id.
  s_pendingRespawn = wanted;
  Respawn(checkpoint, restore);
  return true;
}

void Checkpoint::Respawn(Checkpoint* checkpoint, bool restore) {
  if (!checkpoint) return;
  ++s_retryCount;
  const Vector3& point = checkpoint->m_placement.m_position;
  // Only a hero with a model can be put anywhere.
  if (ModelObject* hero = dynamic_cast<ModelObject*>(static_cast<LevelObject*>(g_hero))) {
    hero->GetModelInstance().SetPosition(point);
    if (PlacementBlock* placement = hero->GetPlacement()) {
      placement->m_position = point;
      // Both positions are set, so that the placement does not show the length of the jump as
      // movement.
      placement->m_previousPosition = point;
    }
  }
  // The move is a jump, not a walk: no face is crossed on the way.
  TriggerVolume::ForgetAllPreviousPositions();
  if (restore) {
    NPCSpawnMgr::Get()->StopAllSpawners(1);
    RestoreCheckpoint();
  }
  // Tested after the restore, so it sees the enabled state as the restore left it.
  if (!checkpoint->IsEnabled()) checkpoint->FireEnter();
}

bool Checkpoint::LoadCurrent(Stream& in) {
  if (!ReadCurrent(in)) return false;
  RunCurrentEvent();
  return true;
}
