// bake sprite OUT [INDEX=]DESC... : an index-only pack of sprite banks; each description's
//                                   sprite data lands at INDEX (or after the previous bank),
//                                   its images right after it, empty entries fill the gaps.
// bake dump sprite FILE [ENTRY]    : what our reader sees in a sprite-data entry, or in every
//                                   entry of a pack of banks.
// Demo step "achievements": the achievement image banks, entries 2i+2 (sprite data) and
// 2i+3 (its image) for achievement i = 0..51: each one's icon, its kind's emblem on a medal of its
// tier (checked: each shows its emblem, no two alike); the locked icon at entries 0 and 1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/SpriteData.h"
#include "host/Paths.h"
#include "render/PvrFile.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/SpriteWriter.h"

namespace bake {
namespace {

// Writes packs of sprite banks, prints sprite data back, and produces the achievements pack.
// SpriteCommand gathers all banks in one entry list and writes the file only once every
// description has been built, so a bad one leaves OUT untouched. DumpSprite has two routes, a
// single sprite-data block or a whole pack entry by entry, and both end in PrintSpriteData. The
// two commands return 2 for bad arguments, 1 for a failure later on and 0 for success.
int SpriteCommand(const Args& args) {
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: bake sprite OUT [INDEX=]DESC...\n");
    return 2;
  }
  std::vector<std::string> entries;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string desc = args[i];
    // Without an index, the bank follows directly after the previous one.
    size_t at = entries.size();
    // The first '=' splits the argument, so a description that itself contains '=' needs an index
    // in front: "4=a=b" is description "a=b" at entry 4.
    const size_t eq = desc.find('=');
    if (eq != std::string::npos) {
      const std::string number = desc.substr(0, eq);
      char* end = nullptr;
      long index = std::strtol(number.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "12x" is caught by *end. An empty
      // number would read as 0, hence the test of eq.
      if (eq == 0 || !end || *end != '\0' || index < 0 || index > 65000) {
        std::fprintf(stderr, "bake sprite: '%s' is not INDEX=DESC\n", desc.c_str());
        return 2;
      }
      // Indices may only move forward. After a two-entry bank at 0, index 2 is accepted and 1
      // refused.
      if (static_cast<size_t>(index) < entries.size()) {
        std::fprintf(stderr, "bake sprite: entry %ld is already taken\n", index);
        return 2;
      }
      at = static_cast<size_t>(index);
      desc = desc.substr(eq + 1);
    }
    std::vector<std::string> bank;
    std::string error;
    if (!BuildSpriteBank(desc, &bank, &error)) {
      std::fprintf(stderr, "bake sprite: %s\n", error.c_str());
      return 1;
    }
    // Fills the gap with empty entries. at is never below the current size here, so nothing is cut
    // off: with two entries present and index 6, entries 2 to 5 stay empty and the bank starts at
    // 6.
    entries.resize(at);
    for (std::string& e : bank) entries.push_back(std::move(e));
  }
  // The limit on the index does not bound the total, since each bank adds its own entries after
  // it.
  if (entries.size() > 65534) {
    std::fprintf(stderr, "bake sprite: too many entries for one pack\n");
    return 1;
  }
  if (!WriteWholeFile(args[0], PackWriter::BuildIndexed(entries))) {
    std::fprintf(stderr, "bake sprite: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

// Prints modules, then frames with their parts and rectangles, then animations, each under the
// index by which the others refer to it. indent is put before every line so that the listing can
// nest under a pack entry.
void PrintSpriteData(const SpriteData& s, const char* indent) {
  std::printf("%ssprite data: flags 0x%X, %d modules, %d frames, %d animations\n", indent, s.GetFlags(),
              s.GetModuleCount(), s.GetFrameCount(), s.GetAnimCount());
  for (int32_t i = 0; i < s.GetModuleCount(); ++i) {
    const SpriteModule* m = s.GetModule(i);
    // Kinds other than marker and hidden are labelled "image"; the raw value is printed beside the
    // label.
    const char* kind = m->kind == kSpriteModuleMarker ? "marker" : m->kind == kSpriteModuleHidden ? "hidden" : "image";
    std::printf("%s  module %d: %s (kind 0x%02X) %d %d %d x %d\n", indent, i, kind, m->kind, m->x, m->y, m->width,
                m->height);
  }
  for (int32_t f = 0; f < s.GetFrameCount(); ++f) {
    SpriteBounds b;
    s.GetFrameBounds(f, &b);
    std::printf("%s  frame %d: %d parts, %d rects, bounds %d %d %d %d\n", indent, f, s.GetFramePartCount(f),
                s.GetFrameRectCount(f), b.left, b.top, b.right, b.bottom);
    for (int32_t p = 0; p < s.GetFramePartCount(f); ++p) {
      const SpriteFramePart* part = s.GetFramePart(f, p);
      // The flag decides what the number indexes: another frame or a module. A nested frame is
      // only named here, not expanded.
      std::printf("%s    %s %u at %d %d flags 0x%02X\n", indent, (part->flags & kSpritePartIsFrame) ? "frame" : "module",
                  part->part, part->x, part->y, part->flags);
    }
    for (int32_t r = 0; r < s.GetFrameRectCount(f); ++r) {
      int32_t x = 0, y = 0, w = 0, h = 0;
      s.GetFrameRect(f, r, &x, &y, &w, &h);
      std::printf("%s    rect %d %d %d x %d\n", indent, x, y, w, h);
    }
  }
  for (int32_t a = 0; a < s.GetAnimCount(); ++a) {
    std::printf("%s  animation %d:", indent, a);
    for (int32_t n = 0; n < s.GetAnimFrameCount(a); ++n) {
      const SpriteAnimFrame* af = s.GetAnimFrame(a, n);
      std::printf(" [frame %u, %u ticks, %d %d]", af->frame, af->duration, af->x, af->y);
    }
    std::printf("\n");
  }
}

// Prints one entry; false when sprite data in it was refused.
bool PrintEntry(const uint8_t* data, int32_t size, const char* indent) {
  // An empty entry counts as read, since packs use them to fill gaps between banks.
  if (size <= 0) {
    std::printf("%sempty\n", indent);
    return true;
  }
  if (IsSpriteData(data, size)) {
    MemoryStream stream;
    // The cast only drops const for the call; the stream is opened for reading.
    stream.Open(MemoryStream::kModeRead, size, const_cast<uint8_t*>(data));
    SpriteData sprite;
    if (!sprite.Load(stream)) {
      std::printf("%ssprite data refused by the reader (%d bytes)\n", indent, size);
      return false;
    }
    PrintSpriteData(sprite, indent);
    return true;
  }
  PvrFile pvr;
  std::string reason;
  if (pvr.Parse(data, static_cast<size_t>(size), &reason))
    std::printf("%simage: PVR %u x %u, format %s\n", indent, pvr.header.width, pvr.header.height, pvr.format.name);
  else
    std::printf("%sneither sprite data nor an image (%d bytes): %s\n", indent, size, reason.c_str());
  // Data that is neither kind is reported but does not fail the dump; only refused sprite data
  // does.
  return true;
}

int DumpSprite(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: bake dump sprite FILE [ENTRY]\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("sprite", args[0], args.size() == 2 ? args[1] : "") ||
      !source.Expect("sprite,pack", "sprite data or a pack of it"))
    return 1;
  if (source.Looks() == "sprite") {
    DumpStream stream(source);
    SpriteData sprite;
    if (!sprite.Load(stream)) {
      std::printf("sprite data refused by the reader (%lld bytes)\n", static_cast<long long>(source.Size()));
      return 1;
    }
    PrintSpriteData(sprite, "");
    return 0;
  }

  const std::string& path = args[0];
  const size_t slash = path.rfind('/');
  // ResourcePack is opened by bare name, so the file's folder becomes the bundle directory first:
  // "out/demo/sprites" gives "out/demo" and "sprites", and a path without a slash uses ".".
  host::SetBundleDir(slash == std::string::npos ? "." : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  ResourcePack pack;
  if (!pack.Open(name.c_str())) {
    std::fprintf(stderr, "bake dump sprite: %s is neither sprite data nor a pack\n", path.c_str());
    return 1;
  }
  // The offset table holds one more offset than there are entries.
  const int32_t entries = pack.GetOffsetCount() - 1;
  std::printf("pack %s: %d entries\n", name.c_str(), entries);
  bool allRead = true;
  int banks = 0;
  for (int32_t i = 0; i < entries; ++i) {
    std::printf("  entry %d:\n", i);
    const int32_t size = pack.GetEntrySize(i);
    uint8_t* entry = size > 0 ? pack.ReadEntry(i, true) : nullptr;
    // Counted before the entry is loaded, so sprite data that the reader refuses still marks the
    // file as a sprite pack.
    if (entry && IsSpriteData(entry, size)) ++banks;
    // A failed read is noted and the loop goes on, so the remaining entries are still listed.
    if (size > 0 && !entry) {
      std::printf("unreadable\n");
      allRead = false;
      continue;
    }
    // PrintEntry stands left of && so that it still runs after an earlier failure; the other way
    // round, the listing would stop printing entries.
    allRead = PrintEntry(entry, entry ? size : 0, "    ") && allRead;
    // The buffer from ReadEntry is released here on each pass; deleting null for an empty entry
    // does nothing.
    delete[] entry;
  }
  if (banks == 0) {
    // Flushing first keeps the listing ahead of the error when both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "bake dump sprite: %s is a pack without sprite data: not a sprite pack\n", path.c_str());
    return 1;
  }
  return allRead ? 0 : 1;
}

bool DemoAchievements(const std::string& assets, const std::string& bundle) {
  (void)assets;
  std::string error;
  const std::string pack = BuildAchievementsPack(&error);
  // An empty pack is the failure signal; the reason is in error.
  if (pack.empty()) {
    std::fprintf(stderr, "achievements: %s\n", error.c_str());
    return false;
  }
  return WriteWholeFile(bundle + "/achievements", pack);
}

// These objects hand the functions over while they are constructed at static initialisation;
// nothing else here calls them.
Registrar spriteVerb("sprite", "OUT [INDEX=]DESC...", "write a sprite pack from sprite bank descriptions and images",
                     SpriteCommand);
Registrar spriteDump("sprite", "FILE [ENTRY]", "sprite data, or every entry of a sprite pack: modules, frames, animations",
                     DumpSprite, true);
Registrar achievementsStep(35, "achievements", DemoAchievements);

}  // namespace
}  // namespace bake
