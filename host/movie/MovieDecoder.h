// The movie reader behind the shell's movie player: FFmpeg's demuxer and decoders over a file
// held in memory. It gives the picture as RGBA at the game's screen size, the sound as 16-bit
// stereo at the output's rate (queued for the audio thread), and the timed subtitle lines of each
// language the file has a stream for.
// Everything is driven by the movie's own clock (AdvanceTo), so a headless run that moves its
// clock by fixed steps sees the same frames every time. Outside data: the file's size, the
// container's duration, the picture's size and the streams' codecs are bounded before use.
// The decoding itself lives in the movie module, opened with the first movie a process plays;
// a module that cannot be opened makes every movie fail to open, with the loader's reason.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/movie/MovieCodec.h"

namespace host {

class MovieDecoder {
 public:
  // The picture every frame is scaled to (the game's landscape screen).
  static constexpr int kFrameWidth = MovieCodec::kFrameWidth;
  static constexpr int kFrameHeight = MovieCodec::kFrameHeight;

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
  bool Ended() const { return m_ended || (m_codec && m_codec->Ended()); }
  bool Failed() const { return m_codec ? m_codec->Failed() : m_failed; }
  const std::string& FailureReason() const { return m_codec ? m_codec->FailureReason() : m_reason; }

  int64_t DurationMs() const { return m_codec ? m_codec->DurationMs() : 0; }
  int SourceWidth() const { return m_codec ? m_codec->SourceWidth() : 0; }
  int SourceHeight() const { return m_codec ? m_codec->SourceHeight() : 0; }
  bool HasAudio() const { return m_codec && m_codec->HasAudio(); }
  // One line per stream the reader uses ("video mpeg4 480 x 320, 25 fps", ...).
  const std::vector<std::string>& StreamDescriptions() const;
  // The current picture: kFrameWidth x kFrameHeight RGBA, rows top first; empty before the
  // first frame.
  const std::vector<uint8_t>& Picture() const;
  // Changes whenever the picture does (the texture is uploaded only then).
  int64_t PictureSerial() const { return m_codec ? m_codec->PictureSerial() : 0; }
  int64_t PicturePtsMs() const { return m_codec ? m_codec->PicturePtsMs() : -1; }
  // The subtitle stream the lines come from: the one of the language (a two-letter code of the
  // game's, "ja", or a three-letter one of the file's, "jpn"), else the English one, else the
  // first. It can be chosen at any time; before any choice it is English's, or the first.
  void SetSubtitleLanguage(const std::string& language) { m_subtitleLanguage = language; }
  // The chosen stream's tag ("jpn"), empty when the movie has no subtitles.
  std::string SubtitleLanguage() const;
  // The subtitle line due at ms, empty when none.
  std::string SubtitleAt(int64_t ms) const;
  const std::vector<MovieSubtitleCue>& Subtitles() const;
  const std::vector<MovieSubtitleTrack>& SubtitleTracks() const;

  // The sound's format: set before Open (default 32000 Hz).
  void SetOutputRate(int rate) { m_outputRate = rate > 0 ? rate : 32000; }
  int OutputRate() const { return m_outputRate; }
  // Takes up to frames stereo frames of decoded sound (any thread); answers how many.
  int ReadAudio(int16_t* out, int frames);
  // Stereo frames decoded and not yet taken.
  int QueuedAudioFrames() const { return m_codec ? m_codec->QueuedAudioFrames() : 0; }

 private:
  bool Fail(const std::string& reason);
  const MovieSubtitleTrack* ChosenTrack() const;

  std::unique_ptr<MovieCodec> m_codec;
  std::string m_subtitleLanguage;
  bool m_ended = false;
  bool m_failed = false;
  std::string m_reason;
  int m_outputRate = 32000;
};

// Where movies get their codecs: by default the movie module's maker, looked up at the first
// movie; a program that links the decoder in (the fuzz target, the baker) installs it here.
// Null goes back to the module.
void SetMovieCodecMaker(MovieCodecMaker maker);

}  // namespace host
