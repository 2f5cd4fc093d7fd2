// The decoding behind a MovieDecoder: one object per movie, made by the movie module (FFmpeg),
// which the decoder opens with its first movie. Its calls are the decoder's own (MovieDecoder.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct MovieLimits {
  int64_t maxFileBytes = 64 * 1024 * 1024;
  int64_t maxDurationMs = 10 * 60 * 1000;
  int maxWidth = 2048;
  int maxHeight = 2048;
  // Decoded frames held ahead of the clock; past this the reader stops reading ahead.
  int maxQueuedFrames = 48;
};

struct MovieSubtitleCue {
  int64_t startMs = 0;
  int64_t endMs = 0;
  std::string text;
};

// One subtitle stream: its language as the file tags it (ISO 639-2, "und" when untagged) and
// its lines in the order read.
struct MovieSubtitleTrack {
  std::string language;
  std::vector<MovieSubtitleCue> cues;
};

class MovieCodec {
 public:
  // The picture every frame is scaled to (the game's landscape screen).
  static constexpr int kFrameWidth = 480;
  static constexpr int kFrameHeight = 320;

  virtual ~MovieCodec() = default;
  virtual bool OpenMemory(std::vector<uint8_t> bytes, int outputRate, std::string* reason,
                          const MovieLimits& limits) = 0;
  virtual bool AdvanceTo(int64_t ms) = 0;
  virtual bool Ended() const = 0;
  virtual bool Failed() const = 0;
  virtual const std::string& FailureReason() const = 0;
  virtual int64_t DurationMs() const = 0;
  virtual int SourceWidth() const = 0;
  virtual int SourceHeight() const = 0;
  virtual bool HasAudio() const = 0;
  virtual const std::vector<std::string>& StreamDescriptions() const = 0;
  virtual const std::vector<uint8_t>& Picture() const = 0;
  virtual int64_t PictureSerial() const = 0;
  virtual int64_t PicturePtsMs() const = 0;
  virtual const std::vector<MovieSubtitleTrack>& SubtitleTracks() const = 0;
  virtual int ReadAudio(int16_t* out, int frames) = 0;
  virtual int QueuedAudioFrames() const = 0;
};

// The module's maker, exported unmangled: a new codec, or null and why.
using MovieCodecMaker = MovieCodec* (*)(std::string* error);
constexpr const char* kMovieModule = "stormspear_movie.so";
constexpr const char* kMovieCodecMaker = "stormspear_make_movie_codec";

}  // namespace host
