// Animation entries: track records, the two rotation encodings and the text source reader.
#include "tools/bake/writers/AnimWriter.h"

#include <cmath>
#include <sstream>

#include "tools/bake/writers/DescriptionLines.h"

namespace bake {
namespace {

// Rounds to nearest, halves away from zero, and saturates instead of wrapping: 40000.0 becomes
// 32767.
int16_t ToS16(double v) {
  const double r = std::lround(v);
  return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

// Sums in double, and a zero-length quaternion comes out as the identity 0, 0, 0, 1, so the
// encoders never divide by zero.
void Normalised(const float q[4], double out[4]) {
  const double n = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
  for (int i = 0; i < 4; ++i) out[i] = n > 0 ? q[i] / n : (i == 3 ? 1.0 : 0.0);
}

// Takes 6 bytes when compact and 8 otherwise. A reader can tell which only from the flag byte
// WriteAnimTrack puts first.
void WriteRotation(ByteWriter& out, const float q[4], bool compact) {
  if (compact) {
    int16_t v[3];
    EncodeRotation6(q, v);
    for (int16_t s : v) out.S16(s);
  } else {
    int16_t v[4];
    EncodeRotation8(q, v);
    for (int16_t s : v) out.S16(s);
  }
}

}  // namespace

// Scales by 32767, so the range is symmetric: 1.0 gives 32767 and -1.0 gives -32767. The identity
// is stored as 0, 0, 0, 32767.
void EncodeRotation8(const float q[4], int16_t out[4]) {
  double n[4];
  Normalised(q, n);
  for (int i = 0; i < 4; ++i) out[i] = ToS16(n[i] * 32767.0);
}

// The size of w is not stored. Since the quaternion has unit length, w follows from the other
// three up to its sign, and that sign is kept. For 90 degrees about x, x and w are 0.7071: x
// rounds to 11585 and the first word is 11585 * 2 + 1 = 23171.
void EncodeRotation6(const float q[4], int16_t out[3]) {
  double n[4];
  Normalised(q, n);
  // x keeps 15 bits; bit 0 of the first word is the sign of w (set for positive).
  long x = std::lround(n[0] * 16383.0);
  if (x > 16383) x = 16383;
  if (x < -16384) x = -16384;
  // The clamps above keep this within 16 bits: 16383 * 2 + 1 = 32767 and -16384 * 2 = -32768.
  // Multiplying by two leaves bit 0 clear for negative x as well, so adding 1 always sets just
  // that bit.
  out[0] = static_cast<int16_t>(x * 2 + (n[3] >= 0.0 ? 1 : 0));
  out[1] = ToS16(n[1] * 32767.0);
  out[2] = ToS16(n[2] * 32767.0);
}

// The axis may have any length, as the sine is divided by it. Axis 0 0 2 at 90 degrees gives s =
// 0.7071 / 2, so z = 0.7071 and w = 0.7071.
void AxisAngleQuaternion(float ax, float ay, float az, float degrees, float out[4]) {
  double len = std::sqrt(double(ax) * ax + double(ay) * ay + double(az) * az);
  // A zero axis would divide by zero below, so z stands in for it and the angle still applies.
  if (len <= 0) len = 1, ax = 0, ay = 0, az = 1;
  const double half = degrees * 3.14159265358979323846 / 360.0;
  const double s = std::sin(half) / len;
  out[0] = static_cast<float>(ax * s);
  out[1] = static_cast<float>(ay * s);
  out[2] = static_cast<float>(az * s);
  out[3] = static_cast<float>(std::cos(half));
}

// Writes the flag byte, then either one value, or the key count, all key times and all key values.
void WriteAnimTrack(ByteWriter& out, const AnimTrackRecord& track, int kind) {
  out.U8((track.constant ? 1u : 0u) | (track.compact ? 2u : 0u));
  const size_t width = kind == 1 ? 4 : 3;
  if (track.constant) {
    // Components missing from value keep the identity of the kind: ones for scale, zeros for
    // position, and w = 1 for rotation.
    float v[4] = {kind == 2 ? 1.0f : 0.0f, kind == 2 ? 1.0f : 0.0f, kind == 2 ? 1.0f : 0.0f, 1.0f};
    for (size_t i = 0; i < width && i < track.value.size(); ++i) v[i] = track.value[i];
    if (kind == 1) {
      WriteRotation(out, v, track.compact);
    } else {
      for (size_t i = 0; i < 3; ++i) out.F32(v[i]);
    }
    return;
  }
  const size_t count = track.times.size();
  // The override changes just the written count; the loops below still write the real keys.
  out.S16(track.keyCountOverride >= 0 ? track.keyCountOverride : static_cast<int32_t>(count));
  for (uint32_t t : track.times) {
    if (track.compact) {
      // The division drops any remainder. ParseAnimSource accepts only multiples of 8 up to 524280
      // here, so 1000 ms is written as 125 and the largest time as 65535.
      out.U16(t / 8);
    } else {
      out.U32(t);
    }
  }
  for (size_t k = 0; k < count; ++k) {
    float v[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < width && k * width + i < track.values.size(); ++i) v[i] = track.values[k * width + i];
    if (kind == 1) {
      WriteRotation(out, v, track.compact);
    } else {
      for (size_t i = 0; i < 3; ++i) out.F32(v[i]);
    }
  }
}

// Tracks have no offsets or sizes, so a reader must walk them in this order. One joint named "a"
// with default tracks takes 2 + 3 + 13 + 9 + 13 = 40 bytes.
std::string BuildAnimation(const AnimRecord& anim) {
  ByteWriter out;
  out.S16(anim.jointCountOverride >= 0 ? anim.jointCountOverride : static_cast<int32_t>(anim.joints.size()));
  for (const AnimJointRecord& j : anim.joints) out.Str(j.name);
  for (const AnimJointRecord& j : anim.joints) WriteAnimTrack(out, j.position, 0);
  for (const AnimJointRecord& j : anim.joints) WriteAnimTrack(out, j.rotation, 1);
  for (const AnimJointRecord& j : anim.joints) WriteAnimTrack(out, j.scale, 2);
  return out.AsString();
}

namespace {

// Reads the value of a key or constant for a track kind from the rest of a line.
bool ReadValue(std::istringstream& in, int kind, std::vector<float>* out) {
  if (kind != 1) {
    float x, y, z;
    if (!(in >> x >> y >> z)) return false;
    out->insert(out->end(), {x, y, z});
    return true;
  }
  std::string form;
  if (!(in >> form)) return false;
  float q[4];
  if (form == "axis") {
    float ax, ay, az, deg;
    if (!(in >> ax >> ay >> az >> deg)) return false;
    AxisAngleQuaternion(ax, ay, az, deg, q);
  } else if (form == "quat") {
    if (!(in >> q[0] >> q[1] >> q[2] >> q[3])) return false;
  } else {
    return false;
  }
  // Stored as given, without normalising; the encoders do that when the track is written.
  out->insert(out->end(), q, q + 4);
  return true;
}

}  // namespace

bool ParseAnimSource(const std::string& text, AnimRecord* out, std::string* error) {
  *out = AnimRecord();
  DescriptionLines source(text);
  std::istringstream in;
  std::string word;
  // Points into out->joints, at the track that "key" lines currently extend; null when no keyed
  // track is open.
  AnimTrackRecord* keyed = nullptr;
  int keyedKind = 0;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(source.Number()) + ": " + what;
    return false;
  };
  while (source.Next(&word, &in)) {
    if (word == "joint") {
      AnimJointRecord joint;
      if (!(in >> joint.name)) return fail("joint needs a name");
      out->joints.push_back(joint);
      // The push_back above may move the joints, which would leave this pointer dangling.
      keyed = nullptr;
      continue;
    }
    if (word == "key") {
      if (!keyed) return fail("key outside a keyed track");
      // Signed and wider than the stored time, so that negative and too large input is caught by
      // the range check instead of wrapping.
      long long ms = -1;
      if (!(in >> ms) || ms < 0 || ms > 0xFFFFFFFFLL) return fail("key needs a time in ms");
      if (keyed->compact && (ms % 8 != 0 || ms / 8 > 0xFFFF)) return fail("compact key times are multiples of 8 below 524288");
      // Equal times are allowed, so two keys can share one moment.
      if (!keyed->times.empty() && static_cast<uint32_t>(ms) < keyed->times.back()) return fail("key times must not go back");
      if (!ReadValue(in, keyedKind, &keyed->values)) return fail("bad key value");
      // Added only once the value has been read, so times and values stay in step.
      keyed->times.push_back(static_cast<uint32_t>(ms));
      continue;
    }
    int kind = -1;
    if (word == "position") kind = 0;
    if (word == "rotation") kind = 1;
    if (word == "scale") kind = 2;
    if (kind < 0) return fail("unknown word '" + word + "'");
    if (out->joints.empty()) return fail("track before any joint");
    AnimJointRecord& joint = out->joints.back();
    AnimTrackRecord& track = kind == 0 ? joint.position : (kind == 1 ? joint.rotation : joint.scale);
    // A second line for the same track of a joint replaces the first, keys included.
    track = AnimTrackRecord();
    std::string mode;
    in >> mode;
    if (mode == "const") {
      if (!ReadValue(in, kind, &track.value)) return fail("bad constant value");
      keyed = nullptr;
    } else if (mode == "keys") {
      std::string compact;
      track.constant = false;
      track.compact = (in >> compact) && compact == "compact";
      keyed = &track;
      keyedKind = kind;
    } else {
      return fail("a track is 'const' or 'keys'");
    }
  }
  if (out->joints.empty()) return fail("no joints");
  // Joint and key counts are written as signed 16-bit words, hence this limit and the one on keys
  // below.
  if (out->joints.size() > 0x7FFF) return fail("too many joints");
  for (const AnimJointRecord& j : out->joints) {
    if (j.name.size() > 1023) return fail("joint name '" + j.name.substr(0, 20) + "...' is too long");
    for (const AnimTrackRecord* t : {&j.position, &j.rotation, &j.scale}) {
      if (!t->constant && t->times.size() > 0x7FFF) return fail("joint '" + j.name + "' has too many keys");
    }
  }
  return true;
}

}  // namespace bake
