// Demo level 1 drawn through the gameplay state on a real OpenGL ES 2.0 context, 320 x 480 as
// the device draws it: the application's sprite table with the boot's banks, the HUD's layouts,
// the fonts and texts, the scene and its camera as the boot makes them. A frame is the state's
// render between the driver's frame brackets, read back as the 480 x 320 landscape picture.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/EngineHooks.h"
#include "core/Kernel.h"
#include "core/Platform.h"
#include "game/application/MathHelpers.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "host/Surface.h"
#include "render/RenderDriver.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "support/GLTestContext.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {

class LevelPassTest : public DemoLevelTest {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(2, 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES 2 context on this machine";
    m_savedPlatform = g_platform;
    m_savedFlag = g_contextIsGLES2;
    m_savedDeviceClass = EngineHooks::DeviceClass();
    g_platform = new Platform;
    g_contextIsGLES2 = 1;
    g_platform->CreateRenderDriver();
    m_driver = g_platform->m_renderDriver;
    DemoLevelTest::SetUp();
    TextureLibrary::SetNoLoad(false);
    ASSERT_TRUE(Sprite::InitBatch());
    m_app->Init();  // the sprite table
    StateManager::DestroyAll();
    StateManager::Reset();
    m_app->CreateTextResources();
    m_app->SetLanguage(0);
    ResourcePack pack;
    ASSERT_TRUE(pack.Open("sprites"));
    Sprite** banks = m_app->GetSpriteBanks();
    for (int32_t k = 40; k <= 54; k += 2) LoadSpritesFromPack(&pack, banks, GameApp::kSpriteBankCount, k, k + 2);
    LoadSpritesFromPack(&pack, banks, GameApp::kSpriteBankCount, GamePlayUI::kHudBank, GamePlayUI::kHudBank + 2);
    pack.Close();
    GuiManager* gui = GuiManager::GetInstance();
    gui->SetSpriteBanks(banks, GameApp::kSpriteBankCount);
    ASSERT_GT(gui->LoadLayouts(), 0);
    auto* scene = new Scene;
    m_app->SetScene(scene);
    auto* camera = new Camera(nullptr, Vector3(), Quaternion());
    camera->SetExtraRotation(CameraAxisRotation());
    camera->SetFieldOfView(3.14159265358979f / 4.0f);
    camera->SetFarPlane(10000.0f);
    camera->SetAspectRatio(1.5f);
    camera->SetAxisScene(scene);
    scene->SetCamera(camera);
    m_app->SetCamera(camera);
  }
  void TearDown() override {
    if (!m_surface) return;
    DemoLevelTest::TearDown();  // the level's textures and buffers go through the driver, which goes last
    FreeSpriteScratchBuffers();
    delete m_driver;
    delete g_platform;
    g_platform = m_savedPlatform;
    g_contextIsGLES2 = m_savedFlag;
    EngineHooks::SetDeviceClass(m_savedDeviceClass);
  }

  // One drawn frame of the current state, read back.
  void Frame() {
    m_driver->SetClearColor(0xFF000000u);
    ASSERT_TRUE(m_driver->BeginFrame());
    StateManager::Render();
    ASSERT_TRUE(m_driver->EndFrame());
    m_picture = m_surface->ReadLandscape();
    if (const char* dir = std::getenv("SS_PASS_SHOTS")) {
      static int n = 0;
      host::WritePng(std::string(dir) + "/pass_" + std::to_string(n++) + ".png", 480, 320, m_picture);
    }
  }
  // RGB of the landscape picture's pixel.
  std::vector<int> At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * 480 + static_cast<size_t>(x)) * 4;
    return {m_picture[i], m_picture[i + 1], m_picture[i + 2]};
  }
  // Pixels of the rectangle that differ from another picture.
  int Changed(const std::vector<uint8_t>& other, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const size_t i = (static_cast<size_t>(y) * 480 + static_cast<size_t>(x)) * 4;
        if (m_picture[i] != other[i] || m_picture[i + 1] != other[i + 1] || m_picture[i + 2] != other[i + 2]) ++n;
      }
    return n;
  }

  host::Surface* m_surface = nullptr;
  RenderDriver* m_driver = nullptr;
  std::vector<uint8_t> m_picture;

 private:
  Platform* m_savedPlatform = nullptr;
  int m_savedFlag = 0;
  int32_t m_savedDeviceClass = 4;
};

}  // namespace gameplay_test
