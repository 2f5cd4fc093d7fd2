// The movie reader over a movie the baker's writer made: its pictures at their times (the card
// colour, the moving shape), the tone as sound, the subtitle lines, the end; and every kind of
// bad file refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "MovieFixture.h"
#include "host/Module.h"
#include "host/movie/MovieDecoder.h"
#include "support/TempDir.h"

namespace {
using movie_test::SmallMovie;
using movie_test::SmallPlan;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The RGB of a picture pixel, as 0xRRGGBB.
uint32_t At(const host::MovieDecoder& m, int x, int y) {
  const uint8_t* p = &m.Picture()[(static_cast<size_t>(y) * host::MovieDecoder::kFrameWidth + x) * 4];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Each channel within the tolerance (the encoder's loss).
bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance) return false;
  return true;
}

TEST(MovieDecoderTest, PlaysThePicturesTheSoundAndTheSubtitlesAtTheirTimes) {
  ASSERT_FALSE(movie_test::MovieFolder().empty()) << "the movie writer failed";
  host::MovieDecoder movie;
  std::string reason;
  ASSERT_TRUE(movie.Open(SmallMovie(), &reason)) << reason;
  EXPECT_NEAR(movie.DurationMs(), 3000, 100);
  ASSERT_EQ(movie.StreamDescriptions().size(), 5u);
  EXPECT_EQ(movie.StreamDescriptions()[0].rfind("video mpeg4 480 x 320", 0), 0u) << movie.StreamDescriptions()[0];
  EXPECT_EQ(movie.StreamDescriptions()[1].rfind("audio aac 32000 Hz, 2 channels", 0), 0u);
  EXPECT_EQ(movie.StreamDescriptions()[2], "subtitles mov_text, language deu");
  EXPECT_EQ(movie.StreamDescriptions()[4], "subtitles mov_text, language jpn");
  EXPECT_EQ(movie.SubtitleLanguage(), "eng") << "no language asked for: English";
  // The preload decoded the first picture: the first card's blue, the shape at its start.
  ASSERT_EQ(movie.PictureSerial(), 1);
  EXPECT_TRUE(Near(At(movie, 5, 5), 0x2040C0)) << std::hex << At(movie, 5, 5);

  struct Moment {
    int ms;
    uint32_t card;
    const char* subtitle;
  };
  const Moment moments[] = {{100, 0x2040C0, ""},
                            {700, 0x2040C0, "First line"},
                            {1400, 0x2040C0, ""},
                            {2000, 0xC02020, "Second line"},
                            {2900, 0xC02020, ""}};
  int64_t serial = movie.PictureSerial();
  for (const Moment& m : moments) {
    ASSERT_TRUE(movie.AdvanceTo(m.ms)) << m.ms;
    EXPECT_GT(movie.PictureSerial(), serial) << "a new picture by " << m.ms;
    serial = movie.PictureSerial();
    EXPECT_LE(movie.PicturePtsMs(), m.ms);
    EXPECT_GT(movie.PicturePtsMs(), m.ms - 40 - 1);
    EXPECT_TRUE(Near(At(movie, 5, 5), m.card)) << m.ms << " " << std::hex << At(movie, 5, 5);
    // The shape is where the writer drew it at the picture's time.
    int x = 0, y = 0;
    bake::TrailerShapeCentre(SmallPlan(), static_cast<int>(movie.PicturePtsMs()), &x, &y);
    EXPECT_TRUE(Near(At(movie, x, y), bake::kTrailerShapeRgb, 40)) << m.ms << " " << std::hex << At(movie, x, y);
    EXPECT_EQ(movie.SubtitleAt(m.ms), m.subtitle) << m.ms;
  }

  // The sound read ahead so far is the tone: 440 Hz, about 0.3 of full scale.
  const int frames = movie.QueuedAudioFrames();
  ASSERT_GT(frames, 32000 * 2);
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
  ASSERT_EQ(movie.ReadAudio(pcm.data(), frames), frames);
  EXPECT_EQ(movie.QueuedAudioFrames(), 0);
  int crossings = 0, peak = 0;
  const int from = 8000, to = 8000 + 32000;  // one second, past the fade-in
  for (int i = from; i < to; ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(pcm[2 * i])));
    if ((pcm[2 * i] < 0) != (pcm[2 * (i + 1)] < 0)) ++crossings;
    EXPECT_NEAR(pcm[2 * i], pcm[2 * i + 1], 2) << "both channels carry the tone";
  }
  EXPECT_NEAR(crossings, 880, 8);
  EXPECT_NEAR(peak, 0.3 * 32767, 0.05 * 32767);

  // The end: the last picture stays for its own time, then the movie has ended, not failed.
  EXPECT_TRUE(movie.AdvanceTo(2970));
  EXPECT_FALSE(movie.AdvanceTo(3100));
  EXPECT_TRUE(movie.Ended());
  EXPECT_FALSE(movie.Failed());
  EXPECT_FALSE(movie.AdvanceTo(3200));
}

// Each language's stream by the game's code or the file's tag; a language the movie lacks gets
// English, and a movie without English its first stream. The choice holds mid-movie.
TEST(MovieDecoderTest, TheSubtitlesAreTheLanguagesOwnElseEnglishElseTheFirst) {
  ASSERT_FALSE(movie_test::MovieFolder().empty());
  bake::TrailerPlan noEnglish = SmallPlan();
  noEnglish.subtitles.erase(noEnglish.subtitles.begin() + 1);
  const std::string noEnglishPath = movie_test::MovieFolder() + "/no-english.m4v";
  std::string error;
  ASSERT_TRUE(bake::WriteTrailer(noEnglishPath, noEnglish, &error)) << error;
  struct Case {
    std::string file, language, stream, line;
  };
  const Case cases[] = {
      {SmallMovie(), "de", "deu", "Erste Zeile"},  {SmallMovie(), "ja", "jpn", "一行目"},
      {SmallMovie(), "jpn", "jpn", "一行目"},      {SmallMovie(), "ger", "deu", "Erste Zeile"},
      {SmallMovie(), "en", "eng", "First line"},   {SmallMovie(), "ko", "eng", "First line"},
      {SmallMovie(), "", "eng", "First line"},     {noEnglishPath, "ja", "jpn", "一行目"},
      {noEnglishPath, "fr", "deu", "Erste Zeile"}, {noEnglishPath, "", "deu", "Erste Zeile"},
  };
  for (const Case& c : cases) {
    host::MovieDecoder movie;
    std::string reason;
    ASSERT_TRUE(movie.Open(c.file, &reason)) << reason;
    movie.SetSubtitleLanguage(c.language);
    ASSERT_TRUE(movie.AdvanceTo(700));
    EXPECT_EQ(movie.SubtitleLanguage(), c.stream) << c.file << " " << c.language;
    EXPECT_EQ(movie.SubtitleAt(700), c.line) << c.file << " " << c.language;
  }
  // Chosen again while playing, the second line comes in the new language.
  host::MovieDecoder movie;
  std::string reason;
  ASSERT_TRUE(movie.Open(SmallMovie(), &reason)) << reason;
  ASSERT_TRUE(movie.AdvanceTo(700));
  EXPECT_EQ(movie.SubtitleAt(700), "First line");
  movie.SetSubtitleLanguage("ja");
  ASSERT_TRUE(movie.AdvanceTo(2000));
  EXPECT_EQ(movie.SubtitleAt(2000), "二行目");
}

TEST(MovieDecoderTest, BadFilesAreRefusedWithAReason) {
  ASSERT_FALSE(movie_test::MovieFolder().empty());
  const std::vector<uint8_t> good = ReadBytes(SmallMovie());
  ASSERT_GT(good.size(), 1000u);
  std::vector<uint8_t> garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  // A WAV header where a movie should be.
  const std::string wav = "RIFF\x24\x00\x00\x00WAVEfmt ";
  std::vector<uint8_t> sound(wav.begin(), wav.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    host::MovieLimits limits;
    const char* reasonHas;
  };
  host::MovieLimits shortOnly;
  shortOnly.maxDurationMs = 2000;
  host::MovieLimits smallOnly;
  smallOnly.maxFileBytes = static_cast<int64_t>(good.size()) - 1;
  host::MovieLimits narrow;
  narrow.maxWidth = 320;
  const Case cases[] = {
      {"empty", {}, {}, "empty"},
      {"garbage", garbage, {}, "not a movie"},
      {"a sound file", sound, {}, "not a movie"},
      {"the first 600 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 600), {}, ""},
      {"the first half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), {}, ""},
      {"longer than allowed", good, shortOnly, "longer than 2 s"},
      {"larger than allowed", good, smallOnly, "larger than"},
      {"wider than allowed", good, narrow, "picture size 480 x 320"},
  };
  for (const Case& c : cases) {
    host::MovieDecoder movie;
    std::string reason;
    const bool opened = movie.OpenMemory(c.bytes, &reason, c.limits);
    if (opened) {
      // A cut-short file may still open on what it has: it then ends early, never past it.
      int64_t ms = 0;
      while (ms < 10000 && movie.AdvanceTo(ms)) ms += 40;
      EXPECT_LT(ms, 3000) << c.name;
      EXPECT_TRUE(movie.Ended()) << c.name;
      continue;
    }
    EXPECT_TRUE(movie.Failed()) << c.name;
    EXPECT_FALSE(reason.empty()) << c.name;
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.name << ": " << reason;
    EXPECT_FALSE(movie.AdvanceTo(0)) << c.name;
  }
  host::MovieDecoder missing;
  std::string reason;
  EXPECT_FALSE(missing.Open(movie_test::MovieFolder() + "/none.m4v", &reason));
  EXPECT_EQ(reason, "no such file");
}
TEST(MovieDecoderTest, WithoutItsModuleEveryMovieIsRefusedWithTheLoadersReason) {
  ASSERT_FALSE(movie_test::MovieFolder().empty());
  const ss_test::ScopedTempDir empty("no-modules");
  host::SetModuleDir(empty.Path());
  host::MovieDecoder movie;
  std::string reason;
  const bool opened = movie.Open(SmallMovie(), &reason);
  host::SetModuleDir("");
  EXPECT_FALSE(opened);
  EXPECT_EQ(reason.rfind("no movie decoder (" + empty.Path() + "/stormspear_movie.so: ", 0), 0u) << reason;
  EXPECT_EQ(movie.FailureReason(), reason);
  EXPECT_TRUE(movie.Failed());
  EXPECT_TRUE(movie.Ended());
  EXPECT_FALSE(movie.AdvanceTo(0));
  EXPECT_TRUE(movie.Picture().empty());
  EXPECT_FALSE(movie.HasAudio());
  int16_t sound[64];
  EXPECT_EQ(movie.ReadAudio(sound, 32), 0);
  EXPECT_EQ(movie.SubtitleAt(700), "");
}
}  // namespace
