// Animation entries: bounded reading of names and tracks, the two stored rotation forms, key
// search and interpolation, bounds, and the release and reload of key data.
#include "scene/Animation.h"

#include <algorithm>
#include <cstring>

#include "core/PackArchive.h"
#include "core/BoundedReader.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "scene/AnimationCache.h"

namespace {

// Reads animation entries into per-joint tracks and samples them at a given time. LoadData reads
// names and then tracks into local vectors and swaps them in once everything has been read.
// Sampling finds the key at or before the time with FindKey, gets a factor towards the next key
// and interpolates, while SampledPose keeps whole poses by time for models that share an
// animation. ReleaseKeys drops the values but keeps names and flags, so the joint count stays
// valid until EnsureKeys reads the values back from the pack. Whatever replaces or drops tracks
// must also forget the stored poses.
constexpr float kInv32767 = 3.0518509e-05f;
constexpr float kInv16383 = 6.1038882e-05f;

bool InBand(float v, float centre) { return v >= centre - 0.00005f && v <= centre + 0.00005f; }

Quaternion DecodeStored(const KeyTrack& track, bool compact, int key) {
  // Compact keys take three 16-bit values and full ones four, so compact key 2 starts at index 6.
  const size_t at = static_cast<size_t>(key) * (compact ? 3 : 4);
  return compact ? Animation::DecodeRotation6(&track.rotations[at]) : Animation::DecodeRotation8(&track.rotations[at]);
}

// Reads one track record into header. kind 0 position, 1 rotation, 2 scale. Raises *length to
// the last key's time.
bool ReadTrack(BoundedReader& in, TrackHeader& header, int kind, int64_t* length) {
  header.flags = in.U8();
  header.constant.reset();
  header.keys.reset();
  if (!in.Ok()) return false;
  const bool compact = header.IsCompact();
  if (header.IsConstant()) {
    if (kind == 1) {
      int16_t raw[4] = {};
      const int n = compact ? 3 : 4;
      for (int i = 0; i < n; ++i) raw[i] = in.S16();
      if (!in.Ok()) return false;
      const Quaternion q = compact ? Animation::DecodeRotation6(raw) : Animation::DecodeRotation8(raw);
      // A null constant stands for the identity, which ConstantRotation gives back, so no memory
      // is spent on it.
      if (!(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f)) {
        header.constant.reset(new float[4]{q.x, q.y, q.z, q.w});
      }
      return true;
    }
    float v[3];
    for (float& f : v) f = in.F32();
    if (!in.Ok()) return false;
    const float centre = kind == 2 ? 1.0f : 0.0f;
    // Values within 0.00005 of the default are dropped and read back as exactly the default: a
    // position of (0.00003, 0, 0) becomes zero. One component outside the band keeps all three as
    // stored.
    if (!(InBand(v[0], centre) && InBand(v[1], centre) && InBand(v[2], centre))) {
      header.constant.reset(new float[3]{v[0], v[1], v[2]});
    }
    return true;
  }
  // A count of 32768 or more reads as negative: no keys.
  const int16_t stored = in.S16();
  if (!in.Ok()) return false;
  auto track = std::make_unique<KeyTrack>();
  // At most 32767 keys remain, so a key index also fits the int16_t caches that FindKey writes.
  const int32_t k = stored > 0 ? stored : 0;
  track->count = k;
  if (k > 0) {
    const int64_t valueBytes = kind == 1 ? (compact ? 6 : 8) : 12;
    // Checked before the arrays are sized, so a false count cannot cause a large allocation. A
    // compact rotation key takes 2 + 6 bytes, so 100 of them need 800.
    if (!in.Need(static_cast<int64_t>(k) * ((compact ? 2 : 4) + valueBytes))) return false;
    if (compact) {
      track->times16.resize(static_cast<size_t>(k));
      for (uint16_t& t : track->times16) t = in.U16();
    } else {
      track->times32.resize(static_cast<size_t>(k));
      for (uint32_t& t : track->times32) t = in.U32();
    }
    if (kind == 1) {
      track->rotations.resize(static_cast<size_t>(k) * (compact ? 3 : 4));
      for (int16_t& r : track->rotations) r = in.S16();
    } else {
      track->vectors.resize(static_cast<size_t>(k) * 3);
      for (float& f : track->vectors) f = in.F32();
    }
    if (!in.Ok()) return false;
    // The animation's length comes from keyed tracks alone; one with nothing but constant tracks
    // has length 0.
    const int64_t last = track->TimeAt(k - 1);
    if (last > *length) *length = last;
  }
  header.keys = std::move(track);
  return true;
}

// Equal neighbouring times pass, and tracks without keys count as ordered.
bool KeyTimesOrdered(const std::vector<TrackHeader>& tracks) {
  for (const TrackHeader& header : tracks) {
    const KeyTrack* track = header.keys.get();
    for (int i = 1; track && i < track->count; ++i) {
      if (track->TimeAt(i) < track->TimeAt(i - 1)) return false;
    }
  }
  return true;
}

}  // namespace

Quaternion Animation::DecodeRotation8(const int16_t* abcd) {
  return {abcd[0] * kInv32767, abcd[1] * kInv32767, abcd[2] * kInv32767, abcd[3] * kInv32767};
}

Quaternion Animation::DecodeRotation6(const int16_t* abc) {
  const int32_t a = abc[0];
  Quaternion q;
  // The upper 15 bits of a hold x and its lowest bit the sign of w. Both 16382 and 16383 shift to
  // 8191, an x of about 0.5; with y and z at 0, w is about -0.866 for the first and 0.866 for the
  // second.
  q.x = static_cast<float>(a >> 1) * kInv16383;
  q.y = abc[1] * kInv32767;
  q.z = abc[2] * kInv32767;
  const float s = 1.0f - q.x * q.x - q.y * q.y - q.z * q.z;
  q.w = ApproxSqrt(s);
  // Bit 0 of a carries the sign of w: set for positive.
  if ((a & 1) == 0) q.w = -q.w;
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (n != 1.0f) {
    // One Newton step on a bit-level guess of 1/sqrt(n).
    const uint32_t bits = (0xBE800000u - FloatBits(n)) >> 1;
    // For n of exactly 1 the bit arithmetic would give a guess of 1, and the step 1.47 - 0.47
    // keeps it there, so values of n near 1 get a factor near 1.
    float r0 = 0.0f;
    std::memcpy(&r0, &bits, 4);
    const float r = r0 * (1.47f - 0.47f * n * r0 * r0);
    q.x *= r;
    q.y *= r;
    q.z *= r;
    q.w *= r;
  }
  return q;
}

int Animation::Load(Stream& stream, const InternedString& name) {
  SetName(name);
  return LoadAll(stream);
}

int Animation::LoadAll(Stream& stream) {
  // Failure is negative because 0 is a valid length. A failed load leaves no joints behind.
  const int length = LoadData(stream, true);
  if (length < 0) {
    ClearJoints();
    m_length = 0;
    return 0;
  }
  m_length = length;
  return 1;
}

// The recent entries point into poses that the map owns, so both must be emptied together.
// Pointers handed out earlier by SampledPose end here too.
void Animation::ForgetPoses() {
  m_poses.clear();
  m_recentPoses.fill(RecentPose());
}

void Animation::ClearJoints() {
  ForgetPoses();
  m_jointNames.clear();
  m_positions.clear();
  m_rotations.clear();
  m_scales.clear();
}

int Animation::LoadData(Stream& stream, bool withNames) {
  BoundedReader in(stream);
  const int16_t storedCount = in.S16();
  if (!in.Ok()) {
    Log("animation '%s': entry too short for its joint count", m_name.c_str());
    return -1;
  }
  const int32_t n = storedCount > 0 ? storedCount : 0;
  // Each joint needs at least its name length and three track flags.
  if (!in.Need(static_cast<int64_t>(n) * 5)) {
    Log("animation '%s': %d joints cannot fit in the entry", m_name.c_str(), n);
    return -1;
  }
  // A reload keeps the names already held, and models have bound slots by joint number, so the
  // count must match. The names in the entry are still read, to get past them, but are not
  // compared.
  if (!withNames && static_cast<size_t>(n) != m_jointNames.size()) {
    Log("animation '%s': reload has %d joints, the animation %zu", m_name.c_str(), n, m_jointNames.size());
    return -1;
  }
  std::vector<InternedString> names;
  char buffer[kMaxJointNameLength + 1];
  for (int32_t j = 0; j < n; ++j) {
    const uint16_t length = in.U16();
    // Tested before the bytes are copied, since the buffer holds kMaxJointNameLength characters
    // and the terminator.
    if (length > kMaxJointNameLength) {
      Log("animation '%s': joint %d's name of %u bytes is too long", m_name.c_str(), j, length);
      return -1;
    }
    in.Bytes(buffer, length);
    if (!in.Ok()) {
      Log("animation '%s': entry cut short in joint %d's name", m_name.c_str(), j);
      return -1;
    }
    buffer[length] = '\0';
    if (withNames) {
      names.emplace_back();
      names.back().SetText(std::string_view(buffer, length));
    }
  }
  std::vector<TrackHeader> positions(static_cast<size_t>(n));
  std::vector<TrackHeader> rotations(static_cast<size_t>(n));
  std::vector<TrackHeader> scales(static_cast<size_t>(n));
  int64_t length = 0;
  std::vector<TrackHeader>* kinds[3] = {&positions, &rotations, &scales};
  // The entry stores the position tracks of all joints first, then all rotations, then all scales.
  for (int kind = 0; kind < 3; ++kind) {
    for (int32_t j = 0; j < n; ++j) {
      if (!ReadTrack(in, (*kinds[kind])[static_cast<size_t>(j)], kind, &length)) {
        Log("animation '%s': entry cut short in joint %d's %s track", m_name.c_str(), j,
            kind == 0 ? "position" : (kind == 1 ? "rotation" : "scale"));
        return -1;
      }
    }
  }
  if (withNames) m_jointNames.swap(names);
  // Scale tracks are left out because SampledPose, the reader of this flag, stores no scale.
  m_keyTimesOrdered = KeyTimesOrdered(positions) && KeyTimesOrdered(rotations) ? 1 : 0;
  ForgetPoses();
  m_positions.swap(positions);
  m_rotations.swap(rotations);
  m_scales.swap(scales);
  m_keysLoaded = 1;
  // Full-width key times are unsigned 32-bit values and can exceed what an int holds.
  return length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
}

void Animation::LoadKeys() {
  // Without a pack, a name or an entry the keys stay unloaded, and the next EnsureKeys tries
  // again.
  PackArchive* pack = AnimationCache::GetPack();
  if (!pack || m_name.IsNull()) return;
  MemoryStream stream;
  if (pack->OpenEntry(m_name, stream) == 0) return;
  if (LoadData(stream, false) < 0) {
    // What was read is dropped so that every header stays consistent with "no keys".
    ReleaseKeys();
  }
  pack->CloseEntry(stream);
}

bool Animation::EnsureKeys() {
  if (!m_keysLoaded) LoadKeys();
  return m_keysLoaded != 0;
}

// Constants go as well as keys, so until a reload the Constant methods answer with zero, identity
// or one. The track flags stay as they were read.
void Animation::ReleaseKeys() {
  m_keysLoaded = 0;
  ForgetPoses();
  for (std::vector<TrackHeader>* kind : {&m_positions, &m_rotations, &m_scales}) {
    for (TrackHeader& h : *kind) {
      h.constant.reset();
      h.keys.reset();
    }
  }
}

// Gives the last key at or before time, or key 0 when time lies before the first. The track must
// have at least one key.
int Animation::FindKey(const KeyTrack& track, int32_t time, int16_t* cache) {
  const int k = track.count;
  const int64_t t = time;
  int j = 0;
  const int c = cache ? *cache : -1;
  // In forward play the cached key is usually close behind, and the loop at the end steps on from
  // it. After a jump back the cached key lies past the time, and the binary search runs instead.
  if (c >= 0 && c < k && track.TimeAt(c) <= t) {
    j = c;
  } else {
    int lo = 0;
    int hi = k;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      j = mid;
      if (track.TimeAt(mid) > t) {
        hi = mid;
      } else {
        lo = mid + 1;
        // May stop one key short, which the loop below makes up. With keys at 0, 100, 200 and 300
        // and time 300, mid is 2, lo becomes 3 and the search stops with j at 2; the loop then
        // moves it to 3.
        if (lo >= hi || track.TimeAt(lo) >= t) break;
      }
    }
  }
  while (j < k - 1 && track.TimeAt(j + 1) <= t) ++j;
  if (cache) *cache = static_cast<int16_t>(j);
  return j;
}

namespace {
// The interpolation factor between keys j and j + 1 at time, or a negative answer when key j
// stands alone (the last key, exactly on it, or keys that do not move forward in time).
bool Factor(const KeyTrack& track, int j, int32_t time, float* f) {
  if (j + 1 >= track.count) return false;
  const int64_t t0 = track.TimeAt(j);
  const int64_t t1 = track.TimeAt(j + 1);
  // Two keys at the same time would make the division below divide by 0.
  if (time == t0 || t1 <= t0) return false;
  *f = static_cast<float>(time - t0) / static_cast<float>(t1 - t0);
  return true;
}

int SampleVector(const TrackHeader& header, int32_t time, int16_t* cache, Vector3* out) {
  const KeyTrack* track = header.keys.get();
  // out is left untouched when there are no keys, so callers set a default first.
  if (!track || track->count <= 0) return 0;
  const int j = Animation::FindKey(*track, time, cache);
  const float* v = &track->vectors[static_cast<size_t>(j) * 3];
  float f = 0.0f;
  // Between keys at 200 and 300, time 250 gives a factor of 0.5, so components 4 and 6 give 5.
  if (Factor(*track, j, time, &f)) {
    const float* w = v + 3;
    *out = Vector3(v[0] + (w[0] - v[0]) * f, v[1] + (w[1] - v[1]) * f, v[2] + (w[2] - v[2]) * f);
  } else {
    *out = Vector3(v[0], v[1], v[2]);
  }
  return 1;
}
}  // namespace

int Animation::SamplePosition(int joint, int32_t time, int16_t* cache, Vector3* out) {
  if (joint < 0 || joint >= GetJointCount()) return 0;
  return SampleVector(m_positions[static_cast<size_t>(joint)], time, cache, out);
}

int Animation::SampleScale(int joint, int32_t time, int16_t* cache, Vector3* out) {
  if (joint < 0 || joint >= GetJointCount()) return 0;
  return SampleVector(m_scales[static_cast<size_t>(joint)], time, cache, out);
}

int Animation::SampleRotation(int joint, int32_t time, int16_t* cache, Quaternion* out) {
  if (joint < 0 || joint >= GetJointCount()) return 0;
  const TrackHeader& header = m_rotations[static_cast<size_t>(joint)];
  const KeyTrack* track = header.keys.get();
  if (!track || track->count <= 0) return 0;
  const bool compact = header.IsCompact();
  const int j = FindKey(*track, time, cache);
  float f = 0.0f;
  if (Factor(*track, j, time, &f)) {
    // Rotations stay in their stored form, and just the two keys around the time are decoded for
    // each sample.
    Quaternion::Slerp(*out, DecodeStored(*track, compact, j), DecodeStored(*track, compact, j + 1), f);
  } else {
    *out = DecodeStored(*track, compact, j);
  }
  return 1;
}

const float* Animation::SampledPose(int32_t time) {
  // A null answer makes AnimatedModel sample joint by joint with its own key caches. With times
  // out of order the key found can depend on the cache, so one shared pose could not stand for all
  // models.
  if (!m_keysLoaded || !m_keyTimesOrdered) return nullptr;
  // The multiplication spreads neighbouring times over the slots. A slot holds one time, so a
  // clash falls through to the map, which still has the pose unless it was emptied.
  RecentPose& recent = m_recentPoses[(static_cast<uint32_t>(time) * 2654435761u) >> (32 - kRecentPoseBits)];
  if (recent.pose && recent.time == time) return recent.pose;
  auto found = m_poses.find(time);
  if (found != m_poses.end()) {
    recent = {time, found->second.get()};
    return recent.pose;
  }
  const int n = GetJointCount();
  // A bound on what an animation played at every millisecond could keep: about 64 KB of poses.
  const size_t poseBytes = static_cast<size_t>(n) * kPoseStride * sizeof(float);
  // At seven floats a joint, 30 joints take 840 bytes and 77 poses are kept; 200 joints take 5600
  // bytes and the floor of 16 applies. The + 1 avoids dividing by 0 when there are no joints.
  const size_t maxPoses = std::max<size_t>(16, (size_t{64} << 10) / (poseBytes + 1));
  // The whole store is emptied at once, so a returned pose may not outlive the next call to
  // SampledPose.
  if (m_poses.size() >= maxPoses) ForgetPoses();
  std::unique_ptr<float[]> pose(new float[static_cast<size_t>(n) * kPoseStride]);
  for (int j = 0; j < n; ++j) {
    // With key times in order the key found does not depend on where the search starts, so no
    // key cache gives another key than this uncached search.
    Vector3 position = ConstantPosition(j);
    if (!PositionTrack(j).IsConstant()) SamplePosition(j, time, nullptr, &position);
    Quaternion rotation = ConstantRotation(j);
    if (!RotationTrack(j).IsConstant()) SampleRotation(j, time, nullptr, &rotation);
    float* out = &pose[static_cast<size_t>(j) * kPoseStride];
    out[0] = position.x, out[1] = position.y, out[2] = position.z;
    out[3] = rotation.x, out[4] = rotation.y, out[5] = rotation.z, out[6] = rotation.w;
  }
  // Taken before the move below empties pose; the array itself keeps its address in the map.
  recent = {time, pose.get()};
  m_poses.emplace(time, std::move(pose));
  return recent.pose;
}

Vector3 Animation::ConstantPosition(int joint) const {
  const float* c = PositionTrack(joint).constant.get();
  return c ? Vector3(c[0], c[1], c[2]) : Vector3(0.0f, 0.0f, 0.0f);
}

Quaternion Animation::ConstantRotation(int joint) const {
  const float* c = RotationTrack(joint).constant.get();
  return c ? Quaternion(c[0], c[1], c[2], c[3]) : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3 Animation::ConstantScale(int joint) const {
  // A keyed track has no constant either, so it gets the default of one here until its keys are
  // sampled.
  const float* c = ScaleTrack(joint).constant.get();
  return c ? Vector3(c[0], c[1], c[2]) : Vector3(1.0f, 1.0f, 1.0f);
}

void Animation::GetJointBounds(Vector3* outMin, Vector3* outMax, int joint) {
  *outMin = Vector3(-1.0f, -1.0f, -1.0f);
  *outMax = Vector3(1.0f, 1.0f, 1.0f);
  EnsureKeys();
  if (joint < 0 || joint >= GetJointCount()) return;
  const TrackHeader& header = m_positions[static_cast<size_t>(joint)];
  const KeyTrack* track = header.keys.get();
  *outMin = Vector3(0.0f, 0.0f, 0.0f);
  *outMax = Vector3(0.0f, 0.0f, 0.0f);
  if (header.IsConstant() || !track || track->count <= 0) return;
  // The box holds movement relative to the first key, not positions in the model. With x keys of
  // 5, 7 and 4 it runs from -1 to 2, and it contains 0 because the first key differs from itself
  // by nothing.
  const float* first = &track->vectors[0];
  for (int k = 0; k < track->count; ++k) {
    const float* v = &track->vectors[static_cast<size_t>(k) * 3];
    const Vector3 d(v[0] - first[0], v[1] - first[1], v[2] - first[2]);
    if (d.x < outMin->x) outMin->x = d.x;
    if (d.y < outMin->y) outMin->y = d.y;
    if (d.z < outMin->z) outMin->z = d.z;
    if (d.x > outMax->x) outMax->x = d.x;
    if (d.y > outMax->y) outMax->y = d.y;
    if (d.z > outMax->z) outMax->z = d.z;
  }
}

void Animation::GetBounds(Vector3* outMin, Vector3* outMax) {
  *outMin = Vector3(-1.0f, -1.0f, -1.0f);
  *outMax = Vector3(1.0f, 1.0f, 1.0f);
  EnsureKeys();
  if (GetJointCount() == 0) return;
  // Joint 0 replaces the unit box, which would otherwise stay inside the result and hide smaller
  // movement. The other joints then widen it.
  GetJointBounds(outMin, outMax, 0);
  for (int j = 1; j < GetJointCount(); ++j) {
    Vector3 lo, hi;
    GetJointBounds(&lo, &hi, j);
    for (const Vector3& p : {hi, lo}) {
      if (p.x < outMin->x) outMin->x = p.x;
      if (p.y < outMin->y) outMin->y = p.y;
      if (p.z < outMin->z) outMin->z = p.z;
      if (p.x > outMax->x) outMax->x = p.x;
      if (p.y > outMax->y) outMax->y = p.y;
      if (p.z > outMax->z) outMax->z = p.z;
    }
  }
}
