// TextBoxWidget: the level script's text box, a TextWidget that can sit in a frame sprite:
// the box frame's bounds widen the box (and lift it clear of the bottom edge), the zone
// frame's bounds are the tap zone. Without a frame sprite (the script's box has none) it is a
// plain TextWidget that only works while visible.
#pragma once
#include <cstdint>

#include "game/interface/hud/TextWidget.h"

class Sprite;

class TextBoxWidget : public TextWidget {
 public:
  // The font and height of the script's "ShowTextBox".
  static constexpr int32_t kScriptFont = 4;
  static constexpr int32_t kScriptHeight = 50;
  static constexpr uint32_t kFrameColor = 0x69000000u;

  explicit TextBoxWidget(TouchManager* touches) : TextWidget(touches) {}

  void SetFrame(Sprite* sprite, int32_t boxFrame, int32_t zoneFrame) {
    m_frameSprite = sprite;
    m_boxFrame = boxFrame;
    m_zoneFrame = zoneFrame;
  }

  void Update(int32_t dtMs) override;
  void Draw() override;
  void AdjustBox(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
  void SetTouchZone() override;

  uint32_t GetFrameColor() const { return m_frameColor; }

 private:
  Sprite* m_frameSprite = nullptr;  // not owned
  int32_t m_boxFrame = 0;
  int32_t m_zoneFrame = 0;
  uint32_t m_frameColor = kFrameColor;
};
