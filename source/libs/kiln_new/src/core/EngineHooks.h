// What the engine needs from the layers above it, installed at start: the shell's presenting of
// a finished frame, and the device class the game works out from the machine name. The engine
// never names those layers; until a hook is installed a frame is not presented and the device
// class is 4 (a current device).
#pragma once
#include <cstdint>

namespace EngineHooks {

using PresentFrameHook = void (*)();

// Set by the shell before Kernel::Start; null removes it.
void SetPresentFrame(PresentFrameHook present);
// Hands the finished frame to whoever installed the hook.
void PresentFrame();

// Set by the game once it knows the device (bit 4: meshes drop their source data once uploaded).
void SetDeviceClass(int32_t deviceClass);
int32_t DeviceClass();

}  // namespace EngineHooks
