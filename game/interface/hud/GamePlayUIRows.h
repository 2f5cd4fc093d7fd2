// The HUD's layout rows, sprite frames, animations and texts, and the small helpers its files
// share to read them. For the HUD's own files only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/TouchRect.h"
#include "game/interface/input/VirtualStick.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/TextTable.h"

namespace hud_rows {

// Layout rows.
enum Row : int32_t {
  kHealthBackRow = 0,
  kHealthRow = 1,
  kMagicBackRow = 2,
  kMagicRow = 3,
  kPortraitRow = 4,
  kCornerRow = 5,
  kTargetIconRow = 7,
  kTargetRow = 8,
  kStickRow = 10,
  kKnobRow = 11,
  kSwipeRow = 12,
  kActionRow = 14,
  kButtonRow = 15,
  kOrbPanelRow = 20,
  kCounterPanelRow = 21,
  kSkipRow = 28,
};
// Frames of the HUD sprite.
constexpr int32_t kSwipeZoneFrame = 1;
constexpr int32_t kActionFrames[3][2] = {{4, 5}, {7, 8}, {9, 10}};  // rest, highlighted, stick leaning
constexpr int32_t kButtonIconFrame = 6;
constexpr int32_t kCornerPressedFrame = 14;
constexpr int32_t kOrbBoxFrame = 14;
constexpr int32_t kOrbFrame = 15;
constexpr int32_t kHeldGlowFrame = 19;
constexpr int32_t kGlowFrame = 20;
constexpr int32_t kHighlightFrame = 34;
constexpr int32_t kHealthLossFrame = 36;
constexpr int32_t kHealthGainFrame = 37;
constexpr int32_t kTargetLossFrame = 42;
constexpr int32_t kTargetBackFrame = 54;
constexpr int32_t kTargetIconBase = 141;
constexpr int32_t kTargetPortraitFrame = 166;
constexpr int32_t kHealthShineFrame = 167;
constexpr int32_t kMagicShineFrame = 168;
constexpr int32_t kShineAnim = 39;
constexpr int32_t kFlightMarkerFrame = 61;  // bank 50
// Animations of the HUD sprite.
constexpr int32_t kFlightAnim = 22;
constexpr int32_t kRidingAnim = 36;
constexpr int32_t kPathAnim = 37;
constexpr int32_t kDirectionAnim = 35;
constexpr int32_t kChargeAnim = 4;
constexpr int32_t kWeaponIconAnim = 5;
constexpr int32_t kCheckpointAnim = 10;  // bank 50
constexpr int32_t kHoldMs = 250;
constexpr int32_t kChargeFullMs = 1000;
// Texts.
constexpr int32_t kSkipText = 9;
constexpr int32_t kCounterLabelText = 36;
constexpr int32_t kRewardAmountText = 39;
constexpr int32_t kBonusLabelText = 59;
constexpr int32_t kWaveText = 61;
constexpr int32_t kCurrentWaveText = 62;
constexpr int32_t kBestWaveText = 63;
constexpr int32_t kBonusText = 69;
constexpr int32_t kPanelFont = 4;
constexpr int32_t kRewardPlateFrame = 6;
constexpr int32_t kRewardAmountY = 141;
constexpr int32_t kRewardIconGap = 15;
constexpr int32_t kValueFont = 2;
constexpr int32_t kCentreBoth = 3;   // horizontal and vertical centre
constexpr int32_t kRightMiddle = 10; // right edge, vertical centre
constexpr int32_t kLeftMiddle = 2;

inline GuiManager* Gui() { return GuiManager::GetInstance(); }

inline const char* Text(int32_t id) {
  const TextTable* texts = TextTable::GetInstance();
  const char* text = texts ? texts->GetText(id) : nullptr;
  return text ? text : "";
}

// A text of the table with numbers in place of its "%d"s, in order; "%%" is a percent sign and
// anything else is kept as it stands. Texts are data: they are never handed to printf.
inline std::string WithNumbers(const char* text, std::initializer_list<int32_t> numbers) {
  std::string out;
  auto next = numbers.begin();
  for (const char* p = text; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd' && next != numbers.end()) {
      out += std::to_string(*next++);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Rectangle 0 of the frame, moved by (dx, dy); null without the sprite or the rectangle.
inline TouchRect* FrameZone(Sprite* sprite, int32_t frame, int32_t dx, int32_t dy) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (!sprite || !sprite->GetFrameRect(frame, 0, &x, &y, &w, &h)) return nullptr;
  return new TouchRect(dx + x, dy + y, w, h);
}

struct RowSprite {
  Sprite* sprite = nullptr;
  int32_t x = 0, y = 0, frame = -1;
  bool found = false;
};
inline RowSprite ReadRow(int32_t row) {
  RowSprite r;
  int32_t bank = -1;
  r.found = Gui()->GetRowSpriteFrame(GamePlayUI::kHudLayout, row, &bank, &r.x, &r.y, &r.frame);
  if (r.found) r.sprite = Gui()->GetSpriteBank(bank);
  return r;
}

inline void DrawAdditive(Sprite* sprite, int32_t frame, int32_t x, int32_t y) {
  if (!sprite || frame < 0) return;
  Sprite::SetBlendMode(Sprite::kBlendAdditive);
  sprite->DrawFrame(frame, x, y, 0);
  Sprite::SetBlendMode(Sprite::kBlendAlpha);
}

// Deflected past the stick's dead zone.
inline bool StickLeans(const VirtualStick& stick) { return stick.GetDirection() >= 0; }

}  // namespace hud_rows
