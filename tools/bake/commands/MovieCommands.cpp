// bake trailer OUT TEXTS [SECONDS WIDTH HEIGHT] : writes the demo trailer (title cards, a
//                         moving shape, a tone, a subtitle stream per language) as an MP4
//                         file, or a smaller one like it. The lines are texts 0.970 to 0.972 of
//                         TEXTS/<lang>.txt; a line a language lacks, or with a character its
//                         fonts cannot draw, is refused.
// bake dump movie FILE  : what the game's movie reader sees: size, duration, streams, the
//                         pictures it shows and each subtitle stream's language and lines.
// Demo step "trailer": the boot movie "StS_trailer.m4v" in the bundle, with the pictures of the
// views over the game: the movie's skip button, the promotion's entry button.

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "game/interface/sprites/Font.h"
#include "game/interface/sprites/FontSet.h"
#include "host/movie/MovieDecoder.h"
#include "host/movie/ffmpeg/FfmpegMovie.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/FontWriter.h"
#include "tools/bake/writers/MovieWriter.h"
#include "tools/bake/writers/PvrWriter.h"

namespace bake {
namespace {

// The game's languages in its order, each with the tag its subtitle stream carries.
struct TrailerLanguage {
  const char* file;
  const char* tag;
};
constexpr TrailerLanguage kTrailerLanguages[8] = {{"en", "eng"}, {"fr", "fra"}, {"de", "deu"}, {"it", "ita"},
                                                  {"es", "spa"}, {"ja", "jpn"}, {"ko", "kor"}, {"zh", "zho"}};

// The plan's line times, filled with each language's lines: one stream per language. The overlay
// draws a line with its language's fonts, so every character must be one they hold.
bool AddTrailerSubtitles(const std::string& textsDir, TrailerPlan* plan, std::string* error) {
  const std::vector<TrailerSubtitle> times = plan->subtitles.empty() ? std::vector<TrailerSubtitle>()
                                                                     : plan->subtitles.front().lines;
  plan->subtitles.clear();
  for (int l = 0; l < 8; ++l) {
    const std::string path = textsDir + "/" + kTrailerLanguages[l].file + ".txt";
    bool ok = false;
    const std::string source = ReadWholeFile(path, &ok);
    if (!ok) return (*error = "cannot read " + path), false;
    TrailerSubtitleTrack track;
    track.language = kTrailerLanguages[l].tag;
    for (size_t k = 0; k < times.size(); ++k) {
      const std::string id = "0." + std::to_string(kTrailerFirstText + static_cast<int>(k));
      std::istringstream in(source);
      std::string line, text;
      bool found = false;
      for (int n = 1; std::getline(in, line); ++n) {
        if (line.compare(0, id.size() + 1, id + " ") != 0) continue;
        text = line.substr(id.size() + 1);
        found = true;
        const int set = FontSet::SetForLanguage(l);
        for (const char* p = text.c_str(); *p;) {
          const uint32_t cp = DecodeUtf8(p);
          if (FontSetHasGlyph(set, cp)) continue;
          char code[16];
          std::snprintf(code, sizeof code, "U+%04X", cp);
          return (*error = path + ":" + std::to_string(n) + ": the trailer's line " + id + " has " + code +
                           ", which the " + kTrailerLanguages[l].file + " fonts lack"),
                 false;
        }
      }
      if (!found || text.empty()) return (*error = path + " lacks the trailer's line " + id), false;
      TrailerSubtitle cue = times[k];
      cue.text = text;
      track.lines.push_back(cue);
    }
    plan->subtitles.push_back(track);
  }
  return true;
}

int Trailer(const Args& args) {
  TrailerPlan plan = DemoTrailerPlan();
  if (args.size() == 5) {
    // A smaller movie of the same making (fixtures, fuzz seeds).
    plan.durationMs = std::atoi(args[2].c_str()) * 1000;
    plan.width = std::atoi(args[3].c_str());
    plan.height = std::atoi(args[4].c_str());
    plan.titlePixels = plan.height / 10 > 6 ? plan.height / 10 : 6;
  } else if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake trailer OUT TEXTS [SECONDS WIDTH HEIGHT]\n");
    return 2;
  }
  std::string error;
  if (!AddTrailerSubtitles(args[1], &plan, &error) || !WriteTrailer(args[0], plan, &error)) {
    std::fprintf(stderr, "bake trailer: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int DumpMovie(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake dump movie FILE\n");
    return 2;
  }
  // The baker links the codec in: it encodes movies with the same libraries.
  host::SetMovieCodecMaker(&stormspear_make_movie_codec);
  host::MovieDecoder movie;
  std::string reason;
  DumpSource source;
  if (!source.Open("movie", args[0])) return 1;
  std::printf("file: %s, %lld bytes\n", args[0].c_str(), static_cast<long long>(source.Size()));
  if (!movie.Open(args[0], &reason)) {
    std::printf("the movie reader refuses it: %s\n", reason.c_str());
    return 1;
  }
  std::printf("duration: %lld ms\n", static_cast<long long>(movie.DurationMs()));
  for (const std::string& s : movie.StreamDescriptions()) std::printf("stream: %s\n", s.c_str());
  // Played through at 10 ms steps, as the game's clock would.
  int64_t pictures = 0, lastSerial = -1, ms = 0;
  for (; movie.AdvanceTo(ms); ms += 10)
    if (movie.PictureSerial() != lastSerial) {
      lastSerial = movie.PictureSerial();
      ++pictures;
    }
  std::printf("pictures shown: %lld, ended at %lld ms%s\n", static_cast<long long>(pictures), static_cast<long long>(ms),
              movie.Failed() ? (", failed: " + movie.FailureReason()).c_str() : "");
  std::printf("sound: %d stereo frames at %d Hz\n", movie.QueuedAudioFrames(), movie.OutputRate());
  std::printf("subtitles shown: %s (English, else the first stream, when the game's language has none)\n",
              movie.SubtitleLanguage().empty() ? "none" : movie.SubtitleLanguage().c_str());
  for (const host::MovieSubtitleTrack& t : movie.SubtitleTracks()) {
    std::printf("subtitle stream %s: %zu lines\n", t.language.c_str(), t.cues.size());
    for (const host::MovieSubtitleCue& c : t.cues)
      std::printf("  %s %lld-%lld ms: %s\n", t.language.c_str(), static_cast<long long>(c.startMs),
                  static_cast<long long>(c.endMs), c.text.c_str());
  }
  return movie.Failed() ? 1 : 0;
}

// A lettered button picture as an RGBA8888 PVR file.
bool WriteButton(const std::string& path, int texW, int texH, int w, int h, const char* text, uint32_t fill,
                 int pixels) {
  const std::string rgba = LetteredButton(texW, texH, w, h, text, fill, TrailerPlan().typeface, pixels);
  PvrWriter pvr(18, static_cast<uint32_t>(texW), static_cast<uint32_t>(texH));
  std::string error;
  if (rgba.empty() || !pvr.AddSurfaceRGBA(rgba, false, &error) || !pvr.WriteTo(path)) {
    std::fprintf(stderr, "bake demo: cannot make %s %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool DemoTrailer(const std::string& assets, const std::string& bundle) {
  // Made here from a typeface, with the subtitle lines of the demo's texts.
  TrailerPlan plan = DemoTrailerPlan();
  std::string error;
  if (!AddTrailerSubtitles(assets + "/texts", &plan, &error) ||
      !WriteTrailer(bundle + "/StS_trailer.m4v", plan, &error)) {
    std::fprintf(stderr, "bake demo: the trailer: %s\n", error.c_str());
    return false;
  }
  // The movie overlay's skip button.
  return WriteButton(bundle + "/skip.pvr", 128, 64, 70, 40, "SKIP", 0xC0303030u, 18);
}

Registrar trailerCommand("trailer", "OUT TEXTS [SECONDS WIDTH HEIGHT]",
                         "write the demo trailer movie (MP4: MPEG-4 picture, AAC tone, subtitles of TEXTS/<lang>.txt)",
                         Trailer);
Registrar movieDump("movie", "FILE", "a movie as the game's reader plays it: streams, duration, pictures, each language's subtitles",
                    DumpMovie, true);
Registrar trailerStep(46, "trailer", DemoTrailer);

}  // namespace
}  // namespace bake
