// The baker's commands: each file in commands/ registers its verbs ("pack", "pvr", ...) and its
// dump kinds ("bake dump pack FILE") with a static Registrar, so adding a format touches no
// shared file. The demo bundle step ("bake demo SRC OUT") runs every registered demo step.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace bake {

using Args = std::vector<std::string>;
// Returns the process exit code.
using CommandFn = std::function<int(const Args& args)>;
// Builds its part of the demo bundle from the assets folder into the bundle folder.
using DemoStepFn = std::function<bool(const std::string& assets, const std::string& bundle)>;

struct Registrar {
  // A top-level verb: bake VERB ARGS...
  Registrar(const char* verb, const char* usage, CommandFn fn);
  // A dump kind: bake dump KIND FILE
  Registrar(const char* dumpKind, const char* usage, CommandFn fn, bool isDump);
  // A demo bundle step, run in order of `order` (lower first).
  Registrar(int order, const char* name, DemoStepFn fn);
};

int Run(int argc, char** argv);
std::string ReadWholeFile(const std::string& path, bool* ok);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace bake
