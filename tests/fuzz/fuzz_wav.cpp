// Fuzzes the WAV decoder: any bytes as a file in memory, decoded in odd-sized requests, with a
// seek, a loop and a second cursor that reuses the parsed header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TONO/Decoder.h"
#include "TONO/Stream.h"
#include "TONO/TonoAlloc.h"
#include "core/Platform.h"

namespace {

void Play(tono::DecoderInterface* decoder, tono::StreamInterface* stream, unsigned seekTo, bool loop) {
  tono::StreamCursorInterface* sc = stream->CreateNewCursor();
  tono::DecoderCursorInterface* dc = decoder->CreateNewCursor(sc);
  if (dc) {
    std::vector<unsigned char> out(4099);
    int budget = 64;
    while (budget-- > 0 && dc->Decode(out.data(), 1 + budget * 61) > 0) {
    }
    dc->Seek(seekTo);
    dc->SetLoop(loop);
    for (int i = 0; i < 4; ++i) dc->Decode(out.data(), static_cast<int>(out.size()));
    dc->HasData();
    decoder->DestroyCursor(dc);
  }
  stream->DestroyCursor(sc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refusals are logged; a fuzzer makes millions of them.
  SetPrintSink([](const char*, bool) {});
  if (size > (1u << 20)) return 0;
  tono::StreamMemoryBufferParams params;
  params.data = const_cast<uint8_t*>(data);
  params.size = static_cast<int>(size);
  params.copy = true;
  tono::StreamInterface* stream = tono::StreamMemoryBufferFactory(&params);
  tono::DecoderInterface* decoder = tono::DecoderMSWavFactory(nullptr);
  const unsigned seekTo = size >= 2 ? static_cast<unsigned>(data[size - 1]) * 37u + data[size - 2] : 0;
  Play(decoder, stream, seekTo, false);
  Play(decoder, stream, seekTo / 3, true);
  tono::TonoDelete(decoder);
  tono::TonoDelete(stream);
  return 0;
}
