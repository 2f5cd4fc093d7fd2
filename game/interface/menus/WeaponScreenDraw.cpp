// The weapon screen's drawing: the set's model through the screen's camera, the panel and its
// gauges, the slots, the texts and the upgrade summary.
#include "game/interface/menus/WeaponScreen.h"

#include <cmath>

#include "game/application/DebugDraw.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/application/ShellBridge.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/WeaponSets.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/interface/menus/WeaponScreenShared.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "game/interface/sprites/TextFormat.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/CollectableDef.h"
#include "game/level/WeaponDisplayObject.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

// Draws the weapon screen from back to front: the 3D model while active, then the panel with its
// ring and gauges, the buttons, the slots and dragged icon, the texts and the upgrade summary, and
// last the tutorial's dark layer. Ring and slot state is read as the class's other methods left
// it, while levels and orb counts are asked from the hero on each draw. During the slide most
// parts move by dx and some by -dx, so those come in from the other side. Sprite scale, rotation,
// clipping and blending are shared settings, so changes are put back after use.
constexpr uint32_t kCentred = 384;
constexpr int32_t kSummaryBank = 52;
constexpr int32_t kAdsX = 24;
constexpr int32_t kAdsY = 240;

}  // namespace

using namespace weapon_screen;

// The gauge is logarithmic, with 20000 orbs as full. With x = |ln(orbs / 20000)|, 10000 orbs give
// x = 0.693 and (3 - 0.693) / 3 * 0.9 + 0.1 = 0.79, while 100 orbs give x = 5.30 and (9 - 5.30) /
// 9 * 0.1 = 0.04. One or two orbs have x above 9 and show an empty gauge.
float WeaponScreen::OrbGaugeFraction(int32_t orbs) {
  if (orbs <= 0) return 0.0f;
  if (orbs >= 20000) return 1.0f;
  const float x = std::fabs(std::log(static_cast<float>(orbs) * 0.00005f));
  if (x < 3.0f) return std::fabs((3.0f - x) / 3.0f) * 0.9f + 0.1f;
  if (x < 9.0f) return std::fabs((9.0f - x) / 9.0f) * 0.1f;
  return 0.0f;
}

void WeaponScreen::DrawModel() {
  GameApp* app = GameApp::GetInstance();
  Scene* scene = app ? app->GetScene() : nullptr;
  WeaponDisplayObject* model = GetShownModel();
  RenderDriver* driver = GetRenderDriver();
  if (!scene || !model || !m_camera || !driver) return;
  // The model needs 3D in the middle of the 2D menu drawing, so 2D mode is left here and entered
  // again at the end if it was on.
  const bool left2D = driver->End2D();
  Camera* saved = scene->GetCamera();
  Camera* savedDriverCamera = driver->GetCamera();
  // Scene and driver each hold a camera. Both are swapped for the screen's own and both restored,
  // or later drawing would go through this one.
  scene->SetCamera(m_camera.get());
  driver->SetCamera(m_camera.get());
  model->SetPosition(m_modelPosition);
  model->PrepareRender();
  scene->RenderDrawList();
  scene->SetCamera(saved);
  driver->SetCamera(savedDriverCamera);
  if (saved) saved->Update();
  if (left2D) driver->Begin2D();
}

void WeaponScreen::DrawPanel(int32_t dx, int32_t dy) {
  GuiManager* gui = GuiManager::GetInstance();
  if (m_state == kActive) {
    gui->DrawRowSprite(m_layout, 1, dx, dy);
    gui->DrawRowSprite(m_layout, 2, dx, dy);
  }
  int32_t x = 0, y = 0, bank = -1, frame = 0;
  if (gui->GetRowSprite(m_layout, kRingRow, &x, &y, &bank, &frame)) {
    if (Sprite* ring = gui->GetSpriteBank(bank)) {
      const bool turned = m_ringAngle != 0.0f;
      // The bank's sprite is shared, so the rotation goes back to zero right after the draw;
      // otherwise later draws from it would come out turned.
      if (turned) ring->SetRotation(0.0f, 0.0f, m_ringAngle);
      ring->DrawFrame(frame, x + dx, y + dy, turned ? kCentred : 0);
      if (turned) ring->SetRotation(0.0f, 0.0f, 0.0f);
    }
  }
  for (int32_t e = 0; e < kEntryCount; ++e) {
    const Entry& entry = m_entries[e];
    // An icon equipped in any set leaves the ring, and the dragged one is left to DrawSlots.
    if (!entry.icon || !entry.available || entry.equipped || e == m_draggedEntry) continue;
    entry.icon->DrawOffset(dx, dy);
  }
  gui->DrawRowSprite(m_layout, 4, dx, dy);
  gui->DrawRowSprite(m_layout, 5, dx, dy);
  // Draws a row's sprite clipped to its filled part. A vertical gauge fills from the bottom:
  // height 100 and fill 0.25 clip 25 units, starting at top + 75.
  auto gauge = [&](int32_t row, float fill, bool vertical) {
    int32_t gx = 0, gy = 0, gb = -1, gf = 0;
    if (!gui->GetRowSprite(m_layout, row, &gx, &gy, &gb, &gf)) return;
    Sprite* sprite = gui->GetSpriteBank(gb);
    int32_t rx = 0, ry = 0, rw = 0, rh = 0;
    if (!sprite || !sprite->GetFrameRect(gf, 0, &rx, &ry, &rw, &rh)) return;
    const float left = static_cast<float>(gx + dx + rx), top = static_cast<float>(gy + dy + ry);
    if (vertical) {
      const float h = static_cast<float>(rh) * fill;
      Sprite::SetClipRect(left, top + static_cast<float>(rh) - h, static_cast<float>(rw), h);
    } else {
      Sprite::SetClipRect(left, top, static_cast<float>(rw) * fill, static_cast<float>(rh));
    }
    sprite->DrawFrame(gf, gx + dx, gy + dy, 0);
    Sprite::ClearClipRect();
  };
  WeaponSets* sets = HeroSets();
  gauge(6, sets ? sets->GetDamageProgress(m_currentSet) : 0.0f, false);
  gui->DrawRowSprite(m_layout, 7, dx, dy);
  gauge(8, sets ? sets->GetMagicProgress(m_currentSet) : 0.0f, false);
  gui->DrawRowSprite(m_layout, 9, dx, dy);
  gauge(10, OrbGaugeFraction(g_hero ? g_hero->GetOrbs() : 0), true);
  for (int32_t row : {11, 12, 13}) gui->DrawRowSprite(m_layout, row, dx, dy);
  gui->DrawRowSprite(m_layout, 28, -dx, dy);
  gui->DrawRowSprite(m_layout, 16, dx, dy);
  gui->DrawRowSprite(m_layout, 17, dx, dy);
}

void WeaponScreen::DrawSlots() {
  Sprite* bank = GuiManager::GetInstance()->GetSpriteBank(kIconBank);
  if (bank && m_draggedEntry >= 0) {
    Sprite::SetBlendMode(1);
    // While the finger is still only pressing, the slots are not yet marked as places to drop the
    // icon.
    if (m_ringMode != kPressing)
      for (const TouchRect& zone : m_slotZones) bank->DrawFrame(80, zone.GetCenterX(), zone.GetCenterY(), 0);
    // Shown just for an icon pulled out of a slot, at the point right of the ring's centre, and
    // not while the ring is snapping.
    if (m_ringMode == kDraggingFromSlot && !m_snapping) bank->DrawFrame(81, m_selectionX, m_selectionY, 0);
    Sprite::SetBlendMode(0);
  }
  for (int32_t e : m_slotEntry)
    if (e >= 0 && m_entries[e].icon) m_entries[e].icon->Draw();
  // Last, so the dragged icon covers the slots and the icons in them.
  if (m_draggedEntry >= 0 && m_entries[m_draggedEntry].icon) m_entries[m_draggedEntry].icon->Draw();
}

void WeaponScreen::DrawTexts(int32_t dx, int32_t dy) {
  GuiManager* gui = GuiManager::GetInstance();
  TextTable* texts = TextTable::GetInstance();
  WeaponSets* sets = HeroSets();
  auto formatted = [&](int32_t textId, int32_t value, int32_t row) {
    const char* format = texts ? texts->GetText(textId) : nullptr;
    if (!format) return;
    // m_text is one buffer for all formatted texts, so each is drawn before the next is written.
    FormatTextIntegers(m_text, sizeof m_text, format, &value, 1);
    gui->DrawRowTextBox(m_text, m_layout, row, dx, dy);
  };
  const int32_t damage = sets ? sets->GetDamageOrbLevel(m_currentSet) : 0;
  const int32_t magic = sets ? sets->GetMagicOrbLevel(m_currentSet) : 0;
  // From level 4 on a fixed text takes the place of the numbered one; Draw hides the matching
  // invest button at the same level.
  if (damage < 4) formatted(309, damage, 22);
  else gui->DrawRowTextBoxById(276, m_layout, 22, dx, dy);
  if (magic < 4) formatted(310, magic, 24);
  else gui->DrawRowTextBoxById(277, m_layout, 24, dx, dy);
  gui->DrawRowTextBoxById(311, m_layout, 26, dx, dy);
  FontSet* fonts = FontSet::GetInstance();
  if (fonts && g_hero) gui->DrawRowTextBox(fonts->FormatNumber(g_hero->GetOrbs(), Language()), m_layout, 27, dx, dy);
  gui->DrawRowText(m_layout, 29, -dx, dy);
  gui->DrawTextInRow(270 + m_currentSet, m_layout, 30, -dx, dy);
  formatted(313, sets ? sets->GetMagicOrbsToNextLevel(m_currentSet) : 0, 23);
  formatted(313, sets ? sets->GetDamageOrbsToNextLevel(m_currentSet) : 0, 25);
}

void WeaponScreen::DrawUpgradeSummary(int32_t dx, int32_t dy) {
  WeaponSets* sets = HeroSets();
  ObjectTable<CollectableDef>* defs = ObjectTable<CollectableDef>::Get();
  if (!sets) return;
  GuiManager* gui = GuiManager::GetInstance();
  int32_t kind = -1, filled = 0;
  bool oneKind = true;
  int32_t perType[3] = {};
  for (int32_t k = 0; k < kSlotCount; ++k) {
    const CollectableDef* def = sets->GetUpgradeSlot(m_currentSet, k);
    if (!def) continue;
    ++filled;
    if (kind < 0) kind = def->m_signGroup;
    else if (kind != def->m_signGroup) oneKind = false;
    // The slot's definition names a second one by id, whose m_stat picks the counter; values
    // outside 0 to 2 are not counted.
    const CollectableDef* element = defs ? defs->Find(def->m_orbBoost) : nullptr;
    if (element && element->m_stat >= 0 && element->m_stat < 3) ++perType[element->m_stat];
  }
  // All three slots must hold one kind: 1, 1, 1 shows text 264, while 1, 1, 2 or two signs and an
  // empty slot show nothing.
  if (filled == kSlotCount && oneKind) {
    const int32_t text = kind == 0 ? 262 : kind == 1 ? 264 : kind == 2 ? 260 : 258;
    gui->DrawTextInRow(text, m_layout, 31, -dx, dy);
  }
  int32_t x = 0, y = 0, bankIndex = -1, frame = 0;
  Sprite* frameBank = gui->GetRowSprite(m_layout, 32, &x, &y, &bankIndex, &frame) ? gui->GetSpriteBank(bankIndex) : nullptr;
  Sprite* icons = gui->GetSpriteBank(kSummaryBank);
  FontSet* fonts = FontSet::GetInstance();
  TextTable* texts = TextTable::GetInstance();
  const char* format = texts ? texts->GetText(68) : nullptr;
  if (!frameBank || !icons) return;
  // Set after the last early return, so the shared bank can't be left at half size.
  icons->SetScale(0.5f, 0.5f, 1.0f);
  // Type 2 at marker 0, type 0 at marker 1, type 1 at marker 2.
  static const int32_t kTypeAtMarker[3] = {2, 0, 1};
  static const int32_t kIconOfType[3] = {36, 37, 38};
  for (int32_t marker = 0; marker < 3; ++marker) {
    const int32_t type = kTypeAtMarker[marker];
    if (perType[type] == 0) continue;
    int32_t mx = 0, my = 0;
    if (!frameBank->GetMarkerPosition(frame, marker, &mx, &my)) continue;
    const int32_t px = x + mx - dx, py = y + my + dy;
    if (fonts && format) {
      FormatTextIntegers(m_text, sizeof m_text, format, &perType[type], 1);
      fonts->DrawString(m_text, px, py, 1 | 2, 4, 0, false, true);
    }
    icons->DrawFrame(kIconOfType[type], px + 15, py, kCentred);
  }
  icons->SetScale(1.0f, 1.0f, 1.0f);
}

void WeaponScreen::Draw(int32_t dx, int32_t dy) {
  GuiManager* gui = GuiManager::GetInstance();
  if (m_state == kEnter || m_state == kCovered) {
    dx += static_cast<int32_t>(m_slide.GetOffset());
    // The flag makes the ads hide once on the way in and return once on the way out, though Draw
    // runs again and again during the slide.
    if (!m_adsHidden) {
      GetShellBridge()->HideAds();
      m_adsHidden = 1;
    }
  } else if (m_state == kExit) {
    dx += static_cast<int32_t>(m_slide.GetOffset());
    if (m_adsHidden) {
      GetShellBridge()->ReshowAds(kAdsX, kAdsY);
      m_adsHidden = 0;
    }
  }
  if (m_state == kActive) {
    DrawModel();
    if (SetCount() > 1) {
      gui->DrawRowSprite(m_layout, kPreviousRow, dx, dy);
      gui->DrawRowSprite(m_layout, kNextRow, dx, dy);
    }
  }
  DrawPanel(dx, dy);
  WeaponSets* sets = HeroSets();
  int32_t hidden = 0;
  // Bits are row numbers. Above kTopLevel and at least 4 are the same test, as kTopLevel is 3.
  if (sets && sets->GetMagicOrbLevel(m_currentSet) > kTopLevel) hidden |= 1 << kMagicRow;
  if (sets && sets->GetDamageOrbLevel(m_currentSet) >= 4) hidden |= 1 << kDamageRow;
  gui->DrawButtons(m_layout, m_buttons, m_buttonCount, dx, dy, -1, hidden);
  DrawSlots();
  DrawTexts(dx, dy);
  DrawUpgradeSummary(dx, dy);
  if (m_tutorialStep < 0) return;
  const ScreenRect v = Viewport();
  if (m_tutorialStep == 0 || m_tutorialStep == 3) {
    // UpdateTutorial keeps the fade between 0 and 1, so alpha fits in a byte: 0.5 gives 102, which
    // makes the colour 0x66000000.
    const uint32_t alpha = static_cast<uint32_t>(m_tutorialFade * 204.0f);
    DrawDebugRect(v.left, v.top, v.right - v.left, v.bottom - v.top, alpha << 24, true);
    return;
  }
  // Steps 1 and 2 hold a steady black at alpha 187, with the hint and then the button drawn over
  // it.
  DrawDebugRect(v.left, v.top, v.right - v.left, v.bottom - v.top, 0xBB000000u, true);
  if (GameplayState* state = GetCurrentGameplayState()) state->GetHintPopup().Draw();
  if (m_tutorialButton) m_tutorialButton->Draw(0, 0);
}
