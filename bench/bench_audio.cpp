// Audio engine speed: the software mixer with 32 looping 3D voices for 60 s of output against
// a plain loop that resamples and ramps the same voices at the same rates and gains (counter
// "ratio"), and the real-time factor of each decoder (counter "realtime_x": seconds of sound
// per second of work).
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

// The same voices' work without the mixer's bookkeeping (rings, records, work-buffer copies,
// per-call 3D gains): each voice at its own rate through the mixer's Q14 linear interpolation
// (the in-place road when the rate is exactly 1.0), its gains ramped over the first 128 frames
// of every call as the mixer's are, summed into 32-bit sums and clamped once.
struct PlainVoice {
  std::vector<int16_t> samples;  // the voice's looping source with the frames a call may run past
  size_t length = 0;             // frames of the loop itself
  int32_t rate = 16384;          // Q14 source frames per output frame
  int32_t targetLeft = 0, targetRight = 0;
  int32_t left = 0, right = 0;   // current gains, Q14
  int64_t position = 0;          // Q14 frames into the loop
};

std::vector<PlainVoice> PlainVoices(std::vector<Feeder>& feeders) {
  std::vector<PlainVoice> voices(feeders.size());
  for (size_t v = 0; v < feeders.size(); ++v) {
    auto* voice = static_cast<tono::DriverCallbackSourceInterface*>(feeders[v].voice);
    PlainVoice& p = voices[v];
    p.length = feeders[v].source.size();
    p.samples = feeders[v].source;
    const size_t guard = static_cast<size_t>(kCallbackFrames) * 2 + 2;
    for (size_t k = 0; k < guard; ++k) p.samples.push_back(feeders[v].source[k % p.length]);
    // The mixer's own rate and target gains for this voice (the listener stays put).
    p.rate = static_cast<int32_t>((((static_cast<int64_t>(voice->m_step) * voice->m_pitch) >> 14) *
                                   voice->GetDopplerPitch()) >> 14);
    int panLeft = 0, panRight = 0;
    voice->GetStereoPanning(&panLeft, &panRight);
    const int64_t total = (((static_cast<int64_t>(voice->GetDistanceGain()) * voice->m_gain) >> 14) *
                           voice->GetDirectionalGain()) >> 14;
    p.targetLeft = static_cast<int32_t>((total * panLeft) >> 14);
    p.targetRight = static_cast<int32_t>((total * panRight) >> 14);
  }
  return voices;
}

// One voice's call into the sums: the first 128 frames move the gains when they ramp.
template <typename SampleAt>
void Accumulate(int* acc, SampleAt sampleAt, bool ramp, int32_t incLeft, int32_t incRight, PlainVoice* p) {
  int32_t gl = p->left, gr = p->right;
  int i = 0;
  if (ramp) {
    for (; i < 128 && i < kCallbackFrames; ++i) {
      const int s = sampleAt(i);
      acc[2 * i] += (s * gl) >> 14;
      acc[2 * i + 1] += (s * gr) >> 14;
      gl += incLeft;
      gr += incRight;
    }
  }
  for (; i < kCallbackFrames; ++i) {
    const int s = sampleAt(i);
    acc[2 * i] += (s * gl) >> 14;
    acc[2 * i + 1] += (s * gr) >> 14;
  }
  p->left = gl;
  p->right = gr;
}

// One mix first, so that the voices hold the listener their 3D gains are computed against.
std::vector<PlainVoice> PlainVoicesAfterFirstMix(MixScene& scene) {
  std::vector<int16_t> out(kCallbackFrames * 2);
  scene.pull->Render(out.data(), kCallbackFrames);
  for (Feeder& f : scene.feeders) f.Feed();
  return PlainVoices(scene.feeders);
}

void PlainLoop(std::vector<PlainVoice>& voices, std::vector<int>& acc, std::vector<int16_t>& out) {
  for (PlainVoice& p : voices) p.left = p.right = p.position = 0;
  for (int done = 0; done < kOutputRate * kSeconds; done += kCallbackFrames) {
    std::fill(acc.begin(), acc.end(), 0);
    for (PlainVoice& p : voices) {
      const int32_t dl = p.targetLeft - p.left, dr = p.targetRight - p.right;
      const bool ramp = dl < -127 || dl > 127 || dr < -127 || dr > 127;
      const int32_t incLeft = ramp ? dl / 128 : 0, incRight = ramp ? dr / 128 : 0;
      const size_t base = static_cast<size_t>(p.position >> 14);
      const int32_t phase = static_cast<int32_t>(p.position & 16383);
      const int16_t* src = p.samples.data() + base;
      if (ramp || p.left != 0 || p.right != 0) {
        if (p.rate == 16384) {
          Accumulate(acc.data(), [src](int i) { return static_cast<int>(src[i]); }, ramp, incLeft, incRight, &p);
        } else {
          const int32_t rate = p.rate;
          Accumulate(acc.data(),
                     [src, phase, rate](int i) {
                       const int32_t at = phase + i * rate;
                       const int s0 = src[at >> 14], s1 = src[(at >> 14) + 1];
                       return s0 + (((s1 - s0) * (at & 16383)) >> 14);
                     },
                     ramp, incLeft, incRight, &p);
        }
      }
      p.position += static_cast<int64_t>(p.rate) * kCallbackFrames;
      const int64_t loop = static_cast<int64_t>(p.length) << 14;
      while (p.position >= loop) p.position -= loop;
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
  std::vector<PlainVoice> voices = PlainVoicesAfterFirstMix(scene);
  for (auto _ : state) PlainLoop(voices, acc, out);
  state.counters["realtime_x"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainLoop32Voices60s)->Unit(benchmark::kMillisecond);

// Both in one run, so the ratio is read off one line: mixer time / plain loop time.
void BM_MixerOverPlainLoop(benchmark::State& state) {
  MixScene scene;
  std::vector<int> acc(kCallbackFrames * 2);
  std::vector<int16_t> out(kCallbackFrames * 2);
  double mixSeconds = 0, plainSeconds = 0;
  std::vector<PlainVoice> voices = PlainVoicesAfterFirstMix(scene);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    scene.Run(out);
    auto t1 = std::chrono::steady_clock::now();
    PlainLoop(voices, acc, out);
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
