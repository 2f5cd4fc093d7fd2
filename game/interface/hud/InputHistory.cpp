// The input history's rows and their icons.
#include "game/interface/hud/InputHistory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "game/interface/input/TouchButton.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Sprite.h"

namespace {
// Turns a control's event bits into rows of icon frames kept in a ring. Record writes the current
// row and sets m_recorded, EndFrame moves on only when that flag is set, and Draw takes the row
// before the current one as the newest. Setup has to come first, since it binds the control and
// marks the cells empty; within a step the order is Record, EndFrame, Draw.
constexpr int32_t kBackgroundFrame = 1;
constexpr int32_t kCursorFrame = 10;
constexpr int32_t kLeft = 50;
constexpr int32_t kTop = 50;
constexpr int32_t kPitch = 28;
constexpr int32_t kCursorX = 24;
// Event bits and their icons, in the order they are written.
struct Icon {
  uint32_t bits;
  int32_t frame;
};
// The table order is the column order. Its six entries match kIconsPerRow, so a step with all
// these bits set just fills a row. Either the right or the left bit alone is enough for frame 13.
constexpr Icon kIcons[] = {{TouchButton::kPressBegan, 14}, {TouchButton::kTap, 7},
                           {TouchButton::kHeld, 8},        {TouchButton::kRight | TouchButton::kLeft, 13},
                           {TouchButton::kDown, 11},       {TouchButton::kUp, 9}};
}  // namespace

InputHistory* InputHistory::Get() {
  if (s_instance) return s_instance;
  // The allocation may yield null, so callers can get null back. The environment is read only when
  // an instance is created.
  s_instance = new (std::nothrow) InputHistory();
  // A developer switches it on for a run with SS_INPUT_HISTORY=1.
  const char* on = std::getenv("SS_INPUT_HISTORY");
  if (s_instance && on && std::strcmp(on, "1") == 0) s_instance->m_enabled = true;
  return s_instance;
}

InputHistory* InputHistory::Peek() { return s_instance; }

void InputHistory::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void InputHistory::Setup(MainCharacter* hero, TouchButton* control, int32_t spriteBank) {
  m_hero = hero;
  m_control = control;
  m_spriteBank = spriteBank;
  // Empty cells hold -1 because 0 would count as a frame number.
  for (auto& row : m_icons)
    for (int32_t& icon : row) icon = -1;
  m_row = 0;
  m_recorded = false;
}

int32_t InputHistory::GetIcon(int32_t row, int32_t column) const {
  if (row < 0 || row >= kRowCount || column < 0 || column >= kIconsPerRow) return -1;
  return m_icons[row][column];
}

void InputHistory::Record() {
  if (!m_enabled || !m_control) return;
  const uint32_t events = m_control->GetEvents();
  // A step with nothing but a release leaves the row as it was.
  if (!(events & ~uint32_t{TouchButton::kReleased})) return;
  int32_t* row = m_icons[m_row];
  int32_t n = 0;
  // Once the ring has wrapped, this row still holds icons from ten rows ago.
  for (int32_t& icon : m_icons[m_row]) icon = -1;
  for (const Icon& icon : kIcons)
    if (events & icon.bits) row[n++] = icon.frame;
  // A double tap alone names no icon: the row stays empty and is not counted.
  m_recorded = n > 0;
}

void InputHistory::EndFrame(int32_t dtMs) {
  (void)dtMs;
  if (!m_enabled || !m_recorded) return;
  m_recorded = false;
  // After row 9 comes row 0 again, overwriting the oldest.
  m_row = (m_row + 1) % kRowCount;
}

void InputHistory::Draw() {
  if (!m_enabled) return;
  Sprite* sprite = GuiManager::GetInstance()->GetSpriteBank(m_spriteBank);
  if (!sprite) return;
  for (int32_t r = 0; r < kRowCount && m_icons[r][0] >= 0; ++r) {
    for (int32_t c = 0; c < kIconsPerRow && m_icons[r][c] >= 0; ++c) {
      const int32_t x = kLeft + c * kPitch, y = kTop + r * kPitch;
      sprite->DrawFrame(kBackgroundFrame, x, y, 0);
      sprite->DrawFrame(m_icons[r][c], x, y, 0);
    }
  }
  // With row 0 current the newest is row 9, whose cursor sits at y 302. Before anything is
  // recorded that row is empty and no cursor is drawn.
  const int32_t newest = m_row == 0 ? kRowCount - 1 : m_row - 1;
  if (m_icons[newest][0] >= 0) sprite->DrawFrame(kCursorFrame, kCursorX, kTop + newest * kPitch, 0);
}
