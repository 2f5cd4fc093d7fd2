// The device's own music player and media library, as the game sees them: a playback state, a
// now-playing title, the playlists, and notifications when any of them changes. On this host the
// player plays nothing unless told to (Play, SetPlaybackState, ...: tests, a debug key), and
// notifications go out only while their generation is on, synchronously on the caller's thread.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace host {

enum MusicPlaybackState : int {
  kMusicStopped = 0,
  kMusicPlaying = 1,
  kMusicPaused = 2,
  kMusicInterrupted = 3,
  kMusicSeekingForward = 4,
  kMusicSeekingBackward = 5,
};

enum class MusicNotification { kPlaybackStateChanged, kNowPlayingChanged, kLibraryChanged };

class DeviceMusicPlayer {
 public:
  using Observer = void (*)(void* data);

  // The device's player, or null when the device has none (SetAvailable(false)).
  static DeviceMusicPlayer* Get();
  static void SetAvailable(bool available);

  int PlaybackState();
  // False when nothing is loaded.
  bool NowPlayingTitle(std::string* title);
  int PlaylistCount();

  // What the user does on the device.
  void Play(const std::string& title);
  void SetPlaybackState(int state);
  void SetPlaylists(const std::vector<std::string>& names);
  // The library was edited (playlists replaced); notifies library observers.
  void ChangeLibrary(const std::vector<std::string>& names);

  // What an application may do.
  void Pause();
  void Stop();
  void BeginGeneratingPlaybackNotifications();
  void EndGeneratingPlaybackNotifications();
  void BeginGeneratingLibraryChangeNotifications();
  void EndGeneratingLibraryChangeNotifications();
  void AddObserver(MusicNotification kind, Observer observer, void* data);
  // Removes every observer of that kind registered with the data.
  void RemoveObserver(MusicNotification kind, void* data);
  int ObserverCount(MusicNotification kind);

  // Nothing playing, no playlists, no observers, notifications off.
  void Reset();

 private:
  struct Entry {
    MusicNotification kind = MusicNotification::kPlaybackStateChanged;
    Observer observer = nullptr;
    void* data = nullptr;
  };
  void Post(MusicNotification kind);

  std::mutex m_lock;
  int m_state = kMusicStopped;
  bool m_hasItem = false;
  std::string m_title;
  std::vector<std::string> m_playlists;
  bool m_playbackNotifications = false;
  bool m_libraryNotifications = false;
  std::vector<Entry> m_observers;
};

}  // namespace host
