// Platform::CreateRenderDriver: picks the back end for the context version the shell made.
// The back ends register here as they land; until then the platform has no driver and says so.
#include "core/Kernel.h"
#include "core/Platform.h"

RenderDriver* Platform::CreateRenderDriver() {
  Log("render driver: no OpenGL ES %s back end is built yet", g_contextIsGLES2 ? "2.0" : "1.1");
  m_renderDriver = nullptr;
  return m_renderDriver;
}
