// bake dump sound FILE : format, decoder type, rate, channels, bits and length in sample frames
// of a WAV, Ogg Vorbis or Musepack file, as the audio engine's decoders read it.
#include <cstdio>

#include "tools/bake/Command.h"
#include "tools/bake/writers/WavWriter.h"

namespace bake {
namespace {

int DumpSound(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake dump sound FILE\n");
    return 2;
  }
  // The decoders read the file themselves, as far as its headers ask.
  DumpSource source;
  if (!source.Open("sound", args[0]) || !source.Expect("sound", "a WAV, Ogg Vorbis or Musepack file")) return 1;
  std::string text;
  if (!DescribeSoundFile(args[0], &text)) {
    std::fprintf(stderr, "bake dump sound: %s\n", text.c_str());
    return 1;
  }
  std::printf("%s: %s\n", args[0].c_str(), text.c_str());
  return 0;
}

Registrar soundDump("sound", "FILE", "a sound file: format, decoder, rate, channels, bits, length", DumpSound, true);

}  // namespace
}  // namespace bake
