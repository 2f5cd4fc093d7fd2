// bake dump oconf FILE : what the online library reads from an "oconf.bar": the game id, the
//                        configuration host, the allowed service hosts, the alphabet, the
//                        report service.
// Demo step "oconf": copies assets/demo/oconf.bar into the bundle after checking it reads.
#include <cstdio>

#include "online/arcnet/ArcnetSettings.h"
#include "host/Paths.h"
#include "tools/bake/Command.h"

namespace bake {
namespace {

// Reads the file the way the game does (from a bundle folder) and prints the settings.
bool ReadSettings(const std::string& path, ArcnetSettings* settings, bool* alphabetGiven) {
  bool ok = false;
  std::string text = ReadWholeFile(path, &ok);
  if (!ok) return false;
  *alphabetGiven = false;
  ArcnetForEachConfigLine(text, [&](const char* key, const char* value) {
    if (std::string(key) == "Alphabet") *alphabetGiven = ArcnetIsValidAlphabet(value);
  });
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name != "oconf.bar") {
    std::fprintf(stderr, "bake: the online library reads a file named oconf.bar, not %s\n", name.c_str());
    return false;
  }
  host::SetBundleDir(folder);
  if (!ArcnetSettings::Reload()) return false;
  *settings = ArcnetSettings::Current();
  return true;
}

int DumpOconf(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake dump oconf FILE\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("oconf", args[0]) || !source.Expect("text", "an oconf.bar settings file (text)")) return 1;
  // A few lines of settings; the text has no counts to bound it otherwise.
  if (source.Size() > (1 << 20)) {
    std::fprintf(stderr, "bake dump oconf: %s has %lld bytes, more than a settings file may (1 MiB)\n",
                 args[0].c_str(), static_cast<long long>(source.Size()));
    return 1;
  }
  ArcnetSettings settings;
  bool alphabetGiven = false;
  if (!ReadSettings(args[0], &settings, &alphabetGiven)) {
    std::fprintf(stderr, "bake dump oconf: cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::printf("QID: %d\n", settings.qid);
  std::printf("ConfigHost: %s\n", settings.configHost.empty() ? "(none: no configuration download)" : settings.configHost.c_str());
  std::printf("ArcplayHosts:");
  for (const std::string& host : settings.arcplayHosts) std::printf(" %s", host.c_str());
  std::printf("%s\n", settings.arcplayHosts.empty() ? " (none)" : "");
  std::printf("Alphabet: %s (%s)\n", settings.alphabet.c_str(), alphabetGiven ? "from the file" : "built-in");
  std::printf("RedirURL: %s\n", settings.redirectURL.empty() ? "(none: no game information report)" : settings.redirectURL.c_str());
  return 0;
}

bool DemoOconf(const std::string& assets, const std::string& bundle) {
  ArcnetSettings settings;
  bool alphabetGiven = false;
  std::string source = assets + "/oconf.bar";
  if (!ReadSettings(source, &settings, &alphabetGiven) || settings.qid == 0) {
    std::fprintf(stderr, "bake demo: %s is missing or has no QID\n", source.c_str());
    return false;
  }
  bool ok = false;
  std::string bytes = ReadWholeFile(source, &ok);
  return ok && WriteWholeFile(bundle + "/oconf.bar", bytes);
}

Registrar oconfDump("oconf", "FILE", "the online settings (oconf.bar): game id, hosts, alphabet, report service",
                    DumpOconf, true);
Registrar oconfStep(45, "oconf", DemoOconf);

}  // namespace
}  // namespace bake
