// WeaponSetSelector: the HUD's weapon-set panel. It shows the hero's current set as an icon with
// one page dot per available set (at most five) and switches the set on a swipe across the
// panel or a tap; beside it stands the finishing-move sign's button (HUD row 9), which it places,
// steps and draws. Positions come from the HUD layout: row 6 the panel, row 9 the side button.
#pragma once
#include <cstdint>

#include "game/interface/input/SwipeArea.h"
#include "game/interface/input/TouchButton.h"

class Character;
class Sprite;
class TouchManager;

class WeaponSetSelector {
 public:
  static constexpr int32_t kMaxShownSets = 5;
  static constexpr int32_t kChangeSound = 298;

  virtual ~WeaponSetSelector() = default;

  // Places the controls from the layout (nothing without the layout's rows).
  void Init(TouchManager* touches, int32_t iconAnimation);
  // Steps the three controls, reads the hero's set and switches it on a swipe or a tap; a
  // change plays sound 298. With no available set the current set stays.
  int32_t Update(int32_t dtMs, Character* hero);
  // The panel, the icon of the current set, the arrows and dots, the side button when asked,
  // at (x, y) from the layout's places.
  void Draw(int32_t x, int32_t y, bool showSideButton);

  TouchButton* GetSideButton() { return &m_sideButton; }
  SwipeArea* GetSwipeArea() { return &m_swipeArea; }
  TouchButton* GetPanelGlow() { return &m_panelGlow; }
  int32_t GetSetCount() const { return m_setCount; }
  int32_t GetCurrentSet() const { return m_currentSet; }

 private:
  int32_t m_iconAnimation = 0;
  int32_t m_setCount = -1;
  int32_t m_currentSet = 0;
  TouchButton m_sideButton;
  SwipeArea m_swipeArea;
  TouchButton m_panelGlow;
  bool m_showSideButton = false;
  Sprite* m_panelSprite = nullptr;  // not owned
  int32_t m_panelFrame = -1;
  int32_t m_panelX = 0;
  int32_t m_panelY = 0;
  Sprite* m_sideSprite = nullptr;  // not owned
  int32_t m_sideX = 0;
  int32_t m_sideY = 0;
};
