// The baker's commands: each file in commands/ registers its verbs ("pack", "pvr", ...) and its
// dump kinds ("bake dump pack FILE") with a static Registrar, so adding a format touches no
// shared file. The demo bundle step ("bake demo SRC OUT") runs every registered demo step.
// A dump reads its input through a DumpSource: a whole file or one entry of a pack, read on
// demand and never past its end, so a huge or wrong file costs only the bytes its header asks for.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Stream.h"

namespace bake {

using Args = std::vector<std::string>;
// Returns the process exit code.
using CommandFn = std::function<int(const Args& args)>;
// Builds its part of the demo bundle from the assets folder into the bundle folder.
using DemoStepFn = std::function<bool(const std::string& assets, const std::string& bundle)>;

struct Registrar {
  // A top-level verb: bake VERB ARGS...; `what` is its line in `bake --help`.
  Registrar(const char* verb, const char* usage, const char* what, CommandFn fn);
  Registrar(const char* verb, const char* usage, CommandFn fn);
  // A dump kind: bake dump KIND FILE
  Registrar(const char* dumpKind, const char* usage, const char* what, CommandFn fn, bool isDump);
  Registrar(const char* dumpKind, const char* usage, CommandFn fn, bool isDump);
  // A demo bundle step, run in order of `order` (lower first).
  Registrar(int order, const char* name, DemoStepFn fn);
};

int Run(int argc, char** argv);
std::string ReadWholeFile(const std::string& path, bool* ok);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// The names (without `suffix`) of the files in `folder` ending in it, sorted: a pack's entry order.
std::vector<std::string> ListSources(const std::string& folder, const std::string& suffix);

// A language by its code ("en", "ja", ...) or its index (0..7). False for anything else.
bool ParseLanguage(const std::string& text, int* language);
const char* LanguageCode(int language);

// The bytes one dump reads: a regular file, or one entry of a pack file.
class DumpSource {
 public:
  DumpSource() = default;
  ~DumpSource();
  DumpSource(const DumpSource&) = delete;
  DumpSource& operator=(const DumpSource&) = delete;

  // Opens path, or with a non-empty entry (a name from the pack's name table, or an index as
  // `bake dump pack` lists them) that entry of the pack at path. False with one printed line
  // ("bake dump KIND: ...").
  bool Open(const std::string& kind, const std::string& path, const std::string& entry = "");
  // The file, or "FILE entry NAME".
  const std::string& Label() const { return m_label; }
  int64_t Size() const { return m_size; }
  // Copies n bytes at offset; false when they are not all inside the source.
  bool ReadAt(int64_t offset, void* out, size_t n) const;
  // The first n bytes, fewer when the source is shorter.
  std::string Head(size_t n) const;
  // The first n bytes into *out; false (printed) when the source is larger than limit.
  bool ReadPrefix(int64_t n, std::string* out) const;
  // What the first bytes show: "pack", "pvr", "sound", "sprite", "xml", "text", or "" when
  // they show nothing (animations, models, levels and node lists carry no signature).
  std::string Looks() const;
  // Prints the refusal and returns false unless Looks() is one of `accepted` (a list such as
  // "pack" or ",text,xml"; a leading comma accepts "" as well); an empty source is always
  // refused. `what` is the kind in words.
  bool Expect(const char* accepted, const char* what) const;

 private:
  bool OpenEntry(const std::string& entry);

  std::string m_kind;
  std::string m_path;
  std::string m_label;
  int m_fd = -1;
  int64_t m_offset = 0;
  int64_t m_size = 0;
};

// A read-only stream over a DumpSource for the engine's readers, which then read only what
// their counts ask for. Sources over 2 GiB are refused at Open: the engine's streams end there.
class DumpStream : public Stream {
 public:
  explicit DumpStream(const DumpSource& source);
  int32_t Read(void* buffer, int32_t length) override;
  int32_t Write(const void*, int32_t) override { return 0; }
  void Seek(int32_t offset, int origin) override;
  int32_t Tell() override { return m_position; }
  int32_t GetSize() override { return m_size; }

 private:
  const DumpSource& m_source;
  int32_t m_size = 0;
  int32_t m_position = 0;
};

}  // namespace bake
