// Fuzzes the movie reader: any bytes as a movie file, under tight limits of size, duration and
// picture size, played forward in uneven steps with the sound drained as the output would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/movie/MovieDecoder.h"
#include "host/movie/ffmpeg/FfmpegMovie.h"

// The codec is linked in, so coverage reaches into it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  host::SetMovieCodecMaker(&stormspear_make_movie_codec);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::MovieLimits limits;
  limits.maxFileBytes = 1 << 20;
  limits.maxDurationMs = 5000;
  limits.maxWidth = 640;
  limits.maxHeight = 480;
  limits.maxQueuedFrames = 8;
  host::MovieDecoder movie;
  std::string reason;
  if (!movie.OpenMemory(std::vector<uint8_t>(data, data + size), &reason, limits)) return 0;
  int16_t sound[2 * 700];
  for (int64_t ms = 0, step = 7; ms <= limits.maxDurationMs + 100 && movie.AdvanceTo(ms); ms += step, step = step * 3 % 97 + 1) {
    movie.ReadAudio(sound, 700);
    (void)movie.SubtitleAt(ms);
  }
  return 0;
}
