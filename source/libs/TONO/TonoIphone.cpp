// The phone layer: session activation, interruption begin and end with the gate and the
// watchdog, the device-music fades of the interruptable groups, and the music player's glue.
#include "TONO/TonoIphone.h"

#include <string>

#include "TONO/Driver.h"
#include "core/Platform.h"
#include "host/audio/AudioSession.h"
#include "host/audio/DeviceMusicPlayer.h"

namespace tono {

// ---- Gate ----

void TonoGate::Acquire() {
  std::unique_lock<std::mutex> l(m_lock);
  // The gate is a flag behind a mutex, not a mutex held throughout, because it may be released by
  // a different thread than the one that took it. The predicate also absorbs spurious wakeups.
  m_freed.wait(l, [this] { return !m_held; });
  m_held = true;
}

bool TonoGate::TryAcquire() {
  std::lock_guard<std::mutex> g(m_lock);
  // Returns at once when the gate is taken, so the game's update is not blocked for the length of
  // an interruption.
  if (m_held) return false;
  m_held = true;
  return true;
}

void TonoGate::Release() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_held = false;
  }
  // Notifying after the mutex is released lets a woken waiter take it without blocking again.
  m_freed.notify_all();
}

bool TonoGate::IsHeld() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_held;
}

// ---- Facade ----

TonoEngine* TonoIphone::GetTonoEngine() {
  if (s_tonoEngine) return s_tonoEngine;
  TonoIphone* engine = TonoNew<TonoIphone>();
  if (!engine) return nullptr;
  s_tonoEngine = engine;
  // Asking through the phone class fills the shared singleton pointer with a phone engine. If a
  // plain engine already existed, it would be returned unchanged.
  m_internal = TonoIphoneInternal::GetTonoEngineInternal();
  return s_tonoEngine;
}

void TonoIphone::DestroyTonoEngine() { TonoEngine::DestroyTonoEngine(); }

TonoIphone::~TonoIphone() {
  // The session and driver must run again before teardown: the base destructor kills the remaining
  // voices without the reactivation that the KillEmitter override provides.
  if (TonoIphoneInternal* internal = TonoIphoneInternal::GetInstance()) internal->ForceResumeForDelete();
  DestroyInternal();
}

void TonoIphone::ApplicationWillResignActive() {}

void TonoIphone::ApplicationDidBecomeActive() {
  // Clearing the flag lets the next interruption end count down normally, or, if none comes, lets
  // the watchdog begin counting rounds.
  if (TonoIphoneInternal* internal = TonoIphoneInternal::GetInstance()) internal->m_interrupted = false;
}

void TonoIphone::SetInterruptableGroup(unsigned mask) {
  if (TonoIphoneInternal* internal = TonoIphoneInternal::GetInstance()) internal->m_interruptableMask = mask;
}

void TonoIphone::SetiPodPlayerStateChangedCallback(void (*callback)(int)) {
  if (TonoIphoneInternal* internal = TonoIphoneInternal::GetInstance()) internal->m_stateCallback = callback;
}

void TonoIphone::SetiPodPlayerNowPlayingChangedCallback(void (*callback)()) {
  if (TonoIphoneInternal* internal = TonoIphoneInternal::GetInstance()) internal->m_songCallback = callback;
}

void TonoIphone::SetiPodLibraryChangedCallback(void (*callback)()) {
  if (TonoIphoneInternal* internal = TonoIphoneInternal::GetInstance()) internal->m_libraryCallback = callback;
}

// ---- Internal engine ----

namespace {
// Which phone engine the music player's notifications reach; the callbacks carry no data.
TonoIphoneInternal* s_iPodEngine = nullptr;

void OnPlayerState(int state) {
  if (s_iPodEngine) s_iPodEngine->iPodStateChanged(state);
}
void OnPlayerSong() {
  if (s_iPodEngine) s_iPodEngine->iPodSongChanged();
}
void OnPlayerLibrary() {
  if (s_iPodEngine) s_iPodEngine->iPodLibraryChanged();
}
}  // namespace

TonoEngineInternal* TonoIphoneInternal::GetTonoEngineInternal() {
  if (!s_tonoEngineInternal) s_tonoEngineInternal = TonoNew<TonoIphoneInternal>();
  return s_tonoEngineInternal;
}

TonoIphoneInternal* TonoIphoneInternal::GetInstance() {
  // The only engines are the plain one and this one; the session listener tells them apart.
  TonoEngineInternal* e = s_tonoEngineInternal;
  // Comparing addresses settles the type before the static_cast; a plain engine, or none, yields
  // null and the facade calls do nothing.
  return e && e == s_iPodEngine ? static_cast<TonoIphoneInternal*>(e) : nullptr;
}

TonoIphoneInternal::TonoIphoneInternal() {
  for (float& g : m_savedGains) g = 1.0f;
  // Set before the controller is initialized, because the player callbacks drop whatever arrives
  // while this pointer is null.
  s_iPodEngine = this;
  m_iPodController = TonoiPodController::GetiPodController();
  if (m_iPodController) {
    m_iPodController->Init(OnPlayerState, OnPlayerSong, OnPlayerLibrary);
    // The result is ignored; the call fills the controller's cached count early.
    m_iPodController->GetPlaylistCount();
  }
  host::AudioSession::Initialize(&TonoIphoneInternal::interruptionListenerCallback, this);
  host::AudioSession::SetCategory(m_category);
  host::AudioSession::SetActive(true);
}

TonoIphoneInternal::~TonoIphoneInternal() {
  // Deregistered first, so that no interruption reaches an engine that is partly destroyed.
  host::AudioSession::RemoveListener(this);
  if (m_iPodController) {
    TonoiPodController::DestroyiPodController();
    m_iPodController = nullptr;
  }
  if (s_iPodEngine == this) s_iPodEngine = nullptr;
}

float TonoIphoneInternal::GetSavedGain(int group) const {
  return group >= 0 && group < kGroupCount ? m_savedGains[group] : 0.0f;
}

void TonoIphoneInternal::Reactivate() {
  // The session gets its category and becomes active before the driver resumes, so output starts
  // on a session that is ready.
  host::AudioSession::SetCategory(m_category);
  host::AudioSession::SetActive(true);
  if (m_driver) m_driver->Resume();
}

void TonoIphoneInternal::SuspendOutput() {
  host::AudioSession::SetActive(false);
  if (m_driver) m_driver->Suspend();
}

// Begin and end are counted so that interruptions can nest. The gate is taken on the first begin
// and given back when the count returns to 0, or by the watchdog. A count of -1 marks an
// interruption that ended before the application was active.
void TonoIphoneInternal::interruptionListenerCallback(void* data, unsigned long state) {
  TonoIphoneInternal* engine = static_cast<TonoIphoneInternal*>(data);
  if (!engine) return;
  if (state == host::kAudioSessionBeginInterruption) {
    int reset = kResetWatchdogCount;
    if (engine->m_interruptionCount.load() == 0) {
      engine->m_interrupted = true;
      reset |= kResetWatchdogTime;
      // Waits for a running update to finish, so output is not suspended in the middle of it. A
      // nested begin must skip this, since it would wait for a gate its own interruption holds.
      engine->m_gate.Acquire();
      engine->SuspendOutput();
    }
    ++engine->m_interruptionCount;
    // The watchdog's counters are changed in UpdateEmitters alone; the listener posts request bits
    // that the next blocked update picks up.
    engine->m_watchdogResetPending.fetch_or(reset);
  } else if (state == host::kAudioSessionEndInterruption) {
    if (engine->m_interrupted.load()) {
      // Not active again yet: the watchdog finishes once the game updates.
      engine->m_interrupted = false;
      // Being nonzero, -1 keeps UpdateSources off and tells the watchdog there is still something
      // to close.
      engine->m_interruptionCount = -1;
      return;
    }
    // An end after the watchdog closed the interruption has nothing left to end: counting
    // below 0 would keep the sources from ever updating again.
    if (engine->m_interruptionCount.load() <= 0) return;
    // With the application already active, two nested begins and two ends run the count 1, 2, 1,
    // 0, and only the last end resumes output.
    if (--engine->m_interruptionCount == 0) {
      engine->m_interrupted = false;
      engine->Reactivate();
      // Voices belong to the update thread, so the work is left to it. The flag is set before the
      // gate opens, so the first update that gets through sees it.
      engine->m_forceUpdatePending = true;
      engine->m_gate.Release();
    }
  }
}

void TonoIphoneInternal::ForceUpdateEmitters(bool stopOneShots) {
  {
    MutexLock lock(m_fadeLock);
    // Output returns from silence over half a second instead of at full level.
    m_masterFade.Start(0.0f, 1.0f, 0.5f);
  }
  for (EmitterObj* e : m_emitterList) {
    e->SetGainModifier(0.0f);
    if (stopOneShots && !e->GetLoop()) e->Stop(0.0f);
    // The large step carries fades of up to 100 seconds to their target, and a zero-length stop
    // fade completes in its first Advance, so a one-shot can stop here. The modifier of 0 keeps
    // loops silent until the regular update sets their group gain.
    e->Update(100.0f);
  }
}

void TonoIphoneInternal::ForceResumeForDelete() { Reactivate(); }

void TonoIphoneInternal::UpdateSources() {
  // Testing for nonzero covers nested interruptions as well as the -1 state.
  if (m_interruptionCount.load() != 0) return;
  TonoEngineInternal::UpdateSources();
}

void TonoIphoneInternal::UpdateEmitters(float dt) {
  // Holding the gate for the whole update makes a beginning interruption wait for it. When the
  // gate is taken, no voice is updated and the watchdog below runs instead.
  if (m_gate.TryAcquire()) {
    if (m_forceUpdatePending.exchange(false)) ForceUpdateEmitters(true);
    TonoEngineInternal::UpdateEmitters(dt);
    m_gate.Release();
    return;
  }
  const int reset = m_watchdogResetPending.exchange(0);
  if (reset & kResetWatchdogTime) m_watchdogTime = 0.0f;
  if (reset & kResetWatchdogCount) m_watchdogCount = 0;
  m_watchdogTime += dt;
  // Time adds up during the interruption but no rounds are counted, so a long one can score its
  // first round in the first update after the flag clears.
  if (m_interrupted.load()) return;
  if (m_watchdogTime > kWatchdogPeriod) {
    ++m_watchdogCount;
    m_watchdogTime = 0.0f;
  }
  // No matching end came within the allowed rounds, so the interruption is closed here. A count of
  // 0 means the listener has closed it already, and the gate is then not released a second time.
  if (m_watchdogCount >= kWatchdogRounds) {
    m_watchdogCount = 0;
    if (m_interruptionCount.load() != 0) {
      m_interrupted = false;
      m_interruptionCount = 0;
      Reactivate();
      m_gate.Release();
    }
  }
}

void TonoIphoneInternal::KillEmitter(EmitterObj* emitter) {
  if (m_interruptionCount.load() != 0) {
    // Destroying a driver source needs a running session and driver, so both are woken for the
    // call and suspended again afterwards.
    Reactivate();
    TonoEngineInternal::KillEmitter(emitter);
    SuspendOutput();
    return;
  }
  TonoEngineInternal::KillEmitter(emitter);
}

void TonoIphoneInternal::SetGroupGain(unsigned groupMask, float gain, float fadeTime) {
  // Making an interruptable group audible means the game wants to be heard, so the device's music
  // is paused. A gain of 0 leaves it playing.
  if ((groupMask & m_interruptableMask) && gain > 0.0f && m_iPodController) m_iPodController->Pause();
  if (m_deviceMusicPlaying.load()) {
    // The saved gains are shared with the player's notifications on the main thread.
    MutexLock lock(m_fadeLock);
    for (int i = 0; i < kGroupCount; ++i)
      if (groupMask & (1u << i)) m_savedGains[i] = gain;
    // While the music plays, interruptable groups stay silent and the new gain is just remembered.
    // With groups 0 and 1 in the mask and group 1 interruptable, both are saved but only group 0
    // fades now.
    groupMask &= ~m_interruptableMask;
  }
  TonoEngineInternal::SetGroupGain(groupMask, gain, fadeTime);
}

void TonoIphoneInternal::iPodStateChanged(int state) {
  switch (state) {
    case host::kMusicStopped:
    case host::kMusicPaused:
    case host::kMusicInterrupted: {
      m_deviceMusicPlaying = false;
      // The gains are copied out because SetGroupGain takes the same lock for itself.
      float saved[kGroupCount];
      {
        MutexLock lock(m_fadeLock);
        for (int i = 0; i < kGroupCount; ++i) saved[i] = m_savedGains[i];
      }
      // One call per group, as each has its own gain. The base version is named explicitly; the
      // override could pause the player from inside its own notification.
      for (int i = 0; i < kGroupCount; ++i) TonoEngineInternal::SetGroupGain(1u << i, saved[i], 0.5f);
      break;
    }
    case host::kMusicPlaying: {
      m_deviceMusicPlaying = true;
      {
        MutexLock lock(m_fadeLock);
        // The target is saved, not the momentary value: a group at 0.3 on its way to 0.8 comes
        // back at 0.8.
        for (int i = 0; i < kGroupCount; ++i) m_savedGains[i] = m_groupFades[i].to;
      }
      TonoEngineInternal::SetGroupGain(m_interruptableMask, 0.0f, 0.5f);
      break;
    }
    // Seeking and other states leave the gains as they are; they matter only for the callback
    // below.
    default:
      break;
  }
  if (!m_stateCallback) return;
  // The callback gets its own codes: 0 for playing or seeking, 1 for paused or interrupted, 2 for
  // stopped and 3 for anything else.
  int mapped = 3;
  if (state == host::kMusicPlaying || state == host::kMusicSeekingForward || state == host::kMusicSeekingBackward)
    mapped = 0;
  else if (state == host::kMusicPaused || state == host::kMusicInterrupted)
    mapped = 1;
  else if (state == host::kMusicStopped)
    mapped = 2;
  m_stateCallback(mapped);
}

void TonoIphoneInternal::iPodSongChanged() {
  std::string title;
  host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get();
  if (player && player->NowPlayingTitle(&title)) Log("New song : %s", title.c_str());
  else Log("No new song");
  if (m_songCallback) m_songCallback();
}

void TonoIphoneInternal::iPodLibraryChanged() {
  if (m_libraryCallback) m_libraryCallback();
}

// ---- Controller ----

namespace {
TonoiPodController* s_controller = nullptr;
}

TonoiPodController* TonoiPodController::GetiPodController() {
  if (!s_controller) s_controller = TonoNew<TonoiPodController>();
  return s_controller;
}

void TonoiPodController::DestroyiPodController() {
  // Deleting the controller deletes its handler, which withdraws the player observers pointing at
  // it.
  TonoDelete(s_controller);
  s_controller = nullptr;
}

// Decided once: without a player at construction, Init, GetPlaylistCount and Pause stay without
// effect for this controller.
TonoiPodController::TonoiPodController() : m_hasPlayer(host::DeviceMusicPlayer::Get() != nullptr) {}

TonoiPodController::~TonoiPodController() { TonoDelete(m_handler); }

void TonoiPodController::Init(void (*stateCallback)(int), void (*songCallback)(), void (*libraryCallback)()) {
  if (!m_hasPlayer) return;
  // The old handler goes first, so its observers are removed before the new one registers.
  TonoDelete(m_handler);
  m_handler = TonoNew<TonoiPodNotificationHandler>();
  m_libraryCallback = libraryCallback;
  if (!m_handler) return;
  m_handler->setStateCallback(stateCallback);
  m_handler->setSongCallback(songCallback);
  // Library changes take a detour through the controller, so the cached playlist count is dropped
  // before the outer callback can ask for it.
  m_handler->setLibraryCallback(&TonoiPodController::LibraryChangeHandler);
}

int TonoiPodController::GetPlaylistCount() {
  if (!m_hasPlayer) return 0;
  if (!m_playlistsCached) {
    host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get();
    m_playlistCount = player ? player->PlaylistCount() : 0;
    m_playlistsCached = true;
  }
  return m_playlistCount;
}

void TonoiPodController::Pause() {
  if (!m_hasPlayer) return;
  if (host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get()) player->Pause();
}

void TonoiPodController::LibraryChangeHandler() {
  if (!s_controller) return;
  s_controller->m_playlistsCached = false;
  s_controller->m_playlistCount = 0;
  if (s_controller->m_libraryCallback) s_controller->m_libraryCallback();
}

// ---- Notification handler ----

namespace {
using host::MusicNotification;

// The observer's data pointer is the handler itself, so the handler must remove its observers
// before it dies, which its destructor does.
void StateThunk(void* data) { static_cast<TonoiPodNotificationHandler*>(data)->handle_stateChanged(); }
void SongThunk(void* data) { static_cast<TonoiPodNotificationHandler*>(data)->handle_songChanged(); }
void LibraryThunk(void* data) { static_cast<TonoiPodNotificationHandler*>(data)->handle_libraryChanged(); }
}  // namespace

TonoiPodNotificationHandler::TonoiPodNotificationHandler() = default;

TonoiPodNotificationHandler::~TonoiPodNotificationHandler() { RemoveObservations(); }

void TonoiPodNotificationHandler::setStateCallback(void (*callback)(int)) {
  // An observer is already registered, so swapping the pointer is enough; registering again would
  // add a second one.
  if (m_stateCallback) {
    m_stateCallback = callback;
    return;
  }
  host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get();
  // Without a player the callback is not stored, so a later call still takes the registering path.
  if (!player) return;
  m_stateCallback = callback;
  if (!callback) return;
  player->AddObserver(MusicNotification::kPlaybackStateChanged, StateThunk, this);
  // State and song share one playback notification switch. Whichever is set first turns it on, and
  // the other finds its partner set and leaves it alone.
  if (!m_songCallback) player->BeginGeneratingPlaybackNotifications();
}

void TonoiPodNotificationHandler::setSongCallback(void (*callback)()) {
  if (m_songCallback) {
    m_songCallback = callback;
    return;
  }
  host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get();
  if (!player) return;
  m_songCallback = callback;
  if (!callback) return;
  player->AddObserver(MusicNotification::kNowPlayingChanged, SongThunk, this);
  if (!m_stateCallback) player->BeginGeneratingPlaybackNotifications();
}

void TonoiPodNotificationHandler::setLibraryCallback(void (*callback)()) {
  if (m_libraryCallback) {
    m_libraryCallback = callback;
    return;
  }
  host::DeviceMusicPlayer* library = host::DeviceMusicPlayer::Get();
  if (!library) return;
  m_libraryCallback = callback;
  if (!callback) return;
  library->AddObserver(MusicNotification::kLibraryChanged, LibraryThunk, this);
  library->BeginGeneratingLibraryChangeNotifications();
}

void TonoiPodNotificationHandler::handle_stateChanged() {
  host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get();
  if (m_stateCallback && player) m_stateCallback(player->PlaybackState());
}

void TonoiPodNotificationHandler::handle_songChanged() {
  if (m_songCallback) m_songCallback();
}

void TonoiPodNotificationHandler::handle_libraryChanged() {
  // The callback runs before the player is stopped and the observers are registered afresh.
  if (m_libraryCallback) m_libraryCallback();
  if (host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get()) player->Stop();
  reset();
}

void TonoiPodNotificationHandler::RemoveObservations() {
  host::DeviceMusicPlayer* player = host::DeviceMusicPlayer::Get();
  if (!player) return;
  // Ended once for the state and song pair, matching the single begin. The callback pointers tell
  // what was started, so they must still be set when this runs.
  if (m_stateCallback || m_songCallback) player->EndGeneratingPlaybackNotifications();
  player->RemoveObserver(MusicNotification::kPlaybackStateChanged, this);
  player->RemoveObserver(MusicNotification::kNowPlayingChanged, this);
  if (m_libraryCallback) player->EndGeneratingLibraryChangeNotifications();
  player->RemoveObserver(MusicNotification::kLibraryChanged, this);
}

void TonoiPodNotificationHandler::reset() {
  RemoveObservations();
  void (*state)(int) = m_stateCallback;
  void (*song)() = m_songCallback;
  void (*library)() = m_libraryCallback;
  // The setters register only while their pointer is null, so the pointers are saved and cleared
  // first. Setting state then begins the playback notifications, and setting song sees state
  // present and does not begin them twice.
  m_stateCallback = nullptr;
  m_songCallback = nullptr;
  m_libraryCallback = nullptr;
  setStateCallback(state);
  setSongCallback(song);
  setLibraryCallback(library);
}

}  // namespace tono
