// bake trailer OUT [SECONDS WIDTH HEIGHT] : writes the demo trailer (title cards, a moving
//                         shape, a tone, subtitles) as an MP4 file, or a smaller one like it.
// bake dump movie FILE  : what the game's movie reader sees: size, duration, streams, the
//                         pictures it shows and the subtitle lines with their times.
// Demo step "trailer": the boot movie "StS_trailer.m4v" in the bundle, with the pictures of the
// views over the game: the movie's skip button, the promotion's entry button.

#include <cstdio>
#include <cstdlib>

#include "host/movie/MovieDecoder.h"
#include "host/movie/ffmpeg/FfmpegMovie.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/MovieWriter.h"
#include "tools/bake/writers/PvrWriter.h"

namespace bake {
namespace {

int Trailer(const Args& args) {
  TrailerPlan plan = DemoTrailerPlan();
  if (args.size() == 4) {
    // A smaller movie of the same making (fixtures, fuzz seeds).
    plan.durationMs = std::atoi(args[1].c_str()) * 1000;
    plan.width = std::atoi(args[2].c_str());
    plan.height = std::atoi(args[3].c_str());
    plan.titlePixels = plan.height / 10 > 6 ? plan.height / 10 : 6;
  } else if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake trailer OUT [SECONDS WIDTH HEIGHT]\n");
    return 2;
  }
  std::string error;
  if (!WriteTrailer(args[0], plan, &error)) {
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
  for (const host::MovieSubtitleCue& c : movie.Subtitles())
    std::printf("subtitle %lld-%lld ms: %s\n", static_cast<long long>(c.startMs), static_cast<long long>(c.endMs),
                c.text.c_str());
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
  (void)assets;  // made here, from nothing but a typeface
  std::string error;
  if (!WriteTrailer(bundle + "/StS_trailer.m4v", DemoTrailerPlan(), &error)) {
    std::fprintf(stderr, "bake demo: the trailer: %s\n", error.c_str());
    return false;
  }
  // The movie overlay's skip button.
  return WriteButton(bundle + "/skip.pvr", 128, 64, 70, 40, "SKIP", 0xC0303030u, 18);
}

Registrar trailerCommand("trailer", "OUT [SECONDS WIDTH HEIGHT]", "write the demo trailer movie (MP4: MPEG-4 picture, AAC tone, subtitles)",
                         Trailer);
Registrar movieDump("movie", "FILE", "a movie as the game's reader plays it: streams, duration, pictures, subtitles",
                    DumpMovie, true);
Registrar trailerStep(46, "trailer", DemoTrailer);

}  // namespace
}  // namespace bake
