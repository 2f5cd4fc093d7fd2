// bake dump kinnetconf FILE : what the social client reads from its "KINNET_RES/oconf.bar".
// bake dump trophy FILE     : a "trophy.sav": its account and the unlocked trophy numbers.
// bake dump kinnetprofile FILE : a "profile.sav": remember-me and the name (never a password).
// Demo step "kinnet": copies assets/demo/KINNET_RES/oconf.bar into the bundle after checking it
// names a service host.
#include <cstdio>

#include "host/Paths.h"
#include "online/kinnet/KinnetManager.h"
#include "online/kinnet/KinnetSettings.h"
#include "online/kinnet/KinnetWebComponent.h"
#include "tools/bake/Command.h"

namespace bake {
namespace {

// Prints the social client's small files as readable text by running them through the client's own
// parsers, and puts the settings file into the demo bundle. The dumps share one path:
// ReadSmallSource loads the whole file, a parser turns the bytes into fields, and the result goes
// to stdout while errors go to stderr. The registrars at the end tie the functions to their
// command names. The limit is inclusive: 1048576 bytes pass, 1048577 do not.
const int64_t kSmallFileLimit = 1 << 20;

// False covers a wrong argument count, a failed open, an oversized file and a failed read alike;
// the dumps then return 1 and add no message of their own. The size is tested before ReadPrefix,
// so a huge file is refused without being read into the string.
bool ReadSmallSource(const char* kind, const Args& args, std::string* bytes) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake dump %s FILE\n", kind);
    return false;
  }
  DumpSource source;
  if (!source.Open(kind, args[0])) return false;
  if (source.Size() > kSmallFileLimit) {
    std::fprintf(stderr, "bake dump %s: %s has %lld bytes, more than this small file may (1 MiB)\n", kind,
                 args[0].c_str(), static_cast<long long>(source.Size()));
    return false;
  }
  return source.ReadPrefix(source.Size(), bytes);
}

int DumpKinnetConf(const Args& args) {
  std::string text;
  if (!ReadSmallSource("kinnetconf", args, &text)) return 1;
  kinnet::ClientSettings settings = kinnet::ParseClientSettings(text);
  std::printf("QID: %d\n", settings.gameId);
  std::printf("ArcPlayURL: %s\n", settings.url.empty() ? "(none: every request fails)" : settings.url.c_str());
  std::printf("host: %s\npath: %s\n", settings.host.c_str(), settings.path.c_str());
  std::printf("RXPHPVerNo: %s\nGameVer: %s\n", settings.version.c_str(), settings.gameVersion.c_str());
  // Both parsers take the same text, and neither result is tested for failure, so a file that
  // lacks these keys still ends with exit code 0.
  const kinnet::WebSettings web = kinnet::ParseWebSettings(text);
  std::printf("KinnetURL: %s\nStoreLinkPrefix: %s\n", web.base.c_str(),
              web.storeLinkPrefix.empty() ? "(none)" : web.storeLinkPrefix.c_str());
  return 0;
}

int DumpTrophy(const Args& args) {
  std::string bytes;
  if (!ReadSmallSource("trophy", args, &bytes)) return 1;
  int32_t account = 0;
  std::vector<uint8_t> flags;
  if (!KinnetManager::ParseTrophyRecord(bytes, &account, &flags)) {
    std::fprintf(stderr, "bake dump trophy: %s is not a trophy record (%d bytes; 1024 with its header)\n",
                 args[0].c_str(), static_cast<int>(bytes.size()));
    return 1;
  }
  std::printf("account: %d%s\nunlocked:", account, account == -1 ? " (none yet)" : "");
  int count = 0;
  // The index is the trophy number and the byte its state: 0 is skipped, 1 is listed, and any
  // other value is listed with a mark. Flags 0, 1, 0, 2 print " 1 3(?)".
  for (size_t i = 0; i < flags.size(); ++i) {
    if (!flags[i]) continue;
    std::printf(" %d%s", static_cast<int>(i), flags[i] == 1 ? "" : "(?)");
    ++count;
  }
  std::printf("%s\n", count ? "" : " (none)");
  return 0;
}

int DumpProfile(const Args& args) {
  std::string bytes;
  if (!ReadSmallSource("kinnetprofile", args, &bytes)) return 1;
  bool remember = false, passwordInFile = false;
  std::string name;
  // The parser hands back only whether the password field is filled, so there is no password text
  // here that could reach the output.
  if (!KinnetManager::ParseProfile(bytes, &remember, &name, &passwordInFile)) {
    std::fprintf(stderr, "bake dump kinnetprofile: %s is not a profile (%d bytes)\n", args[0].c_str(),
                 static_cast<int>(bytes.size()));
    return 1;
  }
  std::printf("remember: %s\nname: %s\npassword field: %s\n", remember ? "yes" : "no", name.c_str(),
              passwordInFile ? "not empty (moved to the keychain on the next read)" : "empty");
  return 0;
}

bool DemoKinnet(const std::string& assets, const std::string& bundle) {
  std::string source = assets + "/KINNET_RES/oconf.bar";
  bool ok = false;
  std::string text = ReadWholeFile(source, &ok);
  if (!ok || kinnet::ParseClientSettings(text).host.empty()) {
    std::fprintf(stderr, "bake demo: %s is missing or names no ArcPlayURL host\n", source.c_str());
    return false;
  }
  // The text goes out as it was read, not rebuilt from the parsed settings, so keys the parser
  // ignores stay in the bundle's copy. The directory must come first; if making it fails, the
  // write is not tried.
  return host::MakeDirs(bundle + "/KINNET_RES") && WriteWholeFile(bundle + "/KINNET_RES/oconf.bar", text);
}

Registrar kinnetConfDump("kinnetconf", "FILE", "the social client's settings (KINNET_RES/oconf.bar)", DumpKinnetConf,
                         true);
Registrar trophyDump("trophy", "FILE", "the social client's trophy record (trophy.sav)", DumpTrophy, true);
Registrar profileDump("kinnetprofile", "FILE", "the social client's remembered login (profile.sav)", DumpProfile,
                      true);
Registrar kinnetStep(46, "kinnet", DemoKinnet);

}  // namespace
}  // namespace bake
