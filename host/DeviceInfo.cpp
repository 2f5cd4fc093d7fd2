// Device facts from the system.
#include "host/DeviceInfo.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace host {
namespace {
std::string s_override;
}

void SetMachineNameOverride(const std::string& name) { s_override = name; }

std::string MachineName() {
  if (!s_override.empty()) return s_override;
  // An empty override or an empty variable counts as unset, so the lookup falls through to the
  // next source.
  if (const char* env = std::getenv("STORMSPEAR_MACHINE"); env && *env) return env;
  utsname info{};
  if (uname(&info) != 0) return "";
  return info.machine;
}
}  // namespace host
