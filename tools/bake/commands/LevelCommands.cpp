// bake level SRC OUT      : builds a level file from its readable source (format: LevelWriter.cpp).
// bake dump level FILE [ENTRY]: every class, record and value as the game's level reader sees them.
// Demo step "tess"        : the level pack "tess" (and its "@2x" twin) from assets/demo/levels.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/level/LevelClass.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/PropertyAnimation.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/LevelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace bake {
namespace {

// Builds binary level files from text sources, one at a time or as the demo's pack, and prints a
// level file back as text. Both builders go through BuildLevelFromSource and write nothing if a
// source is refused. The dump first finds out whether the file is exactly one level, then walks
// classes, records, groups and preloads; PrintRecord and PrintValue call each other, so embedded
// records and node lists unfold with growing indentation. Values that do not fit their type are
// shown as hex. A wrong argument count returns 2, other failures 1.
int LevelCommand(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake level SRC OUT\n");
    return 2;
  }
  bool ok = false;
  std::string source = ReadWholeFile(args[0], &ok);
  if (!ok) {
    std::fprintf(stderr, "bake level: cannot read %s\n", args[0].c_str());
    return 1;
  }
  std::string bytes, error;
  if (!BuildLevelFromSource(source, bytes, error)) {
    std::fprintf(stderr, "bake level: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  if (!WriteWholeFile(args[1], bytes)) {
    std::fprintf(stderr, "bake level: cannot write %s\n", args[1].c_str());
    return 1;
  }
  return 0;
}

// Pads an empty string to the wanted width, two columns per level: depth 3 gives six spaces, depth
// 0 none.
void Indent(int depth) { std::printf("%*s", depth * 2, ""); }

// A property can carry a class of its own, which is printed by recursion two levels deeper: one
// for the property line, one more for what belongs to it.
void PrintClass(const LevelClass& levelClass, int depth) {
  Indent(depth);
  std::printf("class %d \"%s\" flag %d, %d properties\n", levelClass.m_id, levelClass.m_name.c_str(), levelClass.m_flag,
              levelClass.GetPropertyCount());
  for (int i = 0; i < levelClass.GetPropertyCount(); ++i) {
    const LevelProperty& property = levelClass.GetProperty(i);
    Indent(depth + 1);
    std::printf("%d: %s \"%s\"%s\n", i, LevelType::Name(property.type).c_str(), property.name.c_str(),
                property.nested ? " with class:" : "");
    if (property.nested) PrintClass(*property.nested, depth + 2);
  }
}

// Keeps each text on one output line and in plain ASCII. A tab becomes \x09 and the UTF-8 bytes C3
// A9 become \xC3\xA9. The byte is held as unsigned char so that values from 128 up compare as
// large numbers, not negative ones.
void PrintText(const uint8_t* data, int32_t size) {
  std::putchar('"');
  for (int32_t i = 0; i < size; ++i) {
    unsigned char c = data[i];
    if (c == '\n') std::fputs("\\n", stdout);
    else if (c == '"' || c == '\\') std::printf("\\%c", c);
    else if (c < 32 || c >= 127) std::printf("\\x%02X", c);
    else std::putchar(c);
  }
  std::putchar('"');
}

void PrintHex(const uint8_t* data, int32_t size) {
  for (int32_t i = 0; i < size; ++i) std::printf("%s%02X", i ? " " : "", data[i]);
}

// The size must be exactly four bytes per expected float; otherwise the length and the raw bytes
// are printed instead. The floats are copied out with memcpy because the data pointer need not be
// aligned for float.
void PrintFloats(const uint8_t* data, int32_t size, int count) {
  if (size != count * 4) {
    std::printf("(%d bytes) ", size);
    PrintHex(data, size);
    return;
  }
  for (int i = 0; i < count; ++i) {
    float f = 0;
    std::memcpy(&f, data + 4 * i, 4);
    std::printf("%s%g", i ? " " : "", f);
  }
}

// One key value of a typed table by its track's type code.
void PrintTableValue(int32_t type, const std::vector<uint8_t>& bytes) {
  const int32_t size = static_cast<int32_t>(bytes.size());
  int32_t words[2] = {0, 0};
  // Copies one or two whole words and never reads past the value: sizes 4 to 7 fill only the first
  // word, sizes below 4 leave both zero. The cases below still ask for an exact size, so a partly
  // filled pair is not printed as numbers.
  if (size >= 4) std::memcpy(words, bytes.data(), size >= 8 ? 8 : 4);
  switch (type) {
    case LevelType::kFloat:
    case LevelType::kVec2:
    case LevelType::kVec3:
    case LevelType::kRotation:
      // The count comes from the size here, not from the type: 12 bytes print as three floats.
      // With 6 bytes the count is 1, which would need 4 bytes, so PrintFloats falls back to hex.
      PrintFloats(bytes.data(), size, size / 4);
      return;
    case LevelType::kInt:
    case LevelType::kEvent:
    case LevelType::kWord:
      if (size == 4) {
        std::printf("%d", words[0]);
        return;
      }
      break;
    case LevelType::kColor:
      if (size == 4) {
        std::printf("0x%08X", static_cast<uint32_t>(words[0]));
        return;
      }
      break;
    case LevelType::kIntPair:
      if (size == 8) {
        std::printf("%d %d", words[0], words[1]);
        return;
      }
      break;
    default:
      break;
  }
  PrintHex(bytes.data(), size);
}

// Declared ahead because PrintValue prints embedded records through it, while PrintRecord prints
// its values through PrintValue.
void PrintRecord(const LevelNode& node, int depth);

void PrintValue(const LevelNode& node, int index, int depth) {
  const LevelProperty& property = node.GetClass()->GetProperty(index);
  const uint8_t* data = node.GetValueData(index);
  int32_t size = node.GetValueSize(index);
  Indent(depth);
  std::printf("%s = ", property.name.c_str());
  // Must stay ahead of the switch: the bool case reads data[0] without looking at the size.
  if (size == 0) {
    std::printf("(empty)\n");
    return;
  }
  int32_t i32 = 0;
  // A case that recognises its value prints it and returns. A break means the size did not fit the
  // type, and the value runs on to the type, size and hex line at the end.
  switch (property.type) {
    case LevelType::kBool:
      std::printf("%s\n", data[0] ? "true" : "false");
      return;
    case LevelType::kInt:
    case LevelType::kEvent:
    case LevelType::kWord:
      if (size == 4) {
        std::memcpy(&i32, data, 4);
        std::printf("%d\n", i32);
        return;
      }
      break;
    case LevelType::kColor:
      if (size == 4) {
        uint32_t argb = 0;
        std::memcpy(&argb, data, 4);
        std::printf("0x%08X\n", argb);
        return;
      }
      break;
    case LevelType::kIntPair:
      if (size == 8) {
        int32_t pair[2];
        std::memcpy(pair, data, 8);
        std::printf("%d %d\n", pair[0], pair[1]);
        return;
      }
      break;
    case LevelType::kFloat: PrintFloats(data, size, 1); std::printf("\n"); return;
    case LevelType::kVec2: PrintFloats(data, size, 2); std::printf("\n"); return;
    case LevelType::kVec3: PrintFloats(data, size, 3); std::printf("\n"); return;
    case LevelType::kRotation: PrintFloats(data, size, 4); std::printf("\n"); return;
    case LevelType::kText: PrintText(data, size); std::printf("\n"); return;
    default: break;
  }
  // A node list can have a nested class too, but it holds a count of records and not a single one,
  // so it is kept out of this branch and handled further down.
  if (property.nested && property.type != LevelType::kNodeList) {
    std::unique_ptr<LevelNode> sub = node.NewSubNode(property.name);
    // The null test comes before the one-byte test, so "absent" is printed only for a record that
    // NewSubNode accepted.
    if (!sub) {
      std::printf("(malformed embedded record)\n");
    } else if (size == 1) {
      std::printf("absent\n");
    } else {
      std::printf("embedded record:\n");
      PrintRecord(*sub, depth + 1);
    }
    return;
  }
  if (property.type == LevelType::kIdList) {
    IdList list;
    if (node.GetIdList(property.name, list)) {
      std::printf("ids header %d:", list.header);
      for (int32_t id : list.ids) std::printf(" %d", id);
      std::printf("\n");
      return;
    }
    // No line break here: the text is a prefix to the raw dump at the end of the function, so a
    // malformed list still shows its bytes. The node list and table branches do the same.
    std::printf("(malformed id list) ");
  } else if (property.type == LevelType::kNodeList) {
    NodeList list;
    if (node.GetNodeList(property.name, list)) {
      std::printf("node list of %d:\n", list.GetCount());
      // The list's class is asked for only when there are records, so an empty list prints just
      // its count.
      if (list.GetCount() > 0) PrintClass(list.GetClass(), depth + 1);
      for (int i = 0; i < list.GetCount(); ++i) PrintRecord(*list.GetNode(i), depth + 1);
      return;
    }
    std::printf("(malformed node list) ");
  } else if (property.type == LevelType::kTable) {
    PropertyAnimation animation(nullptr);
    if (node.GetTypedTable(property.name, animation)) {
      std::printf("table length %d loop %d, %d tracks, %d keys\n", animation.m_length, animation.m_loopMode,
                  animation.GetTrackCount(), animation.GetKeyCount());
      for (const PropertyAnimationTrack& track : animation.m_tracks) {
        Indent(depth + 1);
        std::printf("track \"%s\" %s\n", track.name.c_str(), LevelType::Name(track.type).c_str());
      }
      for (const PropertyAnimationKey& key : animation.m_keys) {
        Indent(depth + 1);
        std::printf("key %d:", key.time);
        for (const PropertyAnimationKeyValue& value : key.values) {
          std::printf(" [track %d mode %d: ", value.track, value.mode);
          // How the bytes are read depends on the type of the track they belong to, so value.track
          // has to be a valid index into m_tracks.
          PrintTableValue(animation.m_tracks[static_cast<size_t>(value.track)].type, value.value);
          std::printf("]");
        }
        std::printf("\n");
      }
      return;
    }
    std::printf("(malformed table) ");
  }
  std::printf("(%s, %d bytes) ", LevelType::Name(property.type).c_str(), size);
  PrintHex(data, size);
  std::printf("\n");
}

void PrintRecord(const LevelNode& node, int depth) {
  Indent(depth);
  std::printf("record %d", node.m_id);
  if (!node.m_name.IsNull() && node.m_name.length() > 0) std::printf(" \"%s\" flag %d", node.m_name.c_str(), node.m_nameFlag);
  std::printf(" class %d", node.m_classId);
  if (node.GetClass() && !node.GetClass()->m_name.IsNull()) std::printf(" (%s)", node.GetClass()->m_name.c_str());
  std::printf(" words %d %d, %d values\n", node.m_extra1, node.m_extra2, node.GetValueCount());
  // Without a class there are no property names or types, and PrintValue dereferences the class,
  // so the record ends with its header line.
  if (!node.GetClass()) {
    Indent(depth + 1);
    std::printf("(no class with this id: values not decoded)\n");
    return;
  }
  int known = node.GetClass()->GetPropertyCount();
  // Bounded by both counts: a record with 5 values whose class knows 3 properties prints 3, since
  // a fourth would have no property to look up.
  for (int i = 0; i < node.GetValueCount() && i < known; ++i) PrintValue(node, i, depth + 1);
}

// The two sinks DumpLevel switches between: one drops the reader's messages while lengths are
// being tried, the other sends them to stderr so that stdout holds only the dump.
void QuietSink(const char*, bool) {}
void StderrLines(const char* text, bool) { std::fprintf(stderr, "%s\n", text); }

int DumpLevel(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: bake dump level FILE [ENTRY]\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("level", args[0], args.size() == 2 ? args[1] : "") || !source.Expect(",", "a level file")) return 1;
  // A level's end shows only once its counts are read: read a growing head of the file until
  // the reader accepts it. Every read is bounded by what is left, so a head cut short of the
  // level is refused and any longer one accepted; the shortest accepted head is the level.
  const int64_t size = source.Size();
  // Starts at 64 KiB or the whole file if that is smaller. A file of 200000 bytes is tried at
  // 65536, 131072 and then 200000, as the doubling is capped at the size.
  int64_t head = std::min<int64_t>(size, 64 * 1024);
  std::string bytes;
  LevelDataFile file;
  // Parses the first length bytes of the buffer into the shared file object, so what that object
  // holds follows from the latest call. The length must not exceed what ReadPrefix has loaded. The
  // sink is set for this one read and taken away again.
  auto accepts = [&](int64_t length, bool quiet) {
    SetPrintSink(quiet ? QuietSink : StderrLines);
    const bool read = file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(length));
    SetPrintSink(nullptr);
    return read;
  };
  for (;;) {
    if (!source.ReadPrefix(head, &bytes)) return 1;
    // Refusal of a partial head is expected and stays quiet; only the attempt on the full size
    // lets the reader's messages through.
    if (accepts(head, head < size)) break;
    if (head == size) {
      std::fprintf(stderr, "bake dump level: %s is not a readable level file\n", source.Label().c_str());
      return 1;
    }
    head = std::min(size, head * 2);
  }
  // Bisection between a length known to be accepted and one taken as refused. Starting at -1 lets
  // length 0 be tried as well. From a head of 65536 the first middle is 32767; the gap halves
  // until the two bounds are neighbours, and shortest is then the exact end of the level.
  int64_t shortest = head, tooShort = -1;
  while (shortest - tooShort > 1) {
    const int64_t middle = tooShort + (shortest - tooShort) / 2;
    (accepts(middle, true) ? shortest : tooShort) = middle;
  }
  // Bytes after the end mean the counts only happened to parse, so nothing is printed to stdout
  // for such a file.
  if (shortest < size) {
    std::fprintf(stderr, "bake dump level: %s is not a level file: its counts end at byte %lld of %lld\n",
                 source.Label().c_str(), static_cast<long long>(shortest), static_cast<long long>(size));
    return 1;
  }
  // The last bisection probe may have been a refused length, so the full file is parsed again
  // before anything is printed. Here shortest equals size, hence the buffer already holds the
  // whole file.
  accepts(size, false);
  std::printf("level %s: %d classes, %d records, %zu groups, %zu preloaded animations\n", source.Label().c_str(),
              file.GetClassCount(), file.GetObjectCount(), file.GetGroups().size(), file.GetPreload().size());
  for (int i = 0; i < file.GetClassCount(); ++i) PrintClass(file.GetClass(i), 1);
  for (int i = 0; i < file.GetObjectCount(); ++i) PrintRecord(*file.GetObjectNode(i), 1);
  for (const LevelGroup& group : file.GetGroups()) {
    std::printf("  group \"%s\":", group.name.c_str());
    for (uint16_t member : group.members) std::printf(" %u", member);
    std::printf("\n");
  }
  std::printf("  preload:");
  for (int32_t index : file.GetPreload()) std::printf(" %d", index);
  std::printf("\n");
  return 0;
}

// Every "levelN.txt" of assets/demo/levels becomes "levelN.btessa" in the pack "tess".
bool DemoLevels(const std::string& assets, const std::string& bundle) {
  PackWriter pack;
  for (int level = 0; level <= 100; ++level) {
    std::string name = "level" + std::to_string(level);
    bool ok = false;
    std::string source = ReadWholeFile(assets + "/levels/" + name + ".txt", &ok);
    // Gaps in the numbering are allowed, and an unreadable file counts as a gap. A source that is
    // read but does not build stops the step before either pack is written.
    if (!ok) continue;
    std::string bytes, error;
    if (!BuildLevelFromSource(source, bytes, error)) {
      std::fprintf(stderr, "bake demo: levels/%s.txt: %s\n", name.c_str(), error.c_str());
      return false;
    }
    pack.Add(name + ".btessa", std::move(bytes));
  }
  if (pack.Count() == 0) {
    std::fprintf(stderr, "bake demo: no level sources in %s/levels\n", assets.c_str());
    return false;
  }
  // The twin gets the same entries, as levels are not built per scale. If the first write fails,
  // the second is not tried.
  return pack.WriteTo(bundle + "/tess") && pack.WriteTo(bundle + "/tess@2x");
}

// The verb and the dump share the name "level"; the dump registration also passes a final true,
// which the verb leaves out.
Registrar levelVerb("level", "SRC OUT", "build a level file from its text source", LevelCommand);
Registrar levelDump("level", "FILE [ENTRY]", "a level file: classes, records and their values, groups, preloads",
                    DumpLevel, true);
Registrar levelStep(40, "tess", DemoLevels);

}  // namespace
}  // namespace bake
