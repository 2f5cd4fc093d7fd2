// Checkpoint (record type 144): a trigger box that, when the hero enters it, becomes the level's
// current checkpoint, switches itself off and saves the game. A "PegasusCheckpoint" never saves:
// it only records itself as where the hero is put down after a flight. The level's checkpoints
// sit in one list; the current checkpoint id and the last reached Pegasus checkpoint go into the
// checkpoint file, and restoring them runs the current checkpoint's "OnEnter" again.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/level/CollisionBlock.h"
#include "game/level/PlacementBlock.h"
#include "game/level/SwitchableObject.h"

class Character;
class ScriptHost;
class ScriptInstance;
class Stream;

class Checkpoint : public SwitchableObject {
 public:
  static constexpr int32_t kRecordType = 144;

  explicit Checkpoint(ScriptHost* host);
  ~Checkpoint() override;

  // "Enabled", "Position", "CollisionData", "keepNpcs", the event scripts; appends the
  // checkpoint to the list.
  void Load(LevelNode* record) override;
  // "PegasusCheckpoint" and, for those, "RepositionPoint" (an object id; a missing object makes
  // it an ordinary checkpoint); the trigger box watching the hero; binds the event functions.
  void Start() override;
  // Follows the placement; on the hero's entry (or while he stands in a Pegasus checkpoint):
  // "OnEnter", the spawners stop, and an ordinary checkpoint becomes current, switches itself
  // off and writes the checkpoint file.
  void Update(int32_t dtMs) override;
  void GetPosition(float (&out)[3]) const override;
  LevelObject* GetParent() const override { return m_placement.m_parent; }
  bool HasPlacement() const override { return true; }
  const PlacementBlock& GetPlacement() const { return m_placement; }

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
  // Respawns the hero at the listed checkpoint of that id; -1 means the current one and also
  // restores the saved game. With no listed checkpoint of that id only the restore runs (when
  // asked); false (logged) then.
  static bool RespawnAt(int32_t id);
  // Puts the hero at the checkpoint's placement; with restore the spawners stop and the
  // checkpoint file is restored; a reached (disabled) checkpoint runs its "OnEnter" again.
  static void Respawn(Checkpoint* checkpoint, bool restore);
  // The checkpoint id of the last accepted respawn, -1 before one.
  static int32_t GetPendingRespawn() { return s_pendingRespawn; }
  static void ClearPendingRespawn() { s_pendingRespawn = -1; }
  // How often the hero has been put back at the present checkpoint (or at the level's start
  // before one is reached); 0 again when a new checkpoint is reached or a level starts.
  static int32_t GetRetryCount() { return s_retryCount; }

 private:
  void FireEnter();

  PlacementBlock m_placement;
  CollisionBlock m_box;
  std::unique_ptr<ScriptInstance> m_script;
  ScriptHost* m_host = nullptr;  // creator context, not owned
  Character* m_hero = nullptr;
  LevelObject* m_repositionPoint = nullptr;
  bool m_keepNpcs = false;

  static inline std::vector<Checkpoint*> s_list;  // not owned
  static inline int32_t s_currentId = -1;
  static inline int32_t s_lastPegasusId = 0;
  static inline int32_t s_pendingRespawn = -1;
  static inline int32_t s_retryCount = 0;
};
