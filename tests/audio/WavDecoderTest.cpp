// The WAV decoder on files written byte by byte from the RIFF description: chunk walking
// (odd pad, extended fmt, unknown chunks, two data chunks), PCM requests and seeks, IMA ADPCM
// blocks with known nibbles, looping, and malformed files that must fail cleanly.
#include <gtest/gtest.h>

#include "AudioTestUtil.h"
#include "TONO/DecoderMSWav.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/WavWriter.h"

namespace {

using audio_test::Decoded;
using bake::ByteWriter;

// Appends a fmt chunk: an 8-byte chunk header, the 16 fixed bytes, then zeros up to size. No pad
// byte is written, so size must be even. Fields are not checked against each other, which lets the
// malformed cases below use it too.
ByteWriter& Fmt(ByteWriter& w, int tag, int channels, int rate, int align, int bits, int size = 16) {
  w.Bytes("fmt ", 4).U32(static_cast<uint32_t>(size)).U16(static_cast<uint32_t>(tag));
  w.U16(static_cast<uint32_t>(channels)).U32(static_cast<uint32_t>(rate)).U32(static_cast<uint32_t>(rate * align));
  w.U16(static_cast<uint32_t>(align)).U16(static_cast<uint32_t>(bits));
  return w.Zeros(size > 16 ? static_cast<size_t>(size - 16) : 0);
}

ByteWriter& Data16(ByteWriter& w, std::initializer_list<int> samples) {
  w.Bytes("data", 4).U32(static_cast<uint32_t>(samples.size() * 2));
  for (int s : samples) w.S16(s);
  return w;
}

// The RIFF size counts what follows it: the four bytes of WAVE plus the body. The chunks of
// TwoChunkWav(16) take 76 bytes, so the field holds 80.
std::string Riff(ByteWriter& body) {
  ByteWriter w;
  w.Bytes("RIFF", 4).U32(static_cast<uint32_t>(body.Size() + 4)).Bytes("WAVE", 4).Bytes(body.Data().data(), body.Size());
  return w.AsString();
}

// Mono 16-bit PCM with an 18-byte fmt, a 3-byte list chunk (odd: one pad byte), and two
// data chunks of 3 and 4 samples.
std::string TwoChunkWav(int fmtSize) {
  ByteWriter b;
  Fmt(b, 1, 1, 22050, 2, 16, fmtSize);
  // The size leaves out the pad byte; a walk that forgot the pad would look for the next chunk
  // header one byte too early.
  b.Bytes("LIST", 4).U32(3).Bytes("abc", 3).U8(0);
  Data16(b, {1, 2, 3});
  // Keeps the two data chunks apart in the file: a reader that ran on past the first one would
  // return this header and 0xBEEF as samples.
  b.Bytes("junk", 4).U32(2).U16(0xBEEF);
  Data16(b, {4, 5, 6, 7});
  return Riff(b);
}

TEST(WavPcm, ChunkWalkAndTwoDataChunks) {
  for (int fmtSize : {16, 18, 40}) {
    Decoded d(TwoChunkWav(fmtSize), tono::DecoderMSWavFactory);
    const tono::TrackParams& p = d.cursor->GetTrackParams();
    EXPECT_EQ(p.channels, 1);
    EXPECT_EQ(p.sampleRate, 22050);
    EXPECT_EQ(p.bitsPerSample, 16);
    EXPECT_EQ(p.samples, 7) << fmtSize;
    EXPECT_EQ(d.ReadAll16(2), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7})) << fmtSize;
    EXPECT_FALSE(d.cursor->HasData());
  }
}

TEST(WavPcm, SeekIntoSecondChunkAndToTheEnd) {
  Decoded d(TwoChunkWav(18), tono::DecoderMSWavFactory);
  ASSERT_EQ(d.cursor->Seek(4), 0);
  EXPECT_EQ(d.ReadAll16(), (std::vector<int16_t>{5, 6, 7}));
  ASSERT_EQ(d.cursor->Seek(2), 0);
  // Frame 2 is the last of the first chunk, so this read crosses into the second.
  EXPECT_EQ(d.Read16(2), (std::vector<int16_t>{3, 4}));
  EXPECT_EQ(d.cursor->Seek(7), 0);  // PCM accepts the end itself
  EXPECT_FALSE(d.cursor->HasData());
  EXPECT_EQ(d.Read16(4).size(), 0u);
  EXPECT_EQ(d.cursor->Seek(8), -1);
}

TEST(WavPcm, LoopWrapsInsideOneRequestAcrossChunks) {
  Decoded d(TwoChunkWav(16), tono::DecoderMSWavFactory);
  d.cursor->SetLoop(true);
  EXPECT_EQ(d.Read16(10), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 1, 2, 3}));
}

TEST(WavPcm, RequestsAreWholeFrames) {
  std::vector<int16_t> samples(2000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
  Decoded d(bake::WavPcm16(samples, 2, 44100), tono::DecoderMSWavFactory);
  std::vector<char> out(1001);
  // A stereo 16-bit frame is 4 bytes, so 1001 bytes hold 250 whole frames. The source has 4000
  // bytes, so its end does not limit the result.
  EXPECT_EQ(d.cursor->Decode(out.data(), 1001), 1000);
}

TEST(WavPcm, FileStreamMatchesMemory) {
  std::string path = audio_test::TempPath("two_chunks.wav");
  ASSERT_TRUE(audio_test::WriteFile(path, TwoChunkWav(40)));
  // A char pointer is taken as a path, while the other tests pass a std::string holding the file's
  // bytes.
  Decoded d(path.c_str(), tono::DecoderMSWavFactory);
  EXPECT_EQ(d.cursor->GetTrackParams().samples, 7);
  ASSERT_EQ(d.cursor->Seek(5), 0);
  EXPECT_EQ(d.ReadAll16(), (std::vector<int16_t>{6, 7}));
}

// One mono IMA ADPCM block: header predictor 0, step index 0, then the word 0x0000F807
// (nibbles 7, 0, 8, F, 0, 0, 0, 0, low first), worked through the IMA tables by hand.
std::string KnownImaBlock(int predictor, uint32_t word, uint32_t factFrames) {
  ByteWriter b;
  // Size 20 leaves four zero bytes after the fixed fields: two little-endian 16-bit values, of
  // which only the low bytes need patching. Nine samples per block are one from the block header
  // plus eight nibbles; the 4-byte header and the 4-byte word make the block align of 8.
  Fmt(b, 0x11, 1, 8000, 8, 4, 20);
  b.Data()[b.Size() - 4] = 2;  // extra bytes: 2
  b.Data()[b.Size() - 2] = 9;  // samples per block
  b.Bytes("fact", 4).U32(4).U32(factFrames);
  b.Bytes("data", 4).U32(8).S16(predictor).U8(0).U8(0).U32(word);
  return Riff(b);
}

TEST(WavIma, KnownNibbles) {
  Decoded d(KnownImaBlock(0, 0x0000F807u, 9), tono::DecoderMSWavFactory);
  const tono::TrackParams& p = d.cursor->GetTrackParams();
  EXPECT_EQ(p.bitsPerSample, 16);
  EXPECT_EQ(p.samples, 9);
  // The header predictor is the first sample. Nibble 7 at step 7 adds 0 + 7 + 3 + 1 = 11 and lifts
  // the step to 16; nibble 0 adds 16 >> 3 = 2; nibble 8 at step 14 takes 1 off; nibble F at step
  // 13 takes 1 + 13 + 6 + 3 = 23 off, giving -11. The last four nibbles add 3, 3, 2 and 2 as the
  // step shrinks from 28.
  EXPECT_EQ(d.ReadAll16(4), (std::vector<int16_t>{0, 11, 13, 12, -11, -8, -5, -3, -1}));
}

TEST(WavIma, PredictorClampsAtFullScale) {
  // Nibble 7 from 32767 would overflow; nibble F (step 16 now) then takes 2 + 16 + 8 + 4 off.
  Decoded d(KnownImaBlock(32767, 0x000000F7u, 3), tono::DecoderMSWavFactory);
  // The fact count of 3 ends the output after the header sample and two nibbles, though the block
  // holds six more.
  EXPECT_EQ(d.ReadAll16(), (std::vector<int16_t>{32767, 32767, 32767 - 30}));
}

TEST(WavIma, SamplesPerBlock) {
  // Mono: the 4-byte header gives one sample and the other 252 bytes two each, 505 in all. Stereo:
  // 8 header bytes, then 2040 bytes shared by two channels, so 2040 + 1 frames.
  EXPECT_EQ(bake::ImaSamplesPerBlock(1, 256), 505);
  EXPECT_EQ(bake::ImaSamplesPerBlock(2, 2048), 2041);
  std::vector<int16_t> stereo(2041 * 2 * 2, 0);
  Decoded d(bake::WavImaAdpcm(stereo, 2, 44100, 2048), tono::DecoderMSWavFactory);
  auto* sub = static_cast<tono::TonoMSWavSubDecoderIMAADPCM*>(
      static_cast<tono::DecoderMSWavCursor*>(d.cursor)->m_subDecoder);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->m_samplesPerBlock, 2041u);
  EXPECT_EQ(d.ReadAll16(777).size(), 2041u * 2 * 2);
}

// Channels lie 3000 apart, so swapped ones would miss the tolerances by far. Values fit 16 bits up
// to about 2200 frames.
std::vector<int16_t> Ramp(int frames, int channels) {
  std::vector<int16_t> s(static_cast<size_t>(frames * channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s[static_cast<size_t>(i * channels + c)] = static_cast<int16_t>(i * 20 - 12000 - c * 3000);
  return s;
}

TEST(WavIma, SeekLastFrameEndAndLoop) {
  const int frames = 1200;  // 3 blocks of 505, the last one partly used
  std::string wav = bake::WavImaAdpcm(Ramp(frames, 1), 1, 22050, 256);
  Decoded whole(wav, tono::DecoderMSWavFactory);
  std::vector<int16_t> all = whole.ReadAll16(333);
  ASSERT_EQ(all.size(), static_cast<size_t>(frames));
  // The encoder tracks a slow ramp closely.
  for (int i = 0; i < frames; i += 97) EXPECT_NEAR(all[static_cast<size_t>(i)], i * 20 - 12000, 64) << i;

  Decoded d(wav, tono::DecoderMSWavFactory);
  ASSERT_EQ(d.cursor->Seek(frames - 1), 0);
  EXPECT_EQ(d.Read16(10), (std::vector<int16_t>{all.back()}));
  EXPECT_EQ(d.cursor->Seek(frames), -1);
  // Frame 600 is 95 frames into the second block. ADPCM samples build on those before them, so
  // matching the straight read takes decoding from that block's header.
  ASSERT_EQ(d.cursor->Seek(600), 0);
  EXPECT_EQ(d.Read16(3), (std::vector<int16_t>{all[600], all[601], all[602]}));

  // Looping wraps inside one request without a gap.
  ASSERT_EQ(d.cursor->Seek(frames - 2), 0);
  d.cursor->SetLoop(true);
  // The third block has 190 used frames and 315 spare ones; the wrap must come at frame 1200, not
  // at the end of the block.
  EXPECT_EQ(d.Read16(4), (std::vector<int16_t>{all[frames - 2], all[frames - 1], all[0], all[1]}));
}

TEST(WavIma, StereoRoundTrip) {
  std::vector<int16_t> src = Ramp(700, 2);
  Decoded d(bake::WavImaAdpcm(src, 2, 22050, 512), tono::DecoderMSWavFactory);
  std::vector<int16_t> out = d.ReadAll16(100);
  ASSERT_EQ(out.size(), src.size());
  for (size_t i = 0; i < src.size(); i += 51) EXPECT_NEAR(out[i], src[i], 96) << i;
}

// Block align 2048 is accepted above, 4096 is not. The refused file still gives a cursor, but one
// without channels or data.
TEST(WavIma, OversizedBlockAlignIsRefused) {
  std::vector<int16_t> src(5000, 100);
  Decoded d(bake::WavImaAdpcm(src, 1, 22050, 4096), tono::DecoderMSWavFactory);
  EXPECT_EQ(d.cursor->GetTrackParams().channels, 0);
  EXPECT_EQ(d.Read16(100).size(), 0u);
  EXPECT_EQ(d.cursor->Seek(0), -1);
}

TEST(WavIma, BlockCutBeforeItsHeaderYieldsNothingFurther) {
  std::string wav = bake::WavImaAdpcm(Ramp(1010, 1), 1, 22050, 256);  // two full blocks
  // Cut inside the second block's 4-byte header.
  std::string cut = wav.substr(0, wav.size() - 256 + 2);
  Decoded d(cut, tono::DecoderMSWavFactory);
  std::vector<int16_t> out = d.ReadAll16(300);
  // The sizes in the headers still promise the whole second block, so the decoder has to notice by
  // itself that the bytes run out.
  EXPECT_EQ(out.size(), 505u);
  d.cursor->SetLoop(true);
  EXPECT_EQ(d.Read16(10).size(), 10u);  // a loop restarts from the first block
}

struct BadCase {
  const char* name;
  std::string bytes;
};

TEST(WavBadInput, FailsWithoutCrashing) {
  ByteWriter fmtOnly;
  Fmt(fmtOnly, 1, 1, 8000, 2, 16);
  ByteWriter unknownTag;
  Fmt(unknownTag, 3, 1, 8000, 4, 32);
  Data16(unknownTag, {1, 2});
  ByteWriter zeroChannels;
  Fmt(zeroChannels, 1, 0, 8000, 0, 16);
  Data16(zeroChannels, {1, 2});
  ByteWriter lyingAlign;
  Fmt(lyingAlign, 1, 2, 8000, 0, 16);
  Data16(lyingAlign, {1, 2});
  ByteWriter noFact;
  Fmt(noFact, 0x11, 1, 8000, 256, 4);
  noFact.Bytes("data", 4).U32(256).Zeros(256);
  std::string good = TwoChunkWav(16);
  const BadCase cases[] = {
      {"empty", ""},
      {"riff only", "RIFF"},
      {"not wave", "RIFF\x10\0\0\0AVI fmt "},
      {"fmt only", Riff(fmtOnly)},
      {"unknown tag", Riff(unknownTag)},
      {"zero channels", Riff(zeroChannels)},
      {"lying block align", Riff(lyingAlign)},
      {"ima without fact", Riff(noFact)},
      {"truncated header", good.substr(0, 30)},
  };
  for (const BadCase& c : cases) {
    Decoded d(c.bytes, tono::DecoderMSWavFactory);
    ASSERT_NE(d.cursor, nullptr) << c.name;
    EXPECT_EQ(d.cursor->GetTrackParams().samples, 0) << c.name;
    EXPECT_EQ(d.Read16(16).size(), 0u) << c.name;
    EXPECT_FALSE(d.cursor->HasData()) << c.name;
    // With no frames to return to, looping must end the request empty instead of wrapping for
    // ever.
    d.cursor->SetLoop(true);
    EXPECT_EQ(d.Read16(16).size(), 0u) << c.name;
  }
}

TEST(WavBadInput, ChunkSizesPastTheEndAreBounded) {
  ByteWriter b;
  Fmt(b, 1, 1, 8000, 2, 16);
  b.Bytes("data", 4).U32(0x7FFFFFF0).S16(10).S16(20).S16(30);
  Decoded d(Riff(b), tono::DecoderMSWavFactory);
  // The chunk claims almost 2 GiB but only 6 bytes follow, so the count comes from those. The loop
  // below wraps at the same bound.
  EXPECT_EQ(d.cursor->GetTrackParams().samples, 3);
  EXPECT_EQ(d.ReadAll16(), (std::vector<int16_t>{10, 20, 30}));
  d.cursor->SetLoop(true);
  EXPECT_EQ(d.Read16(5), (std::vector<int16_t>{10, 20, 30, 10, 20}));
}

}  // namespace
