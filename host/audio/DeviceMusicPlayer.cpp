// The device's music player on this host: state under a lock, observers called outside it.
#include "host/audio/DeviceMusicPlayer.h"

#include <algorithm>

namespace host {
namespace {
// Keeps a simulated player's state and tells registered observers when it changes. Play,
// SetPlaybackState and ChangeLibrary update fields under m_lock, let it go, and then reach Post,
// which takes the lock again to pick its targets. Play, Pause and Stop all finish through
// SetPlaybackState, so state notices have one source. SetPlaylists on its own is silent.
bool s_available = true;
}

// The player is built on the first call and lives until the process exits. Making it unavailable
// only hides it: its state and observers are still there when it becomes available again.
DeviceMusicPlayer* DeviceMusicPlayer::Get() {
  static DeviceMusicPlayer player;
  return s_available ? &player : nullptr;
}

void DeviceMusicPlayer::SetAvailable(bool available) { s_available = available; }

int DeviceMusicPlayer::PlaybackState() {
  std::lock_guard<std::mutex> g(m_lock);
  return m_state;
}

bool DeviceMusicPlayer::NowPlayingTitle(std::string* title) {
  std::lock_guard<std::mutex> g(m_lock);
  // With nothing loaded the caller's string is left untouched. A null title is accepted and just
  // asks whether an item exists.
  if (!m_hasItem) return false;
  if (title) *title = m_title;
  return true;
}

int DeviceMusicPlayer::PlaylistCount() {
  std::lock_guard<std::mutex> g(m_lock);
  return static_cast<int>(m_playlists.size());
}

void DeviceMusicPlayer::Play(const std::string& title) {
  bool newItem = false;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Compared before the fields are overwritten. Playing "A" twice posts now-playing and state
    // the first time, but only the state the second time.
    newItem = !m_hasItem || m_title != title;
    m_hasItem = true;
    m_title = title;
  }
  if (newItem) Post(MusicNotification::kNowPlayingChanged);
  SetPlaybackState(kMusicPlaying);
}

void DeviceMusicPlayer::SetPlaybackState(int state) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_state = state;
  }
  // Posted even when the state is the same as before, and outside the block above because Post
  // locks the same non-recursive mutex.
  Post(MusicNotification::kPlaybackStateChanged);
}

void DeviceMusicPlayer::SetPlaylists(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> g(m_lock);
  m_playlists = names;
}

void DeviceMusicPlayer::ChangeLibrary(const std::vector<std::string>& names) {
  SetPlaylists(names);
  Post(MusicNotification::kLibraryChanged);
}

void DeviceMusicPlayer::Pause() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Stopped, interrupted or already paused players stay as they are, and no notice goes out.
    if (m_state != kMusicPlaying && m_state != kMusicSeekingForward && m_state != kMusicSeekingBackward) return;
  }
  SetPlaybackState(kMusicPaused);
}

void DeviceMusicPlayer::Stop() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_state == kMusicStopped) return;
  }
  SetPlaybackState(kMusicStopped);
}

void DeviceMusicPlayer::BeginGeneratingPlaybackNotifications() {
  std::lock_guard<std::mutex> g(m_lock);
  m_playbackNotifications = true;
}

void DeviceMusicPlayer::EndGeneratingPlaybackNotifications() {
  std::lock_guard<std::mutex> g(m_lock);
  m_playbackNotifications = false;
}

void DeviceMusicPlayer::BeginGeneratingLibraryChangeNotifications() {
  std::lock_guard<std::mutex> g(m_lock);
  m_libraryNotifications = true;
}

void DeviceMusicPlayer::EndGeneratingLibraryChangeNotifications() {
  std::lock_guard<std::mutex> g(m_lock);
  m_libraryNotifications = false;
}

void DeviceMusicPlayer::AddObserver(MusicNotification kind, Observer observer, void* data) {
  // Refusing null here lets Post call each entry without checking it. Duplicates are kept, so an
  // observer added twice is called twice.
  if (!observer) return;
  std::lock_guard<std::mutex> g(m_lock);
  m_observers.push_back({kind, observer, data});
}

void DeviceMusicPlayer::RemoveObserver(MusicNotification kind, void* data) {
  std::lock_guard<std::mutex> g(m_lock);
  m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                   [&](const Entry& e) { return e.kind == kind && e.data == data; }),
                    m_observers.end());
}

int DeviceMusicPlayer::ObserverCount(MusicNotification kind) {
  std::lock_guard<std::mutex> g(m_lock);
  return static_cast<int>(std::count_if(m_observers.begin(), m_observers.end(),
                                        [&](const Entry& e) { return e.kind == kind; }));
}

// Clears everything without posting, and leaves the availability flag alone.
void DeviceMusicPlayer::Reset() {
  std::lock_guard<std::mutex> g(m_lock);
  m_state = kMusicStopped;
  m_hasItem = false;
  m_title.clear();
  m_playlists.clear();
  m_playbackNotifications = false;
  m_libraryNotifications = false;
  m_observers.clear();
}

// Observers may add or remove observers while they run: call a snapshot.
void DeviceMusicPlayer::Post(MusicNotification kind) {
  // Because these are copies, an observer removed by an earlier one during the same post is still
  // called, so its data must stay valid until Post returns.
  std::vector<Entry> targets;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // The playback switch governs both state and now-playing notices; the library switch governs
    // only its own kind.
    const bool on = kind == MusicNotification::kLibraryChanged ? m_libraryNotifications : m_playbackNotifications;
    if (!on) return;
    for (const Entry& e : m_observers)
      if (e.kind == kind) targets.push_back(e);
  }
  for (const Entry& e : targets) e.observer(e.data);
}

}  // namespace host
