// PVR files from arbitrary bytes: the checks the texture loader runs before any upload, then
// every byte of every level the upload would read.
#include <cstdint>
#include <string>

#include "render/PvrFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PvrFile file;
  std::string reason;
  if (!file.Parse(data, size, &reason)) return 0;
  volatile uint32_t sum = 0;
  for (const PvrLevel& level : file.levels) {
    for (uint64_t i = 0; i < level.size; ++i) sum = sum + data[level.offset + i];
  }
  return 0;
}
