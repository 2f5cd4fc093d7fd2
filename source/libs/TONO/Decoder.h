// Decoders turn a stream cursor's bytes into interleaved little-endian PCM. One decoder per
// loaded sound (types 0 raw, 1 WAV, 2 Ogg Vorbis, 3 Musepack); each playing emitter owns a
// decoder cursor over a stream cursor of its own. Sample positions count frames (one sample
// per channel). DecoderRaw plays headerless PCM whose format the caller gives.
#pragma once
#include <cstdint>

namespace tono {

class StreamCursorInterface;
class DecoderInterface;

struct TrackParams {
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t bitsPerSample = 0;
  int32_t samples = 0;  // sample frames
};

class DecoderCursorInterface {
 public:
  DecoderCursorInterface(DecoderInterface* decoder, StreamCursorInterface* stream)
      : m_decoder(decoder), m_stream(stream) {}
  virtual ~DecoderCursorInterface() = default;
  virtual void Init() {}
  virtual void Shutdown() {}
  // Bytes written to out, at most bytes; 0 at the end or on failure.
  virtual int Decode(void* out, int bytes) = 0;
  // Bytes made available at out; by default decoded into the buffer out points at.
  virtual int DecodeRef(void*& out, int bytes) { return Decode(out, bytes); }
  virtual bool HasData() = 0;
  // 0 on success, -1 on failure; sample counts frames from the start.
  virtual int Seek(unsigned int sample) = 0;
  virtual void SetLoop(bool loop) { m_loop = loop; }
  virtual StreamCursorInterface* GetStreamCursor() { return m_stream; }
  virtual bool AllowBufferReference() { return false; }

  const TrackParams& GetTrackParams() const { return m_trackParams; }

  TrackParams m_trackParams;
  DecoderInterface* m_decoder = nullptr;
  StreamCursorInterface* m_stream = nullptr;
  bool m_loop = false;
};

class DecoderInterface {
 public:
  virtual ~DecoderInterface() = default;
  virtual void Init() {}
  virtual void Shutdown() {}
  // A new cursor over the stream cursor, or null.
  virtual DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) = 0;
  // Destroys and frees a non-null cursor.
  virtual void DestroyCursor(DecoderCursorInterface* cursor);
  virtual int GetType() = 0;
  virtual void* GetParam() { return nullptr; }
};

class DecoderRaw : public DecoderInterface {
 public:
  explicit DecoderRaw(const TrackParams* params);
  DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
  int GetType() override { return 0; }
  void* GetParam() override { return &m_trackParams; }

  TrackParams m_trackParams;
};

class DecoderRawCursor : public DecoderCursorInterface {
 public:
  DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream);
  int Decode(void* out, int bytes) override;
  // Lends the stream's memory in place when it can; never joins the end and the start.
  int DecodeRef(void*& out, int bytes) override;
  bool HasData() override;
  int Seek(unsigned int sample) override;
  bool AllowBufferReference() override;
};

// Decoder factories, types 0 to 3. Raw: params a TrackParams* (or null: all zero). Musepack:
// params an int* sample-rate override (or null). The others ignore params. Null when out of memory.
DecoderInterface* DecoderRawFactory(void* params);
DecoderInterface* DecoderMSWavFactory(void* params);
DecoderInterface* DecoderStbVorbisFactory(void* params);
DecoderInterface* DecoderMPC8Factory(void* params);

}  // namespace tono
