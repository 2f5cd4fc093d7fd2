// The movie module's codec: FFmpeg's MP4 demuxer over an in-memory file, the picture through
// swscale, the sound through swresample, subtitle packets turned into timed lines.
#include "host/movie/ffmpeg/FfmpegMovie.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace host {
namespace {
// Only the containers and codecs a movie of the game uses are opened.
constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2";
// Given both to the demuxer and to each decoder as it is opened.
constexpr const char* kCodecWhitelist = "mpeg4,h264,aac,mov_text";
constexpr int kIoBufferSize = 32768;
// Sound and subtitles are read this far ahead of the picture.
constexpr int64_t kReadAheadMs = 250;
// A movie carries a subtitle stream per language; past this many the rest are left unread.
constexpr int kMaxSubtitleStreams = 16;
// Counted over all the tracks of a movie together; lines past it are dropped and the movie plays
// on.
constexpr size_t kMaxCues = 10000;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The file as FFmpeg's I/O callbacks see it. position stays within 0 and bytes.size(), which
// ReadPacket relies on when it subtracts.
struct MemoryReader {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

int ReadPacket(void* opaque, uint8_t* buf, int size) {
  MemoryReader* r = static_cast<MemoryReader*>(opaque);
  // The end must be told by AVERROR_EOF, not by a count of 0. With 100 bytes and position 90, a
  // request for 32 gives 10, and the next one gives the end.
  if (r->position >= r->bytes.size()) return AVERROR_EOF;
  const size_t n = std::min(static_cast<size_t>(size), r->bytes.size() - r->position);
  std::memcpy(buf, r->bytes.data() + r->position, n);
  r->position += n;
  return static_cast<int>(n);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  MemoryReader* r = static_cast<MemoryReader*>(opaque);
  const int64_t size = static_cast<int64_t>(r->bytes.size());
  // AVSEEK_SIZE asks for the total size and must not move the position.
  if (whence & AVSEEK_SIZE) return size;
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(r->position); break;
    case SEEK_END: base = size; break;
    default: return -1;
  }
  // Bounding the offset first keeps base + offset from overflowing on an extreme value out of a
  // damaged file. The sum is tested afterwards: at position 40 of 100, a step of 70 passes here
  // but 110 is refused.
  if (offset > size || offset < -size) return -1;
  const int64_t to = base + offset;
  if (to < 0 || to > size) return -1;
  r->position = static_cast<size_t>(to);
  return to;
}

// The text of an ASS event line as the subtitle decoders give it ("ReadOrder,Layer,Style,
// Name,MarginL,MarginR,MarginV,Effect,Text"): override blocks dropped, "\N" a line break.
std::string TextOfAssLine(const char* line) {
  if (!line) return std::string();
  const char* p = line;
  // Skips eight fields and stops just past the eighth comma, so commas in the text itself survive:
  // "0,0,Default,,0,0,0,,Hi, you" gives "Hi, you". A line with fewer commas gives an empty text.
  for (int commas = 0; commas < 8 && *p; ++p)
    if (*p == ',') ++commas;
  std::string out;
  for (; *p; ++p) {
    if (*p == '{') {
      const char* close = std::strchr(p, '}');
      // An override block that never closes drops the rest of the line.
      if (!close) break;
      p = close;
    } else if (p[0] == '\\' && (p[1] == 'N' || p[1] == 'n')) {
      out += '\n';
      ++p;
    } else if (*p != '\r') {
      out += *p;
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}
// OpenMemory builds the decoders and AdvanceTo drives them: ReadAhead pulls packets through
// ReadOnePacket, which fills the picture queue, the sound queue and the subtitle tracks, and
// ShowFrame converts the due picture. Only the sound queue is locked, so ReadAudio and
// QueuedAudioFrames may run on another thread; the other state belongs to the thread that calls
// AdvanceTo.
class FfmpegMovie final : public MovieCodec {
 public:
  bool OpenMemory(std::vector<uint8_t> bytes, int outputRate, std::string* reason, const MovieLimits& limits) override;
  bool AdvanceTo(int64_t ms) override;
  bool Ended() const override { return m_ended; }
  bool Failed() const override { return m_failed; }
  const std::string& FailureReason() const override { return m_reason; }
  int64_t DurationMs() const override { return m_durationMs; }
  int SourceWidth() const override { return m_sourceWidth; }
  int SourceHeight() const override { return m_sourceHeight; }
  bool HasAudio() const override;
  const std::vector<std::string>& StreamDescriptions() const override { return m_streams; }
  const std::vector<uint8_t>& Picture() const override { return m_picture; }
  int64_t PictureSerial() const override { return m_pictureSerial; }
  int64_t PicturePtsMs() const override { return m_picturePtsMs; }
  const std::vector<MovieSubtitleTrack>& SubtitleTracks() const override { return m_tracks; }
  int ReadAudio(int16_t* out, int frames) override;
  int QueuedAudioFrames() const override;

 private:
  struct Impl;
  bool Fail(const std::string& reason);
  bool ReadAhead(int64_t ms);
  bool ReadOnePacket();
  void TakeDecodedVideo();
  void DecodeAudioFrames();
  bool ShowFrame(AVFrame* frame);

  std::unique_ptr<Impl> m_impl;
  MovieLimits m_limits;
  bool m_ended = false;
  bool m_failed = false;
  std::string m_reason;
  // Stays 0 when the container states no duration.
  int64_t m_durationMs = 0;
  int m_sourceWidth = 0;
  int m_sourceHeight = 0;
  int m_outputRate = 32000;
  std::vector<uint8_t> m_picture;
  // 0 means no picture has been shown yet; the open, the failure tests and the first-picture rule
  // all depend on that.
  int64_t m_pictureSerial = 0;
  int64_t m_picturePtsMs = -1;
  // The gap used for pictures without a timestamp and for how long the last picture stays.
  // OpenMemory replaces it when the stream gives an average rate.
  int64_t m_frameDurationMs = 40;
  std::vector<MovieSubtitleTrack> m_tracks;
  size_t m_cueCount = 0;
  std::vector<std::string> m_streams;
  mutable std::mutex m_audioMutex;
  // Interleaved left and right samples, so one stereo frame is two entries. Guarded by
  // m_audioMutex.
  std::deque<int16_t> m_audio;
  int64_t m_audioQueuedEndMs = 0;  // decoder side: how far the decoded sound reaches
};

// Owns the FFmpeg objects, and its destructor releases whatever part of them an open got to. It
// lives on the heap and must not move, because io holds the address of reader.
struct FfmpegMovie::Impl {
  MemoryReader reader;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  struct SubtitleStream {
    int stream = -1;
    AVCodecContext* codec = nullptr;
  };
  std::vector<SubtitleStream> subtitles;  // parallel to the codec's tracks
  int videoStream = -1;
  int audioStream = -1;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* decoded = nullptr;
  std::deque<AVFrame*> frames;  // decoded pictures not yet due
  bool endOfFile = false;
  bool videoDrained = false;
  // The highest time queued so far, -1 before the first picture. ReadAhead judges by it how far
  // the file has been read.
  int64_t lastQueuedPtsMs = -1;

  ~Impl() {
    for (AVFrame* f : frames) av_frame_free(&f);
    av_frame_free(&decoded);
    av_packet_free(&packet);
    sws_freeContext(sws);
    swr_free(&swr);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    for (SubtitleStream& t : subtitles) avcodec_free_context(&t.codec);
    // The demuxer is closed while io still exists, since it points at it; with custom I/O it
    // leaves io to its owner. The buffer is freed through io->buffer because FFmpeg may have
    // replaced the one allocated in OpenMemory, and avio_context_free does not free it.
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  SubtitleStream* SubtitleOf(int stream) {
    for (SubtitleStream& t : subtitles)
      if (t.stream == stream) return &t;
    return nullptr;
  }

  // Turns a stream's own time units into milliseconds: 6400 in units of 1/12800 s is 500. A
  // missing time becomes -1, and callers treat any negative result as missing.
  int64_t ToMs(int64_t ts, int stream) const {
    if (ts == AV_NOPTS_VALUE) return -1;
    return av_rescale_q(ts, format->streams[stream]->time_base, AVRational{1, 1000});
  }
};

bool FfmpegMovie::HasAudio() const { return m_impl && m_impl->audio; }

// Also sets m_ended, so a failed movie counts as ended too. The first reason is kept, as later
// failures are often only its consequences.
bool FfmpegMovie::Fail(const std::string& reason) {
  m_failed = true;
  m_ended = true;
  if (m_reason.empty()) m_reason = reason;
  return false;
}

bool FfmpegMovie::OpenMemory(std::vector<uint8_t> bytes, int outputRate, std::string* reason, const MovieLimits& limits) {
  m_limits = limits;
  m_outputRate = outputRate > 0 ? outputRate : 32000;
  auto done = [&](bool ok) {
    if (!ok && reason) *reason = m_reason;
    return ok;
  };
  if (static_cast<int64_t>(bytes.size()) > limits.maxFileBytes)
    return done(Fail("larger than " + std::to_string(limits.maxFileBytes) + " bytes"));
  if (bytes.empty()) return done(Fail("empty file"));
  // FFmpeg's own messages would go to the terminal unasked: a bad movie is reported once, here.
  av_log_set_level(AV_LOG_QUIET);
  // From here on each early return can leave its objects behind: they hang on m_impl, whose
  // destructor frees them.
  m_impl = std::make_unique<Impl>();
  Impl& d = *m_impl;
  d.reader.bytes = std::move(bytes);
  uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!ioBuffer) return done(Fail("out of memory"));
  // The 0 makes the stream read-only. Until this call succeeds the buffer belongs to this
  // function, hence the av_free below; afterwards it belongs to io.
  d.io = avio_alloc_context(ioBuffer, kIoBufferSize, 0, &d.reader, ReadPacket, nullptr, Seek);
  if (!d.io) {
    av_free(ioBuffer);
    return done(Fail("out of memory"));
  }
  d.format = avformat_alloc_context();
  if (!d.format) return done(Fail("out of memory"));
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
  av_dict_set(&options, "codec_whitelist", kCodecWhitelist, 0);
  // The demuxer is named outright, so the container is not guessed from the contents.
  const AVInputFormat* mp4 = av_find_input_format("mp4");
  int err = avformat_open_input(&d.format, nullptr, mp4, &options);
  av_dict_free(&options);
  if (err < 0) {
    d.format = nullptr;  // freed by avformat_open_input
    return done(Fail("not a movie the reader takes (" + AvError(err) + ")"));
  }
  // Limits how much of the movie, in stream time, is examined for stream information: two seconds.
  d.format->max_analyze_duration = 2 * AV_TIME_BASE;
  err = avformat_find_stream_info(d.format, nullptr);
  if (err < 0) return done(Fail("no stream information (" + AvError(err) + ")"));
  // An unstated duration passes the limit below as 0; AdvanceTo then ends the movie once the clock
  // goes past maxDurationMs.
  if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
    m_durationMs = av_rescale(d.format->duration, 1000, AV_TIME_BASE);
  if (m_durationMs > limits.maxDurationMs)
    return done(Fail("longer than " + std::to_string(limits.maxDurationMs / 1000) + " s"));

  // Writes *ctx only on success and frees the context on every failure, so the caller's pointer
  // stays null unless a decoder is really open.
  auto openStream = [&](int found, const AVCodec* codec, AVCodecContext** ctx) -> bool {
    if (found < 0 || !codec) return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return false;
    if (avcodec_parameters_to_context(c, d.format->streams[found]->codecpar) < 0) {
      avcodec_free_context(&c);
      return false;
    }
    c->thread_count = 1;  // the same frames on every machine
    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "codec_whitelist", kCodecWhitelist, 0);
    const int r = avcodec_open2(c, codec, &codecOptions);
    av_dict_free(&codecOptions);
    if (r < 0) {
      avcodec_free_context(&c);
      return false;
    }
    *ctx = c;
    return true;
  };
  auto openCodec = [&](AVMediaType type, int* index, AVCodecContext** ctx) -> bool {
    const AVCodec* codec = nullptr;
    // Gives a negative number when there is no such stream or no decoder for it, which openStream
    // refuses. *index is then left at -1.
    const int found = av_find_best_stream(d.format, type, -1, -1, &codec, 0);
    if (!openStream(found, codec, ctx)) return false;
    *index = found;
    return true;
  };
  if (!openCodec(AVMEDIA_TYPE_VIDEO, &d.videoStream, &d.video)) return done(Fail("no video stream it can decode"));
  m_sourceWidth = d.video->width;
  m_sourceHeight = d.video->height;
  // Refused before the scaler is set up for this size. TakeDecodedVideo later holds every picture
  // to the same size.
  if (m_sourceWidth < 1 || m_sourceHeight < 1 || m_sourceWidth > limits.maxWidth || m_sourceHeight > limits.maxHeight)
    return done(Fail("picture size " + std::to_string(m_sourceWidth) + " x " + std::to_string(m_sourceHeight) +
                     " out of bounds"));
  const AVRational rate = d.format->streams[d.videoStream]->avg_frame_rate;
  // 25/1 gives 40 ms and 30000/1001 gives 33. The floor of 1 keeps extreme rates from rounding to
  // 0, which would give pictures without timestamps all the same time.
  if (rate.num > 0 && rate.den > 0) m_frameDurationMs = std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
  // Sound is optional: when no audio decoder opens, the movie goes on without it.
  if (openCodec(AVMEDIA_TYPE_AUDIO, &d.audioStream, &d.audio)) {
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    const int inRate = d.audio->sample_rate;
    if (inRate < 1 || inRate > 384000 || d.audio->ch_layout.nb_channels < 1 ||
        swr_alloc_set_opts2(&d.swr, &stereo, AV_SAMPLE_FMT_S16, m_outputRate, &d.audio->ch_layout,
                            d.audio->sample_fmt, inRate, 0, nullptr) < 0 ||
        swr_init(d.swr) < 0) {
      // A movie whose sound cannot be turned into the output's format plays silent.
      swr_free(&d.swr);
      avcodec_free_context(&d.audio);
      d.audioStream = -1;
    }
    av_channel_layout_uninit(&stereo);
  }
  // Every subtitle stream is read (a few lines each), so the language can be chosen at any time.
  for (unsigned i = 0; i < d.format->nb_streams && static_cast<int>(d.subtitles.size()) < kMaxSubtitleStreams; ++i) {
    const AVStream* st = d.format->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
    Impl::SubtitleStream t;
    // A stream that cannot be opened is skipped before either list grows. d.subtitles and m_tracks
    // must gain their entries together, because ReadOnePacket finds the track by the stream's
    // index.
    if (!openStream(static_cast<int>(i), avcodec_find_decoder(st->codecpar->codec_id), &t.codec)) continue;
    t.stream = static_cast<int>(i);
    d.subtitles.push_back(t);
    MovieSubtitleTrack track;
    const AVDictionaryEntry* language = av_dict_get(st->metadata, "language", nullptr, 0);
    // The tag is outside data: letters only, as ISO 639 codes are.
    for (const char* c = language ? language->value : ""; *c && track.language.size() < 8; ++c)
      if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')) track.language += *c;
    if (track.language.empty()) track.language = "und";
    m_tracks.push_back(std::move(track));
  }
  {
    char line[160];
    std::snprintf(line, sizeof line, "video %s %d x %d, %d/%d fps", d.video->codec->name, m_sourceWidth, m_sourceHeight,
                  rate.num, rate.den);
    m_streams.push_back(line);
    if (d.audio) {
      std::snprintf(line, sizeof line, "audio %s %d Hz, %d channels (played as %d Hz stereo)", d.audio->codec->name,
                    d.audio->sample_rate, d.audio->ch_layout.nb_channels, m_outputRate);
      m_streams.push_back(line);
    }
    for (size_t k = 0; k < d.subtitles.size(); ++k) {
      std::snprintf(line, sizeof line, "subtitles %s, language %s", d.subtitles[k].codec->codec->name,
                    m_tracks[k].language.c_str());
      m_streams.push_back(line);
    }
  }
  for (unsigned i = 0; i < d.format->nb_streams; ++i) {
    const int index = static_cast<int>(i);
    bool used = index == d.videoStream || index == d.audioStream;
    for (const Impl::SubtitleStream& t : d.subtitles) used = used || index == t.stream;
    // The demuxer then drops the packets of unused streams itself, and ReadOnePacket does not see
    // them.
    if (!used) d.format->streams[i]->discard = AVDISCARD_ALL;
  }

  // swscale aborts the program on a pixel format it has no description of (a damaged header can
  // leave the format unset), so that is refused here.
  if (!av_pix_fmt_desc_get(d.video->pix_fmt) || !sws_isSupportedInput(d.video->pix_fmt))
    return done(Fail("no picture conversion from this pixel format"));
  // The scaler is fixed to this source size and pixel format. The accurate and bit-exact flags
  // favour identical pixels across machines over speed.
  d.sws = sws_getContext(m_sourceWidth, m_sourceHeight, d.video->pix_fmt, kFrameWidth, kFrameHeight, AV_PIX_FMT_RGBA,
                         SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (!d.sws) return done(Fail("no picture conversion from this pixel format"));
  d.packet = av_packet_alloc();
  d.decoded = av_frame_alloc();
  if (!d.packet || !d.decoded) return done(Fail("out of memory"));
  // 480 x 320 x 4 bytes, 614400 in all. ShowFrame writes straight into this buffer, so it must
  // have its full size before the first AdvanceTo.
  m_picture.assign(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4, 0);
  m_pictureSerial = 0;
  // The preload: the first picture is decoded before the movie counts as loaded.
  if (!AdvanceTo(0) || m_pictureSerial == 0) return done(Fail(m_reason.empty() ? "no picture in the movie" : m_reason));
  return done(true);
}

// Empties the decoder into d.frames after each packet. Taking pictures until it asks for more
// input leaves it ready to accept the next packet.
void FfmpegMovie::TakeDecodedVideo() {
  Impl& d = *m_impl;
  while (true) {
    const int r = avcodec_receive_frame(d.video, d.decoded);
    if (r == AVERROR(EAGAIN)) return;
    if (r == AVERROR_EOF) {
      d.videoDrained = true;
      return;
    }
    if (r < 0) {
      Fail("video decoding failed (" + AvError(r) + ")");
      return;
    }
    // The scaler reads each picture with the size and format it was created for, so a different
    // one must not reach ShowFrame.
    if (d.decoded->width != m_sourceWidth || d.decoded->height != m_sourceHeight ||
        d.decoded->format != d.video->pix_fmt) {
      av_frame_unref(d.decoded);
      Fail("the picture changed size or format mid-stream");
      return;
    }
    // The clone is a new reference to the same picture data, not a copy of the pixels, and it
    // frees d.decoded for the next receive.
    AVFrame* keep = av_frame_clone(d.decoded);
    av_frame_unref(d.decoded);
    if (!keep) {
      Fail("out of memory");
      return;
    }
    int64_t pts = d.ToMs(keep->best_effort_timestamp, d.videoStream);
    // Without a usable time the first picture gets 0 and later ones follow the highest time so
    // far: at 40 ms a picture they become 0, 40, 80.
    if (pts < 0) pts = d.lastQueuedPtsMs < 0 ? 0 : d.lastQueuedPtsMs + m_frameDurationMs;
    keep->pts = pts;  // milliseconds from here on
    // Keeps the maximum, so a picture with an earlier time cannot pull the read-ahead mark back.
    d.lastQueuedPtsMs = std::max(d.lastQueuedPtsMs, pts);
    d.frames.push_back(keep);
  }
}

void FfmpegMovie::DecodeAudioFrames() {
  Impl& d = *m_impl;
  while (true) {
    const int r = avcodec_receive_frame(d.audio, d.decoded);
    if (r < 0) return;  // EAGAIN, end, or a broken packet: the sound has a gap
    // An upper bound for the output, including samples the resampler still holds; swr_convert then
    // tells how many it really wrote.
    const int outFrames = swr_get_out_samples(d.swr, d.decoded->nb_samples);
    if (outFrames > 0 && outFrames < 1 << 20) {
      std::vector<int16_t> pcm(static_cast<size_t>(outFrames) * 2);
      uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(pcm.data())};
      const int got = swr_convert(d.swr, planes, outFrames, const_cast<const uint8_t**>(d.decoded->extended_data),
                                  d.decoded->nb_samples);
      if (got > 0) {
        // Conversion happens before the lock is taken, so a thread in ReadAudio waits only for the
        // append.
        std::lock_guard<std::mutex> lock(m_audioMutex);
        m_audio.insert(m_audio.end(), pcm.begin(), pcm.begin() + static_cast<ptrdiff_t>(got) * 2);
      }
    }
    const int64_t pts = d.ToMs(d.decoded->best_effort_timestamp, d.audioStream);
    // Sound without a timestamp continues where the last ended. 1024 samples at 32000 Hz last 32
    // ms, so a frame at 1000 moves the mark to 1032. The mark moves even when the conversion gave
    // nothing, so ReadAhead still sees progress.
    const int64_t end = (pts < 0 ? m_audioQueuedEndMs : pts) +
                        (d.decoded->sample_rate > 0 ? d.decoded->nb_samples * 1000LL / d.decoded->sample_rate : 0);
    m_audioQueuedEndMs = std::max(m_audioQueuedEndMs, end);
    av_frame_unref(d.decoded);
  }
}

// Reads one packet and hands it to its decoder. The false at the end of the file is not a failure
// by itself; m_failed tells the two apart.
bool FfmpegMovie::ReadOnePacket() {
  Impl& d = *m_impl;
  if (d.endOfFile) return false;
  const int r = av_read_frame(d.format, d.packet);
  if (r < 0) {
    d.endOfFile = true;
    // Drain what the decoders still hold.
    avcodec_send_packet(d.video, nullptr);
    TakeDecodedVideo();
    if (d.audio) {
      avcodec_send_packet(d.audio, nullptr);
      DecodeAudioFrames();
    }
    // A read error after some pictures counts as the end of the movie: what was decoded still
    // plays. It is a failure only when there is no picture at all.
    if (r != AVERROR_EOF && d.frames.empty() && m_pictureSerial == 0) Fail("reading failed (" + AvError(r) + ")");
    return false;
  }
  const int stream = d.packet->stream_index;
  if (stream == d.videoStream) {
    const int s = avcodec_send_packet(d.video, d.packet);
    if (s < 0 && s != AVERROR(EAGAIN)) {
      // One broken packet costs its picture; a movie that gives none at all fails below.
      if (m_pictureSerial == 0 && d.frames.empty() && s != AVERROR_INVALIDDATA) Fail("video decoding failed (" + AvError(s) + ")");
    }
    TakeDecodedVideo();
  } else if (stream == d.audioStream && d.audio) {
    // A refused sound packet is dropped without failing the movie; the picture goes on.
    if (avcodec_send_packet(d.audio, d.packet) >= 0) DecodeAudioFrames();
  } else if (Impl::SubtitleStream* t = d.SubtitleOf(stream)) {
    AVSubtitle sub;
    int got = 0;
    if (avcodec_decode_subtitle2(t->codec, &sub, &got, d.packet) >= 0 && got) {
      const int64_t pts = d.ToMs(d.packet->pts, stream);
      const int64_t duration = d.ToMs(d.packet->duration, stream);
      MovieSubtitleCue cue;
      // The display times are offsets from the packet's time. With a packet at 5000 and no end
      // given, a duration of 2000 yields 5000 to 7000; without a duration the line stays for 3000
      // ms.
      cue.startMs = (pts < 0 ? 0 : pts) + sub.start_display_time;
      cue.endMs = sub.end_display_time > sub.start_display_time ? (pts < 0 ? 0 : pts) + sub.end_display_time
                                                                 : cue.startMs + (duration > 0 ? duration : 3000);
      for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* rect = sub.rects[i];
        std::string text = rect->type == SUBTITLE_ASS ? TextOfAssLine(rect->ass) : rect->text ? rect->text : "";
        if (text.empty()) continue;
        // Several rectangles of one packet become one cue, a line each; empty ones add no blank
        // line.
        if (!cue.text.empty()) cue.text += '\n';
        cue.text += text;
      }
      if (!cue.text.empty() && m_cueCount < kMaxCues) {
        // t points into d.subtitles, so the difference is its index, which is also the index of
        // its track.
        m_tracks[static_cast<size_t>(t - d.subtitles.data())].cues.push_back(cue);
        ++m_cueCount;
      }
      avsubtitle_free(&sub);
    }
  }
  // Every branch comes through here, since av_read_frame hands over a new reference each time and
  // the old one must be released.
  av_packet_unref(d.packet);
  return !m_failed;
}

bool FfmpegMovie::ShowFrame(AVFrame* f) {
  Impl& d = *m_impl;
  uint8_t* planes[4] = {m_picture.data(), nullptr, nullptr, nullptr};
  // Bytes per output row: 480 x 4 = 1920, with no padding between rows.
  int strides[4] = {kFrameWidth * 4, 0, 0, 0};
  if (sws_scale(d.sws, f->data, f->linesize, 0, m_sourceHeight, planes, strides) != kFrameHeight)
    return Fail("picture conversion failed");
  m_picturePtsMs = f->pts;
  // Raised only after the conversion succeeded, so a new serial means m_picture holds a complete
  // new picture.
  ++m_pictureSerial;
  return true;
}

bool FfmpegMovie::ReadAhead(int64_t ms) {
  Impl& d = *m_impl;
  while (!d.endOfFile && !m_failed) {
    // Reading goes on until a picture later than ms is queued, which shows that the one due has
    // been reached. At ms 100 a last time of 80 needs more and 120 is enough.
    const bool needPicture = d.frames.empty() || d.lastQueuedPtsMs <= ms;
    const bool needSound = d.audio && m_audioQueuedEndMs < ms + kReadAheadMs;
    const bool needText = !d.subtitles.empty() && d.lastQueuedPtsMs < ms + kReadAheadMs;
    if (!needPicture && !needSound && !needText) break;
    // The cap applies only once the due picture is there, so it cannot hold the picture back. It
    // stops sound or subtitles that end early from pulling the whole rest of the movie into
    // memory.
    if (!needPicture && static_cast<int>(d.frames.size()) >= m_limits.maxQueuedFrames) break;
    // The result can be ignored: the loop condition tests the end of the file and m_failed.
    ReadOnePacket();
  }
  return !m_failed;
}

bool FfmpegMovie::AdvanceTo(int64_t ms) {
  if (!m_impl || m_failed) return false;
  if (m_ended) return false;
  Impl& d = *m_impl;
  // Running past the limit ends the movie without marking it failed.
  if (ms > m_limits.maxDurationMs) {
    m_ended = true;
    return false;
  }
  if (!ReadAhead(ms)) return false;
  // The last picture due by ms; the first picture shows at once, whatever its time.
  AVFrame* due = nullptr;
  while (!d.frames.empty() && (d.frames.front()->pts <= ms || (m_pictureSerial == 0 && !due))) {
    // An overtaken picture is freed unconverted. With 0, 40, 80 and 120 queued and ms at 90, the
    // first two are dropped, 80 is shown and 120 stays. av_frame_free accepts the null of the
    // first round.
    av_frame_free(&due);
    due = d.frames.front();
    d.frames.pop_front();
  }
  if (due) {
    const bool ok = ShowFrame(due);
    av_frame_free(&due);
    if (!ok) return false;
  }
  if (d.endOfFile && d.frames.empty()) {
    // The last picture stays up for its own duration, then the movie has ended.
    if (m_pictureSerial == 0) return Fail("no picture in the movie");
    // A last picture at 960 lasting 40 ms ends the movie at 1000; until then the call still
    // returns true.
    if (ms >= m_picturePtsMs + m_frameDurationMs) {
      m_ended = true;
      return false;
    }
  }
  return true;
}

// May return fewer frames than asked, or 0 when the queue is empty, and leaves the rest of out
// untouched. It does not wait for more sound to be decoded.
int FfmpegMovie::ReadAudio(int16_t* out, int frames) {
  if (!out || frames < 1) return 0;
  std::lock_guard<std::mutex> lock(m_audioMutex);
  // Two samples make a frame: 500 queued samples answer a request for 400 frames with 250.
  const int n = std::min(frames, static_cast<int>(m_audio.size() / 2));
  std::copy(m_audio.begin(), m_audio.begin() + n * 2, out);
  m_audio.erase(m_audio.begin(), m_audio.begin() + n * 2);
  return n;
}

int FfmpegMovie::QueuedAudioFrames() const {
  std::lock_guard<std::mutex> lock(m_audioMutex);
  return static_cast<int>(m_audio.size() / 2);
}

}  // namespace

}  // namespace host

// C linkage keeps the name unmangled, and it must equal kMovieCodecMaker for the lookup to find
// it. The caller owns the codec; MovieDecoder holds it in a unique_ptr and deletes it through the
// virtual destructor. A failed allocation of the object gives null, not an exception.
extern "C" host::MovieCodec* stormspear_make_movie_codec(std::string* error) {
  host::MovieCodec* codec = new (std::nothrow) host::FfmpegMovie();
  if (!codec && error) *error = "out of memory";
  return codec;
}
