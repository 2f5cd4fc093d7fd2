// Audio engine speed: the software mixer with 32 looping 3D voices for 60 s of output against
// a plain multiply-accumulate-and-clamp loop over the same buffers (counter "ratio"), and the
// real-time factor of each decoder (counter "realtime_x": seconds of sound per second of work).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TONO/Decoder.h"
#include "TONO/DecoderCompressed.h"
#include "TONO/Driver.h"
#include "TONO/Stream.h"
#include "TONO/TonoAlloc.h"
#include "host/audio/AudioOutput.h"
#include "tools/bake/writers/WavWriter.h"

namespace {

constexpr int kOutputRate = 32000;
constexpr int kSeconds = 60;
constexpr int kCallbackFrames = 1280;  // 40 ms
constexpr int kVoices = 32;

std::string FixtureDir() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/../tests/audio/fixtures/";
}

std::vector<int16_t> Tone(int frames, int rate, double hz) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(9000.0 * std::sin(6.283185307 * hz * i / rate));
  return s;
}

// One emitter's side: four quarter-second buffers cut once from a looping tone and uploaded
// in turn as the voice asks, so the timed loop holds the mix and nothing of the decoding.
struct Feeder {
  tono::DriverSourceInterface* voice = nullptr;
  std::vector<int16_t> source;
  std::vector<std::vector<int16_t>> buffers;
  int next = 0;

  void Prepare(int capacityBytes) {
    buffers.assign(4, std::vector<int16_t>(static_cast<size_t>(capacityBytes) / 2));
    size_t cursor = 0;
    for (std::vector<int16_t>& b : buffers)
      for (int16_t& s : b) {
        s = source[cursor];
        cursor = (cursor + 1) % source.size();
      }
  }
  void Feed() {
    while (voice->NeedData()) {
      std::vector<int16_t>& b = buffers[static_cast<size_t>(next)];
      voice->UploadData(b.data(), static_cast<int>(b.size() * 2));
      next = (next + 1) % 4;
    }
  }
};

struct MixScene {
  tono::DriverInterface* driver = nullptr;
  host::PullAudioOutput* pull = nullptr;
  std::vector<Feeder> feeders;

  MixScene() {
    host::SetAudioOutputKind(host::AudioOutputKind::kPull);
    driver = tono::CreateDriver();
    pull = host::PullAudioOutput::Active();
    feeders.resize(kVoices);
    for (int v = 0; v < kVoices; ++v) {
      // Mixed rates, so most voices take the interpolating road as the game's sounds do.
      const int rate = v % 4 == 0 ? 32000 : v % 4 == 1 ? 22050 : v % 4 == 2 ? 44100 : 11025;
      tono::TrackParams p{1, rate, 16, rate};
      Feeder& f = feeders[static_cast<size_t>(v)];
      f.voice = driver->CreateDriverSource(&p, nullptr, 0);
      f.source = Tone(rate, rate, 110.0 + 37.0 * v);
      const float position[3] = {static_cast<float>(v % 7) - 3.0f, 0.5f, -2.0f - static_cast<float>(v)};
      const float velocity[3] = {0.0f, 0.0f, v % 3 == 0 ? 4.0f : 0.0f};
      const float direction[3] = {0.0f, 0.0f, v % 2 ? 1.0f : 0.0f};
      const float inner = 120.0f, outer = 240.0f, outerGain = 0.3f;
      f.voice->Set3DParameter(8, const_cast<float*>(position));
      f.voice->Set3DParameter(9, const_cast<float*>(velocity));
      f.voice->Set3DParameter(10, const_cast<float*>(direction));
      f.voice->Set3DParameter(4, const_cast<float*>(&inner));
      f.voice->Set3DParameter(5, const_cast<float*>(&outer));
      f.voice->Set3DParameter(6, const_cast<float*>(&outerGain));
      f.voice->SetGain(0.5f);
      f.Prepare(static_cast<tono::DriverCallbackSourceInterface*>(f.voice)->m_ring[0].capacity);
      f.Feed();
      f.voice->Play();
    }
  }
  ~MixScene() {
    for (Feeder& f : feeders) driver->DestroyDriverSource(f.voice);
    tono::TonoDelete(driver);
  }
  // 60 s of output in 40 ms callbacks, refilling the voices between callbacks.
  void Run(std::vector<int16_t>& out) {
    for (int done = 0; done < kOutputRate * kSeconds; done += kCallbackFrames) {
      pull->Render(out.data(), kCallbackFrames);
      for (Feeder& f : feeders) f.Feed();
    }
  }
};

// The same work without the mixer's bookkeeping: every voice's samples times two fixed gains
// into the 32-bit sums, then the clamp, over the same source buffers.
void PlainLoop(const std::vector<Feeder>& feeders, std::vector<int>& acc, std::vector<int16_t>& out) {
  std::vector<size_t> cursors(feeders.size(), 0);
  for (int done = 0; done < kOutputRate * kSeconds; done += kCallbackFrames) {
    std::fill(acc.begin(), acc.end(), 0);
    for (size_t v = 0; v < feeders.size(); ++v) {
      const std::vector<int16_t>& src = feeders[v].source;
      size_t c = cursors[v];
      const int gl = 5000 + static_cast<int>(v), gr = 6000 - static_cast<int>(v);
      for (int i = 0; i < kCallbackFrames; ++i) {
        const int s = src[c];
        if (++c == src.size()) c = 0;
        acc[static_cast<size_t>(2 * i)] += (s * gl) >> 14;
        acc[static_cast<size_t>(2 * i + 1)] += (s * gr) >> 14;
      }
      cursors[v] = c;
    }
    for (size_t i = 0; i < acc.size(); ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Mix32Voices60s(benchmark::State& state) {
  MixScene scene;
  std::vector<int16_t> out(kCallbackFrames * 2);
  for (auto _ : state) {
    scene.Run(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_x"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
  // Every voice must still be playing: a dry voice would make the mix look cheaper than it is.
  int dry = 0;
  for (Feeder& f : scene.feeders) dry += f.voice->GetState() != 1;
  state.counters["dry_voices"] = dry;
}
BENCHMARK(BM_Mix32Voices60s)->Unit(benchmark::kMillisecond);

void BM_PlainLoop32Voices60s(benchmark::State& state) {
  MixScene scene;
  std::vector<int> acc(kCallbackFrames * 2);
  std::vector<int16_t> out(kCallbackFrames * 2);
  for (auto _ : state) PlainLoop(scene.feeders, acc, out);
  state.counters["realtime_x"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainLoop32Voices60s)->Unit(benchmark::kMillisecond);

// Both in one run, so the ratio is read off one line: mixer time / plain loop time.
void BM_MixerOverPlainLoop(benchmark::State& state) {
  MixScene scene;
  std::vector<int> acc(kCallbackFrames * 2);
  std::vector<int16_t> out(kCallbackFrames * 2);
  double mixSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene.Run(out);
    auto t1 = std::chrono::steady_clock::now();
    PlainLoop(scene.feeders, acc, out);
    auto t2 = std::chrono::steady_clock::now();
    mixSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = plainSeconds > 0 ? mixSeconds / plainSeconds : 0;
  state.counters["mix_ms"] = mixSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plainSeconds * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MixerOverPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- decoders ----

std::string ReadFile(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// Decodes 10 s of sound (looping short files) per iteration from a memory stream.
void DecodeBench(benchmark::State& state, const std::string& bytes, tono::DecoderInterface* (*factory)(void*),
                 void* params) {
  tono::StreamMemoryBufferParams p;
  p.data = const_cast<char*>(bytes.data());
  p.size = static_cast<int>(bytes.size());
  tono::StreamInterface* stream = tono::StreamMemoryBufferFactory(&p);
  tono::StreamCursorInterface* sc = stream->CreateNewCursor();
  tono::DecoderInterface* decoder = factory(params);
  tono::DecoderCursorInterface* dc = decoder->CreateNewCursor(sc);
  const tono::TrackParams tp = dc->GetTrackParams();
  if (tp.channels < 1 || tp.sampleRate < 1) {
    state.SkipWithError("fixture did not decode");
  } else {
    dc->SetLoop(true);
    const int frameBytes = tp.channels * tp.bitsPerSample / 8;
    std::vector<unsigned char> out(static_cast<size_t>(tp.sampleRate / 4 * frameBytes));
    const long long target = 10LL * tp.sampleRate * frameBytes;
    for (auto _ : state) {
      long long done = 0;
      while (done < target) {
        int n = dc->Decode(out.data(), static_cast<int>(out.size()));
        if (n <= 0) break;
        done += n;
      }
      benchmark::DoNotOptimize(out.data());
    }
    state.counters["realtime_x"] = benchmark::Counter(10, benchmark::Counter::kIsIterationInvariantRate);
  }
  decoder->DestroyCursor(dc);
  tono::TonoDelete(decoder);
  stream->DestroyCursor(sc);
  tono::TonoDelete(stream);
}

void BM_DecodeRawPcm(benchmark::State& state) {
  std::vector<int16_t> tone = Tone(22050 * 2, 22050, 440);
  std::string bytes(reinterpret_cast<const char*>(tone.data()), tone.size() * 2);
  tono::TrackParams tp{1, 22050, 16, static_cast<int>(tone.size())};
  DecodeBench(state, bytes, tono::DecoderRawFactory, &tp);
}
void BM_DecodeWavPcm(benchmark::State& state) {
  DecodeBench(state, bake::WavPcm16(Tone(22050 * 2, 22050, 440), 1, 22050), tono::DecoderMSWavFactory, nullptr);
}
void BM_DecodeWavImaAdpcm(benchmark::State& state) {
  DecodeBench(state, bake::WavImaAdpcm(Tone(22050 * 2, 22050, 440), 1, 22050, 512), tono::DecoderMSWavFactory,
              nullptr);
}
void BM_DecodeVorbis(benchmark::State& state) {
  DecodeBench(state, ReadFile(FixtureDir() + "tone.ogg"), tono::DecoderStbVorbisFactory, nullptr);
}
void BM_DecodeMusepack(benchmark::State& state) {
  DecodeBench(state, ReadFile(FixtureDir() + "tone.mpc"), tono::DecoderMPC8Factory, nullptr);
}
BENCHMARK(BM_DecodeRawPcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWavPcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWavImaAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMusepack)->Unit(benchmark::kMillisecond);

}  // namespace
