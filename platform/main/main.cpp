// stormspear: the program's entry. Reads the options and refuses a bundle or Documents folder
// it cannot use, then runs the application with the delegate "AppController" on the host's main
// loop (a window, or headless when asked or when there is no display); the game itself runs on
// the game thread the delegate starts.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/interface/sprites/ResourcePack.h"
#include "platform/AppController.h"
#include "platform/GameThread.h"
#include "host/AppHost.h"
#include "host/Heap.h"
#include "host/Paths.h"
#include "host/RunLog.h"
#include "host/ui/Backend.h"
#include "online/arcnet/SendInfoInterface.h"

// Sanitizer builds: the system's D-Bus library keeps a buffer SDL cannot release, SDL keeps its
// audio device's state (the process ends with the device open, as the game always did), and
// Mesa's software rasteriser keeps per-context state past the context's end, and OpenSSL the
// per-thread state of the report's thread, which ends before the library's own clean-up.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libSDL2-2.0.so\nleak:swrast_dri.so\nleak:libcrypto.so\n"
         "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
         "leak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libfontconfig.so\n"
         "leak:libpango-1.0.so\nleak:libpangocairo-1.0.so\nleak:libcairo.so\nleak:libgio-2.0.so\n";
}

namespace {
constexpr int kMaxLevel = 1000;  // the largest level --level takes

// The game thread works from the bundle folder, so every folder given relative to the
// starting folder is made absolute first.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// Ctrl-C or a polite kill ends the game as closing its window does: the game quits and saves.
// A second one ends the process at once.
void OnStopSignal(int) { RequestQuit(); }

// The levels the bundle's level pack holds ("levelN.btessa" entries), in order; false when the
// pack cannot be read.
bool PackLevels(std::vector<int>* levels) {
  ResourcePack pack;
  if (!pack.Open("tess")) return false;
  for (int level = 1; level <= kMaxLevel; ++level) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "level%d.btessa", level);
    if (pack.FindEntry(entry) >= 0) levels->push_back(level);
  }
  return true;
}

// A level asked for with --level must be one the pack holds; else one line says which it holds.
bool CheckStartLevel(int level, std::string* why) {
  std::vector<int> levels;
  if (!PackLevels(&levels)) {
    *why = "--level " + std::to_string(level) + ": the bundle has no readable level pack \"tess\"";
    return false;
  }
  for (int held : levels)
    if (held == level) return true;
  *why = "--level " + std::to_string(level) + ": the level pack holds ";
  if (levels.empty()) *why += "no level";
  for (size_t i = 0; i < levels.size(); ++i) *why += (i ? ", " : "levels ") + std::to_string(levels[i]);
  return false;
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  host::KeepFreedHeapForReuse();
  host::RunOptions options;
  bool help = false;
  std::string error;
  if (!host::ParseRunOptions(argc, argv, &options, &help, &error)) {
    std::fprintf(stderr, "stormspear: %s\n%s", error.c_str(), host::RunOptionsUsage());
    return 2;
  }
  if (help) {
    std::printf("%s", host::RunOptionsUsage());
    return 0;
  }
  // Past a file-size limit a write fails (logged, the previous save kept) as on a full disk,
  // instead of the signal ending the game.
  signal(SIGXFSZ, SIG_IGN);
  host::ConfigurePaths(argc, argv);
  host::SetBundleDir(Absolute(host::BundleDir()));
  host::SetDocumentsDir(Absolute(host::DocumentsDirPath()));
  options.screenshotDir = Absolute(options.screenshotDir);
  options.touchesFile = Absolute(options.touchesFile);
  options.audioOut = Absolute(options.audioOut);
  std::string why;
  if (!host::CheckBundleDir(host::BundleDir(), &why)) {
    std::fprintf(stderr,
                 "stormspear: the game bundle folder %s %s; make one with `make bundle`, or give --bundle DIR\n",
                 host::BundleDir().c_str(), why.c_str());
    return 2;
  }
  if (options.startLevel > 0 && !CheckStartLevel(options.startLevel, &why)) {
    std::fprintf(stderr, "stormspear: %s\n", why.c_str());
    return 2;
  }
  if (!host::CheckWritableDir(host::DocumentsDirPath(), &why)) {
    std::fprintf(stderr, "stormspear: the Documents folder %s %s; give --documents DIR\n",
                 host::DocumentsDirPath().c_str(), why.c_str());
    return 2;
  }
  if (!host::StartRunLog(host::DocumentsDirPath(), options.verbose, &why))
    std::fprintf(stderr, "stormspear: no log file (%s); the log stays on the terminal\n", why.c_str());
  host::Say("bundle: %s; saves and the log (stormspear.log) in %s", host::BundleDir().c_str(),
            host::DocumentsDirPath().c_str());
  // Writes a kill cut short leave their temporary files; nothing is being written yet.
  host::RemoveStaleTemps(host::DocumentsDirPath());
  host::RemoveStaleTemps(host::DocumentsDirPath() + "/keychain");
  CatchStopSignals();
  // Native screens (the social client) open as GTK windows beside the game's, their module
  // loaded when the first one opens; headless runs and machines without a display keep the
  // recording views.
  if (!options.headless) host::ui::SetBackend(host::ui::MakeNativeBackend());
  int code;
  {
    AppController delegate;
    code = host::RunApplication(&delegate, options);
    RequestQuit();
    JoinGameThread();
    host::ui::CloseOpenAlerts();
  }
  // The report's thread may still be in the URL loader, whose library the exit handlers tear
  // down under it.
  sendInfoInterface::StopSending();
  host::EndRunLog();
  return code;
}
