// The installed shell bridge and the quiet one the game uses without a shell (tests, tools).
#include "game/application/ShellBridge.h"

#include <atomic>

#include "core/Platform.h"

namespace {


QuietShellBridge s_quiet;
std::atomic<ShellBridge*> s_bridge{nullptr};

}  // namespace

void ShellBridge::StartXPROnMainThread(int languageIndex) {
  Log("shell: no cross-promotion pages to open (language %d)", languageIndex);
}

void ShellBridge::QuitForMissingContent(const char* message) {
  Log("shell: cannot go on: %s", message ? message : "");
}

ShellBridge* GetShellBridge() {
  ShellBridge* bridge = s_bridge.load();
  return bridge ? bridge : &s_quiet;
}

void SetShellBridge(ShellBridge* bridge) { s_bridge = bridge; }
