// bake pack OUT NAME=FILE... : writes a pack of the named files.
// bake dump pack FILE         : what PackArchive reads: count, then index, size and name of each entry.
#include <cstdio>

#include "core/PackArchive.h"
#include "host/Paths.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/PackWriter.h"

namespace bake {
namespace {

int PackCommand(const Args& args) {
  if (args.size() < 1) {
    std::fprintf(stderr, "usage: bake pack OUT NAME=FILE...\n");
    return 2;
  }
  PackWriter writer;
  for (size_t i = 1; i < args.size(); ++i) {
    size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "bake pack: '%s' is not NAME=FILE\n", args[i].c_str());
      return 2;
    }
    bool ok = false;
    std::string bytes = ReadWholeFile(args[i].substr(eq + 1), &ok);
    if (!ok) {
      std::fprintf(stderr, "bake pack: cannot read %s\n", args[i].substr(eq + 1).c_str());
      return 1;
    }
    writer.Add(args[i].substr(0, eq), std::move(bytes));
  }
  if (!writer.WriteTo(args[0])) {
    std::fprintf(stderr, "bake pack: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

int DumpPack(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake dump pack FILE\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("pack", args[0]) || !source.Expect("pack", "a pack")) return 1;
  // Packs open by name from the bundle folder: point it at the file's folder.
  const std::string& path = args[0];
  size_t slash = path.rfind('/');
  host::SetBundleDir(slash == std::string::npos ? "." : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  PackArchive pack;
  if (!pack.Open(InternedString(name))) {
    std::fprintf(stderr, "bake dump pack: cannot open %s as a pack\n", path.c_str());
    return 1;
  }
  std::printf("pack %s: count %d, %d entries, %d names\n", name.c_str(), pack.GetCount(),
              pack.GetCount() > 0 ? pack.GetCount() - 1 : 0, pack.GetNameCount());
  std::printf("  %5d %10d  (name table)\n", 0, pack.GetEntrySize(0));
  for (int i = 1; i + 1 < pack.GetCount(); ++i) {
    InternedString entryName = pack.GetEntryName(i);
    std::printf("  %5d %10d  %s\n", i, pack.GetEntrySize(i), entryName.IsNull() ? "(unnamed)" : entryName.c_str());
  }
  return 0;
}

// The bundle's version file, shown by the game.
bool DemoVersion(const std::string& assets, const std::string& bundle) {
  bool ok = false;
  std::string version = ReadWholeFile(assets + "/version", &ok);
  return ok && WriteWholeFile(bundle + "/version", version);
}

Registrar packVerb("pack", "OUT NAME=FILE...", "write a pack of the given files, each under its name", PackCommand);
Registrar packDump("pack", "FILE", "a pack: each entry's index, size and name", DumpPack, true);
Registrar versionStep(0, "version", DemoVersion);

}  // namespace
}  // namespace bake
