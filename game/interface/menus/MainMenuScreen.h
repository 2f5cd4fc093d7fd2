// MainMenuScreen: screen 0, pushed when the main-menu level has been entered. It offers new game,
// continue, the level carousel, the extras, the social client and the cross-promotion pages, and
// shows one of four button sets by whether a checkpoint exists and whether the first carousel
// level has been completed. Whatever the set, its i-th button answers to the i-th button row of
// the screen's own layout. Leaving with new game or continue replaces the menu level by the level
// (1, or the checkpoint's) once the exit slide has finished.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class MainMenuScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 1;
  static constexpr int32_t kKoreanLayout = 2;
  static constexpr int32_t kKoreanLanguage = 6;
  // The layouts of the other button sets.
  static constexpr int32_t kNoSaveNoProgressLayout = 3;
  static constexpr int32_t kNoSaveProgressLayout = 4;
  static constexpr int32_t kSaveNoProgressLayout = 5;
  // Clicked-row bits.
  static constexpr uint32_t kRowNewGame = 1u << 3;
  static constexpr uint32_t kRowLevels = 1u << 4;
  static constexpr uint32_t kRowSocial = 1u << 5;
  static constexpr uint32_t kRowPromotion = 1u << 6;
  static constexpr uint32_t kRowExtras = 1u << 7;
  static constexpr uint32_t kRowContinue = 1u << 8;
  // Screens and dialog of the rows.
  static constexpr int32_t kMessageDialog = 8;
  static constexpr int32_t kExtrasScreen = 14;
  // The level a new game starts; -1 continues from the checkpoint.
  static constexpr int32_t kFirstLevel = 1;
  static constexpr int32_t kCheckpointLevel = -1;

  MainMenuScreen();
  ~MainMenuScreen() override;

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  bool GetSaveExists() const { return m_saveExists != 0; }
  // The layout whose buttons are in use: the own layout, 5, 4 or 3.
  int32_t GetButtonSetLayout() const;
  uint32_t GetExitRows() const { return m_exitRows; }

 private:
  static int32_t OwnLayout();
  // Whether the level of the first carousel entry has been completed.
  static bool IsFirstLevelCompleted();
  // The buttons of the set in use and their count.
  SpriteButton** SetInUse(int32_t* count) const;

  uint32_t m_exitRows = 0;
  uint8_t m_saveExists = 0;
  SpriteButton** m_buttonsNoSaveNoProgress = nullptr;
  int32_t m_countNoSaveNoProgress = 0;
  SpriteButton** m_buttonsSaveNoProgress = nullptr;
  int32_t m_countSaveNoProgress = 0;
  SpriteButton** m_buttonsNoSaveProgress = nullptr;
  int32_t m_countNoSaveProgress = 0;
};
