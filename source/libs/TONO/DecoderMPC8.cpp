// The Musepack decoder over libmpcdec: a reader over the cursor's stream cursor, one decoded
// frame at a time into the cursor's float buffer, converted to 16 bits from there.
#include <mpc/mpcdec.h>

#include <algorithm>
#include <climits>

#include "TONO/DecoderCompressed.h"
#include "TONO/Stream.h"
#include "TONO/TonoAlloc.h"

namespace tono {

// Decodes Musepack on demand: Decode drains the float buffer through Convert, has libmpcdec refill
// it when empty, and repeats until the request is met or the data ends. The library gets its bytes
// through the Mpc callbacks, which find the stream cursor in the reader's data field. A cursor
// whose stream did not open still exists with a null m_demux, and then delivers nothing. Positions
// count frames: m_readIndex within the buffer, m_framesDelivered within the track.
struct DecoderMPC8Reader {
  mpc_reader reader = {};
};

namespace {

StreamCursorInterface* CursorOf(mpc_reader* r) { return r ? static_cast<StreamCursorInterface*>(r->data) : nullptr; }

mpc_int32_t MpcRead(mpc_reader* r, void* buffer, mpc_int32_t size) {
  StreamCursorInterface* c = CursorOf(r);
  return c ? c->Read(static_cast<unsigned char*>(buffer), size) : 0;
}
mpc_bool_t MpcSeek(mpc_reader* r, mpc_int32_t offset) {
  StreamCursorInterface* c = CursorOf(r);
  return c && c->Seek(offset, 0) == 0;
}
mpc_int32_t MpcTell(mpc_reader* r) {
  StreamCursorInterface* c = CursorOf(r);
  return c ? c->Tell() : 0;
}
mpc_int32_t MpcGetSize(mpc_reader* r) {
  StreamCursorInterface* c = CursorOf(r);
  return c && c->GetStream() ? c->GetStream()->Size() : 0;
}
mpc_bool_t MpcCanSeek(mpc_reader*) { return 1; }

}  // namespace

DecoderInterface* DecoderMPC8Factory(void* params) { return TonoNew<DecoderMPC8>(static_cast<const int*>(params)); }

// Null keeps -1. A value of 1 or more replaces only the reported rate; the samples are not
// resampled, so playback speed follows it.
DecoderMPC8::DecoderMPC8(const int* sampleRateOverride) {
  if (sampleRateOverride) m_sampleRateOverride = *sampleRateOverride;
}

DecoderCursorInterface* DecoderMPC8::CreateNewCursor(StreamCursorInterface* stream) {
  return TonoNew<DecoderMPC8Cursor>(this, stream);
}

DecoderMPC8Cursor::DecoderMPC8Cursor(DecoderMPC8* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream) {
  // On the heap because the demuxer keeps a pointer to it for its whole life.
  m_reader = TonoNew<DecoderMPC8Reader>();
  if (!m_reader || !stream) return;
  mpc_reader& r = m_reader->reader;
  r.read = MpcRead;
  r.seek = MpcSeek;
  r.tell = MpcTell;
  r.get_size = MpcGetSize;
  r.canseek = MpcCanSeek;
  r.data = stream;
  mpc_demux* demux = mpc_demux_init(&r);
  if (!demux) return;
  mpc_streaminfo info;
  mpc_demux_get_info(demux, &info);
  // The mixer and this cursor's frame buffer take at most two channels.
  if (info.channels < 1 || info.channels > 2 || info.sample_freq < 1) {
    mpc_demux_exit(demux);
    return;
  }
  m_demux = demux;
  m_trackParams.channels = static_cast<int32_t>(info.channels);
  int32_t rate = decoder && decoder->m_sampleRateOverride >= 1 ? decoder->m_sampleRateOverride
                                                                 : static_cast<int32_t>(info.sample_freq);
  m_trackParams.sampleRate = rate;
  m_trackParams.bitsPerSample = 16;
  uint32_t low = static_cast<uint32_t>(info.samples & 0xffffffffu);
  // Keeps the signed field from going negative: 3000000000 becomes 2147483647.
  m_trackParams.samples = static_cast<int32_t>(std::min<uint32_t>(low, INT_MAX));
}

DecoderMPC8Cursor::~DecoderMPC8Cursor() {
  // The demuxer goes before the reader it points to.
  if (m_demux) mpc_demux_exit(static_cast<mpc_demux*>(m_demux));
  TonoDelete(m_reader);
}

// Both limits are tested before the cast, as converting an out-of-range double to int is
// undefined. 0.5 gives 16384; 1.0 scales to 32768 and is held at 32767.
int16_t DecoderMPC8Cursor::ToShort(float f) {
  double scaled = static_cast<double>(f) * 32768.0;
  if (!(scaled > -32768.0)) return -32768;  // also NaN
  if (scaled >= 32767.0) return 32767;
  return static_cast<int16_t>(static_cast<int>(scaled));
}

// Hands out at most what the buffer still holds: with 1152 frames, 1000 of them read, a request
// for 500 returns 152.
int DecoderMPC8Cursor::Convert(int16_t* out, int frames) {
  const int channels = m_trackParams.channels;
  int n = std::min(m_frameSamples - m_readIndex, frames);
  if (n <= 0) return 0;
  const float* src = m_frame + m_readIndex * channels;
  for (int i = 0; i < n * channels; ++i) out[i] = ToShort(src[i]);
  m_readIndex += n;
  m_framesDelivered += static_cast<uint32_t>(n);
  return n;
}

int DecoderMPC8Cursor::Decode(void* out, int bytes) {
  if (!m_demux || !out || bytes < 1) return 0;
  mpc_demux* demux = static_cast<mpc_demux*>(m_demux);
  const int channels = m_trackParams.channels;
  const uint32_t samples = static_cast<uint32_t>(m_trackParams.samples);
  // Whole frames only: 4097 bytes in stereo make 1024 frames, and the last byte stays untouched.
  const int frames = bytes / (channels * 2);
  int16_t* dst = static_cast<int16_t*>(out);
  int done = Convert(dst, frames);
  // -1 never equals a count, so the first rewind is allowed; after one at 300 frames, reaching the
  // end again still at 300 stops the loop.
  int doneAtWrap = -1;
  while (done < frames) {
    if (m_framesDelivered >= samples) {
      // A rewind that produced nothing since the last would spin forever.
      if (!m_loop || doneAtWrap == done) break;
      if (mpc_demux_seek_sample(demux, 0) != MPC_STATUS_OK) break;
      doneAtWrap = done;
      m_framesDelivered = 0;
      m_frameSamples = 0;
      m_readIndex = 0;
      continue;
    }
    mpc_frame_info frame = {};
    frame.buffer = m_frame;
    // libmpcdec reports the end of the stream as bits of -1 with an OK status.
    if (mpc_demux_decode(demux, &frame) != MPC_STATUS_OK || frame.bits == -1) break;
    m_readIndex = 0;
    // Capped at what m_frame can hold: 2304 frames in stereo, 4608 in mono.
    m_frameSamples = static_cast<int32_t>(std::min<uint32_t>(frame.samples, kFrameFloats / channels));
    if (m_frameSamples <= 0) break;
    // Never past the stream's count, so the loop point falls where the data ends.
    if (m_framesDelivered + static_cast<uint32_t>(m_frameSamples) > samples)
      m_frameSamples = static_cast<int32_t>(samples - m_framesDelivered);
    done += Convert(dst + done * channels, frames - done);
  }
  return done * channels * 2;
}

int DecoderMPC8Cursor::Seek(unsigned int) { return -1; }

bool DecoderMPC8Cursor::HasData() {
  // Counts frames handed out, not decoded, so frames still waiting in m_frame keep it true.
  return m_demux && m_framesDelivered < static_cast<uint32_t>(m_trackParams.samples);
}

}  // namespace tono
