// Kernel globals.
#include "core/Kernel.h"

namespace {
Application* s_application = nullptr;
InternedString& Name() {
  static InternedString name;
  return name;
}
InternedString& Title() {
  static InternedString title;
  return title;
}
}  // namespace

namespace Kernel {
void SetApplication(const InternedString& name, Application* application, const InternedString& title) {
  Name() = name;
  s_application = application;
  Title() = title;
}
Application* GetApplication() { return s_application; }
const InternedString& GetApplicationName() { return Name(); }
const InternedString& GetApplicationTitle() { return Title(); }
}  // namespace Kernel
