// The hint popup's box, icons, glow and highlight.
#include "game/interface/hud/HintPopup.h"

#include <algorithm>

#include "game/interface/input/TouchRect.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "render/RenderDriver.h"

namespace {
// Shows a hint as wrapped text over a stretched box, with animated icons. Show stores the kind,
// places the text and fills the icon slots; Update advances the glow, the icons and the text; Draw
// picks the back-to-front order from the same stored kind. The kind switches in Show and Draw have
// to agree, because a slot that Show leaves alone still holds the icon of an earlier hint.
constexpr int32_t kEffectsBank = 50;
constexpr int32_t kGlowFrame = 20;
constexpr int32_t kHighlightFrame = 19;
constexpr int32_t kBoxBank = 52;
constexpr int32_t kBoxFrame = 19;
constexpr int32_t kEdgeFrame = 29;
constexpr int32_t kFont = 4;
constexpr int32_t kBoxDrawFlags = 384;
enum Icon : int32_t { kA = 0, kB = 1, kC = 2, kD = 3 };

ScreenRect Viewport() {
  RenderDriver* driver = GetRenderDriver();
  return driver ? driver->GetViewport() : ScreenRect{0, 0, 480, 320};
}
}  // namespace

// The box is sized once from the viewport: at 480 by 320 the margins are 48 and 60 pixels, and the
// box is 53 high, centred at y 53.
HintPopup::HintPopup(TouchManager* touches) : m_text(touches) {
  const ScreenRect view = Viewport();
  const int32_t width = view.right - view.left, height = view.bottom - view.top;
  m_marginNormal = width / 10;
  m_marginWide = width / 8;
  m_boxCentreY = height / 6;
  m_boxHeight = height / 6;
  // The glow starts with an empty rectangle; Show moves it onto icon A for the kinds that glow.
  m_glowButton.Init(touches, new TouchRect(0, 0, 0, 0));
  m_glowButton.SetGlow(GuiManager::GetInstance()->GetSpriteBank(kEffectsBank), kGlowFrame);
}

HintPopup::~HintPopup() {
  for (SpriteAnimPlayer*& icon : m_icons) {
    delete icon;
    icon = nullptr;
  }
}

// Reads the row from the layout numbered m_kind, so the kind must be stored before this is called.
// If the row gives no sprite frame, the slot keeps its former player.
void HintPopup::SetIcon(int32_t slot, int32_t row, bool loop) {
  GuiManager* gui = GuiManager::GetInstance();
  int32_t bank = 0, x = 0, y = 0, frame = 0;
  if (!gui->GetRowSpriteFrame(m_kind, row, &bank, &x, &y, &frame)) return;
  const int32_t animation = gui->GetLayoutCell(m_kind, row, GuiLayout::kColHidden);
  Sprite* sprite = gui->GetSpriteBank(bank);
  if (!m_icons[slot]) {
    m_icons[slot] = new SpriteAnimPlayer(sprite);
  } else if (m_icons[slot]->GetSprite() != sprite) {
    // Re-targeted: the same player slot on another bank.
    delete m_icons[slot];
    m_icons[slot] = new SpriteAnimPlayer(sprite);
  }
  m_icons[slot]->SetAnimation(animation, loop);
  m_icons[slot]->SetPosition(x, y);
}

void HintPopup::Show(int32_t kind, int32_t textId) {
  m_kind = kind;
  m_textId = textId;
  const ScreenRect view = Viewport();
  const int32_t width = view.right - view.left;
  const int32_t margin = kind == 38 || kind == 42 ? m_marginWide : m_marginNormal;
  // At 480 by 320 with the normal margin this gives x 48, y 27, width 384 and height 53, and the
  // centring flags anchor the text at (240, 53).
  m_text.Show(textId, kFont, margin, m_boxCentreY - m_boxHeight / 2, width - 2 * margin, m_boxHeight, 0,
              FontSet::kHCenter | FontSet::kVCenter, -1);
  bool glowAtA = false;
  switch (kind) {
    case 31: case 32: case 41:
      SetIcon(kA, 1, true), SetIcon(kB, 0, true);
      break;
    case 35: case 39:
      SetIcon(kA, 0, true), SetIcon(kB, 1, true);
      break;
    case 37: case 38:
      // Icon C plays once for kind 38 and loops for 37; Draw waits for that single run to end.
      SetIcon(kA, 1, true), SetIcon(kB, 0, true), SetIcon(kC, 3, kind != 38), SetIcon(kD, 2, true);
      glowAtA = true;
      break;
    case 40: case 42:
      SetIcon(kA, 0, true);
      glowAtA = true;
      break;
    case 43:
      SetIcon(kA, 0, true);
      break;
    case 33: case 34: case 36: case 44:
      SetIcon(kA, 1, true), SetIcon(kB, 0, true);
      glowAtA = true;
      break;
    default:
      break;
  }
  // The zone shrinks to 1 by 1 at icon A's position, and the centre is refreshed afterwards
  // because the rectangle has just changed.
  if (glowAtA && m_icons[kA] && m_glowButton.GetZone()) m_glowButton.GetZone()->SetRect(m_icons[kA]->GetX(), m_icons[kA]->GetY(), 1, 1);
  m_glowButton.RefreshCenter();
  m_iconCRunning = kind == 38;
}

// The icons advance before m_iconCRunning is tested, so the end of the run is noticed in the same
// step. Once false, the flag stays false until Show is given kind 38 again.
void HintPopup::Update(int32_t dtMs) {
  m_glowButton.Update(dtMs, TouchButton::kGlowOn);
  for (SpriteAnimPlayer* icon : m_icons)
    if (icon) icon->Update(dtMs);
  // Kind 38 shows its last icons once the single run of icon C has ended.
  m_iconCRunning = m_iconCRunning && m_icons[kC] && !m_icons[kC]->IsFinished();
  m_text.Update(dtMs);
}

void HintPopup::DrawGlow() { m_glowButton.DrawGlow(0, 0, true); }

// The blend mode is static state of Sprite, not of this one sprite, so it is set back to alpha for
// whatever is drawn next.
void HintPopup::DrawHighlight(int32_t slot) {
  Sprite* effects = GuiManager::GetInstance()->GetSpriteBank(kEffectsBank);
  if (!effects || !m_icons[slot]) return;
  Sprite::SetBlendMode(Sprite::kBlendAdditive);
  effects->DrawFrame(kHighlightFrame, m_icons[slot]->GetX(), m_icons[slot]->GetY(), 0);
  Sprite::SetBlendMode(Sprite::kBlendAlpha);
}

void HintPopup::DrawIcon(int32_t slot) {
  if (m_icons[slot]) m_icons[slot]->Draw();
}

void HintPopup::Draw() {
  Sprite* box = GuiManager::GetInstance()->GetSpriteBank(kBoxBank);
  const ScreenRect view = Viewport();
  int32_t bx = 0, by = 0, bw = 0, bh = 0;
  m_text.GetBox(&bx, &by, &bw, &bh);
  // A hidden text counts as height 0, and a text taller than its box is limited to the box height.
  const int32_t h = m_text.IsVisible() ? std::min(bh, m_text.GetLayout().totalHeight) : 0;
  int32_t x = 0, y = 0, w = 0, rh = 0, ex = 0, ey = 0, ew = 0, eh = 0;
  if (box && box->GetFrameRect(kBoxFrame, 0, &x, &y, &w, &rh) && box->GetFrameRect(kEdgeFrame, 0, &ex, &ey, &ew, &eh) &&
      w > 0 && rh > 0) {
    // Stretches the frame over the viewport's width and over the text height plus the edge's: a
    // frame 240 by 40 with a text of 50 and an edge of 10 on a 480-wide view is scaled by 2 and
    // 1.5.
    box->SetScale(static_cast<float>(view.right - view.left) / static_cast<float>(w),
                  static_cast<float>(h + eh) / static_cast<float>(rh), 1.0f);
    box->DrawFrame(kBoxFrame, m_text.GetAnchorX(), m_text.GetAnchorY(), kBoxDrawFlags);
    // The edge below is a frame of the same sprite and would be stretched too if the scale stayed.
    box->SetScale(1.0f, 1.0f, 1.0f);
    Sprite::SetBlendMode(Sprite::kBlendAdditive);
    box->DrawFrame(kEdgeFrame, m_text.GetAnchorX(), m_text.GetAnchorY() + h / 2, 0);
    Sprite::SetBlendMode(Sprite::kBlendAlpha);
  }
  m_text.Draw();
  switch (m_kind) {
    case 33: case 34: case 36:
      DrawIcon(kB), DrawGlow(), DrawIcon(kA);
      break;
    case 40: case 42:
      DrawGlow(), DrawIcon(kA);
      break;
    case 38:
      // While icon C's single run lasts, kind 38 shows only D and C; afterwards it falls through
      // to the full arrangement of 37.
      if (m_iconCRunning) {
        DrawIcon(kD), DrawHighlight(kC), DrawIcon(kC);
        break;
      }
      [[fallthrough]];
    case 37:
      DrawIcon(kB), DrawGlow(), DrawIcon(kA), DrawIcon(kD), DrawHighlight(kC), DrawIcon(kC);
      break;
    case 44:
      DrawIcon(kB), DrawGlow(), DrawIcon(kA);
      if (m_icons[kC]) DrawHighlight(kC);
      break;
    case 31: case 32: case 35: case 39: case 41:
      DrawIcon(kB), DrawHighlight(kA), DrawIcon(kA);
      break;
    case 43:
      DrawIcon(kA);
      break;
    default:
      break;
  }
}
