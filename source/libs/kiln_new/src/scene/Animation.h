// Animation: one skeletal animation read from an entry of the animation pack: joint names and,
// per joint, a position, a rotation and a scale track. A track is either constant (a value, or
// null for the identity) or keyed; compact tracks keep times in 8 ms units and rotations in the
// 6-byte form, full tracks keep times in ms and rotations in the 8-byte form. Rotation keys stay
// in their stored form and are decoded when sampled. Key data can be released under memory
// pressure and is read again from the pack (through the animation cache) on first use. The
// whole pose at a time, once sampled, is kept for every model playing the animation.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/InternedString.h"
#include "core/Math3D.h"

class Stream;

// Track flags of the animation entry.
enum AnimTrackFlags : uint8_t {
  kTrackConstant = 0x01,
  kTrackCompact = 0x02,
};

// The keys of an animated track, as stored.
struct KeyTrack {
  int32_t count = 0;
  std::vector<uint16_t> times16;  // compact: units of 8 ms
  std::vector<uint32_t> times32;  // full: ms
  std::vector<float> vectors;     // position and scale: 3 per key
  std::vector<int16_t> rotations;  // rotation: 3 (compact) or 4 (full) per key

  // Key i's time in ms.
  int64_t TimeAt(int i) const {
    return times16.empty() ? static_cast<int64_t>(times32[static_cast<size_t>(i)])
                           : static_cast<int64_t>(times16[static_cast<size_t>(i)]) * 8;
  }
};

// One track of one joint: its flags and either its constant value (null for the identity) or
// its keys. Both are null once the keys are released.
struct TrackHeader {
  uint8_t flags = 0;
  std::unique_ptr<float[]> constant;  // 3 floats, or 4 (x, y, z, w) for a rotation
  std::unique_ptr<KeyTrack> keys;

  bool IsConstant() const { return (flags & kTrackConstant) != 0; }
  bool IsCompact() const { return (flags & kTrackCompact) != 0; }
};

class Animation {
 public:
  // Joint names longer than this are refused.
  static constexpr int kMaxJointNameLength = 1023;

  Animation() = default;
  virtual ~Animation() = default;
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  virtual void SetName(const InternedString& name) { m_name = name; }
  virtual const InternedString& GetName() const { return m_name; }
  // SetName, then LoadAll. Returns LoadAll's result.
  virtual int Load(Stream& stream, const InternedString& name);
  // Reads the whole entry with its names and sets the length. 1 when read, 0 when the entry was
  // refused (logged; the animation is left without joints).
  virtual int LoadAll(Stream& stream);

  // Reads joint names (kept only withNames) and every track. Returns the length in ms, or -1
  // when the entry does not fit its counts or, on a reload, no longer matches the headers.
  int LoadData(Stream& stream, bool withNames);
  // Reads the key data again from the animation pack entry of this animation's name; keys
  // loaded stays 0 when the entry cannot be opened or read.
  void LoadKeys();
  // Frees every track's keys and constant values; names, flags and length stay.
  void ReleaseKeys();
  bool KeysLoaded() const { return m_keysLoaded != 0; }
  // LoadKeys when the keys are not in memory; true when they are afterwards.
  bool EnsureKeys();

  // Index of the last key at or before time (key 0 before the first key); the cache (-1: no
  // key found yet) starts the search and receives the result. Needs count > 0.
  static int FindKey(const KeyTrack& track, int32_t time, int16_t* cache);
  // Sample an animated track: 0 without writing when it has no keys, else 1.
  int SamplePosition(int joint, int32_t time, int16_t* cache, Vector3* out);
  int SampleRotation(int joint, int32_t time, int16_t* cache, Quaternion* out);
  int SampleScale(int joint, int32_t time, int16_t* cache, Vector3* out);

  // Floats per joint in a sampled pose: position x, y, z, then rotation x, y, z, w.
  static constexpr int kPoseStride = 7;
  // Every joint's position and rotation at time ms, as SamplePosition and SampleRotation give
  // them over the constant values, kPoseStride floats per joint; kept, so that a crowd playing
  // this animation samples each time once. Valid until the next call. Null when the keys are
  // not loaded or some track's key times go backwards (a search could then depend on where it
  // started): sample per model then.
  const float* SampledPose(int32_t time);

  // The extents of a joint's movement relative to its first key (always holding the origin).
  void GetJointBounds(Vector3* outMin, Vector3* outMax, int joint);
  void GetBounds(Vector3* outMin, Vector3* outMax);

  // The stored rotation forms.
  static Quaternion DecodeRotation6(const int16_t* abc);
  static Quaternion DecodeRotation8(const int16_t* abcd);

  int32_t GetLength() const { return m_length; }
  int GetJointCount() const { return static_cast<int>(m_jointNames.size()); }
  const InternedString& GetJointName(int joint) const { return m_jointNames[static_cast<size_t>(joint)]; }
  // Headers of joint j's tracks; the joint must be below the joint count.
  const TrackHeader& PositionTrack(int joint) const { return m_positions[static_cast<size_t>(joint)]; }
  const TrackHeader& RotationTrack(int joint) const { return m_rotations[static_cast<size_t>(joint)]; }
  const TrackHeader& ScaleTrack(int joint) const { return m_scales[static_cast<size_t>(joint)]; }
  // The value of a constant track with the identity for null: (0,0,0), (0,0,0,1), (1,1,1).
  Vector3 ConstantPosition(int joint) const;
  Quaternion ConstantRotation(int joint) const;
  Vector3 ConstantScale(int joint) const;

 private:
  // Forgets every joint and track (a refused entry).
  void ClearJoints();
  // Drops every kept pose.
  void ForgetPoses();

  uint8_t m_keysLoaded = 0;
  // Whether every keyed position and rotation track's times never go backwards.
  uint8_t m_keyTimesOrdered = 0;
  // Poses sampled so far, by time (emptied when the keys change or the map grows too large).
  std::unordered_map<int32_t, std::unique_ptr<float[]>> m_poses;
  // Poses of m_poses found lately, by a hash of the time: a crowd asks for the same few times
  // over and over, and the map's lookup (a division, a chain) cost more than the pose's use.
  struct RecentPose {
    int32_t time = 0;
    const float* pose = nullptr;
  };
  static constexpr uint32_t kRecentPoseBits = 5;
  std::array<RecentPose, size_t{1} << kRecentPoseBits> m_recentPoses{};
  InternedString m_name;
  int32_t m_length = 0;
  std::vector<InternedString> m_jointNames;
  std::vector<TrackHeader> m_positions;
  std::vector<TrackHeader> m_rotations;
  std::vector<TrackHeader> m_scales;
};
