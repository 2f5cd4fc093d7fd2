// Kernel globals.
#include "core/Kernel.h"

#include <string>

#include "core/Application.h"
#include "core/Platform.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"

int g_contextIsGLES2 = 1;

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

// Forgets what an earlier run left in the engine's global caches (meshes, models, textures).
static void EngineResetCaches() {
  MeshRegistry::Reset();
  ModelCache::Reset();
  // Animated and skinned models load through makers the engine registers at start.
  AnimatedModel::RegisterMakers();
  TextureLibrary::Reset();
}

namespace Kernel {
void SetApplication(const InternedString& name, Application* application, const InternedString& title) {
  Name() = name;
  s_application = application;
  Title() = title;
}
Application* GetApplication() { return s_application; }
const InternedString& GetApplicationName() { return Name(); }
const InternedString& GetApplicationTitle() { return Title(); }

void Start() {
  g_platform = new Platform;
  g_platform->CreateRenderDriver();
  LogFlush("%s", std::string(56, '-').c_str());
  LogFlush("### Starting %s", Title().c_str());
  EngineResetCaches();
  if (s_application) s_application->Init();
}
}  // namespace Kernel
