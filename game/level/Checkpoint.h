// Checkpoint: the level's checkpoints (record type 144). This holds what the checkpoint file
// needs: the id of the current checkpoint and of the last reached "PegasusCheckpoint" (-1 when
// none). Placement, collision, the checkpoint list and its script events arrive with the
// checkpoint objects.
#pragma once
#include <cstdint>

#include "game/level/LevelObject.h"

class Stream;

class Checkpoint : public LevelObject {
 public:
  // The current checkpoint ids (-1 none).
  static int32_t GetCurrentId() { return s_currentId; }
  static int32_t GetLastPegasusId() { return s_lastPegasusId; }
  static void SetCurrent(int32_t id, int32_t pegasusId) {
    s_currentId = id;
    s_lastPegasusId = pegasusId;
  }
  // Forgets the last reached checkpoint.
  static void ClearList() { SetCurrent(-1, -1); }

  // Writes the two ids.
  static bool SaveCurrent(Stream& out);
  // Reads them back; both are applied only when both were read.
  static bool LoadCurrent(Stream& in);

 private:
  static inline int32_t s_currentId = -1;
  static inline int32_t s_lastPegasusId = -1;
};
