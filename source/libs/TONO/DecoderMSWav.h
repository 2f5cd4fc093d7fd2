// The WAV decoder (type 1): the RIFF chunk walk runs once, with the decoder's first cursor,
// and the parsed header serves every later cursor. Each cursor plays through a sub-decoder
// chosen by the format tag: PCM (tag 1; every data chunk in file order) or IMA ADPCM (tag 0x11,
// 16-bit output; the first data chunk only). Other tags and malformed formats give a cursor
// without sub-decoder: zero track parameters, no data.
#pragma once
#include <cstdint>

#include "TONO/Decoder.h"

namespace tono {

struct DataNode {
  int32_t offset = 0;  // stream position of the chunk's 8-byte header
  uint32_t size = 0;   // data bytes, bounded by what the stream holds
  DataNode* next = nullptr;
  // Frees every node after this one.
  void DropNodes();
};

struct WaveChunk {
  char riffId[4] = {};
  uint32_t riffSize = 0;
  char formType[4] = {};
  char formatId[4] = {};
  uint32_t formatSize = 0;
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  char dataId[4] = {};
  uint32_t dataSize = 0;
  char factId[4] = {};
  uint32_t factSize = 0;
  uint32_t sampleCount = 0;
  DataNode* dataChunks = nullptr;
  bool dataCutShort = false;  // a data chunk promised more bytes than the file holds
};

class DecoderMSWav : public DecoderInterface {
 public:
  DecoderMSWav() = default;
  ~DecoderMSWav() override;
  DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
  int GetType() override { return 1; }

  // Walks the chunks of the stream into m_header; the stream position is kept.
  void ParseFile(StreamCursorInterface* stream);

  WaveChunk m_header;
  bool m_needsParsing = true;
};

class TonoMSWavSubDecoder {
 public:
  TonoMSWavSubDecoder(StreamCursorInterface* stream, WaveChunk* header) : m_stream(stream), m_header(header) {}
  virtual ~TonoMSWavSubDecoder() = default;
  virtual int Decode(void* out, int bytes) = 0;
  virtual int Seek(unsigned int frame) = 0;
  virtual bool HasData() = 0;
  // Moves to the next data chunk (the first when there is none yet) and seeks to its data.
  void GoToNextDataChunk();

  StreamCursorInterface* m_stream = nullptr;
  WaveChunk* m_header = nullptr;
  DataNode* m_current = nullptr;
  TrackParams m_trackParams;
  uint32_t m_consumed = 0;
  uint32_t m_framesDelivered = 0;
  bool m_loop = false;
  // Size of the current chunk; per cursor, so cursors in different chunks do not disturb each other.
  uint32_t m_dataSize = 0;
};

class TonoMSWavSubDecoderPCM : public TonoMSWavSubDecoder {
 public:
  TonoMSWavSubDecoderPCM(StreamCursorInterface* stream, WaveChunk* header);
  int Decode(void* out, int bytes) override;
  int Seek(unsigned int frame) override;
  bool HasData() override;
};

struct AdpcmState {
  int16_t predictor = -1;
  uint8_t stepIndex = 255;
  uint8_t reserved = 0;
};

class TonoMSWavSubDecoderIMAADPCM : public TonoMSWavSubDecoder {
 public:
  static constexpr int kBlockBufferBytes = 2048;

  TonoMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, WaveChunk* header);
  ~TonoMSWavSubDecoderIMAADPCM() override;
  int Decode(void* out, int bytes) override;
  int Seek(unsigned int frame) override;
  bool HasData() override;
  // Reads and decodes the next block into m_decoded; returns its frames (0 at the end, or for
  // a block cut short before its channel headers).
  int DecodeBlock();

  AdpcmState m_state[2];
  int16_t* m_decoded = nullptr;
  uint32_t m_samplesPerBlock = 0;
  uint8_t m_headerSize = 0;
  uint32_t m_blockOffset = 0;
  int32_t m_dataStart = 0;
  int32_t m_blockFrames = 0;
  int32_t m_readIndex = 0;
  unsigned char m_block[kBlockBufferBytes] = {};
};

class DecoderMSWavCursor : public DecoderCursorInterface {
 public:
  DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream);
  ~DecoderMSWavCursor() override;
  int Decode(void* out, int bytes) override;
  int Seek(unsigned int sample) override;
  bool HasData() override;
  void SetLoop(bool loop) override;

  WaveChunk* m_header = nullptr;
  TonoMSWavSubDecoder* m_subDecoder = nullptr;
};

}  // namespace tono
