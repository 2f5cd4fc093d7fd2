// The sliding notice's timeline and drawing.
#include "game/interface/hud/SlidingTextPanel.h"

#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Sprite.h"
#include "render/RenderDriver.h"

namespace {
// Moves one or two text panels across the screen on a three-phase timeline. Show restarts it,
// Update advances the progress and the state, and Draw turns both into one horizontal offset that
// the first panel adds and the second subtracts, which makes them move in opposite directions.
constexpr int32_t kLayout = 27;
constexpr int32_t kPanelRow = 24;
constexpr int32_t kSecondPanelRow = 25;
constexpr int32_t kText1Row = 26;
constexpr int32_t kText2Row = 27;
// Progress per millisecond of the slide-in, the stay and the slide-out.
constexpr float kRates[3] = {0.001f, 0.0005f, 0.001f};
}  // namespace

void SlidingTextPanel::Show(const char* text1, const char* text2) {
  m_state = kSlidingIn;
  m_progress = 0.0f;
  m_text1 = text1;
  m_text2 = text2;
}

void SlidingTextPanel::Update(int32_t dtMs) {
  if (m_state == kIdle) return;
  // The state indexes kRates, so the idle value of -1 has to be turned away first. The rates give
  // 1000, 2000 and 1000 ms.
  m_progress += kRates[m_state] * static_cast<float>(dtMs);
  if (m_progress < 1.0f) return;
  m_progress = 0.0f;
  // Relies on the states being consecutive numbers; progress beyond 1 is not carried over.
  m_state = m_state == kSlidingOut ? kIdle : m_state + 1;
}

// For a width of 480 at progress 0.25, sliding in gives 360 and sliding out gives -120.
int32_t SlidingTextPanel::GetOffset(int32_t width) const {
  switch (m_state) {
    case kSlidingIn: return width - static_cast<int32_t>(m_progress * static_cast<float>(width));
    case kSlidingOut: return -static_cast<int32_t>(m_progress * static_cast<float>(width));
    default: return 0;
  }
}

void SlidingTextPanel::Draw(int32_t dx, int32_t dy) const {
  if (m_state == kIdle) return;
  RenderDriver* driver = GetRenderDriver();
  GuiManager* gui = GuiManager::GetInstance();
  if (!driver || !gui) return;
  const ScreenRect view = driver->GetViewport();
  const int32_t d = GetOffset(view.right - view.left);
  int32_t bank = 0, x = 0, y = 0, frame = -1;
  if (!gui->GetRowSpriteFrame(kLayout, kPanelRow, &bank, &x, &y, &frame)) return;
  Sprite* sprite = gui->GetSpriteBank(bank);
  if (sprite && frame >= 0) sprite->DrawFrame(frame, dx + x + d, dy + y, 0);
  if (m_text1) gui->DrawRowTextBox(m_text1, kLayout, kText1Row, dx + d, dy);
  if (!m_text2) return;
  int32_t y2 = y;
  // The call is also handed x and frame, so the second row can replace them, while the drawing
  // keeps the sprite fetched for the first panel.
  gui->GetRowSpriteFrame(kLayout, kSecondPanelRow, &bank, &x, &y2, &frame);
  if (sprite && frame >= 0) sprite->DrawFrame(frame, dx + x - d, dy + y2, 0);
  gui->DrawRowTextBox(m_text2, kLayout, kText2Row, dx - d, dy);
}
