// SoundDef: a level's description of a sound (record type 19) with the state of its own
// playback: the delayed start, following a moving source, and the two places in which looping
// positional sounds may be heard at once. SoundDefRing: 15 scratch copies, so several plays of
// one definition (scripts, pickups) can overlap. Game thread only.
#pragma once
#include <cstdint>

class LevelNode;

class SoundDef {
 public:
  static constexpr int kTrackedPlaces = 2;

  SoundDef() = default;
  ~SoundDef();
  SoundDef(const SoundDef&) = delete;
  SoundDef& operator=(const SoundDef&) = delete;

  // Registers record type 19 with the level object factory; the table of definitions lives until
  // the application shuts down.
  static void RegisterLevelKind();

  // Reads "SoundFile", "Loop", "AttDist", "Volume", "RandomizePith" and "Delay"; a missing key
  // leaves its field as it was.
  void Load(const LevelNode& record);
  // The six definition fields; playback state cleared, position dropped, nothing stopped.
  void CopyFrom(const SoundDef& source);
  // Same six fields, floats compared bit for bit.
  bool Equals(const SoundDef& other) const;

  // Restarts the definition at the position (copied) or without one; returns 1.
  int Play(const float* position);
  // Starts the sound now, when it wins a tracked place (positional) or at once.
  void Start();
  void Stop(float fadeTime);
  bool IsPlaying() const;
  // Delay countdown, leaving range, and following a moving looping source.
  void Update(int32_t dtMs, const float* position);

  // Empties both tracked places (a checkpoint restore).
  static void ClearTrackedSounds();
  static SoundDef* GetTrackedSound(int place);

  // The camera distance the game compares with attenuation distances: an approximate square
  // root, exact for powers of four and otherwise at most about 6 percent high.
  static float ApproxDistance(const float* position);
  static float ApproxSqrt(float squared);

  int32_t m_sound = 0;
  bool m_loop = false;
  float m_attenuationDistance = 0.0f;
  float m_volume = 0.0f;  // percent
  float m_pitchRandomisation = 0.0f;
  int32_t m_slot = -1;
  float* m_position = nullptr;  // owned; null when not positional
  bool m_playing = false;
  int32_t m_delay = 0;  // ms
  int32_t m_delayTime = 0;
  bool m_delayDone = false;

 private:
  void SetPosition(const float* position);
  void LeaveTrackedPlaces();
  float Closeness() const;
};

class SoundDefRing {
 public:
  static constexpr int kSize = 15;

  // The game's one ring.
  static SoundDefRing& GetInstance();

  SoundDefRing() = default;
  // Next slot 0; nothing is stopped.
  void Reset() { m_next = 0; }
  void Play(const SoundDef& definition, const float* position);
  // Stops every voice of the sound of each slot equal to the definition.
  void Stop(const SoundDef& definition, float fadeTime);
  void StopAll();
  void Update(int32_t dtMs);

  int GetNext() const { return m_next; }
  SoundDef& At(int index) { return m_slots[index >= 0 && index < kSize ? index : 0]; }

 private:
  SoundDef m_slots[kSize];
  int32_t m_next = 0;
};
