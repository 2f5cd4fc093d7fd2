// A keyframe animation of named, typed values (tracks) and the interface of the objects it
// drives. A typed table fills in the tracks, length, loop mode and keys; Advance and Seek play it
// (once, loop or ping-pong) and hand each track's evaluated value to the target, which decides by
// the track's name what to change.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/InternedString.h"
#include "core/Math3D.h"

struct PropertyAnimationTrack;

class PropertyAnimationTarget {
 public:
  // Called before the tracks of one advance are evaluated.
  virtual bool ClearChanges() { return true; }
  // Receives one evaluated value; true when the target knows the track.
  virtual bool SetProperty(PropertyAnimationTrack& track, const void* value) = 0;
  // Called after every track was evaluated.
  virtual bool ApplyChanges() { return true; }

  bool m_animationEnded = false;

 protected:
  ~PropertyAnimationTarget() = default;
};

struct PropertyAnimationKey;
struct PropertyAnimationKeyValue;

struct PropertyAnimationTrack {
  int32_t type = 0;
  std::string name;
  bool enabled = true;  // a disabled track is never evaluated again
  int32_t previousKeyIndex = -1;
  int32_t nextKeyIndex = -1;
  const PropertyAnimationKey* previousKey = nullptr;
  const PropertyAnimationKey* nextKey = nullptr;
  const PropertyAnimationKeyValue* previousValue = nullptr;
  const PropertyAnimationKeyValue* nextValue = nullptr;
  void* boundProperty = nullptr;  // set by the target when it recognises the name
};

struct PropertyAnimationKeyValue {
  int32_t mode = 0;                // 1 holds the value until the next key
  int32_t track = -1;              // index into the tracks, checked when read
  std::vector<uint8_t> value;      // laid out by the track's type code
};

struct PropertyAnimationKey {
  int32_t time = 0;
  std::vector<PropertyAnimationKeyValue> values;
};

class PropertyAnimation {
 public:
  explicit PropertyAnimation(PropertyAnimationTarget* target) : m_target(target) {}

  // Bytes a typed-table value of this type code holds in the file (0 for unknown codes).
  static int32_t FileValueSize(int32_t type);
  // Bytes it holds in memory (a two-float value is kept as three floats).
  static int32_t MemoryValueSize(int32_t type);

  void Play(int32_t loopMode) { m_playing = true; m_loopMode = loopMode; }
  // Moves the time by dt (ms) in the current direction, handles the ends by the loop mode and
  // hands every enabled track's value at the new time to the target. Nothing without keys or target.
  void Advance(int32_t dtMs);
  // Jumps to a time (folded by the loop mode and rounded to 50 ms when beyond the length) and
  // evaluates every track there once, playing or not. Nothing without keys.
  void Seek(int32_t timeMs);
  // Forgets every track's cached keys.
  void ForgetKeys();
  // Forgets the tracks and keys and releases the name.
  void Clear();
  // First track whose name equals the text without regard to case; null when none.
  PropertyAnimationTrack* FindTrack(const char* name);

  int32_t GetKeyCount() const { return static_cast<int32_t>(m_keys.size()); }
  int32_t GetTrackCount() const { return static_cast<int32_t>(m_tracks.size()); }

 private:
  void FindKeys(int32_t trackIndex);
  void Evaluate(PropertyAnimationTrack& track, float fraction);

 public:

  InternedString m_name;
  bool m_playing = true;
  int32_t m_time = 0;
  int32_t m_length = 0;
  int32_t m_loopMode = 0;
  int32_t m_direction = 1;
  std::vector<PropertyAnimationKey> m_keys;
  std::vector<PropertyAnimationTrack> m_tracks;
  PropertyAnimationTarget* m_target = nullptr;
};

// A key of a track bound to a target's position (3 floats) or rotation (4 floats) stored into it;
// a track bound to neither stores nothing.
void StorePlacementKey(const PropertyAnimationTrack& track, const void* value, Vector3& position, Quaternion& rotation);
