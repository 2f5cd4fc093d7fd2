// Command registry and dispatch, the help text, and the dumps' input: files and pack entries
// read on demand.
#include "tools/bake/Command.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "host/Paths.h"

namespace bake {
namespace {
// Dispatches the baker's command line and gives the dumps bounded access to their input. Static
// Registrar objects fill three tables before main, and Run picks a handler from them by the first
// argument, or by the second for a dump. Exit code 2 means a misused command line, 1 a failed demo
// build, and otherwise the handler's own result is returned. A dump opens a DumpSource, which
// narrows itself to one pack entry if asked, may check the content with Expect, and can be wrapped
// in a DumpStream for the engine's readers. Reads go through ReadAt, whose offsets count from the
// start of that window.
struct Entry {
  std::string usage;
  std::string what;
  CommandFn fn;
};
struct DemoStep {
  int order;
  std::string name;
  DemoStepFn fn;
};
// A function-local static is built on first use, so a Registrar in another source file can
// register before this file's own globals are initialized. The other two tables work the same way.
std::map<std::string, Entry>& Verbs() {
  static std::map<std::string, Entry> verbs;
  return verbs;
}
// Kept apart from the verbs, so one name can be both a verb and a dump kind.
std::map<std::string, Entry>& Dumps() {
  static std::map<std::string, Entry> dumps;
  return dumps;
}
std::vector<DemoStep>& DemoSteps() {
  static std::vector<DemoStep> steps;
  return steps;
}

// Run handles demo itself and it has no entry in Verbs, so its help text lives here.
const char* const kDemoUsage = "demo ASSETS_DIR BUNDLE_DIR";
const char* const kDemoWhat = "build the demo bundle (packs, textures, sounds, levels...) from its sources";

// Lists verbs, then demo, then dump kinds, each table sorted by its map key. The caller picks the
// stream: stdout for requested help, stderr after a mistake.
void PrintCommands(std::FILE* out) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (auto& [verb, e] : Verbs()) lines.push_back({"bake " + verb + " " + e.usage, e.what});
  lines.push_back({std::string("bake ") + kDemoUsage, kDemoWhat});
  for (auto& [kind, e] : Dumps()) lines.push_back({"bake dump " + kind + " " + e.usage, e.what});
  size_t width = 0;
  for (auto& l : lines) width = std::max(width, l.first.size());
  width = std::min<size_t>(width, 36);  // a longer command gets its line below it
  std::fprintf(out, "usage: bake COMMAND ARGS...\n");
  std::fprintf(out, "Makes the game's data files from readable sources; `bake dump` prints what the game's\n"
                    "readers see in a file, or in entry ENTRY (a name or an index) of a pack.\n");
  for (auto& l : lines) {
    // An over-wide command stands alone on its line; an empty string padded to the same width then
    // puts its description in the common column. With width 36, both forms start the description
    // at column 40.
    if (l.first.size() > width)
      std::fprintf(out, "  %s\n  %-*s  %s\n", l.first.c_str(), static_cast<int>(width), "", l.second.c_str());
    else
      std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), l.first.c_str(), l.second.c_str());
  }
}

int Usage() {
  PrintCommands(stderr);
  return 2;
}

// Stops at the first failed step and returns 1; what earlier steps wrote stays in the bundle
// folder.
int RunDemo(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake %s\n", kDemoUsage);
    return 2;
  }
  if (!host::MakeDirs(args[1])) {
    std::fprintf(stderr, "bake demo: cannot create %s\n", args[1].c_str());
    return 1;
  }
  auto steps = DemoSteps();
  // Registration order across source files is not fixed, so `order` decides. The stable sort keeps
  // steps with equal order as they were registered, and it works on a copy of the table.
  std::stable_sort(steps.begin(), steps.end(), [](const DemoStep& a, const DemoStep& b) { return a.order < b.order; });
  for (auto& step : steps) {
    if (!step.fn(args[0], args[1])) {
      std::fprintf(stderr, "bake demo: step '%s' failed\n", step.name.c_str());
      return 1;
    }
    std::printf("bake demo: %s\n", step.name.c_str());
  }
  return 0;
}

// Assembled byte by byte, so neither alignment nor the host's byte order matters: 10 01 00 00 in
// hex gives 272. The top byte is widened to unsigned first because shifting 0x80 or more by 24
// would not fit an int.
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// At most nine digits pass, so the largest value, 999999999, fits the int that atoi returns. An
// empty string or a sign is refused.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// Assigns into the map, so a second registration of the same verb replaces the first.
Registrar::Registrar(const char* verb, const char* usage, const char* what, CommandFn fn) {
  Verbs()[verb] = Entry{usage, what, std::move(fn)};
}
Registrar::Registrar(const char* verb, const char* usage, CommandFn fn) : Registrar(verb, usage, "", std::move(fn)) {}
// The trailing bool only selects this overload over the verb one; its value is not read.
Registrar::Registrar(const char* dumpKind, const char* usage, const char* what, CommandFn fn, bool) {
  Dumps()[dumpKind] = Entry{usage, what, std::move(fn)};
}
Registrar::Registrar(const char* dumpKind, const char* usage, CommandFn fn, bool isDump)
    : Registrar(dumpKind, usage, "", std::move(fn), isDump) {}
Registrar::Registrar(int order, const char* name, DemoStepFn fn) { DemoSteps().push_back({order, name, std::move(fn)}); }

// help, demo and dump are tested before the table, so a verb registered under one of those names
// would not be reached.
int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string verb = argv[1];
  Args rest(argv + 2, argv + argc);
  if (verb == "--help" || verb == "-h" || verb == "help") {
    PrintCommands(stdout);
    return 0;
  }
  if (verb == "demo") return RunDemo(rest);
  if (verb == "dump") {
    if (rest.empty()) {
      std::fprintf(stderr, "usage: bake dump KIND FILE [ENTRY] (bake --help lists the kinds)\n");
      return 2;
    }
    auto it = Dumps().find(rest[0]);
    if (it == Dumps().end()) {
      std::fprintf(stderr, "bake dump: no dump kind '%s' (bake --help lists the kinds)\n", rest[0].c_str());
      return 2;
    }
    // The kind is dropped, so the handler sees FILE and the optional ENTRY as its first arguments.
    return it->second.fn(Args(rest.begin() + 1, rest.end()));
  }
  auto it = Verbs().find(verb);
  if (it == Verbs().end()) {
    std::fprintf(stderr, "bake: no command '%s' (bake --help lists them)\n", verb.c_str());
    return 2;
  }
  return it->second.fn(rest);
}

std::string ReadWholeFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  // For an empty file this copies nothing and sets the fail flag on ss, not on in, so an empty
  // file still counts as read.
  ss << in.rdbuf();
  if (ok) *ok = static_cast<bool>(in) || in.eof();
  if (!in.is_open() && ok) *ok = false;
  return ss.str();
}

std::vector<std::string> ListSources(const std::string& folder, const std::string& suffix) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      // The size test is strict, so a file named exactly like the suffix is left out instead of
      // giving an empty name. With suffix ".png", "hero.png" gives "hero".
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        names.push_back(name.substr(0, name.size() - suffix.size()));
      }
    }
    closedir(dir);
  }
  // readdir returns names in no fixed order; sorting makes the result repeatable. A folder that
  // cannot be opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  return host::WriteFileAtomic(path, bytes.data(), bytes.size());
}

namespace {
// The position in this array is the language's index, so reordering it changes what the numbers
// mean.
const char* const kLanguageCodes[8] = {"en", "fr", "de", "it", "es", "ja", "ko", "zh"};
}

// Codes match in any letter case, so "ja", "JA" and "5" all give 5. The index must be written
// plainly: "05" is refused. *language is left untouched on failure.
bool ParseLanguage(const std::string& text, int* language) {
  for (int i = 0; i < 8; ++i) {
    if (strcasecmp(text.c_str(), kLanguageCodes[i]) == 0 || text == std::to_string(i)) {
      *language = i;
      return true;
    }
  }
  return false;
}

const char* LanguageCode(int language) { return language >= 0 && language < 8 ? kLanguageCodes[language] : "?"; }

// ---- DumpSource ----

DumpSource::~DumpSource() {
  // Also closes the file when Open failed after opening it, since those paths leave m_fd set.
  if (m_fd >= 0) close(m_fd);
}

bool DumpSource::Open(const std::string& kind, const std::string& path, const std::string& entry) {
  m_kind = kind;
  m_path = path;
  m_label = path;
  m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) {
    std::fprintf(stderr, "bake dump %s: cannot read %s: %s\n", kind.c_str(), path.c_str(), std::strerror(errno));
    return false;
  }
  struct stat st {};
  // Opening a folder for reading can succeed, so the kind of file is checked separately.
  if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "bake dump %s: %s is not a file\n", kind.c_str(), path.c_str());
    return false;
  }
  // The window must cover the whole file before OpenEntry runs, because Looks and ReadAt work
  // within it.
  m_offset = 0;
  m_size = st.st_size;
  if (!entry.empty() && !OpenEntry(entry)) return false;
  // Tested after narrowing, so a small entry of a pack larger than 2 GiB is still accepted.
  if (m_size > 0x7FFFFFFF) {
    std::fprintf(stderr, "bake dump %s: %s has %lld bytes, more than any game file can (2 GiB)\n", kind.c_str(),
                 m_label.c_str(), static_cast<long long>(m_size));
    return false;
  }
  return true;
}

// The pack layout is the engine's: u16 N, N u32 offsets from the data area at 2 + 4N, entry i
// from offset i to i + 1; entry 0 of a named pack is its name table (u16 M, M u16-prefixed
// names, name k - 1 naming entry k).
bool DumpSource::OpenEntry(const std::string& entry) {
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "bake dump %s: %s %s\n", m_kind.c_str(), m_path.c_str(), why.c_str());
    return false;
  };
  // This check also carries the code below: a pack has at least two offsets, in rising order and
  // ending at the file's end, so offsets[1] exists and no entry has a negative size.
  if (Looks() != "pack") return fail("is not a pack, so it has no entry " + entry);
  uint8_t countBytes[2];
  ReadAt(0, countBytes, 2);
  const int count = countBytes[0] | (countBytes[1] << 8);
  std::vector<uint32_t> offsets(static_cast<size_t>(count));
  std::vector<uint8_t> raw(static_cast<size_t>(count) * 4);
  if (!ReadAt(2, raw.data(), raw.size())) return fail("has a cut-short offset table");
  for (int i = 0; i < count; ++i) offsets[static_cast<size_t>(i)] = Le32(&raw[static_cast<size_t>(i) * 4]);
  const int entries = count - 1;  // entry i spans offsets i .. i + 1
  // With three offsets 0, 10 and 25 the data starts at 14, there are two entries, and entry 1
  // covers 15 bytes from 24.
  const int64_t dataStart = 2 + 4 * static_cast<int64_t>(count);

  int index = -1;
  // Names first: a pack may name an entry "3".
  const int64_t tableSize = static_cast<int64_t>(offsets[1]) - offsets[0];
  uint8_t m[2];
  if (tableSize >= 2 && ReadAt(dataStart + offsets[0], m, 2)) {
    const int names = m[0] | (m[1] << 8);
    int64_t at = dataStart + offsets[0] + 2;
    const int64_t end = dataStart + offsets[0] + tableSize;
    // Name k belongs to entry k + 1, so names beyond the last entry are ignored, and the first
    // match ends the search.
    for (int k = 0; k < names && k + 1 < entries && index < 0; ++k) {
      uint8_t l[2];
      // Lengths come from the file, so each is checked against the end of entry 0 before it is
      // used; a table that overruns ends the search by name.
      if (at + 2 > end || !ReadAt(at, l, 2)) break;
      const int length = l[0] | (l[1] << 8);
      if (at + 2 + length > end) break;
      std::string name(static_cast<size_t>(length), '\0');
      if (!ReadAt(at + 2, &name[0], name.size())) break;
      if (strcasecmp(name.c_str(), entry.c_str()) == 0) index = k + 1;
      at += 2 + length;
    }
  }
  // Reached only when no name matched. Index 0 is allowed and selects the name table's own entry.
  if (index < 0 && AllDigits(entry)) {
    index = std::atoi(entry.c_str());
    if (index >= entries) return fail("has " + std::to_string(entries) + " entries (0.." + std::to_string(entries - 1) +
                                      "), not entry " + entry);
  }
  if (index < 0) return fail("has no entry named " + entry + " (bake dump pack lists them)");
  // The window moves only now, because the reads above needed offsets from the start of the file.
  // From here on offset 0 is the entry's first byte.
  m_offset = dataStart + offsets[static_cast<size_t>(index)];
  m_size = static_cast<int64_t>(offsets[static_cast<size_t>(index) + 1]) - offsets[static_cast<size_t>(index)];
  // An entry chosen by number reads "FILE entry 3", one chosen by name "FILE entry hero (3)".
  m_label = m_path + " entry " + (AllDigits(entry) ? entry : entry + " (" + std::to_string(index) + ")");
  return true;
}

bool DumpSource::ReadAt(int64_t offset, void* out, size_t n) const {
  // Comparing n with what remains avoids an overflow in offset + n, and testing offset first keeps
  // that remainder from being negative. In a source of 10 bytes, offset 8 allows 2 bytes but
  // refuses 3 without reading any.
  if (m_fd < 0 || offset < 0 || offset > m_size || static_cast<int64_t>(n) > m_size - offset) return false;
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    // pread may return fewer bytes than asked, so the loop continues with the rest. Zero bytes
    // means the file ended sooner than its recorded size, and that is a failure. No shared file
    // position is moved.
    ssize_t got = pread(m_fd, p, n, m_offset + offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    offset += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

std::string DumpSource::Head(size_t n) const {
  std::string head(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), m_size)), '\0');
  // A failed read gives an empty string, the same as an empty source.
  if (!head.empty() && !ReadAt(0, &head[0], head.size())) head.clear();
  return head;
}

// A source longer than n is cut to its first n bytes and still returns true; an empty one gives an
// empty string and true. Only a failed read is refused.
bool DumpSource::ReadPrefix(int64_t n, std::string* out) const {
  out->assign(static_cast<size_t>(std::min(n, m_size)), '\0');
  if (out->empty() || ReadAt(0, &(*out)[0], out->size())) return true;
  std::fprintf(stderr, "bake dump %s: cannot read %s: %s\n", m_kind.c_str(), m_label.c_str(), std::strerror(errno));
  return false;
}

// Tests run from specific to loose: fixed signatures, then the pack's structure, then markup, and
// plain text last, since many files could pass for text.
std::string DumpSource::Looks() const {
  const std::string head = Head(64);
  const auto* b = reinterpret_cast<const uint8_t*>(head.data());
  const size_t n = head.size();
  // The tag sits at bytes 44 to 47 of a 52-byte header, which the 64 bytes of Head cover.
  if (n >= 52 && std::memcmp(b + 44, "PVR!", 4) == 0) return "pvr";
  if (n >= 4 && (!std::memcmp(b, "RIFF", 4) || !std::memcmp(b, "OggS", 4) || !std::memcmp(b, "MPCK", 4))) return "sound";
  if (n >= 3 && !std::memcmp(b, "MP+", 3)) return "sound";
  if (n >= 2 && b[0] == 0xDF && b[1] == 0x05) return "sprite";
  // A pack's offset table starts at 0, never goes back and ends exactly at the file's end.
  if (n >= 2) {
    const int count = b[0] | (b[1] << 8);
    const int64_t dataStart = 2 + 4 * static_cast<int64_t>(count);
    // One entry needs two offsets. Requiring the table to fit in the source also comes before the
    // buffer is allocated.
    if (count >= 2 && dataStart <= m_size) {
      std::vector<uint8_t> raw(static_cast<size_t>(count) * 4);
      if (ReadAt(2, raw.data(), raw.size())) {
        bool ordered = Le32(raw.data()) == 0;
        for (int i = 1; i < count && ordered; ++i)
          ordered = Le32(&raw[static_cast<size_t>(i) * 4]) >= Le32(&raw[static_cast<size_t>(i - 1) * 4]);
        // Offsets 0 and 5 put the data at 10, so only a source of exactly 15 bytes passes.
        if (ordered && dataStart + Le32(&raw[raw.size() - 4]) == m_size) return "pack";
      }
    }
  }
  size_t i = 0;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) i = 3;  // a UTF-8 byte-order mark
  while (i < n && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  if (i < n && b[i] == '<') return "xml";
  // Bytes of 0x80 and above count as text, so UTF-8 passes; only the first 64 bytes are judged.
  const bool text = n > 0 && std::all_of(b, b + n, [](uint8_t c) { return c >= 0x20 || c == '\t' || c == '\r' || c == '\n'; });
  return text ? "text" : "";
}

bool DumpSource::Expect(const char* accepted, const char* what) const {
  const std::string looks = Looks();
  // Commas on both sides make whole words match. "pack" becomes ",pack,", while ",text" becomes
  // ",,text,", whose double comma matches an empty result from Looks.
  std::string list = std::string(",") + accepted + ",";
  if (m_size > 0 && list.find("," + looks + ",") != std::string::npos) return true;
  static const std::map<std::string, std::string> kWords = {
      {"pack", "a pack"},         {"pvr", "a PVR texture"}, {"sound", "a sound file"}, {"sprite", "sprite data"},
      {"xml", "an XML document"}, {"text", "a text file"}};
  const std::string seen = kWords.count(looks) ? kWords.at(looks) : looks;
  std::string line = "bake dump " + m_kind + ": " + m_label;
  if (m_size == 0)
    line += std::string(" is empty, not ") + what;
  else if (looks.empty())
    line += std::string(" is not ") + what;
  else
    line += " is " + seen + ", not " + what;
  static const char* const kEntryKinds = ",anim,level,model,nodes,pvr,sprite,technique,";
  // The hint appears only if the whole pack was opened, as m_label then still equals m_path, and
  // only for kinds that can be pack entries.
  if (looks == "pack" && m_label == m_path && std::strstr(kEntryKinds, ("," + m_kind + ",").c_str()))
    line += " (to dump one of its entries: bake dump " + m_kind + " FILE ENTRY)";
  std::fprintf(stderr, "%s\n", line.c_str());
  return false;
}

// ---- DumpStream ----

DumpStream::DumpStream(const DumpSource& source)
    : m_source(source), m_size(static_cast<int32_t>(std::min<int64_t>(source.Size(), 0x7FFFFFFF))) {
  // The stream keeps a reference to the source, so the source must outlive it.
  m_isOpen = true;
}

// Returns the bytes copied, clipped at the end: with size 10 and position 8, a request for 4 gives
// 2. At the end or on a failed read it returns 0 and the position stays.
int32_t DumpStream::Read(void* buffer, int32_t length) {
  if (length <= 0 || m_position >= m_size) return 0;
  const int32_t n = std::min(length, m_size - m_position);
  if (!m_source.ReadAt(m_position, buffer, static_cast<size_t>(n))) return 0;
  m_position += n;
  return n;
}

void DumpStream::Seek(int32_t offset, int origin) {
  // Computed in 64 bits so the sum cannot overflow; an origin other than set or current counts
  // from the end.
  int64_t target = origin == kSeekSet ? offset : origin == kSeekCur ? int64_t{m_position} + offset : int64_t{m_size} + offset;
  if (target < 0) target = 0;
  // A target past the end is ignored, while one before the start has become 0. With size 100 and
  // position 40, moving by 70 stays at 40 and moving by -60 goes to 0.
  if (target <= m_size) m_position = static_cast<int32_t>(target);
}

}  // namespace bake
