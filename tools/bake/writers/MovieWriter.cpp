// MovieWriter: cards rasterised here, encoded and muxed by libavcodec and libavformat.
#include "MovieWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace bake {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Decodes one UTF-8 code point; advances i (a bad byte reads as itself).
uint32_t NextCodePoint(const std::string& s, size_t* i) {
  const uint8_t c = static_cast<uint8_t>(s[(*i)++]);
  // The lead byte tells how many bytes follow, and the mask below keeps its payload bits. The
  // bytes C3 A9 give one extra byte and 0x03, then (0x03 << 6) | 0x29 = 0xE9. The loop also stops
  // at the end of the string, so a cut-off sequence does not read past it.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
  while (extra-- > 0 && *i < s.size()) cp = (cp << 6) | (static_cast<uint8_t>(s[(*i)++]) & 0x3F);
  return cp;
}

// Owns both FreeType handles, so callers can return early at any point. The face goes first,
// because closing the library destroys the faces that belong to it.
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// An RGB picture the cards are drawn into.
struct Canvas {
  // Whoever sets the size must also resize `rgb` to width * height * 3; Blend computes its offsets
  // from width and height alone.
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Takes 0xRRGGBB and ignores the top byte. The filled part grows 3, 6, 12 bytes and so on, with
  // the last copy cut to what remains. A copy is never longer than the part already filled, so
  // source and target do not overlap.
  void Fill(uint32_t colour) {
    if (rgb.size() < 3) return;
    rgb[0] = static_cast<uint8_t>(colour >> 16);
    rgb[1] = static_cast<uint8_t>(colour >> 8);
    rgb[2] = static_cast<uint8_t>(colour);
    // Doubling copies of the first pixel: a handful of memcpy calls, not a loop per byte.
    for (size_t filled = 3; filled < rgb.size(); filled *= 2)
      std::memcpy(&rgb[filled], rgb.data(), std::min(filled, rgb.size() - filled));
  }
  void Blend(int x, int y, uint32_t colour, int alpha) {
    // Clipping here lets callers draw glyphs and shapes that hang over the edge without checking
    // first.
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    const int c[3] = {static_cast<int>((colour >> 16) & 255), static_cast<int>((colour >> 8) & 255),
                      static_cast<int>(colour & 255)};
    // Mixes each channel by alpha out of 255. An old value of 100 and a new one of 200 at alpha 51
    // give (100 * 204 + 200 * 51) / 255 = 120; alpha 255 gives exactly the new colour.
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * (255 - alpha) + c[k] * alpha) / 255);
  }
};

// Letters the title centred on the canvas at the baseline y.
bool DrawTitle(FT_Face face, Canvas& canvas, const std::string& text, int baseline, uint32_t colour) {
  // Two passes over the text: the first adds up the advances to find the width, the second draws.
  // Advances are in 1/64 pixel and are cut to whole pixels glyph by glyph in both passes, so the
  // measured width equals the distance the pen travels.
  int advance = 0;
  for (size_t i = 0; i < text.size();) {
    if (FT_Load_Char(face, NextCodePoint(text, &i), FT_LOAD_DEFAULT)) return false;
    advance += static_cast<int>(face->glyph->advance.x >> 6);
  }
  // A width of 200 on a canvas of 480 starts at 140. A title wider than the canvas starts at a
  // negative x and loses both ends to the clipping in Blend.
  int penX = (canvas.width - advance) / 2;
  for (size_t i = 0; i < text.size();) {
    if (FT_Load_Char(face, NextCodePoint(text, &i), FT_LOAD_RENDER)) return false;
    // The face has a single glyph slot, which the next load overwrites, so the bitmap must be used
    // up within this turn of the loop.
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c) {
        // A monochrome bitmap packs eight pixels to a byte, leftmost in the highest bit: column 10
        // is bit 5 of byte 1. It is widened to 0 or 255 so that both kinds serve as alpha.
        const int alpha = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((bm.buffer[r * bm.pitch + (c >> 3)] >> (7 - (c & 7))) & 1) * 255
                                                              : bm.buffer[r * bm.pitch + c];
        // bitmap_top counts upwards from the baseline while rows count downwards, hence the
        // subtraction.
        canvas.Blend(penX + g->bitmap_left + static_cast<int>(c), baseline - g->bitmap_top + static_cast<int>(r), colour,
                     alpha);
      }
    penX += static_cast<int>(g->advance.x >> 6);
  }
  return true;
}

// Takes the last card in list order that has started, so the cards must be listed by start time.
// With starts at 0, 4000 and 8000, 5000 ms gives the second. The result is null before the first
// start, and otherwise points into the plan.
const TrailerCard* CardAt(const TrailerPlan& plan, int ms) {
  const TrailerCard* card = nullptr;
  for (const TrailerCard& c : plan.cards)
    if (c.startMs <= ms) card = &c;
  return card;
}

// The header the MP4 timed-text encoder reads its default style from.
constexpr const char* kAssHeader =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 480\r\nPlayResY: 320\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
    "MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Sans,15,&Hffffff,&Hffffff,&H0,&H0,-1,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\r\n\r\n"
    "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";

// Holds everything WriteTrailer allocates from the FFmpeg libraries, so each early return there
// cleans up through the destructor. Members stay null until they are made, and the free calls
// accept null.
struct Muxer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  std::vector<AVCodecContext*> texts;  // one per subtitle track
  // Streams belong to the format context and go with it, so the destructor does not free them
  // separately.
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  std::vector<AVStream*> textStreams;
  AVFrame* frame = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  bool headerWritten = false;
  ~Muxer() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&sound);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    for (AVCodecContext*& text : texts) avcodec_free_context(&text);
    if (format) {
      // The output file hangs on the format context, so it has to be closed before the context is
      // freed.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

// Must follow each frame sent to an encoder, and the closing flush, to move the finished packets
// into the file. One frame in may yield no packet or several.
bool Drain(Muxer& m, AVCodecContext* codec, AVStream* stream, std::string* error) {
  while (true) {
    const int r = avcodec_receive_packet(codec, m.packet);
    // Both codes are normal ends: EAGAIN means the encoder wants more input, EOF that it has been
    // flushed and is empty.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return (*error = "encoding failed: " + AvError(r)), false;
    // Encoder and stream count time in different units. Frame 15 at 1/30 s becomes 7680 if the
    // stream counts in 1/15360 s.
    av_packet_rescale_ts(m.packet, codec->time_base, stream->time_base);
    m.packet->stream_index = stream->index;
    // The muxer takes over the packet's data and leaves the packet blank, so the same one serves
    // the next round.
    const int w = av_interleaved_write_frame(m.format, m.packet);
    if (w < 0) return (*error = "writing failed: " + AvError(w)), false;
  }
}

}  // namespace

// Measures the line first, then draws it into a mask with one byte of coverage per pixel. The mask
// is as wide as the sum of the advances and as high as the face's ascent plus descent. Nothing is
// written to the results if measuring fails; empty text succeeds with width 0.
bool LetteredLine(const std::string& text, const std::string& typeface, int pixels, std::vector<uint8_t>* mask,
                  int* width, int* height) {
  FreeTypeFace ft;
  if (pixels < 1 || FT_Init_FreeType(&ft.library) || FT_New_Face(ft.library, typeface.c_str(), 0, &ft.face) ||
      FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(pixels)))
    return false;
  int advance = 0;
  for (size_t i = 0; i < text.size();) {
    const uint32_t cp = NextCodePoint(text, &i);
    // Index 0 means that the face lacks the character. That fails here instead of drawing the
    // face's placeholder glyph, which DrawTitle would let through.
    if (!FT_Get_Char_Index(ft.face, cp) || FT_Load_Char(ft.face, cp, FT_LOAD_DEFAULT)) return false;
    advance += static_cast<int>(ft.face->glyph->advance.x >> 6);
  }
  // Metrics are in 1/64 pixel and the descender is negative below the baseline. An ascender of
  // 1216 and a descender of -320 give 19 and 5, so the mask is 24 rows high with its baseline at
  // row 19.
  const int ascent = static_cast<int>(ft.face->size->metrics.ascender >> 6);
  const int descent = static_cast<int>(-ft.face->size->metrics.descender >> 6);
  *width = advance;
  *height = ascent + descent;
  mask->assign(static_cast<size_t>(*width) * static_cast<size_t>(*height), 0);
  int penX = 0;
  for (size_t i = 0; i < text.size();) {
    if (FT_Load_Char(ft.face, NextCodePoint(text, &i), FT_LOAD_RENDER)) return false;
    const FT_GlyphSlot g = ft.face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c) {
        const int x = penX + g->bitmap_left + static_cast<int>(c), y = ascent - g->bitmap_top + static_cast<int>(r);
        // Glyphs may reach beyond their advance, for instance to the left of the starting point.
        // Those pixels are dropped.
        if (x < 0 || y < 0 || x >= *width || y >= *height) continue;
        const int v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((bm.buffer[r * bm.pitch + (c >> 3)] >> (7 - (c & 7))) & 1) * 255
                                                          : bm.buffer[r * bm.pitch + c];
        uint8_t& m = (*mask)[static_cast<size_t>(y) * static_cast<size_t>(*width) + static_cast<size_t>(x)];
        // Neighbouring glyph bitmaps can overlap. Keeping the larger value stops the empty margin
        // of one from erasing the edge of the other.
        m = static_cast<uint8_t>(std::max<int>(m, v));
      }
    penX += static_cast<int>(g->advance.x >> 6);
  }
  return true;
}

// Returns texW by texH RGBA pixels with the button in the upper left corner and the rest
// transparent. The low 24 bits of `fill` are the plate's colour and the top 8 its alpha; the
// letters are white. An empty string means a bad size or a typeface or lettering failure.
std::string LetteredButton(int texW, int texH, int w, int h, const std::string& text, uint32_t fill,
                           const std::string& typeface, int pixels) {
  // The lower limit of 4 also keeps the corner radius, a quarter of the shorter side, at 1 or
  // more.
  if (w < 4 || h < 4 || w > texW || h > texH) return std::string();
  FreeTypeFace ft;
  if (FT_Init_FreeType(&ft.library) || FT_New_Face(ft.library, typeface.c_str(), 0, &ft.face) ||
      FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(pixels)))
    return std::string();
  // The plate in RGB with a coverage mask for its rounded corners.
  Canvas plate;
  plate.width = w;
  plate.height = h;
  plate.rgb.resize(static_cast<size_t>(w) * h * 3);
  plate.Fill(fill & 0xFFFFFF);
  const int ascent = static_cast<int>(ft.face->size->metrics.ascender >> 6);
  const int descent = static_cast<int>(-ft.face->size->metrics.descender >> 6);
  // Centres the band from ascent to descent rather than the letters actually used, so the baseline
  // does not depend on the text. With h = 40, ascent 19 and descent 5 the baseline is 27, and the
  // band runs from 8 to 32.
  if (!DrawTitle(ft.face, plate, text, (h + ascent - descent) / 2, 0xFFFFFF)) return std::string();
  std::string rgba(static_cast<size_t>(texW) * texH * 4, '\0');
  const int radius = std::min(w, h) / 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distance into the corner zone, 0 along the straight edges. For a 40 by 40 plate the radius
      // is 10, and x = 0 and x = 39 both give 10. Pixel (0, 0) has 100 + 100 > 100 and is left
      // out; pixel (3, 3) has 49 + 49 = 98 and stays.
      const int dx = x < radius ? radius - x : x >= w - radius ? x - (w - radius - 1) : 0;
      const int dy = y < radius ? radius - y : y >= h - radius ? y - (h - radius - 1) : 0;
      if (dx * dx + dy * dy > radius * radius) continue;
      const uint8_t* p = &plate.rgb[(static_cast<size_t>(y) * w + x) * 3];
      // The source rows are w pixels long but the target rows texW, so each side needs its own
      // stride.
      char* q = &rgba[(static_cast<size_t>(y) * texW + x) * 4];
      q[0] = static_cast<char>(p[0]);
      q[1] = static_cast<char>(p[1]);
      q[2] = static_cast<char>(p[2]);
      q[3] = static_cast<char>(fill >> 24);
    }
  return rgba;
}

// Each subtitle starts half a second after a card and ends 3.5 seconds into it, which satisfies
// the time order WriteTrailer insists on.
TrailerPlan DemoTrailerPlan() {
  TrailerPlan plan;
  plan.cards = {{0, "STORMSPEAR 2", 0x10205A}, {4000, "Steel against the storm", 0x5A1010}, {8000, "Tap to skip", 0x104A20}};
  plan.subtitles = {{"eng", {{500, 3500, ""}, {4500, 7500, ""}, {8500, 11500, ""}}}};
  return plan;
}

// Depends on the time and the picture size alone. The period is fixed at 4000 ms and is not taken
// from the plan's cards. At 500 ms t is 0.125, so x is an eighth of the way across and y is 20
// pixels below its middle height; there are two bobs per period.
void TrailerShapeCentre(const TrailerPlan& plan, int ms, int* x, int* y) {
  // Left to right over each card's time, bobbing up and down.
  const double t = (ms % 4000) / 4000.0;
  *x = kTrailerShapeRadius + static_cast<int>(t * (plan.width - 2 * kTrailerShapeRadius));
  *y = plan.height * 3 / 4 + static_cast<int>(std::lround(20.0 * std::sin(t * 6.283185307 * 2)));
}

// The order of the stages matters: all encoders and streams are set up first, then the file and
// its header, then picture, sound and subtitles frame by frame, then the flush and the trailer. A
// failure after the file is created leaves a partial file at `path`.
bool WriteTrailer(const std::string& path, const TrailerPlan& plan, std::string* error) {
  std::string scratch;
  // Lets callers pass null; the code below can then write its message without checking.
  if (!error) error = &scratch;
  // The sides must be even because the YUV 4:2:0 format stores one colour sample for each 2 by 2
  // block of pixels.
  if (plan.width < 16 || plan.height < 16 || plan.width % 2 || plan.height % 2 || plan.fps < 1 || plan.durationMs < 1)
    return (*error = "bad picture size, rate or duration"), false;
  FreeTypeFace ft;
  if (FT_Init_FreeType(&ft.library) || FT_New_Face(ft.library, plan.typeface.c_str(), 0, &ft.face) ||
      FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(plan.titlePixels)))
    return (*error = "cannot open the typeface " + plan.typeface), false;

  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not the baker's to print
  Muxer m;
  int r = avformat_alloc_output_context2(&m.format, nullptr, "mp4", path.c_str());
  if (r < 0 || !m.format) return (*error = "no MP4 muxer: " + AvError(r)), false;
  m.format->flags |= AVFMT_FLAG_BITEXACT;
  // Some containers keep codec headers in the file's own header rather than in the packets.
  // Encoders have to be told before they are opened, which is why the flag is read first.
  const bool globalHeader = (m.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;

  // Picture: MPEG-4 part 2, one thread, no B-frames, fixed quantiser: the same bytes every bake.
  const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!vc) return (*error = "no MPEG-4 encoder"), false;
  m.video = avcodec_alloc_context3(vc);
  m.video->width = plan.width;
  m.video->height = plan.height;
  // One tick per picture, so a frame's timestamp is simply its number.
  m.video->time_base = AVRational{1, plan.fps};
  m.video->framerate = AVRational{plan.fps, 1};
  m.video->pix_fmt = AV_PIX_FMT_YUV420P;
  // At most one second passes between key frames.
  m.video->gop_size = plan.fps;
  m.video->max_b_frames = 0;
  m.video->thread_count = 1;
  m.video->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  m.video->global_quality = FF_QP2LAMBDA * 3;
  if (globalHeader) m.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(m.video, vc, nullptr)) < 0) return (*error = "MPEG-4 encoder: " + AvError(r)), false;
  m.videoStream = avformat_new_stream(m.format, nullptr);
  // Copied after the encoder is opened, because opening it is what produces the codec header data
  // the container needs.
  avcodec_parameters_from_context(m.videoStream->codecpar, m.video);
  m.videoStream->time_base = m.video->time_base;
  m.videoStream->avg_frame_rate = m.video->framerate;

  // With toneHz at 0 or below the movie has no sound track; m.audio then stays null, and the later
  // steps test that.
  if (plan.toneHz > 0) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!ac) return (*error = "no AAC encoder"), false;
    m.audio = avcodec_alloc_context3(ac);
    // Planar floats: each channel has a plane of its own, which the tone loop fills separately.
    m.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m.audio->sample_rate = plan.sampleRate;
    av_channel_layout_default(&m.audio->ch_layout, 2);
    m.audio->bit_rate = 96000;
    m.audio->time_base = AVRational{1, plan.sampleRate};
    m.audio->thread_count = 1;
    m.audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (globalHeader) m.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(m.audio, ac, nullptr)) < 0) return (*error = "AAC encoder: " + AvError(r)), false;
    m.audioStream = avformat_new_stream(m.format, nullptr);
    avcodec_parameters_from_context(m.audioStream->codecpar, m.audio);
    m.audioStream->time_base = m.audio->time_base;
  }

  // The frame loop walks each track with a cursor that only moves forward, so lines must start in
  // order and end after they start. Lines may overlap.
  for (const TrailerSubtitleTrack& track : plan.subtitles) {
    for (size_t i = 0; i < track.lines.size(); ++i)
      if (track.lines[i].endMs <= track.lines[i].startMs || (i > 0 && track.lines[i].startMs < track.lines[i - 1].startMs))
        return (*error = "the " + track.language + " subtitle lines are not in time order"), false;
    const AVCodec* tc = avcodec_find_encoder(AV_CODEC_ID_MOV_TEXT);
    if (!tc) return (*error = "no MP4 timed-text encoder"), false;
    AVCodecContext* text = avcodec_alloc_context3(tc);
    if (!text) return (*error = "out of memory"), false;
    // Stored before anything else can fail, so that the destructor frees it.
    m.texts.push_back(text);
    text->time_base = AVRational{1, 1000};
    const size_t headerSize = std::strlen(kAssHeader);
    // The codec context frees this buffer itself, so it must come from FFmpeg's allocator. The
    // extra zero byte ends the string.
    text->subtitle_header = static_cast<uint8_t*>(av_mallocz(headerSize + 1));
    std::memcpy(text->subtitle_header, kAssHeader, headerSize);
    text->subtitle_header_size = static_cast<int>(headerSize);
    text->width = plan.width;
    text->height = plan.height;
    if ((r = avcodec_open2(text, tc, nullptr)) < 0) return (*error = "timed-text encoder: " + AvError(r)), false;
    AVStream* stream = avformat_new_stream(m.format, nullptr);
    avcodec_parameters_from_context(stream->codecpar, text);
    stream->time_base = text->time_base;
    if (!track.language.empty()) av_dict_set(&stream->metadata, "language", track.language.c_str(), 0);
    // Keeps texts, textStreams and plan.subtitles in step: index k is the same track in all three.
    m.textStreams.push_back(stream);
  }

  // Opened only after every encoder is ready, so a missing encoder does not touch a file already
  // at `path`.
  if ((r = avio_open(&m.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
    return (*error = "cannot create " + path + ": " + AvError(r)), false;
  // All streams must exist by now. The muxer may also replace their time bases here, so later
  // conversions read them from the stream.
  if ((r = avformat_write_header(m.format, nullptr)) < 0) return (*error = "MP4 header: " + AvError(r)), false;
  m.headerWritten = true;

  m.packet = av_packet_alloc();
  m.frame = av_frame_alloc();
  m.frame->format = AV_PIX_FMT_YUV420P;
  m.frame->width = plan.width;
  m.frame->height = plan.height;
  if (av_frame_get_buffer(m.frame, 0) < 0) return (*error = "out of memory"), false;
  // Source and target have the same size: only the pixel format changes.
  m.sws = sws_getContext(plan.width, plan.height, AV_PIX_FMT_RGB24, plan.width, plan.height, AV_PIX_FMT_YUV420P,
                         SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!m.sws) return (*error = "no colour conversion"), false;
  if (m.audio) {
    m.sound = av_frame_alloc();
    m.sound->format = m.audio->sample_fmt;
    m.sound->sample_rate = m.audio->sample_rate;
    av_channel_layout_copy(&m.sound->ch_layout, &m.audio->ch_layout);
    // The encoder takes frames of a fixed length; 1024 is the fallback if it does not state one.
    m.sound->nb_samples = m.audio->frame_size > 0 ? m.audio->frame_size : 1024;
    if (av_frame_get_buffer(m.sound, 0) < 0) return (*error = "out of memory"), false;
  }

  Canvas canvas;
  canvas.width = plan.width;
  canvas.height = plan.height;
  canvas.rgb.resize(static_cast<size_t>(plan.width) * plan.height * 3);
  Canvas lettered = canvas;
  const TrailerCard* letteredCard = nullptr;
  // Computed in 64 bits to avoid overflow: 12000 ms at 30 pictures a second gives 360.
  const int frameCount = static_cast<int>(static_cast<int64_t>(plan.durationMs) * plan.fps / 1000);
  const int64_t totalSamples = static_cast<int64_t>(plan.durationMs) * plan.sampleRate / 1000;
  int64_t samplesWritten = 0;
  std::vector<size_t> nextSubtitle(plan.subtitles.size(), 0);
  for (int n = 0; n < frameCount; ++n) {
    const int ms = static_cast<int>(static_cast<int64_t>(n) * 1000 / plan.fps);
    const TrailerCard* card = CardAt(plan, ms);
    // Each card is lettered once; its frames start from a copy.
    if (card != letteredCard || !letteredCard) {
      // Before the first card there is none to letter, so the picture is plain black.
      lettered.Fill(card ? card->rgb : 0);
      if (card && !DrawTitle(ft.face, lettered, card->title, plan.height * 2 / 5, 0xFFFFFF))
        return (*error = "cannot letter \"" + card->title + "\""), false;
      letteredCard = card;
    }
    // Restores the clean card, which also wipes the shape drawn for the previous picture.
    canvas.rgb = lettered.rgb;
    int cx = 0, cy = 0;
    TrailerShapeCentre(plan, ms, &cx, &cy);
    // Walks the square round the centre and keeps the points within the radius, which makes a
    // filled disc.
    for (int y = -kTrailerShapeRadius; y <= kTrailerShapeRadius; ++y)
      for (int x = -kTrailerShapeRadius; x <= kTrailerShapeRadius; ++x)
        if (x * x + y * y <= kTrailerShapeRadius * kTrailerShapeRadius) canvas.Blend(cx + x, cy + y, kTrailerShapeRgb, 255);

    // The encoder may still hold a reference to the last picture's buffer; this provides a fresh
    // one if so.
    if (av_frame_make_writable(m.frame) < 0) return (*error = "out of memory"), false;
    const uint8_t* src[1] = {canvas.rgb.data()};
    const int srcStride[1] = {plan.width * 3};
    sws_scale(m.sws, src, srcStride, 0, plan.height, m.frame->data, m.frame->linesize);
    m.frame->pts = n;
    if ((r = avcodec_send_frame(m.video, m.frame)) < 0) return (*error = "MPEG-4 encoder: " + AvError(r)), false;
    if (!Drain(m, m.video, m.videoStream, error)) return false;

    // The tone up to the end of this picture, with short fades at both ends.
    const int64_t soundEnd = std::min<int64_t>(totalSamples, static_cast<int64_t>(n + 1) * plan.sampleRate / plan.fps);
    // Sends only whole frames that end by the end of this picture, which keeps sound and picture
    // close together in the file. At 44100 Hz, 30 pictures a second and 1024 samples, the first
    // picture allows 1470 samples and so one frame, the second 2940 and so one more.
    while (m.audio && samplesWritten + m.sound->nb_samples <= soundEnd) {
      if (av_frame_make_writable(m.sound) < 0) return (*error = "out of memory"), false;
      const int fade = plan.sampleRate / 20;
      for (int i = 0; i < m.sound->nb_samples; ++i) {
        const int64_t s = samplesWritten + i;
        double gain = 0.3;
        // The fades last a twentieth of a second, 2205 samples at 44100 Hz. Sample 0 is silent and
        // sample 441 has a gain of 0.3 * 0.2 = 0.06.
        if (s < fade) gain *= static_cast<double>(s) / fade;
        if (totalSamples - s < fade) gain *= static_cast<double>(totalSamples - s) / fade;
        // The phase comes from the sample's number in the whole movie, so the wave runs on without
        // a click from one frame to the next.
        const float v = static_cast<float>(gain * std::sin(6.283185307179586 * plan.toneHz * s / plan.sampleRate));
        reinterpret_cast<float*>(m.sound->data[0])[i] = v;
        reinterpret_cast<float*>(m.sound->data[1])[i] = v;
      }
      m.sound->pts = samplesWritten;
      samplesWritten += m.sound->nb_samples;
      if ((r = avcodec_send_frame(m.audio, m.sound)) < 0) return (*error = "AAC encoder: " + AvError(r)), false;
      if (!Drain(m, m.audio, m.audioStream, error)) return false;
    }

    for (size_t k = 0; k < plan.subtitles.size(); ++k) {
      // A loop rather than a test, since several lines may have started since the last picture.
      while (nextSubtitle[k] < plan.subtitles[k].lines.size() && plan.subtitles[k].lines[nextSubtitle[k]].startMs <= ms) {
        const TrailerSubtitle& line = plan.subtitles[k].lines[nextSubtitle[k]++];
        // The fields of an ASS event, with the text last, so commas in it do no harm.
        const std::string ass = "0,0,Default,,0,0,0,," + line.text;
        AVSubtitleRect rect = {};
        rect.type = SUBTITLE_ASS;
        rect.ass = const_cast<char*>(ass.c_str());
        AVSubtitleRect* rects[1] = {&rect};
        AVSubtitle sub = {};
        sub.num_rects = 1;
        sub.rects = rects;
        // The encoder expects microseconds here: 500 ms becomes 500000. The display time below is
        // relative to this start.
        sub.pts = av_rescale_q(line.startMs, AVRational{1, 1000}, AV_TIME_BASE_Q);
        sub.end_display_time = static_cast<uint32_t>(line.endMs - line.startMs);
        uint8_t buffer[1024];
        const int size = avcodec_encode_subtitle(m.texts[k], buffer, sizeof buffer, &sub);
        if (size < 0) return (*error = "timed-text encoder: " + AvError(size)), false;
        // The packet is shared with Drain, so it is emptied before it gets a buffer of its own.
        av_packet_unref(m.packet);
        if (av_new_packet(m.packet, size) < 0) return (*error = "out of memory"), false;
        std::memcpy(m.packet->data, buffer, static_cast<size_t>(size));
        // The subtitle call returns bare bytes without timing, so the packet's times are filled in
        // by hand, in milliseconds, and then converted to the stream's units.
        m.packet->pts = m.packet->dts = line.startMs;
        m.packet->duration = line.endMs - line.startMs;
        av_packet_rescale_ts(m.packet, AVRational{1, 1000}, m.textStreams[k]->time_base);
        m.packet->stream_index = m.textStreams[k]->index;
        if ((r = av_interleaved_write_frame(m.format, m.packet)) < 0) return (*error = "writing failed: " + AvError(r)), false;
      }
    }
  }
  // A null frame tells the encoder that no more input comes, so that Drain can fetch the packets
  // it still holds back.
  avcodec_send_frame(m.video, nullptr);
  if (!Drain(m, m.video, m.videoStream, error)) return false;
  if (m.audio) {
    avcodec_send_frame(m.audio, nullptr);
    if (!Drain(m, m.audio, m.audioStream, error)) return false;
  }
  // Writes the index that players need to find the samples, so it must come after the last packet.
  // The file itself is closed by the Muxer destructor.
  if ((r = av_write_trailer(m.format)) < 0) return (*error = "MP4 trailer: " + AvError(r)), false;
  return true;
}

}  // namespace bake
