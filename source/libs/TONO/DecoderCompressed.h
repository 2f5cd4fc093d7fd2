// The compressed decoders: Ogg Vorbis (type 2, stb_vorbis) and Musepack SV7/SV8 (type 3,
// libmpcdec). Each cursor owns its library state and reads through its own stream cursor;
// both deliver interleaved signed 16-bit samples. Library types stay out of this header.
#pragma once
#include <cstdint>

#include "TONO/Decoder.h"

namespace tono {

class DecoderStbVorbis : public DecoderInterface {
 public:
  ~DecoderStbVorbis() override;
  DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
  int GetType() override { return 2; }

  void* m_vorbis = nullptr;  // stays null: the decoder itself opens nothing
};

class DecoderStbVorbisCursor : public DecoderCursorInterface {
 public:
  DecoderStbVorbisCursor(DecoderStbVorbis* decoder, StreamCursorInterface* stream);
  ~DecoderStbVorbisCursor() override;
  int Decode(void* out, int bytes) override;
  // Only frame 0 (a restart) is supported.
  int Seek(unsigned int sample) override;
  bool HasData() override;

  void* m_vorbis = nullptr;  // stb_vorbis*, null when the stream could not be opened
  uint32_t m_framesDelivered = 0;
};

class DecoderMPC8 : public DecoderInterface {
 public:
  explicit DecoderMPC8(const int* sampleRateOverride);
  DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
  int GetType() override { return 3; }

  int32_t m_sampleRateOverride = -1;
};

struct DecoderMPC8Reader;

class DecoderMPC8Cursor : public DecoderCursorInterface {
 public:
  static constexpr int kFrameFloats = 4608;

  DecoderMPC8Cursor(DecoderMPC8* decoder, StreamCursorInterface* stream);
  ~DecoderMPC8Cursor() override;
  int Decode(void* out, int bytes) override;
  // The cursor cannot be repositioned from outside: always -1 (looping happens in Decode).
  int Seek(unsigned int sample) override;
  bool HasData() override;

  // Float to 16 bits: truncated toward zero, then clamped.
  static int16_t ToShort(float f);

  uint32_t m_framesDelivered = 0;
  int32_t m_frameSamples = 0;
  int32_t m_readIndex = 0;
  void* m_demux = nullptr;                // mpc_demux*
  DecoderMPC8Reader* m_reader = nullptr;  // the mpc_reader over m_stream
  float m_frame[kFrameFloats] = {};

 private:
  int Convert(int16_t* out, int frames);
};

}  // namespace tono
