// The game's sound manager: one global instance, created on first use, that the state manager
// steps every simulation step and the application pauses, resumes and shuts down. It keeps
// the two group volumes (1 music, 2 effects) and the enabled and paused flags; playing sounds
// arrives with the audio engine.
#pragma once
#include <cstdint>

class SoundMgr {
 public:
  // The global manager, created when missing.
  static SoundMgr* GetInstance();
  // The global manager or null; never creates it.
  static SoundMgr* PeekInstance();
  // Deletes the global manager (after Shutdown).
  static void DestroyInstance();

  // Starts the audio engine; false (with a logged reason) when there is none to start.
  bool InitEngine();
  void Shutdown();
  // Per step, from the state manager.
  void Update(int32_t dtMs);
  void PauseAll();
  void ResumeAll();
  void Enable() { m_enabled = true; }
  void Disable() { m_enabled = false; }
  bool IsEnabled() const { return m_enabled; }
  bool IsPaused() const { return m_paused; }
  // Group 1 (music) or 2 (effects); 1.0 for any other group.
  float GetGroupVolume(int group) const;
  void SetGroupVolume(int group, float volume);
  // Simulated time the manager has been stepped through, in ms.
  int64_t GetUpdatedMs() const { return m_updatedMs; }

 private:
  bool m_enabled = true;
  bool m_paused = false;
  bool m_engineStarted = false;
  float m_musicVolume = 0.0f;
  float m_effectsVolume = 0.0f;
  int64_t m_updatedMs = 0;
};
