// The least boot state: a cleared frame per tick and the touch colour.
#include "game/application/BootState.h"

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/interface/input/TouchManager.h"
#include "platform/Shell.h"
#include "render/RenderDriver.h"

void BootState::Enter() { Log("boot: started"); }

void BootState::Update(int32_t dtMs) {
  ++m_steps;
  m_elapsedMs += dtMs;
  int down = 0;
  if (GameApp* app = GameApp::GetInstance())
    if (TouchManager* touches = app->GetTouchManager()) touches->GetDownTouches(&down);
  m_touchDown = down > 0;
}

void BootState::Render() {
  // With a render driver the frame's clear is its own (it applies at the next BeginFrame);
  // without one the shell clears the surface.
  if (g_platform && g_platform->m_renderDriver) g_platform->m_renderDriver->SetClearColor(GetFrameColor());
  else ClearFrame(GetFrameColor());
}
