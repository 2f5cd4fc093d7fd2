// The raw PCM decoder, and the Vorbis and Musepack decoders on small committed fixtures
// (tone.ogg, tone_mono.ogg and tone.mpc: 0.25 s of 440/660 Hz, made once with oggenc and
// mpcenc): lengths, restarts, looping, the stdio shim, and garbage input.
#include <gtest/gtest.h>

#include <cstring>

#include "AudioTestUtil.h"
#include "TONO/DecoderCompressed.h"
#include "tools/bake/writers/WavWriter.h"

namespace tono {
// Declared by hand so the tests can call the shim directly. The parameter types have to match the
// definitions, or the link fails.
int VorbisFgetc(StreamCursorInterface* cursor);
long VorbisFtell(StreamCursorInterface* cursor);
int VorbisFseek(StreamCursorInterface* cursor, long offset, int origin);
}  // namespace tono

namespace {

using audio_test::Decoded;

// Returns an empty string when the file cannot be opened, so a test that relies on the contents
// has to check first. Appending by count keeps zero bytes inside the data.
std::string ReadFixture(const char* name) {
  std::string path = audio_test::Fixture(name);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string bytes;
  if (!f) return bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// Byte i holds i modulo 256, so a byte that comes back tells where it was read: offset 998 gives
// 998 - 3 * 256 = 230.
std::string Bytes1000() {
  std::string s(1000, '\0');
  for (int i = 0; i < 1000; ++i) s[static_cast<size_t>(i)] = static_cast<char>(i & 0xFF);
  return s;
}

TEST(RawDecoder, SeekBoundsAndLoop) {
  // One channel of 16 bits makes 2 bytes a sample, so 500 samples cover the 1000 bytes exactly.
  // Seek counts samples, the stream cursor's Tell counts bytes.
  tono::TrackParams params;
  params.channels = 1;
  params.sampleRate = 8000;
  params.bitsPerSample = 16;
  params.samples = 500;
  Decoded d(Bytes1000(), tono::DecoderRawFactory, &params);
  EXPECT_EQ(d.decoder->GetType(), 0);
  EXPECT_EQ(static_cast<tono::TrackParams*>(d.decoder->GetParam())->samples, 500);
  EXPECT_EQ(d.cursor->GetTrackParams().sampleRate, 8000);
  // The position just past the last sample is a valid target, 500 * 2 = byte 1000, and leaves no
  // data; one sample further is refused.
  EXPECT_EQ(d.cursor->Seek(500), 0);
  EXPECT_EQ(d.streamCursor->Tell(), 1000);
  EXPECT_FALSE(d.cursor->HasData());
  EXPECT_EQ(d.cursor->Seek(501), -1);

  // Decode wraps inside one request.
  ASSERT_EQ(d.cursor->Seek(499), 0);
  d.cursor->SetLoop(true);
  unsigned char out[6] = {};
  // Sample 499 starts at byte 998, so the request takes bytes 998 and 999 and then 0 to 3 from the
  // start: out[2] is the first byte after the wrap.
  EXPECT_EQ(d.cursor->Decode(out, 6), 6);
  EXPECT_EQ(out[0], 998 & 0xFF);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[5], 3);

  // DecodeRef lends memory, stops at the end and rewinds for the next call.
  ASSERT_TRUE(d.cursor->AllowBufferReference());
  ASSERT_EQ(d.cursor->Seek(498), 0);
  void* ref = nullptr;
  // Looping is still on, but only bytes 996 to 999 lie in one piece before the end, so a request
  // for 10 comes back short instead of wrapping.
  EXPECT_EQ(d.cursor->DecodeRef(ref, 10), 4);
  EXPECT_EQ(static_cast<unsigned char*>(ref)[0], 996 & 0xFF);
  EXPECT_EQ(d.streamCursor->Tell(), 0);
}

TEST(RawDecoder, FileStreamEndsOneByteEarly) {
  std::string path = audio_test::TempPath("raw1000.bin");
  ASSERT_TRUE(audio_test::WriteFile(path, Bytes1000()));
  // With one channel of 8 bits a sample is one byte, so Seek(999) lands on the last byte. A file
  // cursor already reports the end there, and HasData follows it although that byte is unread.
  tono::TrackParams params{1, 8000, 8, 1000};
  Decoded d(path.c_str(), tono::DecoderRawFactory, &params);
  EXPECT_FALSE(d.cursor->AllowBufferReference());
  ASSERT_EQ(d.cursor->Seek(999), 0);
  EXPECT_FALSE(d.cursor->HasData());
}

TEST(VorbisShim, SeekEndCountsFromTheEndOfTheData) {
  std::string bytes = Bytes1000();
  Decoded d(bytes, tono::DecoderRawFactory);
  tono::StreamCursorInterface* c = d.streamCursor;
  // The stream's own origin 2 counts back from the last byte, so offset 0 would land on 999. The
  // shim has to give the stdio meaning, where 0 is 1000 and -2 is 998.
  EXPECT_EQ(tono::VorbisFseek(c, 0, SEEK_END), 0);
  EXPECT_EQ(tono::VorbisFtell(c), 1000);  // the whole length, not one byte short
  EXPECT_EQ(tono::VorbisFgetc(c), -1);
  EXPECT_EQ(tono::VorbisFseek(c, -2, SEEK_END), 0);
  EXPECT_EQ(tono::VorbisFgetc(c), 998 & 0xFF);
  EXPECT_EQ(tono::VorbisFseek(c, 5, SEEK_CUR), -1);  // past the end: refused, position kept
  EXPECT_EQ(tono::VorbisFtell(c), 999);
  EXPECT_EQ(tono::VorbisFseek(nullptr, 0, SEEK_SET), -1);
}

struct CompressedCase {
  const char* file;
  audio_test::DecoderFactory factory;
  int type;
  int channels;
  int rate;
};

class Compressed : public ::testing::TestWithParam<CompressedCase> {};

TEST_P(Compressed, LengthAndRestartOnMemoryAndFile) {
  const CompressedCase& c = GetParam();
  std::string bytes = ReadFixture(c.file);
  ASSERT_FALSE(bytes.empty());
  std::string path = audio_test::Fixture(c.file);
  Decoded mem(bytes, c.factory);
  Decoded file(path.c_str(), c.factory);
  // The two stream kinds report their end differently, a file cursor already on the last byte, so
  // a decoder relying on that could lose samples on the file alone.
  for (Decoded* d : {&mem, &file}) {
    EXPECT_EQ(d->decoder->GetType(), c.type);
    const tono::TrackParams& p = d->cursor->GetTrackParams();
    EXPECT_EQ(p.channels, c.channels);
    EXPECT_EQ(p.sampleRate, c.rate);
    EXPECT_EQ(p.bitsPerSample, 16);
    std::vector<int16_t> all = d->ReadAll16(777);
    EXPECT_EQ(static_cast<int>(all.size()), p.samples * p.channels) << c.file;
    EXPECT_FALSE(d->cursor->HasData());
    // The tone is there: not silent, not clipped.
    int peak = 0;
    for (int16_t s : all) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 4000);
    EXPECT_LT(peak, 16000);
  }
  EXPECT_EQ(mem.cursor->GetTrackParams().samples, file.cursor->GetTrackParams().samples);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Compressed,
                         ::testing::Values(CompressedCase{"tone.ogg", tono::DecoderStbVorbisFactory, 2, 2, 44100},
                                           CompressedCase{"tone_mono.ogg", tono::DecoderStbVorbisFactory, 2, 1, 22050},
                                           CompressedCase{"tone.mpc", tono::DecoderMPC8Factory, 3, 2, 44100}));

TEST(Vorbis, ExpectedLengthAndSeekToStart) {
  Decoded d(audio_test::Fixture("tone.ogg").c_str(), tono::DecoderStbVorbisFactory);
  EXPECT_EQ(d.cursor->GetTrackParams().samples, 11025);
  std::vector<int16_t> first = d.Read16(500);
  d.ReadAll16();
  // Sample 1 is refused but 0 is accepted, even after reading to the end. Identical samples
  // afterwards show that the decoder state was reset along with the position.
  EXPECT_EQ(d.cursor->Seek(1), -1);
  ASSERT_EQ(d.cursor->Seek(0), 0);
  EXPECT_TRUE(d.cursor->HasData());
  EXPECT_EQ(d.Read16(500), first);
}

TEST(Vorbis, LoopRewindsAfterTheLastFrame) {
  Decoded d(audio_test::Fixture("tone_mono.ogg").c_str(), tono::DecoderStbVorbisFactory);
  const int samples = d.cursor->GetTrackParams().samples;
  EXPECT_EQ(samples, 5000);
  std::vector<int16_t> first = d.Read16(200);
  ASSERT_EQ(d.cursor->Seek(0), 0);
  d.cursor->SetLoop(true);
  int delivered = 0;
  // One call may deliver less than asked, so the pieces are summed until exactly one pass is out.
  // The guard turns a stalled decoder into a failed check instead of an endless loop.
  for (int guard = 0; delivered < samples && guard < 1000; ++guard) delivered += static_cast<int>(d.Read16(samples - delivered).size());
  EXPECT_EQ(delivered, samples);
  EXPECT_EQ(d.Read16(200), first);
}

TEST(Musepack, RateOverrideAndLoop) {
  std::string bytes = ReadFixture("tone.mpc");
  int rate = 22050;
  Decoded overridden(bytes, tono::DecoderMPC8Factory, &rate);
  EXPECT_EQ(overridden.cursor->GetTrackParams().sampleRate, 22050);
  // A rate of zero or below is ignored and the file's own 44100 stands.
  for (int r : {-1, 0}) {
    Decoded d(bytes, tono::DecoderMPC8Factory, &r);
    EXPECT_EQ(d.cursor->GetTrackParams().sampleRate, 44100);
  }
  Decoded d(bytes, tono::DecoderMPC8Factory);
  const int samples = d.cursor->GetTrackParams().samples;
  // This cursor refuses even a seek to the start, so looping is the way back to it below.
  EXPECT_EQ(d.cursor->Seek(0), -1);
  std::vector<int16_t> first = d.Read16(300);
  d.cursor->SetLoop(true);
  // The sum spells out two parts of one request: samples - 300 up to the end, then 300 after the
  // rewind. The last 300 * 2 channels = 600 values therefore have to equal first.
  std::vector<int16_t> rest = d.Read16(samples - 300 + 300);
  ASSERT_EQ(static_cast<int>(rest.size()), samples * 2);
  EXPECT_EQ(std::vector<int16_t>(rest.end() - 600, rest.end()), first);
}

// Scaling is by 32768 and truncates toward zero: -0.00002 * 32768 is about -0.66, which rounding
// would turn into -1. At the top, 1.0 gives 32768 and has to be limited to 32767.
TEST(Musepack, FloatConversion) {
  EXPECT_EQ(tono::DecoderMPC8Cursor::ToShort(1.0f), 32767);
  EXPECT_EQ(tono::DecoderMPC8Cursor::ToShort(-1.0f), -32768);
  EXPECT_EQ(tono::DecoderMPC8Cursor::ToShort(0.99999f), 32767);
  EXPECT_EQ(tono::DecoderMPC8Cursor::ToShort(-2.5f), -32768);
  EXPECT_EQ(tono::DecoderMPC8Cursor::ToShort(0.5f), 16384);
  EXPECT_EQ(tono::DecoderMPC8Cursor::ToShort(-0.00002f), 0);
}

TEST(CompressedBadInput, GarbageGivesZeroParameters) {
  std::string ogg = ReadFixture("tone.ogg");
  std::string mpc = ReadFixture("tone.mpc");
  std::string garbage(3000, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919u) >> 3);
  std::string badOgg = "OggS" + garbage;
  std::string badMpc = "MPCK" + garbage;
  // For each format: noise, noise behind the right magic, a file cut off near its start, and no
  // bytes at all.
  struct Case {
    const char* name;
    std::string bytes;
    audio_test::DecoderFactory factory;
  } cases[] = {
      {"garbage ogg", garbage, tono::DecoderStbVorbisFactory}, {"ogg magic", badOgg, tono::DecoderStbVorbisFactory},
      {"cut ogg", ogg.substr(0, 100), tono::DecoderStbVorbisFactory}, {"empty ogg", "", tono::DecoderStbVorbisFactory},
      {"garbage mpc", garbage, tono::DecoderMPC8Factory},     {"mpc magic", badMpc, tono::DecoderMPC8Factory},
      {"cut mpc", mpc.substr(0, 20), tono::DecoderMPC8Factory}, {"empty mpc", "", tono::DecoderMPC8Factory},
  };
  for (Case& c : cases) {
    Decoded d(c.bytes, c.factory);
    // Bad input still yields a cursor; the failure shows as zero parameters and a Decode that
    // returns 0. The assert stops the test before a null pointer is used.
    ASSERT_NE(d.cursor, nullptr) << c.name;
    EXPECT_EQ(d.cursor->GetTrackParams().channels, 0) << c.name;
    EXPECT_EQ(d.cursor->GetTrackParams().samples, 0) << c.name;
    EXPECT_FALSE(d.cursor->HasData()) << c.name;
    std::vector<char> out(400);
    EXPECT_EQ(d.cursor->Decode(out.data(), 400), 0) << c.name;
  }
}

TEST(CompressedBadInput, CorruptBodyEndsWithoutCrashing) {
  for (const char* name : {"tone.ogg", "tone.mpc"}) {
    std::string bytes = ReadFixture(name);
    // Keep the headers, scramble the audio.
    for (size_t i = bytes.size() / 2; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    Decoded d(bytes, std::strstr(name, "ogg") ? tono::DecoderStbVorbisFactory : tono::DecoderMPC8Factory);
    std::vector<int16_t> all = d.ReadAll16(500);
    // Damaged frames may shorten the output, but it must not exceed the stated length. The factor
    // 2 is the channel count of both fixtures.
    EXPECT_LE(all.size(), static_cast<size_t>(d.cursor->GetTrackParams().samples * 2)) << name;
  }
}

TEST(DumpSound, DescribesWhatTheDecodersSee) {
  std::string text;
  ASSERT_TRUE(bake::DescribeSoundFile(audio_test::Fixture("tone.ogg"), &text));
  EXPECT_EQ(text, "Ogg Vorbis, decoder type 2, 44100 Hz, 2 channels, 16 bits, 11025 samples (0.250 s)");
  ASSERT_TRUE(bake::DescribeSoundFile(audio_test::Fixture("tone.mpc"), &text));
  EXPECT_NE(text.find("Musepack, decoder type 3, 44100 Hz, 2 channels"), std::string::npos) << text;
  std::string wav = audio_test::TempPath("dump.wav");
  ASSERT_TRUE(audio_test::WriteFile(wav, bake::WavImaAdpcm(std::vector<int16_t>(1000, 5), 1, 22050, 256)));
  ASSERT_TRUE(bake::DescribeSoundFile(wav, &text));
  EXPECT_EQ(text, "WAV IMA ADPCM, decoder type 1, 22050 Hz, 1 channel, 16 bits, 1000 samples (0.045 s)");
  std::string bad = audio_test::TempPath("dump.bin");
  ASSERT_TRUE(audio_test::WriteFile(bad, "RIFF\x04\0\0\0WAVX"));
  EXPECT_FALSE(bake::DescribeSoundFile(bad, &text));
  EXPECT_FALSE(bake::DescribeSoundFile(audio_test::TempPath("missing.wav"), &text));
}

}  // namespace
