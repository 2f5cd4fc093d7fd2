// The kernel: the shell registers the application, then starts the engine on the game thread
// with a current drawing context.
#pragma once
#include "core/InternedString.h"

// Set by the shell before Kernel::Start: 1 when the context is OpenGL ES 2.0, 0 for 1.1.
extern int g_contextIsGLES2;

class Application;

namespace Kernel {
// Keeps the application, its name and its title (printed by the start banner).
void SetApplication(const InternedString& name, Application* application, const InternedString& title);
Application* GetApplication();
const InternedString& GetApplicationName();
const InternedString& GetApplicationTitle();
// Starts the engine on the calling thread, whose drawing context must be current: creates the
// platform and its render driver, prints the start banner, then Application::Init.
void Start();
}  // namespace Kernel
