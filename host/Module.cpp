// Modules: dlopen with every symbol bound at once, so a module that cannot work fails here with
// the loader's reason rather than later in the middle of a call.
#include "host/Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace host {
namespace {
std::mutex s_mutex;
std::string s_dir;
// Opened modules by path; never closed (their code may still be on a stack or in a vtable).
std::map<std::string, void*> s_open;

std::string ProgramDir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string PathIn(const std::string& dir, const std::string& name) { return (dir.empty() ? "." : dir) + "/" + name; }
}  // namespace

std::string ModulePath(const std::string& name) {
  std::string dir;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    dir = s_dir;
  }
  if (!dir.empty()) return PathIn(dir, name);
  const char* env = std::getenv("STORMSPEAR_MODULE_DIR");
  if (env && *env) return PathIn(env, name);
  const std::string beside = PathIn(ProgramDir(), name);
#ifdef SS_MODULE_DIR
  // Test programs live in folders of their own below the build folder.
  if (access(beside.c_str(), F_OK) != 0) return PathIn(SS_MODULE_DIR, name);
#endif
  return beside;
}

void SetModuleDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_dir = dir;
}

void* ModuleSymbol(const std::string& name, const char* symbol, std::string* error) {
  const std::string path = ModulePath(name);
  std::lock_guard<std::mutex> lock(s_mutex);
  void* handle = nullptr;
  auto it = s_open.find(path);
  if (it != s_open.end()) {
    handle = it->second;
  } else {
    dlerror();
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      const char* why = dlerror();
      if (error) *error = why ? why : path + ": cannot be opened";
      return nullptr;
    }
    s_open[path] = handle;
  }
  dlerror();
  void* address = dlsym(handle, symbol);
  if (!address) {
    const char* why = dlerror();
    if (error) *error = why ? why : path + ": no " + symbol;
  }
  return address;
}

}  // namespace host
