// Command registry and dispatch.
#include "tools/bake/Command.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "host/Paths.h"

namespace bake {
namespace {
struct Entry {
  std::string usage;
  CommandFn fn;
};
struct DemoStep {
  int order;
  std::string name;
  DemoStepFn fn;
};
std::map<std::string, Entry>& Verbs() {
  static std::map<std::string, Entry> verbs;
  return verbs;
}
std::map<std::string, Entry>& Dumps() {
  static std::map<std::string, Entry> dumps;
  return dumps;
}
std::vector<DemoStep>& DemoSteps() {
  static std::vector<DemoStep> steps;
  return steps;
}

int Usage() {
  std::fprintf(stderr, "usage: bake COMMAND ARGS...\n");
  for (auto& [verb, e] : Verbs()) std::fprintf(stderr, "  bake %s %s\n", verb.c_str(), e.usage.c_str());
  std::fprintf(stderr, "  bake demo ASSETS_DIR BUNDLE_DIR\n");
  for (auto& [kind, e] : Dumps()) std::fprintf(stderr, "  bake dump %s %s\n", kind.c_str(), e.usage.c_str());
  return 2;
}

int RunDemo(const Args& args) {
  if (args.size() != 2) return Usage();
  if (!host::MakeDirs(args[1])) {
    std::fprintf(stderr, "bake demo: cannot create %s\n", args[1].c_str());
    return 1;
  }
  auto steps = DemoSteps();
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
}  // namespace

Registrar::Registrar(const char* verb, const char* usage, CommandFn fn) { Verbs()[verb] = Entry{usage, std::move(fn)}; }
Registrar::Registrar(const char* dumpKind, const char* usage, CommandFn fn, bool) {
  Dumps()[dumpKind] = Entry{usage, std::move(fn)};
}
Registrar::Registrar(int order, const char* name, DemoStepFn fn) { DemoSteps().push_back({order, name, std::move(fn)}); }

int Run(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string verb = argv[1];
  Args rest(argv + 2, argv + argc);
  if (verb == "demo") return RunDemo(rest);
  if (verb == "dump") {
    if (rest.empty()) return Usage();
    auto it = Dumps().find(rest[0]);
    if (it == Dumps().end()) return Usage();
    return it->second.fn(Args(rest.begin() + 1, rest.end()));
  }
  auto it = Verbs().find(verb);
  if (it == Verbs().end()) return Usage();
  return it->second.fn(rest);
}

std::string ReadWholeFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (ok) *ok = static_cast<bool>(in) || in.eof();
  if (!in.is_open() && ok) *ok = false;
  return ss.str();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  return host::WriteFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace bake
