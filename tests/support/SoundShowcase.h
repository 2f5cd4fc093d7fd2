// SoundShowcase (a test helper): plays the demo bundle's music track and, every 1.5 s, one of
// its effects, alternately at the listener and at a point circling it, so a recording of the
// demo sounds is not silence. Call
// Step once per simulation step after the sound manager's update; it needs an initialised
// SoundMgr (GameApp::Init) and does nothing without one.
#pragma once
#include <cstdint>

class SoundShowcase {
 public:
  // The demo bundle's music track and the effects it cycles through.
  static constexpr int kMusicSound = 1;
  static constexpr int kEffectCount = 6;
  static constexpr int kEffects[kEffectCount] = {200, 280, 281, 285, 286, 298};
  static constexpr int32_t kEffectPeriodMs = 1500;
  // Positional effects circle the listener at this distance, silent from kMaxDistance on.
  static constexpr float kRadius = 4.0f;
  static constexpr float kMaxDistance = 30.0f;

  SoundShowcase() = default;
  ~SoundShowcase();
  SoundShowcase(const SoundShowcase&) = delete;
  SoundShowcase& operator=(const SoundShowcase&) = delete;

  // Starts the music on the first step, then one effect every kEffectPeriodMs.
  void Step(int32_t dtMs);
  // Stops the music (the effects end by themselves).
  void Stop();

  int GetMusicSlot() const { return m_musicSlot; }
  int GetEffectsPlayed() const { return m_effectsPlayed; }
  int64_t GetTimeMs() const { return m_timeMs; }

 private:
  int m_musicSlot = -1;
  int m_effectsPlayed = 0;
  int64_t m_timeMs = 0;
  int64_t m_nextEffectMs = 500;
};
