// TextWidget: one localised text wrapped into a box on the 480 x 320 screen, taken away after
// a time, by a tap on the box, or only when cleared. TextBoxWidget derives from it.
#pragma once
#include <cstdint>

#include "game/interface/input/TouchButton.h"
#include "game/interface/sprites/FontSet.h"

class TouchManager;

class TextWidget {
 public:
  enum DismissMode : int32_t { kDismissOnTap = 0, kDismissAfterTime = 1, kDismissNever = 2 };
  static constexpr int32_t kLinesPerPage = 50;

  explicit TextWidget(TouchManager* touches);
  virtual ~TextWidget() = default;
  TextWidget(const TextWidget&) = delete;
  TextWidget& operator=(const TextWidget&) = delete;

  // time < 0: until cleared; 0: until a tap on the box; > 0: for that many ms.
  void Show(int32_t textId, int32_t fontSlot, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags,
            int32_t anchor, int32_t time);
  // Places the box with a 2-pixel margin (alignments 0 left/top, 1 centre, 2 right/bottom) and
  // centres the text in it.
  void ShowAligned(int32_t textId, int32_t fontSlot, int32_t width, int32_t height, int32_t hAlign, int32_t vAlign,
                   int32_t time);
  void Clear();

  virtual void Update(int32_t dtMs);
  virtual void Draw();
  virtual void AdjustBox(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
  virtual void SetTouchZone();

  bool IsVisible() const { return m_visible != 0; }
  int32_t GetDismissMode() const { return m_dismissMode; }
  int32_t GetTextId() const { return m_textId; }
  int32_t GetTimeLeft() const { return m_timeLeft; }
  void GetBox(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const {
    *x = m_boxX;
    *y = m_boxY;
    *width = m_boxWidth;
    *height = m_boxHeight;
  }
  int32_t GetAnchorX() const { return m_anchorX; }
  int32_t GetAnchorY() const { return m_anchorY; }
  const char* GetText() const { return m_text; }
  const TouchRect* GetTouchZone() const { return m_zone; }
  const TextLayout& GetLayout() const { return m_layout; }

 protected:
  uint8_t m_visible = 0;
  int32_t m_dismissMode = kDismissOnTap;
  int32_t m_textId = 0;
  uint32_t m_drawFlags = 0;
  int32_t m_anchor = 0;
  int32_t m_fontSlot = 0;
  int32_t m_boxX = 0;
  int32_t m_boxY = 0;
  int32_t m_anchorX = 0;
  int32_t m_anchorY = 0;
  int32_t m_boxWidth = 0;
  int32_t m_boxHeight = 0;
  int32_t m_timeLeft = 0;
  const char* m_text = nullptr;  // in the text table
  TouchButton m_button;
  TouchRect* m_zone = nullptr;  // owned by the button
  TextLayout m_layout;
};
