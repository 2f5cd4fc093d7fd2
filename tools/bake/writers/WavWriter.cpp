// WAV writing (PCM and IMA ADPCM encoding) and the decoder-side summary of a sound file.
#include "tools/bake/writers/WavWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "TONO/Decoder.h"
#include "TONO/DecoderCompressed.h"
#include "TONO/DecoderMSWav.h"
#include "TONO/Stream.h"
#include "TONO/TonoAlloc.h"
#include "tools/bake/writers/ByteWriter.h"

namespace bake {
namespace {

const int kImaStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int predictor = 0;
  int index = 0;

  unsigned Encode(int sample) {
    int step = kImaStep[index];
    int delta = sample - predictor;
    unsigned nibble = 0;
    if (delta < 0) {
      nibble = 8;
      delta = -delta;
    }
    if (delta >= step) { nibble |= 4; delta -= step; }
    step >>= 1;
    if (delta >= step) { nibble |= 2; delta -= step; }
    step >>= 1;
    if (delta >= step) nibble |= 1;
    // Follow the decoder exactly, so encoder and decoder never drift apart.
    step = kImaStep[index];
    int diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    predictor = std::clamp((nibble & 8) ? predictor - diff : predictor + diff, -32768, 32767);
    index = std::clamp(index + kImaIndex[nibble], 0, 88);
    return nibble;
  }
};

void RiffHeader(ByteWriter& w) { w.Bytes("RIFF", 4).U32(0).Bytes("WAVE", 4); }
void FinishRiff(ByteWriter& w) { w.PatchU32(4, static_cast<uint32_t>(w.Size() - 8)); }

}  // namespace

int ImaSamplesPerBlock(int channels, int blockAlign) {
  return channels == 1 ? (blockAlign - 4 * channels) * 2 + 1 : (blockAlign - 4 * channels) + 1;
}

std::string WavPcm(const void* data, size_t bytes, int channels, int sampleRate, int bitsPerSample) {
  ByteWriter w;
  RiffHeader(w);
  const int blockAlign = channels * (bitsPerSample / 8);
  w.Bytes("fmt ", 4).U32(16).U16(1).U16(static_cast<uint32_t>(channels)).U32(static_cast<uint32_t>(sampleRate));
  w.U32(static_cast<uint32_t>(sampleRate * blockAlign)).U16(static_cast<uint32_t>(blockAlign));
  w.U16(static_cast<uint32_t>(bitsPerSample));
  w.Bytes("data", 4).U32(static_cast<uint32_t>(bytes)).Bytes(data, bytes);
  if (bytes & 1) w.U8(0);
  FinishRiff(w);
  return w.AsString();
}

std::string WavPcm16(const std::vector<int16_t>& samples, int channels, int sampleRate) {
  ByteWriter data;
  for (int16_t s : samples) data.S16(s);
  return WavPcm(data.Data().data(), data.Size(), channels, sampleRate, 16);
}

std::string WavImaAdpcm(const std::vector<int16_t>& samples, int channels, int sampleRate, int blockAlign) {
  const int perBlock = ImaSamplesPerBlock(channels, blockAlign);
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  ImaChannel state[2];
  ByteWriter data;
  for (size_t start = 0; start < frames; start += static_cast<size_t>(perBlock)) {
    auto at = [&](size_t frame, int c) {
      frame = std::min(frame, frames - 1);
      return static_cast<int>(samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(c)]);
    };
    for (int c = 0; c < channels; ++c) {
      state[c].predictor = at(start, c);
      data.S16(state[c].predictor).U8(static_cast<uint32_t>(state[c].index)).U8(0);
    }
    // Groups of 8 frames: one 32-bit word per channel, low nibble first.
    for (int group = 0; 1 + group * 8 < perBlock; ++group) {
      for (int c = 0; c < channels; ++c) {
        uint32_t word = 0;
        for (int k = 0; k < 8; ++k) {
          size_t frame = start + 1 + static_cast<size_t>(group * 8 + k);
          word |= state[c].Encode(at(frame, c)) << (4 * k);
        }
        data.U32(word);
      }
    }
  }
  ByteWriter w;
  RiffHeader(w);
  w.Bytes("fmt ", 4).U32(20).U16(0x11).U16(static_cast<uint32_t>(channels)).U32(static_cast<uint32_t>(sampleRate));
  w.U32(static_cast<uint32_t>(static_cast<int64_t>(sampleRate) * blockAlign / perBlock));
  w.U16(static_cast<uint32_t>(blockAlign)).U16(4).U16(2).U16(static_cast<uint32_t>(perBlock));
  w.Bytes("fact", 4).U32(4).U32(static_cast<uint32_t>(frames));
  w.Bytes("data", 4).U32(static_cast<uint32_t>(data.Size())).Bytes(data.Data().data(), data.Size());
  FinishRiff(w);
  return w.AsString();
}

bool DescribeSoundFile(const std::string& path, std::string* text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *text = "cannot open " + path;
    return false;
  }
  char magic[4] = {};
  size_t got = std::fread(magic, 1, 4, f);
  std::fclose(f);
  int type = -1;
  const char* name = "";
  if (got == 4 && std::memcmp(magic, "RIFF", 4) == 0) { type = 1; name = "WAV"; }
  else if (got == 4 && std::memcmp(magic, "OggS", 4) == 0) { type = 2; name = "Ogg Vorbis"; }
  else if (got >= 3 && (std::memcmp(magic, "MPCK", 4) == 0 || std::memcmp(magic, "MP+", 3) == 0)) {
    type = 3;
    name = "Musepack";
  }
  if (type < 0) {
    *text = path + ": not a WAV, Ogg or Musepack file";
    return false;
  }
  tono::StreamInterface* stream = tono::StreamCFileFactory(const_cast<char*>(path.c_str()));
  tono::StreamCursorInterface* cursor = stream ? stream->CreateNewCursor() : nullptr;
  tono::DecoderInterface* decoder = type == 1   ? tono::DecoderMSWavFactory(nullptr)
                                    : type == 2 ? tono::DecoderStbVorbisFactory(nullptr)
                                                : tono::DecoderMPC8Factory(nullptr);
  tono::DecoderCursorInterface* dc = decoder && cursor ? decoder->CreateNewCursor(cursor) : nullptr;
  bool ok = dc && dc->GetTrackParams().channels > 0;
  if (ok) {
    const tono::TrackParams& p = dc->GetTrackParams();
    std::string codec = name;
    if (type == 1) {
      const tono::WaveChunk& h = static_cast<tono::DecoderMSWav*>(decoder)->m_header;
      codec += h.formatTag == 0x11 ? " IMA ADPCM" : " PCM";
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s, decoder type %d, %d Hz, %d channel%s, %d bits, %d samples (%.3f s)",
                  codec.c_str(), type, p.sampleRate, p.channels, p.channels == 1 ? "" : "s", p.bitsPerSample,
                  p.samples, p.sampleRate > 0 ? static_cast<double>(p.samples) / p.sampleRate : 0.0);
    *text = line;
  } else {
    *text = path + ": the " + name + " decoder does not accept it";
  }
  if (decoder) decoder->DestroyCursor(dc);
  tono::TonoDelete(decoder);
  if (stream) stream->DestroyCursor(cursor);
  tono::TonoDelete(stream);
  return ok;
}

}  // namespace bake
