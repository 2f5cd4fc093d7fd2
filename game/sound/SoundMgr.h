// The game's sound manager: owns the audio engine for the life of the application, loads the
// 407 sounds ("%ss/s%d" in the resource folder) once, plays them on 20 voice slots with the
// music (group 1) and effects (group 2) volumes, and places the listener at the game camera
// every step. Game thread only, except PauseAll/ResumeAll, which the focus handlers call from
// the main thread: one lock serialises every operation with the step's engine update.
#pragma once
#include <cstdint>
#include <mutex>

#include "TONO/TonoEngine.h"

class SoundMgr {
 public:
  static constexpr int kSoundCount = 407;
  static constexpr int kSlotCount = 20;
  static constexpr int kPriority = 500;
  static constexpr int kMusicGroup = 1;
  static constexpr int kEffectsGroup = 2;

  struct Slot {
    tono::EmitterHandle voice;
    bool loop = false;
    int32_t remainingMs = 0;  // loops only; below 1 plays on until stopped
    bool active = false;
    float baseGain = 1.0f;
    int32_t sound = -1;
    bool paused = false;  // paused on its own, not by PauseAll
  };

  // The global manager, created when missing.
  static SoundMgr* GetInstance();
  // The global manager or null; never creates it.
  static SoundMgr* PeekInstance();
  // Deletes the global manager (shutting the engine down when Shutdown was not called).
  static void DestroyInstance();

  SoundMgr();
  ~SoundMgr();
  SoundMgr(const SoundMgr&) = delete;
  SoundMgr& operator=(const SoundMgr&) = delete;

  // Initialises the engine and loads every sound; false (logged) when there is no engine.
  bool InitEngine();
  void LoadSounds();
  // Destroys the engine; later calls do nothing.
  void Shutdown();

  // The slot number, or -1 (disabled, sound outside 0..406, or all 20 slots busy). position
  // null: plays at the listener, unattenuated; else in the world, silent from maxDistance on.
  int Play(int soundIndex, int group, bool loop, int durationMs, float fadeIn, const float* position,
           float maxDistance, float gain, float pitch);
  void SetPosition(int slot, const float* position);
  bool IsPlaying(int slot);
  void Pause(int slot, float fade);
  void Resume(int slot, float fade);
  void PauseAll();
  void ResumeAll();
  void Stop(int slot, float fade);
  void StopSound(int soundIndex, float fade);
  void StopGroup(int group, float fade);
  void StopAll(float fade);
  void Disable();
  void Enable();
  bool IsEnabled() const { return m_enabled; }
  // True between PauseAll and ResumeAll (the application is in the background).
  bool IsPaused() const { return m_paused; }

  // Group 1 (music) or 2 (effects); 1.0 for any other group.
  float GetGroupVolume(int group) const;
  void SetGroupVolume(int group, float volume);

  // Per step, from the state manager.
  void Update(int32_t dtMs);
  // Simulated time the manager has been stepped through, in ms.
  int64_t GetUpdatedMs() const { return m_updatedMs; }

  // A copy of a slot's bookkeeping (a default slot outside 0..19).
  Slot GetSlot(int slot);
  // Whether the sound's file was loaded.
  bool IsLoaded(int soundIndex) const;
  tono::TonoEngine* GetEngine() const { return m_engine; }

  // The device-music callbacks the engine is given.
  static void OnMusicPlayerStateChanged(int state);
  static void OnNowPlayingChanged();
  static void OnMusicLibraryChanged();

 private:
  void FreeSlot(Slot& slot);

  std::recursive_mutex m_lock;
  tono::TonoEngine* m_engine = nullptr;
  tono::DataHandle m_sounds[kSoundCount];
  Slot m_slots[kSlotCount];
  float m_musicVolume = 1.0f;
  float m_effectsVolume = 1.0f;
  bool m_enabled = false;
  bool m_paused = false;
  bool m_shutDown = false;
  int64_t m_updatedMs = 0;
};
