// The phone's layer over the engine: keeps the audio session active in the ambient category,
// survives interruptions (the driver suspended and the game thread's emitter update held behind
// a gate, with a watchdog for an end that never comes), and keeps the interruptable gain groups
// (the game's music) silent while the device's own music player plays.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "TONO/TonoEngine.h"
#include "TONO/TonoEngineInternal.h"

namespace tono {

class TonoiPodController;

// A one-permit semaphore: the thread that releases it need not be the one that took it.
class TonoGate {
 public:
  void Acquire();
  bool TryAcquire();
  void Release();
  bool IsHeld();

 private:
  std::mutex m_lock;
  std::condition_variable m_freed;
  bool m_held = false;
};

class TonoIphone : public TonoEngine {
 public:
  // The facade; creates the phone engine unless a facade exists already.
  static TonoEngine* GetTonoEngine();
  static void DestroyTonoEngine();

  ~TonoIphone() override;

  static void ApplicationWillResignActive();
  static void ApplicationDidBecomeActive();
  static void SetInterruptableGroup(unsigned mask);
  static void SetiPodPlayerStateChangedCallback(void (*callback)(int));
  static void SetiPodPlayerNowPlayingChangedCallback(void (*callback)());
  static void SetiPodLibraryChangedCallback(void (*callback)());
};

class TonoIphoneInternal : public TonoEngineInternal {
 public:
  static constexpr float kWatchdogPeriod = 0.5f;
  static constexpr int kWatchdogRounds = 3;

  // The internal-engine singleton, created as a phone engine when none exists.
  static TonoEngineInternal* GetTonoEngineInternal();
  // The singleton when it is a phone engine, else null.
  static TonoIphoneInternal* GetInstance();

  TonoIphoneInternal();
  ~TonoIphoneInternal() override;

  void UpdateSources() override;
  void UpdateEmitters(float dt) override;
  void KillEmitter(EmitterObj* emitter) override;
  void SetGroupGain(unsigned groupMask, float gain, float fadeTime) override;

  // The session's interruption listener: 1 begins, 0 ends; main thread.
  static void interruptionListenerCallback(void* engine, unsigned long state);
  void ForceUpdateEmitters(bool stopOneShots);
  void ForceResumeForDelete();

  // From the device's music player (main thread).
  void iPodStateChanged(int state);
  void iPodSongChanged();
  void iPodLibraryChanged();

  int InterruptionCount() const { return m_interruptionCount.load(); }
  bool IsInterrupted() const { return m_interrupted.load(); }
  bool IsGateHeld() { return m_gate.IsHeld(); }
  bool IsDeviceMusicPlaying() const { return m_deviceMusicPlaying.load(); }
  unsigned GetInterruptableMask() const { return m_interruptableMask.load(); }
  float GetSavedGain(int group) const;

  std::atomic<int> m_interruptionCount{0};
  std::atomic<bool> m_interrupted{false};
  // The watchdog belongs to the game thread: a beginning interruption (main thread) only asks
  // for its count (and, for the first, its time) to start over, and the game thread's next
  // emitter update does so.
  static constexpr int kResetWatchdogCount = 1;
  static constexpr int kResetWatchdogTime = 2;
  float m_watchdogTime = 0.0f;
  int32_t m_watchdogCount = 0;
  std::atomic<int> m_watchdogResetPending{0};
  TonoGate m_gate;
  // Set by the end of an interruption on the main thread; the game thread's next emitter update
  // runs the forced update, so the emitter list is never walked by two threads.
  std::atomic<bool> m_forceUpdatePending{false};
  TonoiPodController* m_iPodController = nullptr;
  std::atomic<bool> m_deviceMusicPlaying{false};
  // Set by the game, read by the music player's notifications on the main thread.
  std::atomic<unsigned> m_interruptableMask{0};
  float m_savedGains[kGroupCount] = {};
  void (*m_stateCallback)(int) = nullptr;
  void (*m_songCallback)() = nullptr;
  void (*m_libraryCallback)() = nullptr;
  uint32_t m_category = 0x616D6269u;  // 'ambi'

 private:
  // Category, session active, driver resumed.
  void Reactivate();
  void SuspendOutput();
};

class TonoiPodNotificationHandler;

// Watches the device's music player and library for the engine.
class TonoiPodController {
 public:
  // The global controller, created on first use.
  static TonoiPodController* GetiPodController();
  static void DestroyiPodController();

  TonoiPodController();
  ~TonoiPodController();

  void Init(void (*stateCallback)(int), void (*songCallback)(), void (*libraryCallback)());
  int GetPlaylistCount();
  void Pause();
  static void LibraryChangeHandler();
  bool HasPlayer() const { return m_hasPlayer; }

 private:
  bool m_hasPlayer = false;
  bool m_playlistsCached = false;
  int32_t m_playlistCount = 0;
  void (*m_libraryCallback)() = nullptr;
  TonoiPodNotificationHandler* m_handler = nullptr;
};

// Observes the player's playback-state and now-playing notifications and the library's change
// notification, and calls the callbacks it was given.
class TonoiPodNotificationHandler {
 public:
  TonoiPodNotificationHandler();
  ~TonoiPodNotificationHandler();
  void setStateCallback(void (*callback)(int));
  void setSongCallback(void (*callback)());
  void setLibraryCallback(void (*callback)());
  void handle_stateChanged();
  void handle_songChanged();
  void handle_libraryChanged();
  // Drops every observation and sets the callbacks again, so the handler observes afresh.
  void reset();

  void (*m_stateCallback)(int) = nullptr;
  void (*m_songCallback)() = nullptr;
  void (*m_libraryCallback)() = nullptr;

 private:
  void RemoveObservations();
};

}  // namespace tono
