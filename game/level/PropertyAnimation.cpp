// Type sizes of typed-table values, the key search, track evaluation, Advance and Seek.
#include "game/level/PropertyAnimation.h"

#include <cstdlib>
#include <cstring>

#include "core/Math3D.h"

// Plays keyframe tracks into a target object. Advance moves the time, handles the ends, then for
// each enabled track has FindKeys pick the keys around the time and Evaluate blend their values
// and pass the result to the target, between its ClearChanges and ApplyChanges. Seek folds a time
// into range and runs the same path with a step of 0. Tracks cache raw pointers into the key list,
// so ForgetKeys must run after any time jump or change to the keys. The type code of a track fixes
// the size and layout of its values.
int32_t PropertyAnimation::FileValueSize(int32_t type) {
  switch (type) {
    case 2: case 4: case 8: case 256: case 512: return 4;
    case 32: case 2048: return 8;
    case 64: return 12;
    case 128: return 16;
    default: return 0;
  }
}

// Type 32 takes 8 bytes in the file but 12 here, since Evaluate treats it as three floats with the
// last one set to 0.
int32_t PropertyAnimation::MemoryValueSize(int32_t type) { return type == 32 ? 12 : FileValueSize(type); }

void PropertyAnimation::Clear() {
  // Keys and tracks go together because the tracks hold pointers into the keys. Time, length, loop
  // mode and direction are kept.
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

namespace {

// The value of this track in a key; null when the key holds none.
const PropertyAnimationKeyValue* ValueFor(const PropertyAnimationKey& key, int32_t trackIndex) {
  for (const PropertyAnimationKeyValue& value : key.values) {
    if (value.track == trackIndex) return &value;
  }
  return nullptr;
}

// Copies the bytes out, so the offset needs no alignment; a value too short for the read gives
// zero.
template <typename T>
T Read(const PropertyAnimationKeyValue& value, size_t at) {
  T out{};
  if (value.value.size() >= at + sizeof(T)) std::memcpy(&out, value.value.data() + at, sizeof(T));
  return out;
}

}  // namespace

// Needed whenever the time jumps: FindKeys trusts its cache as long as the time moves in the
// current direction. After a loop from 1050 back to 50, a track with no next key would otherwise
// count as valid and stay on its last key.
void PropertyAnimation::ForgetKeys() {
  for (PropertyAnimationTrack& track : m_tracks) {
    track.previousKeyIndex = track.nextKeyIndex = -1;
    track.previousKey = track.nextKey = nullptr;
    track.previousValue = track.nextValue = nullptr;
  }
}

// m_playing is not tested here, so a caller that wants a stopped animation to rest must not call
// this.
void PropertyAnimation::Advance(int32_t dtMs) {
  if (m_keys.empty() || !m_target) return;
  m_time += dtMs * m_direction;
  const bool forwards = m_direction >= 0;
  if ((forwards && m_time >= m_length) || (!forwards && m_time < 0)) {
    m_target->m_animationEnded = true;
    // Played once, the time stays where it ran to; tracks without a later key then hold their last
    // value.
    if (m_loopMode == 0) {
      m_playing = false;
    } else {
      // A length below 1 cannot be wrapped into; the time rests at 0.
      if (m_length < 1) {
        m_time = 0;
      } else if (m_loopMode == 1 || !forwards) {
        while (m_time >= m_length) m_time -= m_length;
      } else {
        // Ping-pong reflects the overshoot: with length 1000, time 1050 becomes 1000 - 50 = 950,
        // and exactly 1000 stays 1000.
        m_time = m_length - (m_time % m_length);
      }
      if (m_loopMode == 2) m_direction = -m_direction;
      ForgetKeys();
    }
  }
  m_target->ClearChanges();
  for (size_t i = 0; i < m_tracks.size(); ++i) {
    PropertyAnimationTrack& track = m_tracks[i];
    if (!track.enabled) continue;
    FindKeys(static_cast<int32_t>(i));
    // Before the track's first key there is nothing to blend from, so the target keeps what it
    // has.
    if (!track.previousKey) continue;
    float fraction = 0.0f;
    if (track.nextKey) {
      const int32_t span = std::abs(track.nextKey->time - track.previousKey->time);
      // Keys at 100 and 300 with the time at 150 give 50 / 200 = 0.25. Without a next key, or with
      // both at the same time, the fraction stays 0.
      if (span > 0) fraction = static_cast<float>(std::abs(m_time - track.previousKey->time)) / static_cast<float>(span);
    }
    Evaluate(track, fraction);
  }
  m_target->ApplyChanges();
}

// Finds the last key at or before the time and the first key after it, counting only keys that
// hold a value for this track. Keys must be sorted by time, since the scans stop at the first
// match.
void PropertyAnimation::FindKeys(int32_t trackIndex) {
  PropertyAnimationTrack& track = m_tracks[static_cast<size_t>(trackIndex)];
  const int32_t count = GetKeyCount();
  const bool forwards = m_direction >= 0;
  const bool cached = track.previousKeyIndex >= 0 || track.nextKeyIndex >= 0;
  if (cached) {
    auto timeOf = [this](int32_t k) { return m_keys[static_cast<size_t>(k)].time; };
    // Going forwards only passing the next key can outdate the pair, going backwards only falling
    // below the previous one, so most steps end here.
    const bool valid = forwards ? (track.nextKeyIndex < 0 || m_time < timeOf(track.nextKeyIndex))
                                : (track.previousKeyIndex < 0 || m_time >= timeOf(track.previousKeyIndex));
    if (valid) return;
  }
  int32_t previous = -1, next = -1;
  if (forwards) {
    // A stale cache still gives a starting point, so the scan goes on from there instead of from
    // the first key.
    int32_t j = cached ? std::max(track.nextKeyIndex, track.previousKeyIndex) : 0;
    while (j < count && (m_keys[static_cast<size_t>(j)].time <= m_time || !ValueFor(m_keys[static_cast<size_t>(j)], trackIndex))) ++j;
    next = j < count ? j : -1;
    j = (next >= 0 ? next : count) - 1;
    while (j >= 0 && (m_keys[static_cast<size_t>(j)].time > m_time || !ValueFor(m_keys[static_cast<size_t>(j)], trackIndex))) --j;
    previous = j;
  } else {
    // The mirror of the forward case: the previous key is searched downwards first, then the next
    // one upwards from it.
    int32_t j = cached ? (track.previousKeyIndex >= 0 ? track.previousKeyIndex : track.nextKeyIndex) : count - 1;
    j = std::min(j, count - 1);
    while (j >= 0 && (m_keys[static_cast<size_t>(j)].time > m_time || !ValueFor(m_keys[static_cast<size_t>(j)], trackIndex))) --j;
    previous = j;
    j = previous + 1;
    while (j < count && (m_keys[static_cast<size_t>(j)].time <= m_time || !ValueFor(m_keys[static_cast<size_t>(j)], trackIndex))) ++j;
    next = j < count ? j : -1;
  }
  track.previousKeyIndex = previous;
  track.nextKeyIndex = next;
  // These point into m_keys and its value lists and dangle if either is resized without
  // ForgetKeys.
  track.previousKey = previous >= 0 ? &m_keys[static_cast<size_t>(previous)] : nullptr;
  track.nextKey = next >= 0 ? &m_keys[static_cast<size_t>(next)] : nullptr;
  track.previousValue = track.previousKey ? ValueFor(*track.previousKey, trackIndex) : nullptr;
  track.nextValue = track.nextKey ? ValueFor(*track.nextKey, trackIndex) : nullptr;
}

void PropertyAnimation::Evaluate(PropertyAnimationTrack& track, float x) {
  // These three codes are not evaluated: the first attempt switches the track off for good.
  if (track.type == 8 || track.type == 512 || track.type == 2048) {
    track.enabled = false;
    return;
  }
  const PropertyAnimationKeyValue* prev = track.previousValue;
  const PropertyAnimationKeyValue* next = track.nextValue;
  if (!prev) return;
  const size_t size = static_cast<size_t>(MemoryValueSize(track.type));
  if (size == 0 || prev->value.size() < size) return;
  // With no usable next value, or a hold key, the previous value is passed on unblended.
  if (!next || prev->mode == 1 || next->value.size() < size) {
    // A target that returns false for the track disables it, so unknown names cost one call only.
    track.enabled = m_target->SetProperty(track, prev->value.data());
    return;
  }
  alignas(16) uint8_t out[16] = {};
  switch (track.type) {
    case 2: {
      const int32_t a = Read<int32_t>(*prev, 0), b = Read<int32_t>(*next, 0);
      // The result is cut towards zero: 10 to 20 at 0.25 is 12.5 and gives 12.
      const int32_t v = static_cast<int32_t>(static_cast<float>(a) + static_cast<float>(b - a) * x);
      std::memcpy(out, &v, sizeof v);
      break;
    }
    case 4: {
      const float a = Read<float>(*prev, 0), b = Read<float>(*next, 0);
      const float v = a + (b - a) * x;
      std::memcpy(out, &v, sizeof v);
      break;
    }
    case 32:
    case 64: {
      float v[3];
      for (size_t c = 0; c < 3; ++c) {
        const float a = Read<float>(*prev, c * 4), b = Read<float>(*next, c * 4);
        v[c] = a + (b - a) * x;
      }
      if (track.type == 32) v[2] = 0.0f;
      std::memcpy(out, v, sizeof v);
      break;
    }
    case 128: {
      Quaternion a(Read<float>(*prev, 0), Read<float>(*prev, 4), Read<float>(*prev, 8), Read<float>(*prev, 12));
      Quaternion b(Read<float>(*next, 0), Read<float>(*next, 4), Read<float>(*next, 8), Read<float>(*next, 12));
      Quaternion q;
      Quaternion::Slerp(q, a, b, x);
      const float v[4] = {q.x, q.y, q.z, q.w};
      std::memcpy(out, v, sizeof v);
      break;
    }
    case 256: {
      for (size_t c = 0; c < 4; ++c) {
        const float a = prev->value[c], b = next->value[c];
        // Each of the four bytes is blended alone: 100 to 200 at 0.25 gives 75 + 50 = 125.
        out[c] = static_cast<uint8_t>(a * (1.0f - x) + b * x);
      }
      break;
    }
    default:
      return;
  }
  track.enabled = m_target->SetProperty(track, out);
}

void PropertyAnimation::Seek(int32_t t) {
  if (m_keys.empty()) return;
  m_time = t;
  if (t > m_length) {
    if (m_length >= 1) {
      int32_t folded;
      if (m_loopMode == 2) {
        const int32_t f = t % m_length;
        // An odd number of whole lengths means the way back. With length 1000, 1250 folds to 750
        // going backwards and 2250 to 250 going forwards.
        if ((t / m_length) % 2 == 1) {
          folded = m_length - f;
          m_direction = -1;
        } else {
          folded = f;
          m_direction = 1;
        }
      } else if (m_loopMode == 1) {
        folded = t % m_length;
      } else {
        folded = m_length - 1;
      }
      // Rounds to the nearest 50: 720 gives 700 and 730 gives 750. It can land on the length
      // itself, as 999 gives 1000, and Advance then treats it as the end.
      m_time = (folded + 25) / 50 * 50;
    } else {
      m_time = 0;
    }
  }
  ForgetKeys();
  // Advance clears m_playing when a play-once animation is at its end; restoring the saved value
  // keeps a seek from changing whether it plays.
  const bool playing = m_playing;
  m_playing = true;
  Advance(0);
  m_playing = playing;
}

void StorePlacementKey(const PropertyAnimationTrack& track, const void* value, Vector3& position, Quaternion& rotation) {
  float v[4];
  // The binding is compared by address, so it must have been set to these very objects, not to
  // copies.
  if (track.boundProperty == &position) {
    std::memcpy(v, value, 12);
    position = Vector3(v[0], v[1], v[2]);
  } else if (track.boundProperty == &rotation) {
    std::memcpy(v, value, 16);
    rotation = Quaternion(v[0], v[1], v[2], v[3]);
  }
}
