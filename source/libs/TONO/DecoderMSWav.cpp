// RIFF/WAVE parsing and the PCM and IMA ADPCM sub-decoders.
#include "TONO/DecoderMSWav.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "TONO/Stream.h"
#include "TONO/TonoAlloc.h"
#include "core/Platform.h"

namespace tono {
namespace {

// Bounds the data-chunk list a hostile file can make us build.
constexpr int kMaxDataChunks = 4096;

// Builds the value byte by byte, least significant first, so neither host byte order nor the
// alignment of p matters. The casts come before the shifts because a top byte of 0x80 or more
// would not fit a signed int.
uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool IdIs(const char* id, const char* text) { return std::memcmp(id, text, 4) == 0; }

// Quantizer step sizes for step indices 0 to 88. Each index has to be limited to that range before
// a lookup.
const int kImaStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Change of the step index per nibble. Magnitudes 0 to 3 shrink the step by one entry, 4 to 7 grow
// it by 2 to 8. Bit 3 is the sign and has no influence, so the second half repeats the first.
const int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Decodes one 4-bit code and updates s for the next one, so codes must be fed in order. From
// predictor 0 and index 0, nibble 7 takes step 7: diff is 0 + 7 + 3 + 1 = 11, the predictor
// becomes 11 and the index 8, where the next step is 16.
int16_t ImaNibble(AdpcmState& s, unsigned nibble) {
  // The index can come straight from a block header byte, up to 255, so it is capped before it
  // reaches the table.
  int index = s.stepIndex > 88 ? 88 : s.stepIndex;
  int step = kImaStep[index];
  int diff = step >> 3;
  if (nibble & 4) diff += step;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 1) diff += step >> 2;
  int p = s.predictor;
  p = (nibble & 8) ? p - diff : p + diff;
  // Saturates at the 16-bit limits; without this the cast below would wrap a loud peak to the
  // opposite sign.
  p = std::clamp(p, -32768, 32767);
  index = std::clamp(index + kImaIndex[nibble & 15], 0, 88);
  s.predictor = static_cast<int16_t>(p);
  s.stepIndex = static_cast<uint8_t>(index);
  return s.predictor;
}

}  // namespace

void DataNode::DropNodes() {
  DataNode* node = next;
  while (node) {
    // The link is read before the node is freed, as it is gone afterwards.
    DataNode* following = node->next;
    TonoDelete(node);
    node = following;
  }
  next = nullptr;
}

// ---- decoder ----

DecoderInterface* DecoderMSWavFactory(void*) { return TonoNew<DecoderMSWav>(); }

// The decoder owns the chunk list. DropNodes frees only what follows the head, so the head is
// deleted separately, after it.
DecoderMSWav::~DecoderMSWav() {
  if (m_header.dataChunks) {
    m_header.dataChunks->DropNodes();
    TonoDelete(m_header.dataChunks);
  }
}

DecoderCursorInterface* DecoderMSWav::CreateNewCursor(StreamCursorInterface* stream) {
  return TonoNew<DecoderMSWavCursor>(this, stream);
}

// Reads each 8-byte chunk header, takes the fields it knows and seeks over the rest. A short read
// or failed seek ends the walk, and the fields gathered until then stay in m_header.
void DecoderMSWav::ParseFile(StreamCursorInterface* stream) {
  if (!stream) return;
  const int saved = stream->Tell();
  const long streamSize = stream->GetStream() ? stream->GetStream()->Size() : 0;
  stream->Seek(0, 0);
  DataNode* last = m_header.dataChunks;
  int nodes = 0;
  while (last && last->next) last = last->next;
  unsigned char head[16];
  while (!stream->EndOfStream()) {
    int pos = stream->Tell();
    if (pos < 0) break;
    // Chunks begin at even positions. If a chunk's data ends at 49, one padding byte is passed
    // over and the next header is read at 50.
    if ((pos & 1) && stream->Seek(1, 1) != 0) break;
    if (stream->Read(head, 8) != 8) break;
    char id[4];
    std::memcpy(id, head, 4);
    uint32_t size = U32(head + 4);
    long after = stream->Tell();
    // Bytes remaining behind this chunk header; zero when the stream size is unknown, which also
    // makes the node sizes below zero.
    long left = streamSize > after ? streamSize - after : 0;
    if (IdIs(id, "RIFF")) {
      std::memcpy(m_header.riffId, id, 4);
      m_header.riffSize = size;
      if (stream->Read(head, 4) != 4) break;
      std::memcpy(m_header.formType, head, 4);
      // The body of RIFF is the chunk sequence itself, so the walk continues inside it instead of
      // skipping its size.
      continue;
    }
    long skip = size;
    if (IdIs(id, "fmt ")) {
      std::memcpy(m_header.formatId, id, 4);
      m_header.formatSize = size;
      if (stream->Read(head, 16) != 16) break;
      m_header.formatTag = U16(head);
      m_header.channels = U16(head + 2);
      m_header.sampleRate = U32(head + 4);
      m_header.byteRate = U32(head + 8);
      m_header.blockAlign = U16(head + 12);
      m_header.bitsPerSample = U16(head + 14);
      // Only the 16 common bytes are read. A fmt chunk of 18 bytes leaves 2 to skip.
      skip = size > 16 ? static_cast<long>(size) - 16 : 0;
    } else if (IdIs(id, "fact")) {
      std::memcpy(m_header.factId, id, 4);
      m_header.factSize = size;
      if (stream->Read(head, 4) != 4) break;
      m_header.sampleCount = U32(head);
      skip = 0;
    } else if (IdIs(id, "data")) {
      std::memcpy(m_header.dataId, id, 4);
      m_header.dataSize = size;
      // Past the limit chunks are no longer listed but the walk goes on, so a later fmt or fact
      // chunk is still found.
      if (nodes < kMaxDataChunks) {
        DataNode* node = TonoNew<DataNode>();
        if (!node) break;
        // Stores where the header starts, not the data; GoToNextDataChunk adds the 8 bytes back.
        node->offset = static_cast<int32_t>(after - 8);
        // A size past the end of the stream would promise samples that are not there.
        node->size = static_cast<uint32_t>(std::min<long>(size, left));
        if (static_cast<long>(size) > left) m_header.dataCutShort = true;
        // Appending at the tail keeps the list in file order, which is the order PCM plays it in.
        if (last) last->next = node; else m_header.dataChunks = node;
        last = node;
        ++nodes;
      }
    }
    if (skip > 0) {
      // A chunk reaching past the end closes the walk: there is nothing after it to find.
      if (skip >= left || skip > INT_MAX) break;
      if (stream->Seek(static_cast<int>(skip), 1) != 0) break;
    }
  }
  if (saved >= 0) stream->Seek(saved, 0);
}

// ---- cursor ----

DecoderMSWavCursor::DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream) {
  if (!decoder) return;
  // Points into the decoder, and the sub-decoder gets the same pointer, so the decoder has to
  // outlive its cursors.
  m_header = &decoder->m_header;
  if (decoder->m_needsParsing) {
    decoder->ParseFile(stream);
    decoder->m_needsParsing = false;
  }
  const WaveChunk& h = *m_header;
  if (!stream || !IdIs(h.riffId, "RIFF") || !IdIs(h.formType, "WAVE")) return;
  // A block must be larger than its channel headers, 4 bytes per channel, or it would carry no
  // coded samples.
  if (h.formatTag == 0x11) {
    // The block buffer holds 2048 bytes; larger blocks would overrun it.
    if ((h.channels != 1 && h.channels != 2) || h.blockAlign <= 4 * h.channels ||
        h.blockAlign > TonoMSWavSubDecoderIMAADPCM::kBlockBufferBytes) {
      Log("tono: IMA ADPCM with %d channels and block align %d is not supported", h.channels, h.blockAlign);
      return;
    }
    m_subDecoder = TonoNew<TonoMSWavSubDecoderIMAADPCM>(stream, m_header);
  } else if (h.formatTag == 1) {
    int bits = h.bitsPerSample;
    // The block align must be exactly one frame, for example 2 channels * 16 bits = 4 bytes. The
    // PCM sub-decoder divides by it and counts frames with it, so zero or a mismatch must not get
    // past here.
    if (h.channels < 1 || h.channels > 8 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
        h.blockAlign != h.channels * (bits / 8)) {
      Log("tono: PCM WAV with %d channels, %d bits, block align %d is not supported", h.channels, bits,
          h.blockAlign);
      return;
    }
    m_subDecoder = TonoNew<TonoMSWavSubDecoderPCM>(stream, m_header);
  } else {
    Log("tono: WAV format tag 0x%x is not supported", h.formatTag);
  }
  if (m_subDecoder) m_trackParams = m_subDecoder->m_trackParams;
}

DecoderMSWavCursor::~DecoderMSWavCursor() { TonoDelete(m_subDecoder); }

int DecoderMSWavCursor::Decode(void* out, int bytes) { return m_subDecoder ? m_subDecoder->Decode(out, bytes) : 0; }
int DecoderMSWavCursor::Seek(unsigned int sample) { return m_subDecoder ? m_subDecoder->Seek(sample) : -1; }
bool DecoderMSWavCursor::HasData() { return m_subDecoder && m_subDecoder->HasData(); }
// The flag is passed on because the sub-decoder's Decode does the wrapping and reads its own copy.
void DecoderMSWavCursor::SetLoop(bool loop) {
  m_loop = loop;
  if (m_subDecoder) m_subDecoder->m_loop = loop;
}

// ---- sub-decoders ----

void TonoMSWavSubDecoder::GoToNextDataChunk() {
  if (!m_stream || !m_header) return;
  // A null m_current means "start at the first chunk", which is how Seek rewinds. It is also the
  // state after the last chunk, so callers check m_current before they ask for more; another call
  // would begin the list again.
  DataNode* next = m_current ? m_current->next : m_header->dataChunks;
  if (!next) {
    m_current = nullptr;
    m_dataSize = 0;
    m_header->dataSize = 0;
    return;
  }
  m_current = next;
  m_stream->Seek(next->offset + 8, 0);
  m_dataSize = next->size;
  m_header->dataSize = next->size;
  // Counts bytes within the current chunk, so it restarts with each one.
  m_consumed = 0;
}

TonoMSWavSubDecoderPCM::TonoMSWavSubDecoderPCM(StreamCursorInterface* stream, WaveChunk* header)
    : TonoMSWavSubDecoder(stream, header) {
  m_trackParams.channels = header->channels;
  m_trackParams.sampleRate = static_cast<int32_t>(std::min<uint32_t>(header->sampleRate, INT_MAX));
  m_trackParams.bitsPerSample = header->bitsPerSample;
  // The length covers all data chunks, summed in 64 bits. Chunks of 1000 and 600 bytes with 4-byte
  // frames give 1600 / 4 = 400 frames.
  uint64_t total = 0;
  for (DataNode* n = header->dataChunks; n; n = n->next) total += n->size;
  uint64_t frames = total / (header->bitsPerSample / 8 * header->channels);
  m_trackParams.samples = static_cast<int32_t>(std::min<uint64_t>(frames, INT_MAX));
  GoToNextDataChunk();
}

// Fills out across chunk borders and, when looping, across the end of the track; returns the bytes
// written. With chunks of 1000 and 600 bytes, a request for 1200 first reads the 1000 that are
// left, moves on, then reads 200 from the second chunk.
int TonoMSWavSubDecoderPCM::Decode(void* out, int bytes) {
  const uint32_t samples = static_cast<uint32_t>(m_trackParams.samples);
  if (!m_stream || !out || bytes < 1 || samples == 0) return 0;
  if (m_framesDelivered >= samples && !m_loop) return 0;
  // Handles a chunk with nothing left on entry, such as an empty first one.
  if (m_current && m_consumed >= m_dataSize && m_framesDelivered < samples) GoToNextDataChunk();
  const int blockAlign = m_header->blockAlign;
  const int frameBytes = blockAlign;
  // Rounds down to whole frames: 10 bytes with 4-byte frames become 8.
  const int want = bytes - bytes % blockAlign;
  unsigned char* dst = static_cast<unsigned char*>(out);
  // An odd last byte of a chunk is not played, so 7 bytes count as 6. The limit belongs to the
  // current chunk and is recomputed after every chunk change.
  uint32_t limit = m_dataSize & ~1u;
  int done = 0;
  int doneAtWrap = -1;
  while (done < want) {
    if (m_framesDelivered >= samples) {
      // A wrap that delivered nothing since the last one would spin forever.
      if (!m_loop || doneAtWrap == done || Seek(0) != 0) break;
      doneAtWrap = done;
      limit = m_dataSize & ~1u;
      continue;
    }
    if (!m_current) break;
    int n = 0;
    // Added in 64 bits, since a chunk size near 4 GB could make a 32-bit sum wrap and pass the
    // test.
    if (static_cast<uint64_t>(m_consumed) + static_cast<uint64_t>(want - done) <= limit) {
      n = m_stream->Read(dst + done, want - done);
      if (n > 0) m_consumed += static_cast<uint32_t>(n);
    } else {
      int toRead = m_consumed < limit ? static_cast<int>(limit - m_consumed) : 0;
      n = toRead > 0 ? m_stream->Read(dst + done, toRead) : 0;
      // Marks the whole chunk as used, including a dropped odd byte, so the check below moves to
      // the next chunk.
      m_consumed = m_dataSize;
    }
    if (n < 0) n = 0;
    done += n;
    m_framesDelivered += static_cast<uint32_t>(n / frameBytes);
    if (m_consumed >= limit && m_framesDelivered < samples) {
      GoToNextDataChunk();
      limit = m_dataSize & ~1u;
      // Without a further chunk the data has ended short of its count (an odd 8-bit tail).
      if (!m_current) m_framesDelivered = samples;
      continue;
    }
    // A read that gives nothing while frames are still due would repeat forever.
    if (n == 0 && m_framesDelivered < samples) break;
  }
  return done;
}

// Restarts at the first chunk and steps over whole chunks. With chunks of 250 and 150 frames,
// frame 300 passes the first and lands 50 frames into the second. A frame equal to the track
// length is accepted and leaves the cursor at the end.
int TonoMSWavSubDecoderPCM::Seek(unsigned int frame) {
  if (frame > static_cast<uint32_t>(m_trackParams.samples)) return -1;
  const uint32_t blockAlign = m_header->blockAlign;
  m_current = nullptr;
  m_framesDelivered = 0;
  GoToNextDataChunk();
  uint32_t skip = frame;
  while (skip > 0) {
    if (!m_current) return 0;
    uint32_t chunkFrames = m_dataSize / blockAlign;
    // Strictly less, so a target on a border goes to the start of the next chunk.
    if (skip < chunkFrames) {
      m_stream->Seek(static_cast<int>(skip * blockAlign), 1);
      m_framesDelivered += skip;
      m_consumed = skip * blockAlign;
      skip = 0;
    } else {
      m_framesDelivered += chunkFrames;
      skip -= chunkFrames;
      GoToNextDataChunk();
    }
  }
  return 0;
}

bool TonoMSWavSubDecoderPCM::HasData() {
  return m_stream && m_framesDelivered < static_cast<uint32_t>(m_trackParams.samples);
}

TonoMSWavSubDecoderIMAADPCM::TonoMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, WaveChunk* header)
    : TonoMSWavSubDecoder(stream, header) {
  GoToNextDataChunk();
  // GoToNextDataChunk has just placed the stream on the first data byte; Seek computes block
  // positions from here.
  m_dataStart = stream->Tell();
  const uint32_t channels = header->channels;
  const uint32_t blockAlign = header->blockAlign;
  m_headerSize = static_cast<uint8_t>(4 * channels);
  // Each coded byte yields two 16-bit samples, 4 bytes, so four times the block size has room for
  // a full block.
  m_decoded = static_cast<int16_t*>(TonoAlloc(blockAlign * 4));
  // The header supplies one frame and each payload byte two samples. Mono blocks of 256 bytes hold
  // 252 * 2 + 1 = 505 frames, stereo blocks of 512 bytes 504 + 1 = 505.
  m_samplesPerBlock = channels == 1 ? (blockAlign - 4 * channels) * 2 + 1 : (blockAlign - 4 * channels) + 1;
  m_trackParams.channels = static_cast<int32_t>(channels);
  m_trackParams.sampleRate = static_cast<int32_t>(std::min<uint32_t>(header->sampleRate, INT_MAX));
  m_trackParams.bitsPerSample = 16;
  if (m_decoded && m_current) {
    // The fact count, but never more frames than the first data chunk's blocks can hold.
    uint64_t blocks = (static_cast<uint64_t>(m_dataSize) + blockAlign - 1) / blockAlign;
    uint64_t frames = std::min<uint64_t>(header->sampleCount, blocks * m_samplesPerBlock);
    m_trackParams.samples = static_cast<int32_t>(std::min<uint64_t>(frames, INT_MAX));
  }
}

TonoMSWavSubDecoderIMAADPCM::~TonoMSWavSubDecoderIMAADPCM() { TonoFree(m_decoded); }

int TonoMSWavSubDecoderIMAADPCM::DecodeBlock() {
  if (!m_stream || !m_decoded) return 0;
  const int channels = m_trackParams.channels;
  const uint32_t blockAlign = m_header->blockAlign;
  // Track position of the block's first frame, taken from m_blockOffset before the read below
  // advances it.
  const uint32_t blockStart = (m_blockOffset / blockAlign) * m_samplesPerBlock;
  uint32_t toRead = m_blockOffset < m_dataSize ? std::min(blockAlign, m_dataSize - m_blockOffset) : 0;
  int n = toRead > 0 ? m_stream->Read(m_block, static_cast<int>(toRead)) : 0;
  if (n < 0) n = 0;
  m_blockOffset += static_cast<uint32_t>(n);
  // A block cut short before its channel headers has nothing that was really read to decode.
  if (n < m_headerSize) return 0;
  // Bytes past the read are zero, never left over from an earlier block.
  std::memset(m_block + n, 0, sizeof(m_block) - static_cast<size_t>(n));
  // Each channel header carries the start predictor and step index, so a block decodes without its
  // predecessors. The predictor is itself the first output frame.
  for (int c = 0; c < channels; ++c) {
    const unsigned char* h = m_block + 4 * c;
    m_state[c].predictor = static_cast<int16_t>(U16(h));
    m_state[c].stepIndex = h[2];
    m_state[c].reserved = h[3];
    m_decoded[c] = m_state[c].predictor;
  }
  const int payload = n - m_headerSize;
  const unsigned char* p = m_block + m_headerSize;
  int used = 0;
  int groups = 0;
  // Each group is one 32-bit word per channel: 8 frames.
  while (used < payload) {
    for (int c = 0; c < channels; ++c) {
      uint32_t word = U32(p + used);
      used += 4;
      AdpcmState state = m_state[c];
      for (int k = 0; k < 8; ++k) {
        // Low nibbles come first, and the output is interleaved. In stereo, group 1, k = 2, c = 1
        // goes to (1 + 8 + 2) * 2 + 1 = 23.
        m_decoded[(1 + groups * 8 + k) * channels + c] = ImaNibble(state, (word >> (4 * k)) & 15);
      }
      m_state[c] = state;
    }
    ++groups;
  }
  // Groups are counted whole even when the payload ends inside one, so the count is held to the
  // block's capacity and then to the frames left in the track.
  uint32_t frames = std::min<uint32_t>(1 + 8 * groups, m_samplesPerBlock);
  const uint32_t samples = static_cast<uint32_t>(m_trackParams.samples);
  frames = blockStart < samples ? std::min(frames, samples - blockStart) : 0;
  return static_cast<int>(frames);
}

int TonoMSWavSubDecoderIMAADPCM::Decode(void* out, int bytes) {
  const int channels = m_trackParams.channels;
  const uint32_t samples = static_cast<uint32_t>(m_trackParams.samples);
  if (!out || bytes < 1 || !m_decoded || samples == 0) return 0;
  const int frames = bytes / (channels * 2);
  int16_t* dst = static_cast<int16_t*>(out);
  int done = 0;
  int doneAtWrap = -1;
  while (done < frames) {
    // The track ends at its frame count or when the data runs out, whichever comes first. A second
    // wrap without new output in between stops the loop.
    if (m_framesDelivered >= samples || (m_readIndex >= m_blockFrames && m_blockOffset >= m_dataSize)) {
      if (!m_loop || doneAtWrap == done || Seek(0) != 0) break;
      doneAtWrap = done;
      continue;
    }
    // Tested with >= because Seek may set the index beyond the frames of a shortened block.
    if (m_readIndex >= m_blockFrames) {
      m_blockFrames = DecodeBlock();
      m_readIndex = 0;
      if (m_blockFrames <= 0) {
        m_blockOffset = m_dataSize;  // nothing more can come from this data
        continue;
      }
    }
    int n = std::min(m_blockFrames - m_readIndex, frames - done);
    std::memcpy(dst + done * channels, m_decoded + m_readIndex * channels, static_cast<size_t>(n * channels) * 2);
    m_readIndex += n;
    m_framesDelivered += static_cast<uint32_t>(n);
    done += n;
  }
  return done * channels * 2;
}

// Finds the block, then decodes it from its start, since every sample depends on those before it.
// With 505 frames per 256-byte block, frame 1200 is block 2, offset 512, index 190. Unlike the PCM
// version, a frame equal to the length is refused.
int TonoMSWavSubDecoderIMAADPCM::Seek(unsigned int frame) {
  if (frame >= static_cast<uint32_t>(m_trackParams.samples) || !m_stream) return -1;
  const uint32_t blockAlign = m_header->blockAlign;
  uint32_t block = frame / m_samplesPerBlock;
  // Must be set before DecodeBlock, which derives the block's track position and read size from
  // it.
  m_blockOffset = block * blockAlign;
  m_stream->Seek(static_cast<int>(m_dataStart + static_cast<int64_t>(block) * blockAlign), 0);
  m_readIndex = static_cast<int32_t>(frame - block * m_samplesPerBlock);
  m_framesDelivered = frame;
  m_blockFrames = DecodeBlock();
  return 0;
}

bool TonoMSWavSubDecoderIMAADPCM::HasData() {
  return m_framesDelivered < static_cast<uint32_t>(m_trackParams.samples) &&
         (m_blockOffset < m_dataSize || m_readIndex != m_blockFrames);
}

}  // namespace tono
