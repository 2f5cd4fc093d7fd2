// Platform::CreateRenderDriver: makes the back end that matches the context version the shell
// made, starts it, and sets the game's landscape orientation and the 480 x 320 viewport.
#include "core/Kernel.h"
#include "core/Platform.h"
#include "render/RenderDriver.h"
#include "render/gles11/CreateGLES11Driver.h"
#include "render/gles2/CreateGLES2Driver.h"

RenderDriver* Platform::CreateRenderDriver() {
  m_renderDriver = g_contextIsGLES2 ? CreateGLES2Driver() : CreateGLES11Driver();
  m_renderDriver->Init();
  m_renderDriver->SetOrientation(kGameOrientation);
  ScreenRect screen;
  screen.left = 0;
  screen.top = 0;
  screen.right = 480;
  screen.bottom = 320;
  m_renderDriver->SetViewport(screen);
  return m_renderDriver;
}
