// Small animation entries for the tests, written byte by byte from the entry format (joint
// count, names, then all position, all rotation and all scale tracks), and a pack of them in a
// temporary bundle folder.
#pragma once
#include <string>

#include "core/Stream.h"
#include "scene/Animation.h"
#include "tools/bake/writers/ByteWriter.h"

namespace anim_test {

// A constant identity track of a kind (0 position, 1 rotation, 2 scale) in the full form.
inline void IdentityTrack(bake::ByteWriter& w, int kind) {
  w.U8(1);
  if (kind == 1) {
    w.S16(0).S16(0).S16(0).S16(32767);
  } else {
    const float v = kind == 2 ? 1.0f : 0.0f;
    w.F32(v).F32(v).F32(v);
  }
}

// One joint "Bone" whose position moves through keys (full form, times in ms), the other two
// tracks constant identities.
inline std::string MovingJoint(const std::vector<uint32_t>& times, const std::vector<float>& xyz) {
  bake::ByteWriter w;
  w.S16(1).Str("Bone");
  w.U8(0).S16(static_cast<int32_t>(times.size()));
  for (uint32_t t : times) w.U32(t);
  for (float f : xyz) w.F32(f);
  IdentityTrack(w, 1);
  IdentityTrack(w, 2);
  return w.AsString();
}

// Loads bytes into an animation; Load's result.
inline int LoadBytes(Animation& anim, const std::string& bytes, const char* name = "fixture") {
  MemoryStream stream;
  std::string copy = bytes;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(copy.size()), copy.data());
  return anim.Load(stream, InternedString(name));
}

}  // namespace anim_test
