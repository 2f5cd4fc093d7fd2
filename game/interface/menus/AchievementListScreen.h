// AchievementListScreen: screen 10 (layout 17), the 52 achievements as a paged grid of icons
// (the locked icon until one is earned). A tap on a cell selects it: a highlight on it and the
// achievement's name and description below the grid. Two arrows turn the pages; back pops it.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class TouchManager;

class AchievementListScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 17;
  static constexpr int32_t kAchievementCount = 52;
  static constexpr int32_t kBackRow = 4;
  static constexpr int32_t kGridRow = 7;
  static constexpr int32_t kDotsRow = 8;
  static constexpr int32_t kPreviousRow = 9;
  static constexpr int32_t kNextRow = 10;
  static constexpr int32_t kNameRow = 11;
  static constexpr int32_t kDescriptionRow = 12;
  static constexpr int32_t kTitleRow = 14;
  static constexpr int32_t kTitleText = 58;
  static constexpr int32_t kFirstNameText = 138;
  static constexpr int32_t kHighlightBank = 48;
  static constexpr int32_t kHighlightFrame = 50;

  AchievementListScreen() : MenuScreen(kLayout) {}

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  // The first touch that ended this step selects the cell under it, or nothing.
  void HandleCellTap();
  void DrawGrid(int32_t dx, int32_t dy);
  // Whether achievement j is still to be earned (also when no definition has its number).
  static bool IsLocked(int32_t j);

  int32_t GetPage() const { return m_page; }
  int32_t GetPageCount() const { return m_pageCount; }
  int32_t GetPerPage() const { return m_perPage; }
  int32_t GetSelected() const { return m_selected; }

 private:
  // The grid frame of row 7 and its bank; false without them.
  bool GridFrame(int32_t* x, int32_t* y, class Sprite** bank, int32_t* frame) const;

  int32_t m_page = 0;
  int32_t m_pageCount = 0;
  int32_t m_perPage = 0;
  int32_t m_selected = -1;
  TouchManager* m_touchManager = nullptr;
};
