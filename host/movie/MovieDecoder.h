// The movie reader behind the shell's movie player: FFmpeg's demuxer and decoders over a file
// held in memory. It gives the picture as RGBA at the game's screen size, the sound as 16-bit
// stereo at the output's rate (queued for the audio thread), and the timed subtitle lines.
// Everything is driven by the movie's own clock (AdvanceTo), so a headless run that moves its
// clock by fixed steps sees the same frames every time. Outside data: the file's size, the
// container's duration, the picture's size and the streams' codecs are bounded before use.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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

class MovieDecoder {
 public:
  // The picture every frame is scaled to (the game's landscape screen).
  static constexpr int kFrameWidth = 480;
  static constexpr int kFrameHeight = 320;

  MovieDecoder();
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // Reads the file (bounded by the limits) and preloads: streams found, decoders opened, the
  // first picture decoded. False with the reason (the decoder's words where it gave some).
  bool Open(const std::string& path, std::string* reason, const MovieLimits& limits = MovieLimits());
  bool OpenMemory(std::vector<uint8_t> bytes, std::string* reason, const MovieLimits& limits = MovieLimits());

  // Ends the movie without reading anything (a run that plays no movies).
  void Close() { m_ended = true; }

  // Moves the movie's clock to ms (from its start): the picture becomes the last frame due by
  // then, the sound and the subtitles are read ahead of it. False once the movie has ended or
  // failed (Failed() tells which).
  bool AdvanceTo(int64_t ms);
  bool Ended() const { return m_ended; }
  bool Failed() const { return m_failed; }
  const std::string& FailureReason() const { return m_reason; }

  int64_t DurationMs() const { return m_durationMs; }
  int SourceWidth() const { return m_sourceWidth; }
  int SourceHeight() const { return m_sourceHeight; }
  bool HasAudio() const;
  // One line per stream the reader uses ("video mpeg4 480 x 320, 25 fps", ...).
  const std::vector<std::string>& StreamDescriptions() const { return m_streams; }
  // The current picture: kFrameWidth x kFrameHeight RGBA, rows top first; empty before the
  // first frame.
  const std::vector<uint8_t>& Picture() const { return m_picture; }
  // Changes whenever the picture does (the texture is uploaded only then).
  int64_t PictureSerial() const { return m_pictureSerial; }
  int64_t PicturePtsMs() const { return m_picturePtsMs; }
  // The subtitle line due at ms, empty when none.
  std::string SubtitleAt(int64_t ms) const;
  const std::vector<MovieSubtitleCue>& Subtitles() const { return m_cues; }

  // The sound's format: set before Open (default 32000 Hz).
  void SetOutputRate(int rate) { m_outputRate = rate > 0 ? rate : 32000; }
  int OutputRate() const { return m_outputRate; }
  // Takes up to frames stereo frames of decoded sound (any thread); answers how many.
  int ReadAudio(int16_t* out, int frames);
  // Stereo frames decoded and not yet taken.
  int QueuedAudioFrames() const;

 private:
  struct Impl;
  bool Fail(const std::string& reason);
  bool ReadAhead(int64_t ms);
  bool ReadOnePacket();
  void TakeDecodedVideo();
  void DecodeAudioFrames();
  bool ShowFrame(void* frame);

  std::unique_ptr<Impl> m_impl;
  MovieLimits m_limits;
  bool m_ended = false;
  bool m_failed = false;
  std::string m_reason;
  int64_t m_durationMs = 0;
  int m_sourceWidth = 0;
  int m_sourceHeight = 0;
  int m_outputRate = 32000;
  std::vector<uint8_t> m_picture;
  int64_t m_pictureSerial = 0;
  int64_t m_picturePtsMs = -1;
  int64_t m_frameDurationMs = 40;
  std::vector<MovieSubtitleCue> m_cues;
  std::vector<std::string> m_streams;
  mutable std::mutex m_audioMutex;
  std::deque<int16_t> m_audio;
  int64_t m_audioQueuedEndMs = 0;  // decoder side: how far the decoded sound reaches
};

}  // namespace host
