// The kernel: the shell registers the application, then starts the engine on the game thread
// with a current drawing context.
#pragma once
#include "core/InternedString.h"

class Application;

namespace Kernel {
// Keeps the application, its name and its title (printed by the start banner).
void SetApplication(const InternedString& name, Application* application, const InternedString& title);
Application* GetApplication();
const InternedString& GetApplicationName();
const InternedString& GetApplicationTitle();
}  // namespace Kernel
