// The weapon-set selector's placement, switching and drawing.
#include "game/interface/hud/WeaponSetSelector.h"

#include <algorithm>

#include "game/application/GameplayState.h"
#include "game/characters/Character.h"
#include "game/interface/input/TouchRect.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Sprite.h"
#include "game/sound/SoundMgr.h"

namespace {
// Init resolves two rows of the HUD layout into sprites, places and touch zones; from then on
// Update and Draw work as a pair. Update steps the controls first, then copies the hero's set and
// the clamped set count into members and lets the swipe area's events of that same step pick the
// next set. Draw reads those members for the icon and dots. In return it stores whether the side
// button is shown, which the following Update uses to choose that button's glow.
constexpr int32_t kLayout = 27;
constexpr int32_t kPanelRow = 6;
constexpr int32_t kSideRow = 9;
constexpr int32_t kPanelOffset = 60;
constexpr int32_t kGlowBank = 50;
constexpr int32_t kGlowFrame = 20;
constexpr int32_t kArrowsFrame = 132;
constexpr int32_t kDotFrame = 133;
constexpr int32_t kCurrentDotFrame = 134;
constexpr int32_t kSideFrame = 135;
constexpr int32_t kSideRingFrame = 55;
constexpr int32_t kHoldMs = 250;

// Rectangle 0 of the row's frame moved by (dx, dy); false without the row, bank or rectangle.
bool RowZone(int32_t row, int32_t dx, int32_t dy, Sprite** sprite, int32_t* rowX, int32_t* rowY, int32_t* frame,
             TouchRect** zone) {
  GuiManager* gui = GuiManager::GetInstance();
  int32_t bank = 0;
  if (!gui->GetRowSpriteFrame(kLayout, row, &bank, rowX, rowY, frame)) return false;
  *sprite = gui->GetSpriteBank(bank);
  int32_t x = 0, y = 0, w = 0, h = 0;
  // The sprite is already stored when this test fails, so a false result can leave the caller with
  // a sprite but no zone.
  if (!*sprite || !(*sprite)->GetFrameRect(*frame, 0, &x, &y, &w, &h)) return false;
  *zone = new TouchRect(*rowX + dx + x, *rowY + dy + y, w, h);
  return true;
}
}  // namespace

void WeaponSetSelector::Init(TouchManager* touches, int32_t iconAnimation) {
  m_iconAnimation = iconAnimation;
  m_currentSet = 0;
  // Until an Update with a hero has run, -1 keeps Draw from showing arrows or dots.
  m_setCount = -1;
  m_showSideButton = false;
  Sprite* glow = GuiManager::GetInstance()->GetSpriteBank(kGlowBank);
  TouchRect* zone = nullptr;
  // The zone moves 60 pixels left because Draw shifts the panel by the same offset; changing one
  // alone would part the picture from its touch area.
  if (RowZone(kPanelRow, -kPanelOffset, 0, &m_panelSprite, &m_panelX, &m_panelY, &m_panelFrame, &zone)) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    zone->GetRect(&x, &y, &w, &h);
    m_swipeArea.Init(touches, zone);
    m_swipeArea.SetHoldTime(kHoldMs);
    // A tenth of the zone's width in whole pixels: 105 wide gives 52, then 10.
    m_swipeArea.SetDragThreshold(w / 2 / 5);
    m_swipeArea.SetGlow(glow, kGlowFrame);
    // A second rectangle, since TouchButton::Init deletes the zone it replaces and a shared one
    // could be freed twice.
    m_panelGlow.Init(touches, new TouchRect(x, y, w, h));
    m_panelGlow.SetGlow(glow, kGlowFrame);
  }
  int32_t frame = -1;
  if (RowZone(kSideRow, 0, 0, &m_sideSprite, &m_sideX, &m_sideY, &frame, &zone)) {
    m_sideButton.Init(touches, zone);
    m_sideButton.SetHoldTime(kHoldMs);
    m_sideButton.SetSprite(m_sideSprite, kSideFrame);
    m_sideButton.SetGlow(glow, kGlowFrame);
  }
}

int32_t WeaponSetSelector::Update(int32_t dtMs, Character* hero) {
  m_panelGlow.Update(dtMs, TouchButton::kGlowFollow);
  m_sideButton.Update(dtMs, m_showSideButton ? TouchButton::kGlowOn : TouchButton::kGlowFollow);
  m_swipeArea.Update(dtMs);
  if (!hero) return 1;
  m_currentSet = hero->GetWeaponSet();
  m_setCount = std::min(g_weaponSetsAvailable, kMaxShownSets);
  // No set to choose from: the wrap would divide by zero, and there is nothing to switch to.
  if (m_setCount <= 0) return 1;
  const uint32_t events = m_swipeArea.GetEvents();
  int32_t next = m_currentSet;
  if (events & (TouchButton::kLeft | TouchButton::kTap)) {
    next = m_currentSet - 1;
    // Stepping back from set 0 of 3 gives -1, which wraps to 2.
    if (next < 0) next += m_setCount;
  } else if (events & TouchButton::kRight) {
    next = (m_currentSet + 1) % m_setCount;
  } else {
    return 1;
  }
  hero->SetWeaponSet(next);
  m_currentSet = next;
  if (SoundMgr* sounds = SoundMgr::GetInstance())
    sounds->Play(kChangeSound, SoundMgr::kEffectsGroup, false, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  return 1;
}

void WeaponSetSelector::Draw(int32_t x, int32_t y, bool showSideButton) {
  m_showSideButton = showSideButton;
  if (m_panelSprite && m_panelFrame >= 0) {
    const int32_t dx = x - kPanelOffset;
    const int32_t px = m_panelX + dx, py = m_panelY + y;
    m_panelSprite->DrawFrame(m_panelFrame, px, py, 0);
    m_swipeArea.DrawGlow(dx, y, false);
    int32_t mx = 0, my = 0;
    const int32_t icon = m_panelSprite->GetAnimFrameIndex(m_iconAnimation, m_currentSet);
    if (icon >= 0 && m_panelSprite->GetMarkerPosition(m_panelFrame, 0, &mx, &my))
      m_panelSprite->DrawFrame(icon, px + mx, py + my, 0);
    if (m_setCount > 1) m_panelSprite->DrawFrame(kArrowsFrame, px, py, 0);
    for (int32_t i = 0; i < m_setCount; ++i) {
      // Marker 0 holds the icon, so dot i sits on marker i + 1; the first missing marker ends the
      // row.
      if (!m_panelSprite->GetMarkerPosition(m_panelFrame, i + 1, &mx, &my)) break;
      m_panelSprite->DrawFrame(i == m_currentSet ? kCurrentDotFrame : kDotFrame, px + mx, py + my, 0);
    }
  }
  if (showSideButton && m_sideSprite) {
    m_sideButton.Draw(x, y, true, -1);
    m_sideButton.DrawGlow(x, y, true);
    m_sideSprite->DrawFrame(kSideRingFrame, m_sideX + x, m_sideY + y, 0);
  }
  m_panelGlow.DrawGlow(x, y, false);
}
