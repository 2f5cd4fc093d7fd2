// CreditsScreen: screen 18 (layout 18), the credits scrolling up through a clipped box one pixel
// a step: the lines of text table 21 with the game's version in the second and, in Korean only, a
// logo in the eighth. A finger dragged on the drag area pushes the text with its speed, which
// dies out once it lets go; after the last line has left the top the text starts again from the
// bottom. The extras screen opens it, and so does a level script at the end of the game.
#pragma once
#include <cstdint>

#include "game/interface/menus/MenuScreen.h"

class CreditsScreen : public MenuScreen {
 public:
  static constexpr int32_t kLayout = 18;
  static constexpr int32_t kBackRow = 1;
  static constexpr int32_t kBoxRow = 2;
  static constexpr int32_t kDragRow = 3;
  static constexpr int32_t kTitleRow = 7;
  static constexpr int32_t kFirstLine = 0x5400;
  static constexpr int32_t kLastLine = 0x54B0;
  static constexpr int32_t kVersionLine = 0x5401;
  static constexpr int32_t kLogoLine = 0x5407;
  static constexpr int32_t kKoreanLanguage = 6;
  static constexpr int32_t kLogoBank = 46;
  static constexpr int32_t kLogoFrame = 120;
  static constexpr int32_t kLogoHeight = 100;
  static constexpr int32_t kLineGap = 10;
  static constexpr int32_t kDragTrack = 1;

  CreditsScreen() : MenuScreen(kLayout) {}

  int32_t Update(int32_t dtMs) override;
  void Draw(int32_t dx, int32_t dy) override;
  void SetState(int32_t code) override;

  // Every line's height summed, the scroll put back to the bottom of the box and the drag reset.
  void MeasureContent();
  // One step of the drag of slot 0 on the row's rectangle into the track.
  void TrackDrag(int32_t row, int32_t track);
  // The scroll by the drag's speed, or by one pixel; the restart from the bottom.
  void ScrollStep();
  void DrawContent();

  int32_t GetBoxHeight() const { return m_boxHeight; }
  int32_t GetContentHeight() const { return m_contentHeight; }
  int32_t GetScroll() const { return m_scroll; }
  int32_t GetStep() const { return m_step; }
  float GetVelocityY() const { return m_tracks[kDragTrack].velocityY; }
  bool IsDragging() const { return m_tracks[kDragTrack].dragging != 0; }

 private:
  struct Track {
    uint8_t dragging = 0;
    int32_t anchorX = -1, anchorY = -1;
    int32_t offsetX = 0, offsetY = 0;
    float velocityX = 0.0f, velocityY = 0.0f;
  };
  // The version line's text, formatted with the game's version.
  const char* VersionText();
  bool IsLogoShown() const;
  static bool IsSkipped(const char* text) { return !text || !*text || *text == '_'; }

  int32_t m_boxHeight = 0;
  int32_t m_contentHeight = 0;
  int32_t m_autoSpeed = 1;
  int32_t m_scroll = 0;
  int32_t m_step = 0;
  int32_t m_dragLayout = kLayout;
  int32_t m_dragRow = kDragRow;
  Track m_tracks[3];
  char m_versionText[128] = {};
};
