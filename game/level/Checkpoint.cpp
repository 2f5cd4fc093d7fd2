// The checkpoint ids of the checkpoint file.
#include "game/level/Checkpoint.h"

#include "core/Stream.h"
#include "game/application/SaveStream.h"

bool Checkpoint::SaveCurrent(Stream& out) {
  bool ok = WriteS32(out, s_currentId);
  return WriteS32(out, s_lastPegasusId) && ok;
}

bool Checkpoint::LoadCurrent(Stream& in) {
  int32_t current = -1, pegasus = -1;
  if (!ReadS32(in, current) || !ReadS32(in, pegasus)) return false;
  SetCurrent(current, pegasus);
  return true;
}
