// Shared set-up of the HUD tests: the demo bundle as the baker makes it, a real GLES 2.0 context
// at a screen scale of 1 or 2, the bundle's sprite banks, layouts, fonts and texts, a touch rig on
// a manual clock, a bare hero, and the HUD built from layout 27.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/WeaponSets.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "host/Paths.h"
#include "host/Surface.h"
#include "input/TouchFixture.h"
#include "render/RenderDriver.h"
#include "support/GLTestContext.h"

namespace hud_test {

// The demo bundle baked once for all the HUD test processes of a build (each test runs in a
// process of its own): kept in the build folder under a lock, baked again when the baker or any
// demo source is newer than it. Empty when the baker failed.
inline const std::string& HudBundle() {
  static const std::string dir = [] {
    const std::string bin = SS_BINARY_DIR, assets = std::string(SS_SOURCE_DIR) + "/assets/demo";
    const std::string out = bin + "/hud_test_bundle";
    const std::string script = "[ -f '" + out + "/.done' ] && [ '" + out + "/.done' -nt '" + bin + "/bake' ] && [ -z \"$(find '" +
                               assets + "' -newer '" + out + "/.done' -print -quit)\" ] || { rm -rf '" + out + "' && '" +
                               bin + "/bake' demo '" + assets + "' '" + out + "' >/dev/null 2>&1 && touch '" + out + "/.done'; }";
    const std::string cmd = "flock '" + out + ".lock' sh -c \"" + script + "\"";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
  }();
  return dir;
}

// The hero without a level: maxima and weapon sets set by hand, the hero's record type.
struct BareHero : MainCharacter {
  BareHero() { m_classId = kHeroRecordType; }
};

class HudTest : public ::testing::Test, public input_test::TouchSim {
 protected:
  // scale: the screen scale (the buffer is 320 x 480 times it).
  void Start(int scale = 1) {
    ASSERT_FALSE(HudBundle().empty()) << "bake demo failed";
    m_scale = scale;
    m_surface = ss_test::GLTestContext::Get(2, 320 * scale, 480 * scale);
    if (!m_surface) GTEST_SKIP() << "no GLES 2 context on this machine";
    if (!std::getenv("SS_TEST_LOG")) SetPrintSink([](const char*, bool) {});
    m_oldBundle = host::BundleDir();
    host::SetBundleDir(HudBundle());
    SetRenderScreenScale(static_cast<float>(scale));
    if (!g_platform) g_platform = new Platform;
    m_savedDriver = g_platform->m_renderDriver;
    g_contextIsGLES2 = 1;
    g_platform->CreateRenderDriver();
    m_driver = g_platform->m_renderDriver;
    ASSERT_TRUE(Sprite::InitBatch());
    m_app = new GameApp;
    m_app->CreateTextResources();
    m_app->SetLanguage(0);
    ResourcePack pack;
    ASSERT_TRUE(pack.Open("sprites"));
    LoadSpritesFromPack(&pack, m_banks, kBankCount, 40, GamePlayUI::kHudBank + 2);
    pack.Close();
    ASSERT_NE(m_banks[GamePlayUI::kHudBank], nullptr);
    GuiManager* gui = GuiManager::GetInstance();
    gui->SetSpriteBanks(m_banks, kBankCount);
    ASSERT_GT(gui->LoadLayouts(), 0);
    m_hero = std::make_unique<BareHero>();
    m_hero->SetMaxima(100.0f, 80.0f);
    m_hero->m_health = 100.0f;
    m_hero->m_mana = 80.0f;
    m_hero->GetWeaponSets().AllocSets(7);
    m_hero->GetWeaponSets().AllocUpgrades(7);
    m_hero->GetWeaponSets().SwitchSet(0, true);
    g_weaponSetsAvailable = 3;
    m_hud = GamePlayUI::GetInstance();
    m_hud->Init(&m_touches, 100.0f, 80.0f, nullptr);
    m_started = true;
  }
  void TearDown() override {
    if (!m_started) return;
    GamePlayUI::DestroyInstance();
    MiniGame::Destroy();
    m_hero.reset();
    g_weaponSetsAvailable = 1;
    GuiManager::DestroyInstance();
    delete m_app;
    for (Sprite*& bank : m_banks) {
      delete bank;
      bank = nullptr;
    }
    FreeSpriteScratchBuffers();
    delete m_driver;
    g_platform->m_renderDriver = m_savedDriver;
    SetRenderScreenScale(1.0f);
    host::SetBundleDir(m_oldBundle);
    SetPrintSink(nullptr);
  }
  // One 40 ms step of the HUD with the touches queued before it.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step([&] { m_hud->Update(40, m_hero.get()); });
  }
  void Draw(uint32_t clear = 0xFF000000u) {
    m_driver->SetClearColor(clear);
    ASSERT_TRUE(m_driver->BeginFrame());
    ASSERT_TRUE(m_driver->Begin2D());
    m_hud->Draw();
    m_driver->End2D();
    ASSERT_TRUE(m_driver->EndFrame());
    m_picture = m_surface->ReadLandscape();
    if (const char* dir = std::getenv("SS_HUD_SHOTS")) {
      static int n = 0;
      host::WritePng(std::string(dir) + "/hud_" + std::to_string(n++) + ".png", 480 * m_scale, 320 * m_scale, m_picture);
    }
  }
  // The pixel at logical (x, y) of the landscape picture (the middle of its scale x scale block).
  std::vector<int> At(int x, int y) const {
    const int px = x * m_scale + m_scale / 2, py = y * m_scale + m_scale / 2;
    const size_t i = (static_cast<size_t>(py) * 480 * m_scale + static_cast<size_t>(px)) * 4;
    return {m_picture[i], m_picture[i + 1], m_picture[i + 2]};
  }
  // Logical rows of the landscape picture that are wholly black from x0 to x1.
  bool RowBlack(int y, int x0 = 0, int x1 = 480) const {
    for (int x = x0; x < x1; ++x)
      if (At(x, y) != std::vector<int>{0, 0, 0}) return false;
    return true;
  }
  static bool Near(const std::vector<int>& c, int r, int g, int b, int tolerance = 24) {
    return std::abs(c[0] - r) <= tolerance && std::abs(c[1] - g) <= tolerance && std::abs(c[2] - b) <= tolerance;
  }

  static constexpr int kBankCount = 150;
  int m_scale = 1;
  host::Surface* m_surface = nullptr;
  RenderDriver* m_driver = nullptr;
  RenderDriver* m_savedDriver = nullptr;
  GameApp* m_app = nullptr;
  Sprite* m_banks[kBankCount] = {};
  std::unique_ptr<MainCharacter> m_hero;
  GamePlayUI* m_hud = nullptr;
  std::vector<uint8_t> m_picture;
  std::string m_oldBundle;
  bool m_started = false;
};

}  // namespace hud_test
