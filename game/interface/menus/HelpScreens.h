// The help area: HelpMenuScreen (screen 15, layout 61) lists four help topics and, on the
// main-menu level, the combo practice; HelpPagesScreen (screen 17, layout 65) pages through a
// topic's pages, each a whole GUI layout, with a sliding page change and page dots;
// ComboListScreen (screen 16, layout 64) is the practice's page label and arrows over the combo
// list that the gameplay state draws for the hero's current weapon set.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class HelpMenuScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 61;
  // Away from the menu level the buttons stand where this layout puts them.
  static constexpr int32_t kLevelLayout = 62;
  static constexpr uint32_t kRowBack = 1u << 5;
  static constexpr uint32_t kRowTopic0 = 1u << 8;
  static constexpr uint32_t kRowTopic2 = 1u << 9;
  static constexpr uint32_t kRowTopic1 = 1u << 10;
  static constexpr uint32_t kRowTopic3 = 1u << 11;
  static constexpr uint32_t kRowPractice = 1u << 12;
  static constexpr int32_t kPagesScreen = 17;
  static constexpr int32_t kComboListScreen = 16;

  HelpMenuScreen() : MenuScreen(kLayout) {}
  ~HelpMenuScreen() override;

  void CreateButtons() override;
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override { StandardSetState(code); }

  // The set in use: the screen's own on the main-menu level, else the level set.
  SpriteButton** ButtonsInUse(int32_t* count) const;
  int32_t GetLevelButtonCount() const { return m_levelButtonCount; }

 private:
  SpriteButton** m_levelButtons = nullptr;
  int32_t m_levelButtonCount = 0;
};

class HelpPagesScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 65;
  static constexpr int32_t kTopicCount = 4;
  enum Move : int32_t { kNoMove = 0, kOutLeft = 1, kInFromLeft = 2, kOutRight = 3, kInFromRight = 4 };
  static constexpr float kMoveRate = 0.002f;
  static constexpr int32_t kBackRow = 4;
  static constexpr int32_t kPreviousRow = 5;
  static constexpr int32_t kNextRow = 6;
  static constexpr int32_t kDotsRow = 9;
  static constexpr int32_t kMirroredRow = 10;
  static constexpr int32_t kTitleRow = 11;
  // The page that shows the weapon set in use: frame (set + 69) of its row 1's bank.
  static constexpr int32_t kWeaponSetPage = 73;
  static constexpr int32_t kWeaponSetFrameBase = 69;

  HelpPagesScreen() : MenuScreen(kLayout) {}

  static void SetTopic(int32_t topic);
  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  int32_t GetPage() const { return m_page; }
  int32_t GetFirstPage() const { return m_firstPage; }
  int32_t GetLastPage() const { return m_lastPage; }
  int32_t GetPageMove() const { return m_pageMove; }
  float GetMoveProgress() const { return m_moveProgress; }
  static int32_t GetTopic() { return s_topic; }
  // The page's x offset for the slide offset d0 on a viewport w wide.
  int32_t PageOffset(int32_t d0, int32_t width) const;

 private:
  bool HasSeveralPages() const { return m_lastPage > m_firstPage; }

  int32_t m_pageMove = kNoMove;
  int32_t m_page = 0;
  int32_t m_firstPage = 0;
  int32_t m_lastPage = 0;
  float m_moveProgress = 1.0f;
  int32_t m_titleText = -1;
  static int32_t s_topic;
};

class ComboListScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 64;
  static constexpr uint32_t kRowBack = 1u << 2;
  static constexpr uint32_t kRowPrevious = 1u << 3;
  static constexpr uint32_t kRowNext = 1u << 4;
  static constexpr int32_t kLabelRow = 5;
  static constexpr int32_t kLabelText = 65;

  ComboListScreen() : MenuScreen(kLayout) {}

  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  int32_t GetRow() const { return m_row; }
  int32_t GetRowCount() const { return m_rowCount; }
  int32_t GetWeaponSet() const { return m_weaponSet; }
  const char* GetLabel() const { return m_label; }

 private:
  // The hero's weapon set, the list rebuilt from it and row 0.
  void BuildList();

  int32_t m_reserved = 0;
  int32_t m_row = 0;
  int32_t m_rowCount = 0;
  char m_label[32] = {};
  int32_t m_weaponSet = 0;
};
