// The engine's hooks upward. Atomics: the shell installs them on the main thread, the game
// thread reads them.
#include "core/EngineHooks.h"

#include <atomic>

namespace {
std::atomic<EngineHooks::PresentFrameHook> s_present{nullptr};
std::atomic<int32_t> s_deviceClass{4};
}  // namespace

namespace EngineHooks {

void SetPresentFrame(PresentFrameHook present) { s_present = present; }

void PresentFrame() {
  if (PresentFrameHook present = s_present.load()) present();
}

void SetDeviceClass(int32_t deviceClass) { s_deviceClass = deviceClass; }
int32_t DeviceClass() { return s_deviceClass.load(); }

}  // namespace EngineHooks
