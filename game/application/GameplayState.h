// GameplayState: the game state in which one level is loaded, played and torn down; the main
// menu is the same state running the menu level 100. It owns the level's script host, drives the
// staged loading (LevelLoading.cpp), the level step and the two render passes (LevelUpdate.cpp)
// and dispatches the in-game sub-states. The level-wide globals it owns are declared here.
#pragma once
#include <cstdint>

#include "game/application/GameState.h"
#include "game/script/ScriptHost.h"

class GamePlayUI;
class LevelObject;

class GameplayState : public GameState {
 public:
  static constexpr int32_t kMenuLevel = 100;

  // Sub-states (the in-game sub-states' numbers).
  enum SubState : int32_t {
    kSubLoading = 0,
    kSubPlaying = 1,
    kSubPause = 2,
    kSubDying = 3,
    kSubDeathScreen = 4,
    kSubGuiOnly = 5,
    kSubTutorial = 6,
    kSubMainMenu = 7,
    kSubPresentation = 8,
    kSubLevelEnd = 9,
    kSubPractice = 10,
    kSubShowcase = 11,
    kSubArenaMenu = 12,
    kSubContinueMenu = 13,
    kSubCredits = 14,
    kSubWeaponScreen = 15,
  };

  // level -1 continues from the checkpoint file; reloadMenuSprites reloads the main menu's sprite
  // banks when the menu level loads (a return from a level).
  GameplayState(int32_t level, bool menuLevel, bool reloadMenuSprites);
  ~GameplayState() override;

  void Enter() override;
  void Update(int32_t dtMs) override;
  void Render() override;
  ScriptHost* GetScriptHost() override { return &m_scriptHost; }
  void OnHook() {}

  bool GetReloadMenuSprites() const { return m_reloadMenuSprites; }
  bool IsContinue() const { return m_continue; }
  bool IsBannerShown() const { return m_bannerShown != 0; }
  GamePlayUI* GetHud() const { return m_hud; }
  int32_t GetLoadingImage() const { return m_loadingImage; }
  bool IsLoadingImageShown() const { return m_loadingImage >= 0; }
  // The pause menu over the level (unless it is already up); HudOut also slides the HUD out.
  void OpenPauseMenu();
  void OpenPauseMenuHudOut();

 private:
  int32_t m_bannerShown = 0;
  GamePlayUI* m_hud = nullptr;
  ScriptHost m_scriptHost;
  bool m_continue = false;
  bool m_reloadMenuSprites = false;
  int32_t m_loadingImage = -1;
};
