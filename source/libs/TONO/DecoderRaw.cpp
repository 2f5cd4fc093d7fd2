// The raw PCM decoder: the stream's bytes are the samples, in the format the caller gives.
#include "TONO/Decoder.h"
#include "TONO/Stream.h"
#include "TONO/TonoAlloc.h"

namespace tono {

// Plays headerless PCM by passing stream bytes on unchanged, either copied or through the stream's
// ReadRef where buffer references are allowed. The parameters given to the factory are copied into
// the decoder and on into its cursors, where Seek uses them to turn a sample number into a byte
// position. A looping cursor rewinds as soon as a read reaches the end.
void DecoderInterface::DestroyCursor(DecoderCursorInterface* cursor) { TonoDelete(cursor); }

DecoderRaw::DecoderRaw(const TrackParams* params) {
  if (params) m_trackParams = *params;
}

DecoderCursorInterface* DecoderRaw::CreateNewCursor(StreamCursorInterface* stream) {
  return TonoNew<DecoderRawCursor>(this, stream);
}

DecoderInterface* DecoderRawFactory(void* params) { return TonoNew<DecoderRaw>(static_cast<TrackParams*>(params)); }

DecoderRawCursor::DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream) {
  if (decoder) m_trackParams = decoder->m_trackParams;
}

int DecoderRawCursor::Decode(void* out, int bytes) {
  if (!m_stream || !out) return 0;
  unsigned char* dst = static_cast<unsigned char*>(out);
  int done = 0;
  while (done < bytes) {
    int n = m_stream->Read(dst + done, bytes - done);
    if (n < 1) break;
    done += n;
    // Rewinding inside the loop lets one call run over the end and fill the rest from the start.
    if (m_loop && m_stream->EndOfStream() && m_stream->Seek(0, 0) != 0) break;
  }
  return done;
}

// Makes a single read and may return fewer bytes than asked, whereas Decode keeps reading.
int DecoderRawCursor::DecodeRef(void*& out, int bytes) {
  if (!m_stream) return 0;
  if (!m_stream->AllowBufferReference()) return Decode(out, bytes);
  unsigned char* ref = static_cast<unsigned char*>(out);
  int n = m_stream->ReadRef(ref, bytes);
  out = ref;
  if (m_loop && m_stream->EndOfStream()) m_stream->Seek(0, 0);
  return n;
}

bool DecoderRawCursor::HasData() { return m_stream && !m_stream->EndOfStream(); }

int DecoderRawCursor::Seek(unsigned int sample) {
  if (sample > static_cast<unsigned int>(m_trackParams.samples < 0 ? 0 : m_trackParams.samples)) return -1;
  if (m_stream) {
    // Computed in 64 bits and capped below to fit the int Seek takes. Sample 1000 in 16-bit stereo
    // is byte 4000.
    long long pos = static_cast<long long>(m_trackParams.channels) * sample * (m_trackParams.bitsPerSample / 8);
    m_stream->Seek(pos > 0x7fffffff ? 0x7fffffff : static_cast<int>(pos), 0);
  }
  return 0;
}

bool DecoderRawCursor::AllowBufferReference() { return m_stream && m_stream->AllowBufferReference(); }

}  // namespace tono
