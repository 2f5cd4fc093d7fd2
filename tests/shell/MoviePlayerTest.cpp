// The movie bridges over a real movie: the states the game thread polls, a bad or missing
// movie ending at once with one log line, a run without movies, the suspension by try-lock, the
// movie's time moving with the game's clock to its end, and its sound in the audio output.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MovieFixture.h"
#include "core/Platform.h"
#include "host/Clock.h"
#include "host/Paths.h"
#include "host/audio/AudioOutput.h"
#include "host/RunLoop.h"
#include "platform/GameThread.h"
#include "platform/MoviePlayer.h"
#include "platform/SubstView.h"

namespace {
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(movie_test::MovieFolder().empty()) << "the movie writer failed";
    m_oldBundle = host::BundleDir();
    host::SetBundleDir(movie_test::MovieFolder());
    SetMoviesEnabled(true);
    Lines().clear();
    SetPrintSink([](const char* text, bool) { Lines().push_back(text); });
    m_clock.Install();
    GameRunLoop().Stop();  // no timer of an earlier test
    GameRunLoop().Restart();
    GameRunLoop().SetClock([this] { return static_cast<int64_t>(m_clock.Now()); });
  }
  void TearDown() override {
    StopMovie();
    SetPrintSink(nullptr);
    SetMoviesEnabled(false);
    host::SetBundleDir(m_oldBundle);
    host::SetClock({});
    GameRunLoop().SetClock({});
  }
  // One game frame: the clock moves 40 ms, the movie steps (no driver: nothing is drawn).
  void Frame() {
    m_clock.Advance(40);
    StepAndDrawMovie();
  }
  int LinesWith(const std::string& text) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l.find(text) != std::string::npos;
    return n;
  }

  std::string m_oldBundle;
  host::ManualClock m_clock{1000};
};

TEST_F(MoviePlayerTest, TheBridgesFollowTheMovieFromLoadToItsEnd) {
  EXPECT_FALSE(IsMovieActive());
  EXPECT_TRUE(IsMovieLoading()) << "no movie counts as loading";
  EXPECT_FALSE(IsMoviePlaying());

  CreateMovie("small.m4v", false);
  EXPECT_TRUE(IsMovieActive());
  EXPECT_FALSE(IsMovieLoading()) << "the preload decoded the first picture";
  EXPECT_FALSE(IsMoviePlaying());
  EXPECT_FALSE(IsMovieOverlayShown());

  StartMovieOnMainThread();
  EXPECT_TRUE(IsMoviePlaying());
  EXPECT_TRUE(IsMovieOverlayShown());
  ASSERT_NE(CurrentMovie()->Subtitles(), nullptr);
  // The movie's time is the game's: 40 ms a frame, its subtitles reach the overlay.
  int frames = 0;
  bool sawFirst = false, sawSecond = false;
  while (IsMoviePlaying() && frames < 200) {
    Frame();
    ++frames;
    const std::string text = CurrentMovie()->Subtitles()->Text();
    const int64_t at = CurrentMovie()->PositionMs();
    sawFirst |= text == "First line";
    sawSecond |= text == "Second line";
    if (at >= 200 && at < 1200) EXPECT_EQ(text, "First line") << at;
    if (at >= 1200 && at < 1600) EXPECT_EQ(text, "") << at;
  }
  EXPECT_TRUE(sawFirst && sawSecond);
  EXPECT_NEAR(frames * 40, 3000, 80) << "the decoder's end ends the playing";
  EXPECT_TRUE(IsMovieActive()) << "an ended movie stays until it is stopped";
  EXPECT_EQ(LinesWith("movie:"), 0);

  StopMovieOnMainThread();
  EXPECT_FALSE(IsMovieActive());
  EXPECT_FALSE(IsMoviePlaying());
  EXPECT_FALSE(IsMovieOverlayShown());
}

TEST_F(MoviePlayerTest, AMovieThatCannotPlayEndsAtOnceWithOneLogLine) {
  const std::string truncated = movie_test::MovieFolder() + "/cut.m4v";
  ASSERT_TRUE(ss_test::WriteFile(truncated, std::string("\0\0\0\x20" "ftypisom", 12)));
  struct Case {
    const char* file;
    bool enabled;
    int lines;
  };
  const Case cases[] = {{"none.m4v", true, 1}, {"cut.m4v", true, 1}, {"small.m4v", false, 0}};
  for (const Case& c : cases) {
    Lines().clear();
    SetMoviesEnabled(c.enabled);
    CreateMovie(c.file, false);
    EXPECT_TRUE(IsMovieActive()) << c.file;
    EXPECT_FALSE(IsMovieLoading()) << c.file << ": the boot is not held up";
    StartMovieOnMainThread();
    EXPECT_FALSE(IsMoviePlaying()) << c.file << ": the boot goes on";
    Frame();
    EXPECT_FALSE(IsMoviePlaying()) << c.file;
    EXPECT_EQ(LinesWith("movie: "), c.lines) << c.file;
    if (c.lines) EXPECT_EQ(LinesWith(c.file), 1) << c.file << ": the line names the file";
    StopMovieOnMainThread();
  }
}

TEST_F(MoviePlayerTest, SuspensionTriesTheLockAndAResumeDoesNotReplay) {
  CreateMovie("small.m4v", false);
  StartMovieOnMainThread();
  ASSERT_TRUE(IsMoviePlaying());
  {
    // While the resumption holds the lock, a suspension does nothing.
    std::lock_guard<std::mutex> held(MovieSuspensionMutex());
    SuspendMovie();
    EXPECT_TRUE(IsMoviePlaying());
  }
  SuspendMovie();
  EXPECT_FALSE(IsMovieActive()) << "suspended: stopped and released";
  EXPECT_FALSE(IsMoviePlaying());
  ResumeMovieAfterSuspend();
  EXPECT_FALSE(IsMovieActive()) << "the resumption finds no movie to start";
  EXPECT_FALSE(IsMoviePlaying());
  // A movie not playing is not suspended.
  CreateMovie("small.m4v", false);
  SuspendMovie();
  EXPECT_TRUE(IsMovieActive());
}

TEST_F(MoviePlayerTest, ItsSoundGoesThroughTheGameOutput) {
  host::PullAudioOutput out;
  ASSERT_TRUE(out.Initialize(
      32000, [](void*, int16_t* buffer, int frames) { std::fill(buffer, buffer + frames * 2, int16_t{0}); }, nullptr));
  ASSERT_TRUE(out.Start());
  std::vector<int16_t> pcm(32000 * 2);
  CreateMovie("small.m4v", false);
  out.Render(pcm.data(), 4000);
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.begin() + 8000, [](int16_t v) { return v == 0; })) << "not before it plays";
  StartMovieOnMainThread();
  // Frames and sound alternate as a headless run has them.
  for (int i = 0; i < 25; ++i) {
    Frame();
    out.Render(pcm.data() + i * 1280 * 2, 1280);
  }
  int crossings = 0, peak = 0;
  for (int i = 3200; i < 32000 - 1; ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(pcm[2 * i])));
    crossings += (pcm[2 * i] < 0) != (pcm[2 * i + 2] < 0);
  }
  EXPECT_NEAR(crossings, 2 * 440 * (32000 - 3200) / 32000, 10);
  EXPECT_GT(peak, 8000);
  StopMovieOnMainThread();
  out.Render(pcm.data(), 4000);
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.begin() + 8000, [](int16_t v) { return v == 0; })) << "stopped: silent";
  out.Uninitialize();
}
}  // namespace
