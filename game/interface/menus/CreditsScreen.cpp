// The credits screen: measuring, dragging, scrolling and the clipped draw.
#include "game/interface/menus/CreditsScreen.h"

#include <cstdio>

#include "game/application/GameApp.h"
#include "game/application/MathHelpers.h"
#include "game/interface/input/InputState.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/TextTable.h"
#include "render/RenderDriver.h"

namespace {

// Scrolls a long list of text lines through a clipped box, moved by the finger or by itself.
// Entering the screen measures the lines and puts the scroll at the box's height; each active
// update then turns the touch into a velocity and the velocity into a scroll step. Drawing walks
// the same lines again from the scrolled top, so measuring and drawing must agree on which lines
// are skipped and on the gap between them.
const char* Text(int32_t id) {
  TextTable* texts = TextTable::GetInstance();
  return texts ? texts->GetText(id) : nullptr;
}

int32_t Language() {
  GameApp* app = GameApp::GetInstance();
  return app ? app->GetLanguage() : 0;
}

}  // namespace

// Formats into a member buffer, so the returned pointer stays valid after the call, until the next
// call overwrites the text. Anything beyond 127 characters is cut.
const char* CreditsScreen::VersionText() {
  GameApp* app = GameApp::GetInstance();
  std::snprintf(m_versionText, sizeof m_versionText, "#F40v %s\n", app ? app->GetVersionText() : "");
  return m_versionText;
}

bool CreditsScreen::IsLogoShown() const { return Language() == kKoreanLanguage; }

void CreditsScreen::SetState(int32_t code) {
  if (code == kEnter) MeasureContent();
  StandardSetState(code);
}

void CreditsScreen::MeasureContent() {
  GuiManager* gui = GuiManager::GetInstance();
  m_contentHeight = 0;
  for (int32_t id = kFirstLine; id <= kLastLine; ++id) {
    // Stays -1 for a skipped line, which then adds neither height nor gap: heights 20 and 30
    // around a skipped line give 20 + 10 + 30 + 10 = 70.
    int32_t height = -1;
    if (id == kVersionLine) height = gui->MeasureRowText(m_layout, VersionText(), kBoxRow);
    else if (!IsSkipped(Text(id))) height = gui->MeasureRowTextById(m_layout, id, kBoxRow);
    if (height >= 0) m_contentHeight += height + kLineGap;
  }
  m_scroll = m_step = 0;
  m_autoSpeed = 1;
  m_dragLayout = m_layout;
  m_dragRow = kDragRow;
  // A scroll equal to the box height places the first line at the box's lower edge, so the text
  // enters from below.
  m_boxHeight = m_scroll = gui->GetLayoutCell(m_layout, kBoxRow, GuiLayout::kColHeight);
  m_tracks[kDragTrack] = Track();
}

void CreditsScreen::TrackDrag(int32_t row, int32_t track) {
  GameApp* app = GameApp::GetInstance();
  InputState* input = app ? app->GetInputState() : nullptr;
  if (!input || track < 0 || track >= 3) return;
  Track& t = m_tracks[track];
  const InputState::Slot& slot = input->GetSlot(0);
  int32_t x = 0, y = 0, width = 0, height = 0;
  GuiManager::GetInstance()->GetRowBox(m_dragLayout, row, &x, &y, &width, &height);
  if (slot.began.IsSet()) {
    if (PointInRect(x, y, x + width, y + height, slot.began.x, slot.began.y)) {
      t.dragging = 1;
      t.anchorX = slot.down.x;
      t.anchorY = slot.down.y;
      t.offsetX = t.offsetY = 0;
    } else {
      // The anchor -1 marks a press that began outside the row; follow then ignores the finger and
      // lets the velocity die out.
      t.anchorX = t.anchorY = -1;
    }
  }
  auto follow = [](int32_t down, int32_t anchor, int32_t& offset, float& velocity) {
    if (anchor == -1) {
      velocity = Lerp(velocity, 0.0f, 0.5f);
      offset += static_cast<int32_t>(velocity);
      return;
    }
    const int32_t next = down - anchor;
    // The velocity moves halfway to the finger's latest movement. With the anchor at 200 and the
    // finger at 190, then 180, it goes from 0 to -5 and then to -7.5. The old offset is needed
    // here, so it is replaced only afterwards.
    velocity = Lerp(velocity, static_cast<float>(next - offset), 0.5f);
    offset = next;
  };
  if (!slot.down.IsSet()) {
    // With no finger down the text glides on, losing a tenth of its velocity a step whatever the
    // step's length.
    t.velocityX = Lerp(t.velocityX, 0.0f, 0.1f);
    t.velocityY = Lerp(t.velocityY, 0.0f, 0.1f);
    t.offsetX += static_cast<int32_t>(t.velocityX);
    t.offsetY += static_cast<int32_t>(t.velocityY);
  } else {
    follow(slot.down.x, t.anchorX, t.offsetX, t.velocityX);
    follow(slot.down.y, t.anchorY, t.offsetY, t.velocityY);
  }
  if (slot.ended.IsSet()) t.dragging = 0;
}

void CreditsScreen::ScrollStep() {
  const int32_t pushed = static_cast<int32_t>(m_tracks[kDragTrack].velocityY);
  // A finger moving up gives a negative velocity: -7.5 is cut to -7, the step becomes 7 and the
  // scroll falls by 7. Below one pixel a step the automatic speed takes over.
  m_step = pushed != 0 ? -pushed : m_autoSpeed;
  m_scroll -= m_step;
  // The last line has passed the top: a content height of 3000 restarts at scroll -3001.
  if (m_contentHeight < -m_scroll) {
    m_scroll = m_boxHeight;
  } else if (m_scroll > m_boxHeight) {
    // Dragging down cannot push the first line lower than its starting place.
    m_scroll = m_boxHeight;
    m_step = 1;
  }
}

int32_t CreditsScreen::Update(int32_t dtMs) {
  const int32_t result = StandardUpdate(dtMs);
  if (m_state != kActive) return result;
  if (m_clickedRows & (1u << kBackRow)) GuiManager::GetInstance()->PopScreen();
  // The drag comes first so that ScrollStep uses this step's velocity.
  TrackDrag(m_dragRow, kDragTrack);
  ScrollStep();
  return 0;
}

void CreditsScreen::DrawContent() {
  GuiManager* gui = GuiManager::GetInstance();
  GuiLayout* layout = gui->GetLayout(m_layout);
  if (!layout) return;
  int32_t x = 0, y = 0, width = 0, height = 0;
  gui->GetRowBox(m_layout, kBoxRow, &x, &y, &width, &height);
  Sprite::SetClipRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
  int32_t top = y + m_scroll;
  const bool logo = IsLogoShown();
  Sprite* logoBank = gui->GetSpriteBank(kLogoBank);
  RenderDriver* driver = GetRenderDriver();
  const ScreenRect view = driver ? driver->GetViewport() : ScreenRect{0, 0, 480, 320};
  for (int32_t id = kFirstLine; id <= kLastLine; ++id) {
    // The wrapped text takes its y from the layout cell, so the cell is overwritten for each line
    // and must be reset after the loop.
    layout->SetValue(kBoxRow, GuiLayout::kColY, top);
    if (id == kVersionLine) {
      const char* text = VersionText();
      const int32_t h = top < 1 ? gui->MeasureRowText(m_layout, text, kBoxRow)
                                : gui->DrawRowWrappedText(m_layout, text, kBoxRow);
      if (h >= 0) top += h + kLineGap;
      continue;
    }
    if (id == kLogoLine && logo) {
      if (top >= -69 && top <= 489 && logoBank) logoBank->DrawFrame(kLogoFrame, (view.right - view.left) / 2, top + 30, 0);
      top += kLogoHeight;
      continue;
    }
    if (IsSkipped(Text(id))) continue;
    // Lines outside the visible range are only measured, since their height is still needed to
    // place the lines below.
    const int32_t h = top >= 1 && top <= 399 ? gui->DrawRowWrappedTextById(m_layout, id, kBoxRow)
                                             : gui->MeasureRowTextById(m_layout, id, kBoxRow);
    if (h >= 0) top += h + kLineGap;
  }
  layout->ResetValue(kBoxRow, GuiLayout::kColY);
  Sprite::ClearClipRect();
}

void CreditsScreen::Draw(int32_t dx, int32_t dy) {
  // The content takes no slide offset, so it is drawn only once the screen stands still.
  if (m_state == kActive) DrawContent();
  StandardDraw(dx, dy, false);
  const int32_t offset = m_state == kEnter || m_state == kCovered || m_state == kExit
                             ? dx + static_cast<int32_t>(m_slide.GetOffset())
                             : dx;
  GuiManager::GetInstance()->DrawRowText(m_layout, kTitleRow, -offset, dy);
}
