// The Ogg Vorbis decoder over stb_vorbis. The library's stdio input is bound to the engine's
// stream cursor: FILE and the five stdio calls it makes are renamed to the shim below, and its
// heap calls go through the engine's hooks. This is the one file that compiles stb_vorbis.
#include <alloca.h>
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TONO/DecoderCompressed.h"
#include "TONO/Stream.h"
#include "TONO/TonoAlloc.h"

namespace tono {

// stdio over a stream cursor. The engine's origin 2 counts back from the last byte while
// stdio's SEEK_END counts from the end, so SEEK_END maps to a plain position from the start;
// a refused seek is reported, so the library sees the end instead of reading the wrong place.
int VorbisFgetc(StreamCursorInterface* cursor) {
  if (!cursor) return -1;
  unsigned char byte = 0;
  return cursor->Read(&byte, 1) == 1 ? byte : -1;
}

size_t VorbisFread(void* buffer, size_t size, size_t count, StreamCursorInterface* cursor) {
  if (!cursor || !buffer || size == 0) return 0;
  size_t total = size * count;
  if (count != 0 && total / count != size) return 0;
  if (total > INT_MAX) total = INT_MAX - INT_MAX % size;
  int n = cursor->Read(static_cast<unsigned char*>(buffer), static_cast<int>(total));
  return n > 0 ? static_cast<size_t>(n) / size : 0;
}

long VorbisFtell(StreamCursorInterface* cursor) { return cursor ? cursor->Tell() : -1; }

int VorbisFseek(StreamCursorInterface* cursor, long offset, int origin) {
  if (!cursor) return -1;
  if (origin == SEEK_END) {
    long size = cursor->GetStream() ? cursor->GetStream()->Size() : 0;
    offset += size;
    origin = SEEK_SET;
  }
  if (offset < INT_MIN || offset > INT_MAX) return -1;
  return cursor->Seek(static_cast<int>(offset), origin == SEEK_CUR ? 1 : 0) == 0 ? 0 : -1;
}

int VorbisFclose(StreamCursorInterface*) { return 0; }

// The library opens files only through stb_vorbis_open_filename, which the engine never calls.
StreamCursorInterface* VorbisFopen(const char*, const char*) { return nullptr; }

}  // namespace tono

#define FILE tono::StreamCursorInterface
#define fgetc tono::VorbisFgetc
#define fread tono::VorbisFread
#define ftell tono::VorbisFtell
#define fseek tono::VorbisFseek
#define fclose tono::VorbisFclose
#define fopen tono::VorbisFopen
#define malloc(size) TonoAlloc((size), __FILE__, __func__, __LINE__)
#define free(p) TonoFree(p)
#define STB_VORBIS_NO_PUSHDATA_API

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wtype-limits"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#include <stb/stb_vorbis.h>
#pragma GCC diagnostic pop

#undef FILE
#undef fgetc
#undef fread
#undef ftell
#undef fseek
#undef fclose
#undef fopen
#undef malloc
#undef free

namespace tono {

DecoderInterface* DecoderStbVorbisFactory(void*) { return TonoNew<DecoderStbVorbis>(); }

DecoderStbVorbis::~DecoderStbVorbis() {
  if (m_vorbis) stb_vorbis_close(static_cast<stb_vorbis*>(m_vorbis));
}

DecoderCursorInterface* DecoderStbVorbis::CreateNewCursor(StreamCursorInterface* stream) {
  return TonoNew<DecoderStbVorbisCursor>(this, stream);
}

DecoderStbVorbisCursor::DecoderStbVorbisCursor(DecoderStbVorbis* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream) {
  if (!stream) return;
  int error = 0;
  stb_vorbis* v = stb_vorbis_open_file(stream, 0, &error, nullptr);
  if (!v) return;
  stb_vorbis_info info = stb_vorbis_get_info(v);
  unsigned int length = stb_vorbis_stream_length_in_samples(v);
  if (info.channels < 1 || info.sample_rate < 1 || length > INT_MAX) {
    stb_vorbis_close(v);
    return;
  }
  m_vorbis = v;
  m_trackParams.channels = info.channels;
  m_trackParams.sampleRate = static_cast<int32_t>(info.sample_rate);
  m_trackParams.bitsPerSample = 16;
  m_trackParams.samples = static_cast<int32_t>(length);
}

DecoderStbVorbisCursor::~DecoderStbVorbisCursor() {
  if (m_vorbis) stb_vorbis_close(static_cast<stb_vorbis*>(m_vorbis));
}

int DecoderStbVorbisCursor::Decode(void* out, int bytes) {
  if (!m_vorbis || !out || bytes < 2) return 0;
  const int channels = m_trackParams.channels;
  // Whole frames only, so a short request never splits one.
  int shorts = bytes / 2;
  shorts -= shorts % channels;
  if (shorts < channels) return 0;
  int n = stb_vorbis_get_samples_short_interleaved(static_cast<stb_vorbis*>(m_vorbis), channels,
                                                   static_cast<short*>(out), shorts);
  if (n < 0) n = 0;
  m_framesDelivered += static_cast<uint32_t>(n);
  if ((n == 0 || m_framesDelivered >= static_cast<uint32_t>(m_trackParams.samples)) && m_loop) Seek(0);
  return channels * n * 2;
}

int DecoderStbVorbisCursor::Seek(unsigned int sample) {
  if (!m_vorbis || sample != 0) return -1;
  if (!stb_vorbis_seek_start(static_cast<stb_vorbis*>(m_vorbis))) return -1;
  m_framesDelivered = 0;
  return 0;
}

bool DecoderStbVorbisCursor::HasData() {
  return m_vorbis && m_framesDelivered < static_cast<uint32_t>(m_trackParams.samples);
}

}  // namespace tono
