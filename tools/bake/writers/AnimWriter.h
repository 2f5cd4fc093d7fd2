// Writes animation pack entries (little-endian, no version word): the joint count, the joint
// names, then every joint's position track, every rotation track and every scale track. A track
// is constant (one value) or keyed; compact tracks store key times in 8 ms units and rotations
// in the 6-byte form, full tracks times in ms and rotations in the 8-byte form. Also reads the
// demo's text sources ("*.anim") into records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bake/writers/ByteWriter.h"

namespace bake {

struct AnimTrackRecord {
  bool constant = true;
  bool compact = false;
  // Constant value: 3 floats (position, scale) or a quaternion x, y, z, w; empty is the identity.
  std::vector<float> value;
  std::vector<uint32_t> times;  // ms; a compact track writes time / 8
  std::vector<float> values;    // 3 per key, or 4 (x, y, z, w) per rotation key
  // Written in place of the real key count when >= 0 (tests write counts that lie).
  int32_t keyCountOverride = -1;
};

struct AnimJointRecord {
  std::string name;
  AnimTrackRecord position;
  AnimTrackRecord rotation;
  AnimTrackRecord scale;
};

struct AnimRecord {
  std::vector<AnimJointRecord> joints;
  // Written in place of the real joint count when >= 0.
  int32_t jointCountOverride = -1;
};

// The stored rotation forms of a quaternion (normalised first).
void EncodeRotation8(const float q[4], int16_t out[4]);
void EncodeRotation6(const float q[4], int16_t out[3]);
// The quaternion of a rotation by degrees about an axis (normalised).
void AxisAngleQuaternion(float ax, float ay, float az, float degrees, float out[4]);

// kind: 0 position, 1 rotation, 2 scale.
void WriteAnimTrack(ByteWriter& out, const AnimTrackRecord& track, int kind);
std::string BuildAnimation(const AnimRecord& anim);

// Reads an animation text source:
//   joint NAME                      starts a joint (tracks default to constant identity)
//   position|scale const X Y Z
//   rotation const axis AX AY AZ DEGREES  |  rotation const quat X Y Z W
//   position|scale|rotation keys [compact]   then lines of:
//     key MS X Y Z  |  key MS axis AX AY AZ DEGREES  |  key MS quat X Y Z W
// '#' starts a comment. False with a message naming the line on a mistake.
bool ParseAnimSource(const std::string& text, AnimRecord* out, std::string* error);

}  // namespace bake
