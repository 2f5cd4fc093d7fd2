// Touch scripts are files people write: any bytes parse without a crash, every kept event is
// within the screen, and events come out in time order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/headless/TouchScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::TouchScript script;
  script.Parse(std::string(reinterpret_cast<const char*>(data), size));
  int64_t last = -1;
  for (const host::ScriptedTouch& t : script.Events()) {
    if (t.x < 0.0f || t.x > 480.0f || t.y < 0.0f || t.y > 320.0f || t.timeMs < last) std::abort();
    last = t.timeMs;
  }
  return 0;
}
