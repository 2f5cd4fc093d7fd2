// bake fuzz-seeds BUNDLE_DIR OUT_DIR : the fuzz targets' seed inputs from a baked bundle, one
// folder a target (OUT_DIR/level, OUT_DIR/pack, ...), so that fuzzing starts from what the demo
// holds instead of from nothing. Each seed is in its target's input form: a pack entry as its
// reader gets it, a whole file, a node list as a model holds it, an HTTP reply with the step byte
// the reply target reads first, a social client's file behind the byte that chooses it.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "host/Paths.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/kinnet/KinnetManager.h"
#include "tools/bake/Command.h"

namespace bake {
namespace {

// Larger inputs slow every run of a target more than they add to what it reaches.
constexpr size_t kMaxSeed = 128 * 1024;

class SeedWriter {
 public:
  explicit SeedWriter(const std::string& out) : m_out(out) {}
  // Writes OUT/target/name; empty and oversized seeds are left out.
  void Add(const std::string& target, const std::string& name, const std::string& bytes) {
    if (bytes.empty() || bytes.size() > kMaxSeed) return;
    std::string file;
    for (char c : name) file += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    const std::string folder = m_out + "/" + target;
    if (!host::MakeDirs(folder) || !WriteWholeFile(folder + "/" + file, bytes)) {
      std::fprintf(stderr, "bake fuzz-seeds: cannot write %s/%s\n", folder.c_str(), file.c_str());
      m_failed = true;
      return;
    }
    ++m_counts[target];
  }
  bool Failed() const { return m_failed; }
  const std::map<std::string, int>& Counts() const { return m_counts; }

 private:
  std::string m_out;
  bool m_failed = false;
  std::map<std::string, int> m_counts;
};

// Every entry of a bundle pack (name or index), in order.
std::vector<std::pair<std::string, std::string>> PackEntries(const std::string& pack) {
  std::vector<std::pair<std::string, std::string>> entries;
  PackArchive archive;
  if (!archive.Open(InternedString(pack.c_str()))) return entries;
  for (int i = 1; i <= archive.GetCount(); ++i) {
    const int32_t size = archive.GetEntrySize(i);
    if (size <= 0) continue;
    uint8_t* data = archive.ReadEntryData(i);
    if (!data) continue;
    const InternedString name = archive.GetEntryName(i);
    const std::string label = pack + "_" + std::to_string(i) +
                              (name.IsNull() || name.length() == 0 ? std::string() : "_" + std::string(name.c_str()));
    entries.emplace_back(label, std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
    delete[] data;
  }
  return entries;
}

std::string HttpReply(const std::string& body, bool chunked) {
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
  if (!chunked) return reply + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  reply += "Transfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < body.size(); at += 64) {
    const std::string part = body.substr(at, 64);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    reply += size + part + "\r\n";
  }
  return reply + "0\r\n\r\n";
}

// The demo's settings as the '|' pairs of a protocol reply body.
std::string SettingsPairs(const std::string& text) {
  std::string pairs;
  ArcnetForEachConfigLine(text, [&pairs](const char* key, const char* value) {
    pairs += std::string("|") + key + "|" + value;
  });
  return pairs;
}

int FuzzSeeds(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake fuzz-seeds BUNDLE_DIR OUT_DIR\n");
    return 2;
  }
  const std::string bundle = args[0];
  bool ok = false;
  const std::string version = ReadWholeFile(bundle + "/version", &ok);
  if (!ok) {
    std::fprintf(stderr, "bake fuzz-seeds: %s is not a baked bundle (no version file)\n", bundle.c_str());
    return 1;
  }
  SetPrintSink([](const char*, bool) {});
  host::SetBundleDir(bundle);
  SeedWriter seeds(args[1]);

  // Pack entries by the reader that takes them.
  for (const auto& [name, bytes] : PackEntries("tess")) seeds.Add("level", name, bytes);
  for (const auto& [name, bytes] : PackEntries("gui")) seeds.Add("guilayout", name, bytes);
  for (const auto& [name, bytes] : PackEntries("texts")) seeds.Add("texttable", name, bytes);
  for (const auto& [name, bytes] : PackEntries("gameTextures")) seeds.Add("pvr", name, bytes);
  // Sprite data entries are the small ones; their pictures are PVR textures.
  for (const auto& [name, bytes] : PackEntries("sprites")) {
    if (bytes.size() >= 4 && bytes.compare(0, 4, "PVR\x03") == 0) continue;
    seeds.Add("sprite", name, bytes);
  }
  // A model entry: its version word, then the node list (a 16-bit count and the records).
  for (const auto& [name, bytes] : PackEntries("models")) {
    if (bytes.size() > 6) seeds.Add("nodes", name, bytes.substr(4));
  }

  // Whole files.
  for (const char* pack : {"gui", "anims", "states_game", "texts", "tess"}) {
    const std::string bytes = ReadWholeFile(bundle + "/" + pack, &ok);
    if (ok) seeds.Add("pack", pack, bytes);
  }
  seeds.Add("texttable", "texts", ReadWholeFile(bundle + "/texts", &ok));
  for (const std::string& name : ListSources(bundle, ".xml"))
    seeds.Add("technique", name + ".xml", ReadWholeFile(bundle + "/" + name + ".xml", &ok));
  for (const std::string& name : ListSources(bundle, ".pvr"))
    seeds.Add("pvr", name + ".pvr", ReadWholeFile(bundle + "/" + name + ".pvr", &ok));

  // Replies: the online settings and the social client's settings as reply bodies, and the
  // bundle's promotion responses, each as a whole and as a chunked HTTP reply (the first byte
  // is the size of the pieces the reply target feeds).
  const std::string oconf = ReadWholeFile(bundle + "/oconf.bar", &ok);
  const std::string kinnetConf = ReadWholeFile(bundle + "/KINNET_RES/oconf.bar", &ok);
  std::vector<std::pair<std::string, std::string>> bodies = {
      {"serverconfig", "f|1|r|s" + SettingsPairs(oconf)},
      {"serverconfig_101", "f|1|r|e|101" + SettingsPairs(oconf)},
      {"kinnet", "f|53|r|s" + SettingsPairs(kinnetConf)},
  };
  for (const std::string& name : ListSources(bundle + "/html", ".txt"))
    bodies.emplace_back("html_" + name, ReadWholeFile(bundle + "/html/" + name + ".txt", &ok));
  for (const auto& [name, body] : bodies) {
    seeds.Add("http", name, std::string(1, '\x3f') + HttpReply(body, false));
    seeds.Add("http", name + "_chunked", std::string(1, '\x07') + HttpReply(body, true));
  }
  const int functions[] = {53, 63, 64, 65, 67, 69, 70, 79, 81, 90, 99, 103};
  for (int function : functions) {
    const std::string body = "f|" + std::to_string(function) + "|r|s" + SettingsPairs(kinnetConf);
    seeds.Add("kinnet_replies", "reply_" + std::to_string(function), body);
    seeds.Add("kinnet_replies", "http_" + std::to_string(function), HttpReply(body, false));
  }

  // The social client's own files in the layout its reader checks (written here, not through
  // the client, which would touch the desktop's keychain): the remembered login of the demo's
  // player and a trophy record holding the demo's trophies.
  std::string profile(KinnetManager::kProfileHeader, std::strlen(KinnetManager::kProfileHeader) + 1);
  profile += '\1';
  profile += std::string("demo").append(12, '\0');
  profile.append(16, '\0');
  std::string trophy(KinnetManager::kTrophyHeader, std::strlen(KinnetManager::kTrophyHeader));
  trophy += std::string("\x2a\0\0\0", 4);
  trophy.append(1005, '\0');
  for (int t = 0; t < 20; t += 3) trophy[19 + static_cast<size_t>(t)] = 1;
  seeds.Add("kinnet_saves", "profile.sav", std::string(1, '\0') + profile);
  seeds.Add("kinnet_saves", "trophy.sav", std::string(1, '\1') + trophy);

  SetPrintSink(nullptr);
  std::string said;
  for (const auto& [target, count] : seeds.Counts()) said += " " + target + " " + std::to_string(count);
  std::printf("fuzz seeds from %s in %s:%s\n", bundle.c_str(), args[1].c_str(), said.c_str());
  return seeds.Failed() ? 1 : 0;
}

Registrar fuzzSeedsVerb("fuzz-seeds", "BUNDLE_DIR OUT_DIR",
                        "write the fuzz targets' seed inputs (one folder a target) from a baked bundle", FuzzSeeds);

}  // namespace
}  // namespace bake
