// RIFF/WAVE files for the game's sounds and the tests' fixtures: 8/16-bit PCM and 4-bit IMA
// ADPCM (per-block channel headers, a "fact" chunk with the frame count). Also the summary of
// a sound file as the engine's decoders see it, for `bake dump sound`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

// A PCM file of interleaved 16-bit samples.
std::string WavPcm16(const std::vector<int16_t>& samples, int channels, int sampleRate);
// A PCM file of raw interleaved sample bytes of the given width (8, 16, 24 or 32 bits).
std::string WavPcm(const void* data, size_t bytes, int channels, int sampleRate, int bitsPerSample);
// An IMA ADPCM file (mono or stereo); the last block is padded with its last sample.
// blockAlign must be at least 4 x channels + 4 x channels and a multiple of 4 x channels.
std::string WavImaAdpcm(const std::vector<int16_t>& samples, int channels, int sampleRate, int blockAlign);

// Frames per IMA ADPCM block of that alignment.
int ImaSamplesPerBlock(int channels, int blockAlign);

// What the engine's decoders make of a file: container and codec, decoder type, rate,
// channels, bits and length in sample frames, one line. False (with the reason) when no
// decoder accepts it.
bool DescribeSoundFile(const std::string& path, std::string* text);

}  // namespace bake
