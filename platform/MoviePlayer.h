// The movie player and its bridges: the boot trailer decoded by the host's movie reader, its
// pictures drawn on the game's surface, its sound mixed into the game's audio output, with the
// skip and subtitle overlay on top. The game thread drives it through the bridges below; since
// the pictures are drawn by the game thread, the player lives there too, and the "on main
// thread" bridges run their work on the calling thread. Its states come from the decoder:
// loading until the first picture is decoded, playing until the stream ends, and a movie that
// is missing, cut short or undecodable ends at once with one log line.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <vector>

#include "host/Touch.h"
#include "host/movie/MovieDecoder.h"

class SubstView;
namespace host {
class RunLoop;
}

class MoviePlayer {
 public:
  // The player for a bundle file, preloaded (the first picture decoded) before it returns. A
  // file that is missing or cannot be decoded still gives a player, one that has already
  // ended (logged once); so does a movie of a run that plays none (`play` false, not logged).
  MoviePlayer(const std::string& file, bool flipped, host::RunLoop& loop, bool play = true);
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  void PlayMovie();
  void StopMovie();
  // Playing from PlayMovie until the stream ends, the movie fails or it is stopped.
  bool IsPlaying() const { return m_isMoviePlaying && !m_decoder.Ended(); }
  bool IsLoading() const { return m_loading; }
  bool Failed() const { return m_decoder.Failed(); }
  // The subtitles' language (a code of the game's, "ja"); the movie's English stream, else its
  // first, stands in for a language it has none of.
  void SetSubtitleLanguage(const std::string& code) { m_decoder.SetSubtitleLanguage(code); }
  void MovieSubtitlesInit();
  void MovieSubtitlesReset();
  SubstView* Subtitles() const { return m_subtitles.get(); }

  // Once per frame on the game thread with the game's clock: the movie's time moves with the
  // clock while it plays; the end of the stream ends the playing.
  void Step(int32_t nowMs);
  int64_t PositionMs() const { return m_positionMs; }
  const host::MovieDecoder& Decoder() const { return m_decoder; }
  const std::string& File() const { return m_file; }

 private:
  void PreloadDidFinish(bool ok, const std::string& reason);
  static void MixSound(void* self, int16_t* out, int frames);

  std::string m_file;
  bool m_flipped = false;
  host::RunLoop& m_loop;
  host::MovieDecoder m_decoder;
  std::unique_ptr<SubstView> m_subtitles;
  bool m_isMoviePlaying = false;
  bool m_loading = true;
  bool m_soundOn = false;
  bool m_clockStarted = false;
  int32_t m_lastNowMs = 0;
  int64_t m_positionMs = 0;
};

// Whether the boot trailer plays in this run (players' windowed runs; headless runs only with
// --trailer). Off, the load bridge gives a movie that has already ended, and the boot goes on.
void SetMoviesEnabled(bool enabled);
bool AreMoviesEnabled();

// The bridges (game thread; the touches of the overlay come through the game thread's loop).
void CreateMovie(const char* file, bool flipped);
void PlayMovie();
void StopMovie();
bool IsMovieActive();
bool IsMovieLoading();
bool IsMoviePlaying();
void SuspendMovie();
void ResumeMovieAfterSuspend();
void LoadMovieOnMainThread();
void StartMovieOnMainThread();
void StopMovieOnMainThread();
// True between the overlay's creation and its removal: touches then go to the overlay.
bool IsMovieOverlayShown();
// The overlay's touches (game thread); a tap on the skip button stops the movie.
void DeliverMovieTouches(const std::vector<host::Touch>& touches);
// Steps the current movie and draws its picture and overlay (game thread, inside a frame).
void StepAndDrawMovie();

// The current movie (game thread; null when none). Tests and the drawing read it.
MoviePlayer* CurrentMovie();
// The lock the suspension tries and the resumption takes.
std::mutex& MovieSuspensionMutex();

// The boot trailer's file in the bundle.
constexpr const char* kTrailerFile = "StS_trailer.m4v";
