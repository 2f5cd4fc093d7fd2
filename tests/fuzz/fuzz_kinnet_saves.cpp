// The social client's files from arbitrary bytes: the first byte chooses "trophy.sav" or
// "profile.sav", the rest is the file. Reading never fails silently or reaches past its fields,
// and a trophy report always leaves a valid 1024-byte record.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/Paths.h"
#include "online/arcnet/RxApi.h"
#include "online/kinnet/KinnetManager.h"

static void Quiet(const char*) {}

namespace {
struct Documents {
  std::string path;
  Documents() {
    char pattern[] = "/tmp/fuzz_kinnet_saves_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
    if (!path.empty()) host::SetDocumentsDir(path);
    RX_SetDebugSink(Quiet);
  }
  ~Documents() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

std::string Read(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[2048];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Documents documents;
  if (documents.path.empty() || size == 0) return 0;
  static KinnetManager* state = new KinnetManager();
  bool trophy = (data[0] & 1) != 0;
  std::string file = documents.path + (trophy ? "/trophy.sav" : "/profile.sav");
  // Each damaged input is kept under a new number, up to a thousand a file: the copies of
  // earlier inputs go, so every input meets the same folder.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(documents.path, ec)) {
    if (entry.path().filename().string().find(".damaged") != std::string::npos)
      std::filesystem::remove_all(entry.path(), ec);
  }
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);

  if (trophy) {
    std::vector<uint8_t> flags;
    if (state->LoadTrophyData(static_cast<int>(data[0]), &flags) && flags.size() != 1005) std::abort();
    if (state->NotifyTrophy(data[0] * 3) != 1) std::abort();
    std::string record = Read(file);
    if (record.size() != 1024 || record.compare(0, 15, "_Trophy_Header_") != 0 || record[19 + data[0] * 3] != 1) {
      std::abort();
    }
  } else {
    char name[8] = "";
    char password[5] = "";
    if (state->ReadUserInfo(name, sizeof name, password, sizeof password)) {
      if (std::strlen(name) >= sizeof name || std::strlen(password) >= sizeof password) std::abort();
    } else if (Read(file).size() != 64) {
      std::abort();  // a damaged profile is replaced by the default one
    }
  }
  return 0;
}
