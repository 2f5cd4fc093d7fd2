// The demo bundle's sounds: short generated effects at the numbers the menus, the HUD and the
// showcase play, a steady drone and looping music tracks, written as 16-bit PCM WAV files named "s/s%d" in
// the bundle, the names the sound manager loads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/Paths.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/WavWriter.h"

namespace bake {
namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A tone sweeping from f0 to f1 Hz with a fast attack and an exponential decay.
struct Blip {
  int number = 0;
  double f0 = 440.0;
  double f1 = 440.0;
  double seconds = 0.2;
  double decay = 12.0;  // per second
  bool square = false;
};

std::vector<int16_t> MakeBlip(const Blip& b) {
  const int frames = static_cast<int>(b.seconds * kRate);
  std::vector<int16_t> out(static_cast<size_t>(frames));
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = b.f0 + (b.f1 - b.f0) * t / b.seconds;
    phase += 2.0 * kPi * f / kRate;
    double s = b.square ? (std::sin(phase) >= 0.0 ? 0.6 : -0.6) : std::sin(phase);
    const double attack = i < 64 ? i / 64.0 : 1.0;
    const double release = frames - i < 256 ? (frames - i) / 256.0 : 1.0;
    s *= 0.7 * attack * release * std::exp(-b.decay * t);
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(s * 32767.0));
  }
  return out;
}

// A looping music track: its beat and the roots of its four chords.
struct MusicTrack {
  int number = 0;
  double beat = 0.25;  // seconds
  double roots[4] = {110.0, 87.31, 130.81, 98.0};
  double third = 1.2599;  // major 1.2599, minor 1.1892
};

// 32 beats of stereo: a bass line and an arpeggio over four chords, seamless when looped.
std::vector<int16_t> MakeMusic(const MusicTrack& track) {
  const double beat = track.beat;
  const int beats = 32;
  const int frames = static_cast<int>(beat * beats * kRate);
  const double* roots = track.roots;
  const double steps[4] = {1.0, track.third, 1.4983, 2.0};  // root, third, fifth, octave
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const int b = static_cast<int>(t / beat);
    const double inBeat = t - b * beat;
    const double root = roots[(b / 8) % 4];
    const double note = root * 2.0 * steps[b % 4];
    const double env = std::exp(-6.0 * inBeat) * (inBeat < 0.005 ? inBeat / 0.005 : 1.0);
    const double lead = 0.25 * env * std::sin(2.0 * kPi * note * t);
    const double bass = 0.22 * std::sin(2.0 * kPi * root * t);
    const double left = lead * (b % 2 ? 0.6 : 1.0) + bass;
    const double right = lead * (b % 2 ? 1.0 : 0.6) + bass;
    out[static_cast<size_t>(2 * i)] = static_cast<int16_t>(std::lround(left * 32767.0));
    out[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(std::lround(right * 32767.0));
  }
  return out;
}

const Blip kBlips[] = {
    {108, 392.0, 196.0, 0.9, 2.5, false},  // jingle at a fall
    {184, 660.0, 880.0, 0.12, 20.0, true},
    {188, 880.0, 660.0, 0.12, 20.0, true},
    {200, 523.25, 1046.5, 0.45, 6.0, false},  // achievement popup
    {280, 300.0, 600.0, 0.18, 10.0, false},   // menu pop, back in
    {281, 600.0, 300.0, 0.18, 10.0, false},   // menu pop, going
    {282, 1200.0, 1200.0, 0.06, 30.0, true},  // button
    {284, 900.0, 1300.0, 0.1, 18.0, false},
    {285, 500.0, 250.0, 0.18, 10.0, false},   // menu push, going
    {286, 250.0, 500.0, 0.18, 10.0, false},   // menu push, coming
    {298, 880.0, 880.0, 0.25, 8.0, false},    // volume slider sample
};

// The music tracks: 1 the menu's (the showcase plays it too), 2 the first level's combat track
// (fast, minor), 3 the first level's normal track (slow).
const MusicTrack kMusic[] = {
    {1, 0.25, {110.0, 87.31, 130.81, 98.0}, 1.2599},  // A2 F2 C3 G2
    {2, 0.15, {110.0, 116.54, 98.0, 82.41}, 1.1892},  // A2 Bb2 G2 E2, minor
    {3, 0.4, {130.81, 174.61, 98.0, 146.83}, 1.2599},  // C3 F3 G2 D3
};

// A steady looping drone: a sine of whole cycles in its length, with no envelope, so that a loop
// joins without a click and any change in loudness is the mixer's (a fade is heard as one).
struct Drone {
  int number = 0;
  double hz = 220.0;  // whole cycles per second
  double seconds = 1.0;
  double amplitude = 0.5;
};

std::vector<int16_t> MakeDrone(const Drone& d) {
  const int frames = static_cast<int>(d.seconds * kRate);
  std::vector<int16_t> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(d.amplitude * std::sin(2.0 * kPi * d.hz * i / kRate) * 32767.0));
  return out;
}

// 5: the shrine's drone in the first level.
const Drone kDrones[] = {{5, 220.0, 1.0, 0.5}};

// Writes sound number n of the bundle's folder as a 16-bit WAV; false (said) when it cannot.
bool WriteSound(const std::string& folder, int n, const std::vector<int16_t>& samples, int channels) {
  const std::string path = folder + "/s" + std::to_string(n);
  if (WriteWholeFile(path, WavPcm16(samples, channels, kRate))) return true;
  std::fprintf(stderr, "bake demo: cannot write %s\n", path.c_str());
  return false;
}

bool DemoSounds(const std::string&, const std::string& bundle) {
  const std::string folder = bundle + "/s";
  if (!host::MakeDirs(folder)) {
    std::fprintf(stderr, "bake demo: cannot make %s\n", folder.c_str());
    return false;
  }
  for (const Blip& b : kBlips)
    if (!WriteSound(folder, b.number, MakeBlip(b), 1)) return false;
  for (const Drone& d : kDrones)
    if (!WriteSound(folder, d.number, MakeDrone(d), 1)) return false;
  for (const MusicTrack& track : kMusic)
    if (!WriteSound(folder, track.number, MakeMusic(track), 2)) return false;
  return true;
}

Registrar soundsStep(42, "sounds", DemoSounds);

}  // namespace

}  // namespace bake
