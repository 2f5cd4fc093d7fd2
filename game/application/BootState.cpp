// The least boot state: the demo scene over a cleared frame, and the touch colour.
#include "game/application/BootState.h"

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/SaveFiles.h"
#include "game/application/ShellBridge.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "platform/demo/DemoScene.h"
#include "render/RenderDriver.h"

namespace {

// Every achievement's image bank, in pairs (sprite data, then its image).
void LoadAchievementImages(GameApp* app) {
  Sprite** table = app->CreateAchievementImages();
  ResourcePack pack;
  if (!pack.Open("achievements")) {
    Log("boot: no \"achievements\" pack");
    return;
  }
  for (int32_t j = 0; j < GameApp::kAchievementImageCount; j += 2)
    LoadSpritesFromPack(&pack, table, GameApp::kAchievementImageCount, j, j + 2);
  pack.Close();
}

}  // namespace

BootState::BootState() { m_kind = kBoot; }
BootState::~BootState() = default;

void BootState::Enter() {
  Log("boot: started");
  // The settings carry the sound volumes and the language; until they load both groups are mute.
  LoadSettings(GameApp::GetSystemLanguageIndex());
  Sprite::InitBatch();
  if (GameApp* app = GameApp::GetInstance()) {
    app->CreateTextResources();
    app->SetLanguage(g_settings.language);
    LoadAchievementImages(app);
  }
  GuiManager::GetInstance()->LoadLayouts();
  // Without a driver (no GL back end for this context) there is nothing to show but the clear.
  if (g_platform && g_platform->m_renderDriver) {
    m_demo = std::make_unique<DemoScene>();
    m_demo->Load(GetRenderScreenScale());
  }
}

void BootState::Update(int32_t dtMs) {
  ++m_steps;
  m_elapsedMs += dtMs;
  int down = 0;
  if (GameApp* app = GameApp::GetInstance())
    if (TouchManager* touches = app->GetTouchManager()) touches->GetDownTouches(&down);
  m_touchDown = down > 0;
  if (m_demo) m_demo->Step(dtMs);
}

void BootState::Render() {
  // With a render driver the frame's clear is its own (it applies at the next BeginFrame);
  // without one the shell clears the surface.
  if (g_platform && g_platform->m_renderDriver) g_platform->m_renderDriver->SetClearColor(GetFrameColor());
  else GetShellBridge()->ClearFrame(GetFrameColor());
  if (m_demo) m_demo->Render();
}
