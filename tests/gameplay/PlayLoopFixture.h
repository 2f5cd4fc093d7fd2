// Test fixture: demo level 1 from the baked demo bundle with the GUI as the boot makes it (the
// layouts, the menus' sprite bank and the screens), and taps on the buttons of the screen on top.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "game/interface/input/TouchRect.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/MenuScreen.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {

class PlayLoopTest : public DemoLevelTest {
 protected:
  static constexpr int32_t kMenuDialogBank = 62;

  void SetUp() override {
    DemoLevelTest::SetUp();
    GuiManager* gui = GuiManager::GetInstance();
    ASSERT_GT(gui->LoadLayouts(), 0);
    ResourcePack pack;
    ASSERT_TRUE(pack.Open("sprites"));
    // The HUD's banks (its controls take their zones from their frames) and the dialogs'.
    LoadSpritesFromPack(&pack, m_banks.data(), static_cast<int32_t>(m_banks.size()), GamePlayUI::kHudBank,
                        kMenuDialogBank + 2);
    pack.Close();
    ASSERT_NE(m_banks[kMenuDialogBank], nullptr);
    gui->SetSpriteBanks(m_banks.data(), static_cast<int32_t>(m_banks.size()));
    gui->CreateScreens(m_app->GetTouchManager());
  }
  void TearDown() override {
    GuiManager::DestroyInstance();
    for (Sprite*& bank : m_banks) {
      delete bank;
      bank = nullptr;
    }
    DemoLevelTest::TearDown();
  }

  GuiManager* Gui() { return GuiManager::GetInstance(); }
  MenuScreen* Top() { return Gui()->GetStackEntry(Gui()->GetTop()); }

  // Steps until the predicate holds (false after `limit` steps).
  template <typename Predicate>
  bool StepUntil(Predicate done, int limit = 300) {
    for (int i = 0; i < limit && !done(); ++i) Step();
    return done();
  }
  // Steps until the screen on top has slid in and takes taps.
  bool StepUntilActive(MenuScreen* screen) {
    return StepUntil([&] { return Top() == screen && screen->GetState() == MenuScreen::kActive; });
  }

  // A tap on the button of the layout row of the screen on top (its zone's centre).
  bool TapRow(int32_t row) {
    SpriteButton* button = TopScreenRowButton(row);
    if (!button || !button->GetZone()) return false;
    TapAt(button->GetCenterX(), button->GetCenterY());
    return true;
  }
  // A finger held for two steps (a click needs more than 49 ms), then lifted; the button clicks
  // in the step that finds the finger gone.
  void TapAt(int32_t x, int32_t y) {
    m_app->OnTouchBegan(7, x, y);
    Step();
    Step();
    m_app->OnTouchEnded(7, x, y);
    Step();
    Step();
  }

  std::vector<Sprite*> m_banks = std::vector<Sprite*>(GameApp::kSpriteBankCount, nullptr);
};

}  // namespace gameplay_test
