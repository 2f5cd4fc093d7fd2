// Type sizes of typed-table values and the animation's bookkeeping.
#include "game/level/PropertyAnimation.h"

int32_t PropertyAnimation::FileValueSize(int32_t type) {
  switch (type) {
    case 2: case 4: case 8: case 256: case 512: return 4;
    case 32: case 2048: return 8;
    case 64: return 12;
    case 128: return 16;
    default: return 0;
  }
}

int32_t PropertyAnimation::MemoryValueSize(int32_t type) { return type == 32 ? 12 : FileValueSize(type); }

void PropertyAnimation::Clear() {
  m_keys.clear();
  m_tracks.clear();
  m_name.Release();
}

PropertyAnimationTrack* PropertyAnimation::FindTrack(const char* name) {
  if (!name) return nullptr;
  for (PropertyAnimationTrack& track : m_tracks) {
    if (CompareNoCase(track.name, name) == 0) return &track;
  }
  return nullptr;
}
