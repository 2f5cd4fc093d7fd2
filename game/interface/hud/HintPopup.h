// HintPopup: the tutorial hint of the gameplay state: a box across the top of the screen with a
// localised text and up to four animated icons, with an optional pulsing glow and highlight, that
// show the player which control to use. The hint kind (30 to 44) picks the icons' arrangement;
// for kinds 31 to 44 the kind is also the GUI layout whose rows place the icons.
#pragma once
#include <cstdint>
#include <memory>

#include "game/interface/hud/TextWidget.h"
#include "game/interface/input/TouchButton.h"

class SpriteAnimPlayer;
class TouchManager;

class HintPopup {
 public:
  explicit HintPopup(TouchManager* touches);
  ~HintPopup();
  HintPopup(const HintPopup&) = delete;
  HintPopup& operator=(const HintPopup&) = delete;

  // The text (with no time limit) in the box and the icons of the kind from its layout's rows;
  // an icon the kind does not name keeps what it held.
  void Show(int32_t kind, int32_t textId);
  void Update(int32_t dtMs);
  void Draw();

  int32_t GetKind() const { return m_kind; }
  int32_t GetTextId() const { return m_textId; }
  const TextWidget& GetText() const { return m_text; }
  // Icon 0 to 3 (A to D); null until a hint names it.
  SpriteAnimPlayer* GetIcon(int32_t i) const { return i >= 0 && i < 4 ? m_icons[i] : nullptr; }
  const TouchButton& GetGlowButton() const { return m_glowButton; }

 private:
  void SetIcon(int32_t slot, int32_t row, bool loop);
  void DrawGlow();
  void DrawHighlight(int32_t slot);
  void DrawIcon(int32_t slot);

  int32_t m_marginNormal = 0;
  int32_t m_marginWide = 0;
  int32_t m_boxCentreY = 0;
  int32_t m_boxHeight = 0;
  SpriteAnimPlayer* m_icons[4] = {};  // owned
  int32_t m_kind = 0;
  int32_t m_textId = 0;
  TextWidget m_text;
  TouchButton m_glowButton;
  bool m_iconCRunning = false;
};
