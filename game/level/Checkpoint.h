// Checkpoint (record type 144): a place the hero reaches to save the game. The level's
// checkpoints sit in one list; the current checkpoint id and the last reached "PegasusCheckpoint"
// go into the checkpoint file, and restoring them runs the current checkpoint's "OnEnter" again.
// Not here yet: the trigger box (placement, collision block, trigger volume) and so the
// per-step entry test, and the hero's respawn at a checkpoint.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/level/LevelObject.h"

class Character;
class ScriptHost;
class ScriptInstance;
class Stream;

class Checkpoint : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 144;

  explicit Checkpoint(ScriptHost* host);
  ~Checkpoint() override;

  // "Enabled", "keepNpcs", the event scripts; appends the checkpoint to the list.
  void Load(LevelNode* record) override;
  // "PegasusCheckpoint" and, for those, "RepositionPoint" (an object id; a missing object makes
  // it an ordinary checkpoint); binds the event functions to this checkpoint's name.
  void Start() override;

  ScriptInstance* GetScript() const { return m_script.get(); }
  bool KeepsNpcs() const { return m_keepNpcs; }
  LevelObject* GetRepositionPoint() const { return m_repositionPoint; }

  // Registers record type 144 with the level object factory (and the list's clearing before a
  // level's objects are created).
  static void RegisterLevelKind();

  // The current checkpoint ids (-1 none).
  static int32_t GetCurrentId() { return s_currentId; }
  static int32_t GetLastPegasusId() { return s_lastPegasusId; }
  static void SetCurrent(int32_t id, int32_t pegasusId) {
    s_currentId = id;
    s_lastPegasusId = pegasusId;
  }
  // Empties the list and forgets the current checkpoint; the Pegasus id stays.
  static void ClearList();
  static const std::vector<Checkpoint*>& GetList() { return s_list; }
  // The listed checkpoint with that id, or null.
  static Checkpoint* Find(int32_t id);
  // The reposition point of the last reached Pegasus checkpoint, or null.
  static LevelObject* GetPegasusRepositionPoint();

  // Writes the two ids.
  static bool SaveCurrent(Stream& out);
  // ReadCurrent, then RunCurrentEvent.
  static bool LoadCurrent(Stream& in);
  // Reads the two ids; both are applied only when both were read.
  static bool ReadCurrent(Stream& in);
  // Starts "OnEnter" of the current checkpoint when it is listed and binds it.
  static void RunCurrentEvent();
  // Respawns the hero at the listed checkpoint of that id (-1: the current one). Until the hero
  // can be moved, the checkpoint is recorded as the pending respawn; false (logged) when no
  // listed checkpoint has the id.
  static bool RespawnAt(int32_t id);
  // The checkpoint id of the last accepted respawn, -1 before one.
  static int32_t GetPendingRespawn() { return s_pendingRespawn; }
  static void ClearPendingRespawn() { s_pendingRespawn = -1; }

 private:
  std::unique_ptr<ScriptInstance> m_script;
  ScriptHost* m_host = nullptr;  // creator context, not owned
  Character* m_hero = nullptr;
  LevelObject* m_repositionPoint = nullptr;
  bool m_keepNpcs = false;

  static inline std::vector<Checkpoint*> s_list;  // not owned
  static inline int32_t s_currentId = -1;
  static inline int32_t s_lastPegasusId = 0;
  static inline int32_t s_pendingRespawn = -1;
};
