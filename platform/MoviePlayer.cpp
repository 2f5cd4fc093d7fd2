// The movie player over the host's movie reader, the movie bridges and the suspension.
#include "platform/MoviePlayer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "host/Clock.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "host/audio/AudioOutput.h"
#include "platform/Bridges.h"
#include "platform/GameThread.h"
#include "platform/ShellViews.h"
#include "platform/SubstView.h"

MoviePlayer::MoviePlayer(const std::string& file, bool flipped, host::RunLoop& loop, bool play)
    : m_file(file), m_flipped(flipped), m_loop(loop) {
  m_loading = true;
  m_isMoviePlaying = false;
  if (!play) {
    // Nothing to decode: the movie ends before it starts.
    m_decoder.Close();
    m_loading = false;
    return;
  }
  std::string reason;
  const std::string path = host::BundleDir().empty() || (!file.empty() && file[0] == '/') ? file : host::BundleDir() + "/" + file;
  m_decoder.SetOutputRate(32000);
  const bool ok = m_decoder.Open(path, &reason);
  PreloadDidFinish(ok, reason);
}

MoviePlayer::~MoviePlayer() {
  // The sound source goes before the reader that feeds it.
  host::ClearAudioMixIn(this);
  MovieSubtitlesReset();
}

void MoviePlayer::PreloadDidFinish(bool ok, const std::string& reason) {
  if (!ok) {
    m_isMoviePlaying = false;
    Log("movie: %s cannot be played: %s", m_file.c_str(), reason.c_str());
  }
  m_loading = false;
}

void MoviePlayer::PlayMovie() {
  m_isMoviePlaying = true;
  if (m_decoder.HasAudio() && !m_decoder.Failed()) {
    host::SetAudioMixIn(&MoviePlayer::MixSound, this);
    m_soundOn = true;
  }
}

void MoviePlayer::StopMovie() {
  m_isMoviePlaying = false;
  if (m_soundOn) host::ClearAudioMixIn(this);
  m_soundOn = false;
}

void MoviePlayer::MovieSubtitlesInit() {
  if (!m_subtitles) m_subtitles = std::make_unique<SubstView>(m_loop, m_flipped);
}

void MoviePlayer::MovieSubtitlesReset() { m_subtitles.reset(); }

void MoviePlayer::MixSound(void* self, int16_t* out, int frames) {
  MoviePlayer* player = static_cast<MoviePlayer*>(self);
  int16_t chunk[2 * 512];
  while (frames > 0) {
    const int got = player->m_decoder.ReadAudio(chunk, std::min(frames, 512));
    if (got <= 0) return;
    for (int i = 0; i < got * 2; ++i) {
      const int v = out[i] + chunk[i];
      out[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
    out += got * 2;
    frames -= got;
  }
}

void MoviePlayer::Step(int32_t nowMs) {
  if (!IsPlaying()) return;
  if (!m_clockStarted) {
    m_clockStarted = true;
    m_lastNowMs = nowMs;
  }
  // Wrapping milliseconds: the difference is right across the wrap.
  const int32_t step = static_cast<int32_t>(static_cast<uint32_t>(nowMs) - static_cast<uint32_t>(m_lastNowMs));
  m_lastNowMs = nowMs;
  if (step > 0) m_positionMs += step;
  if (!m_decoder.AdvanceTo(m_positionMs)) {
    // The end of the stream, or a stream that broke while playing: playback has finished.
    if (m_decoder.Failed() && m_isMoviePlaying)
      Log("movie: %s stopped: %s", m_file.c_str(), m_decoder.FailureReason().c_str());
    m_isMoviePlaying = false;
    return;
  }
  if (m_subtitles) m_subtitles->SetSubstText(m_decoder.SubtitleAt(m_positionMs));
}

namespace {
std::atomic<bool> s_moviesEnabled{false};
}  // namespace

void SetMoviesEnabled(bool enabled) { s_moviesEnabled = enabled; }
bool AreMoviesEnabled() { return s_moviesEnabled; }

namespace {
// Guards the current movie between the game thread's polling and its release; the suspension
// lock below guards only the suspended flag.
std::mutex s_playerMutex;
std::unique_ptr<MoviePlayer> s_currentMovie;
std::mutex s_movieMutex;
bool s_movieSuspended = false;
std::atomic<bool> s_overlayShown{false};
}  // namespace

void CreateMovie(const char* file, bool flipped) {
  std::unique_ptr<MoviePlayer> old;
  {
    std::lock_guard<std::mutex> lock(s_playerMutex);
    old = std::move(s_currentMovie);
    s_overlayShown = false;
    s_currentMovie = std::make_unique<MoviePlayer>(file ? file : "", flipped, GameRunLoop(), AreMoviesEnabled());
  }
}

namespace {
// The game's language as a code, empty while none is settled (the first run's language screen
// comes after the trailer): the subtitles are then English, as the fonts loaded meanwhile are.
std::string GameLanguageCode() {
  static const char* const kCodes[8] = {"en", "fr", "de", "it", "es", "ja", "ko", "zh"};
  const GameApp* game = GetGameInstance();
  const int32_t language = game ? game->GetLanguage() : -1;
  return language >= 0 && language < 8 ? kCodes[language] : "";
}
}  // namespace

void PlayMovie() {
  std::lock_guard<std::mutex> lock(s_playerMutex);
  if (!s_currentMovie) return;
  // Chosen as it starts: the boot has settled the language by then (a saved choice or the
  // system's), and the overlay draws with that language's fonts.
  s_currentMovie->SetSubtitleLanguage(GameLanguageCode());
  s_currentMovie->PlayMovie();
  s_currentMovie->MovieSubtitlesInit();
  s_overlayShown = true;
}

void StopMovie() {
  std::unique_ptr<MoviePlayer> old;
  {
    std::lock_guard<std::mutex> lock(s_playerMutex);
    if (s_currentMovie) {
      s_currentMovie->MovieSubtitlesReset();
      s_currentMovie->StopMovie();
      old = std::move(s_currentMovie);
    }
    s_overlayShown = false;
  }
  s_movieSuspended = false;
}

bool IsMovieActive() {
  std::lock_guard<std::mutex> lock(s_playerMutex);
  return s_currentMovie != nullptr;
}

bool IsMovieLoading() {
  std::lock_guard<std::mutex> lock(s_playerMutex);
  return !s_currentMovie || s_currentMovie->IsLoading();
}

bool IsMoviePlaying() {
  std::lock_guard<std::mutex> lock(s_playerMutex);
  return s_currentMovie && s_currentMovie->IsPlaying();
}

bool IsMovieOverlayShown() { return s_overlayShown; }

MoviePlayer* CurrentMovie() { return s_currentMovie.get(); }
std::mutex& MovieSuspensionMutex() { return s_movieMutex; }

void SuspendMovie() {
  std::unique_lock<std::mutex> suspension(s_movieMutex, std::try_to_lock);
  if (!suspension.owns_lock()) return;
  std::unique_ptr<MoviePlayer> old;
  {
    std::lock_guard<std::mutex> lock(s_playerMutex);
    if (!s_currentMovie || !s_currentMovie->IsPlaying()) return;
    Log("SuspendMovie_5");
    s_movieSuspended = true;
    s_currentMovie->MovieSubtitlesReset();
    s_currentMovie->StopMovie();
    old = std::move(s_currentMovie);
    s_overlayShown = false;
  }
}

void ResumeMovieAfterSuspend() {
  if (!DelayedAdsShown()) ShowDelayAds();
  std::lock_guard<std::mutex> suspension(s_movieMutex);
  if (s_movieSuspended) {
    StartMovieOnMainThread();
    s_movieSuspended = false;
  }
}

void LoadMovieOnMainThread() { CreateMovie(kTrailerFile, false); }

void StartMovieOnMainThread() {
  Log("show Delay Ads");
  ShowDelayAds();
  PlayMovie();
}

void StopMovieOnMainThread() { StopMovie(); }

void DeliverMovieTouches(const std::vector<host::Touch>& touches) {
  bool skip = false;
  {
    std::lock_guard<std::mutex> lock(s_playerMutex);
    SubstView* overlay = s_currentMovie ? s_currentMovie->Subtitles() : nullptr;
    if (!overlay) return;
    for (const host::Touch& t : touches) {
      if (t.phase == host::TouchPhase::kBegan) overlay->TouchBegan(t.id, t.viewX, t.viewY);
      else if (t.phase == host::TouchPhase::kEnded && overlay->TouchEnded(t.id, t.viewX, t.viewY)) skip = true;
    }
  }
  // The skip button's target: the movie and the overlay go in this same turn.
  if (skip) StopMovieOnMainThread();
}

void StepAndDrawMovie() {
  std::lock_guard<std::mutex> lock(s_playerMutex);
  if (!s_currentMovie) return;
  s_currentMovie->Step(host::NowMs());
  if (s_currentMovie->IsPlaying()) DrawMovieViews(*s_currentMovie);
}
