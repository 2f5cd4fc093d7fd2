// Helpers of the audio tests: a decoder cursor over bytes in memory or over a file, owning
// the stream, the decoder and both cursors, and a scratch folder for files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TONO/Decoder.h"
#include "TONO/Stream.h"
#include "TONO/TonoAlloc.h"

namespace audio_test {

using DecoderFactory = tono::DecoderInterface* (*)(void*);

class Decoded {
 public:
  // Over a private copy of the bytes (memory stream, type 0).
  Decoded(const std::string& bytes, DecoderFactory factory, void* params = nullptr) {
    tono::StreamMemoryBufferParams p;
    p.data = const_cast<char*>(bytes.data());
    p.size = static_cast<int>(bytes.size());
    p.copy = true;
    Open(tono::StreamMemoryBufferFactory(&p), factory, params);
  }
  // Over a file (C-file stream, type 1).
  Decoded(const char* path, DecoderFactory factory, void* params = nullptr) {
    Open(tono::StreamCFileFactory(const_cast<char*>(path)), factory, params);
  }
  ~Decoded() {
    if (decoder) decoder->DestroyCursor(cursor);
    tono::TonoDelete(decoder);
    if (stream) stream->DestroyCursor(streamCursor);
    tono::TonoDelete(stream);
  }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;

  // Decodes up to frames frames of 16-bit samples.
  std::vector<int16_t> Read16(int frames) {
    int channels = cursor->GetTrackParams().channels;
    std::vector<int16_t> out(static_cast<size_t>(frames) * (channels > 0 ? channels : 1));
    int bytes = cursor->Decode(out.data(), static_cast<int>(out.size() * 2));
    out.resize(static_cast<size_t>(bytes > 0 ? bytes : 0) / 2);
    return out;
  }
  // Decodes everything (no loop) in requests of `chunk` frames.
  std::vector<int16_t> ReadAll16(int chunk = 1000) {
    std::vector<int16_t> all;
    for (int guard = 0; guard < 100000; ++guard) {
      std::vector<int16_t> part = Read16(chunk);
      if (part.empty()) break;
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }

  tono::StreamInterface* stream = nullptr;
  tono::StreamCursorInterface* streamCursor = nullptr;
  tono::DecoderInterface* decoder = nullptr;
  tono::DecoderCursorInterface* cursor = nullptr;

 private:
  void Open(tono::StreamInterface* s, DecoderFactory factory, void* params) {
    stream = s;
    streamCursor = stream ? stream->CreateNewCursor() : nullptr;
    decoder = factory(params);
    cursor = decoder->CreateNewCursor(streamCursor);
  }
};

// A file in the build folder, named after the running test so tests run in parallel never share one.
inline std::string TempPath(const std::string& name) {
  std::string test = "none";
  if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
    test = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : test)
    if (c == '/') c = '_';
  return std::string(SS_BINARY_DIR) + "/tests/audio_" + test + "_" + name;
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline std::string Fixture(const char* name) { return std::string(SS_SOURCE_DIR) + "/tests/audio/fixtures/" + name; }

}  // namespace audio_test
