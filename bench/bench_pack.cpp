// Reading every entry of a large pack through PackArchive, each into a block of its own, against
// plain fread of the same bytes into blocks of their own (one seek, no zero-filling). The "ratio" counter is PackArchive time over fread time (1.0 = no overhead).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "core/PackArchive.h"
#include "host/Paths.h"
#include "tools/bake/writers/PackWriter.h"

namespace {

constexpr int kEntries = 2000;
constexpr size_t kEntrySize = 16 * 1024;

struct BigPack {
  std::string dir, path;
  std::vector<std::pair<long, size_t>> spans;  // file offset and size of each entry
  BigPack() {
    dir = bench::ScratchDir("bench_pack");
    path = dir + "/big";
    bake::PackWriter writer;
    for (int i = 0; i < kEntries; ++i) writer.Add("entry" + std::to_string(i), std::string(kEntrySize, static_cast<char>(i)));
    writer.WriteTo(path);
    host::SetBundleDir(dir);
    PackArchive pack;
    pack.Open("big");
    long dataStart = 2 + 4L * pack.GetCount();
    long offset = dataStart + pack.GetEntrySize(0);
    for (int i = 1; i <= kEntries; ++i) {
      spans.emplace_back(offset, static_cast<size_t>(pack.GetEntrySize(i)));
      offset += pack.GetEntrySize(i);
    }
  }
};

BigPack& Pack() {
  static BigPack pack;
  return pack;
}

double ReadWithArchive() {
  auto t0 = std::chrono::steady_clock::now();
  PackArchive pack;
  pack.Open("big");
  for (int i = 1; i <= kEntries; ++i) {
    MemoryStream s;
    pack.OpenEntry(pack.GetEntryName(i), s);
    benchmark::DoNotOptimize(s.Data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double ReadWithFread() {
  auto t0 = std::chrono::steady_clock::now();
  // The entries lie back to back: one seek to the first, then each read into a block of its
  // own, not zero-filled (malloc: the program's operator new clears what it gives).
  FILE* f = std::fopen(Pack().path.c_str(), "rb");
  std::fseek(f, Pack().spans.front().first, SEEK_SET);
  for (auto& span : Pack().spans) {
    char* buf = static_cast<char*>(std::malloc(span.second));
    benchmark::DoNotOptimize(std::fread(buf, 1, span.second, f));
    benchmark::DoNotOptimize(buf);
    std::free(buf);
  }
  std::fclose(f);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PackArchiveVsFread(benchmark::State& state) {
  Pack();
  double archive = 0, plain = 0;
  for (auto _ : state) {
    archive += ReadWithArchive();
    plain += ReadWithFread();
  }
  state.counters["ratio"] = plain > 0 ? archive / plain : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * kEntrySize * 2);
}
BENCHMARK(BM_PackArchiveVsFread)->Unit(benchmark::kMillisecond);

}  // namespace
