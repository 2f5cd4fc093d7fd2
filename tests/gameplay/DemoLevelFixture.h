// Test fixture: the demo bundle as `bake demo` makes it (models, animations, state machines,
// levels...), copied into the test's bundle folder, with the model and animation packs installed,
// for the demo's levels run through the gameplay state.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/PackArchive.h"
#include "core/Stream.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/characters/MainCharacter.h"
#include "game/level/PlacementBlock.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/MenuScreen.h"
#include "game/interface/menus/SpriteButton.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "support/DemoBundle.h"
#include "support/ModelPacks.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {

// The sprite data of the demo's banks (their images are not needed without a drawing context):
// each goes into the table at its number and into `owned`. False when one does not load.
inline bool LoadBankData(std::initializer_list<int> banks, Sprite** table, std::vector<std::unique_ptr<Sprite>>* owned) {
  ResourcePack pack;
  if (!pack.Open("sprites")) return false;
  bool ok = true;
  for (int bank : banks) {
    MemoryStream* stream = pack.OpenEntryStream(bank);
    auto sprite = std::make_unique<Sprite>();
    if (!stream || !sprite->Load(*stream)) {
      ADD_FAILURE() << "bank " << bank << " does not load";
      ok = false;
      continue;
    }
    table[bank] = sprite.get();
    owned->push_back(std::move(sprite));
  }
  pack.Close();
  return ok;
}

// The button of the layout row of the screen on top of the GUI stack; null without one.
inline SpriteButton* TopScreenRowButton(int32_t row) {
  GuiManager* gui = GuiManager::GetInstance();
  MenuScreen* screen = gui->GetStackEntry(gui->GetTop());
  if (!screen) return nullptr;
  std::vector<SpriteButton*> buttons;
  for (int32_t i = 0; i < screen->GetButtonCount(); ++i) buttons.push_back(screen->GetButton(i));
  return gui->FindButtonByRow(screen->GetLayout(), buttons.data(), static_cast<int32_t>(buttons.size()), row);
}

class DemoLevelTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    ASSERT_FALSE(ss_test::DemoBundle().empty()) << "bake demo failed";
    SetPrintSink([](const char*, bool) {});
    std::filesystem::copy(ss_test::DemoBundle(), m_bundle, std::filesystem::copy_options::recursive |
                                                                std::filesystem::copy_options::overwrite_existing);
    TextureLibrary::SetNoLoad(true);
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
  }
  void TearDown() override {
    GameplayTest::TearDown();
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    MeshRegistry::Clear();
    TextureLibrary::SetNoLoad(false);
    SetPrintSink(nullptr);
  }
  // Where the hero stands now.
  static Vector3 HeroPosition() {
    Vector3 p;
    g_hero->GetCharacterPosition(p);
    return p;
  }
  // Moves the hero at once, as a respawn does.
  static void PutHero(const Vector3& at) {
    g_hero->GetModelInstance().SetPosition(at);
    if (PlacementBlock* placement = g_hero->GetPlacement()) {
      placement->m_position = at;
      placement->m_previousPosition = at;
    }
  }
  // Steps until a pickup opens the showcase, then taps through it until it closes; false when it
  // does not open within 300 steps.
  bool TapThroughTheShowcase(GameplayState* state) {
    for (int i = 0; i < 300 && state->GetSubState() != GameplayState::kSubShowcase; ++i) Step();
    if (state->GetSubState() != GameplayState::kSubShowcase) return false;
    for (int i = 0; i < 600 && state->GetSubState() == GameplayState::kSubShowcase; ++i) {
      Step();
      if (i % 50 == 49) TapAndStep();
    }
    return true;
  }
  PackArchive m_models;
  PackArchive m_anims;
};

// A point of the 480 x 320 screen.
struct ScreenPoint {
  int x, y;
};

// The demo level with the menus' banks, layouts and screens loaded, driven by a finger.
class DemoScreensTest : public DemoLevelTest {
 protected:
  void LoadScreens(std::initializer_list<int> banks) {
    ASSERT_TRUE(LoadBankData(banks, m_banks, &m_sprites));
    GuiManager* gui = GuiManager::GetInstance();
    gui->SetSpriteBanks(m_banks, GameApp::kSpriteBankCount);
    ASSERT_GT(gui->LoadLayouts(), 10);
    gui->CreateScreens(m_app->GetTouchManager());
  }
  void TearDown() override {
    GuiManager::DestroyInstance();
    DemoLevelTest::TearDown();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // A finger resting 120 ms on the point, then lifted: one click, in the step after the one
  // that delivers the lift.
  void Press(ScreenPoint p) {
    m_app->OnTouchBegan(2, p.x, p.y);
    Steps(3);
    m_app->OnTouchEnded(2, p.x, p.y);
    Steps(2);
  }
  MenuScreen* Top() const {
    GuiManager* gui = GuiManager::GetInstance();
    return gui->GetStackEntry(gui->GetTop());
  }
  template <typename T>
  T* Screen(int32_t id) const {
    return static_cast<T*>(GuiManager::GetInstance()->GetScreen(id));
  }

  Sprite* m_banks[GameApp::kSpriteBankCount] = {};
  std::vector<std::unique_ptr<Sprite>> m_sprites;
};

}  // namespace gameplay_test
