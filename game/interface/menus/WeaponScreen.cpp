// The weapon screen: construction, the set-up on entering, choosing the set shown, the state
// codes, the step and the tutorial overlay's steps.
#include "game/interface/menus/WeaponScreen.h"

#include <cmath>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/WeaponSets.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/interface/menus/WeaponScreenShared.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "game/level/CollectableDef.h"
#include "game/level/OrbMgr.h"
#include "game/level/WeaponDisplayObject.h"
#include "game/sound/SoundMgr.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"

using namespace weapon_screen;

namespace weapon_screen {

// Runs the weapon screen's state: CreateButtons makes the camera and empties the ring, and
// SetState(kEnter) calls SetUp, which fills the entries if needed, reads the zones and selects set
// 0. SelectSet turns the hero's upgrade slots into entry flags and slot indices, and LayoutRing
// moves the icons to match. An active Update then steps the ring, the orb spending, the model and,
// if one runs, the tutorial. The helpers at the top return a default or null when the driver, hero
// or application is missing.
ScreenRect Viewport() {
  RenderDriver* driver = GetRenderDriver();
  return driver ? driver->GetViewport() : ScreenRect{0, 0, 480, 320};
}

// Never returns zero or less, since the camera's aspect ratio divides by it.
float ViewportHeight() {
  const ScreenRect v = Viewport();
  const int32_t h = v.bottom - v.top;
  return h > 0 ? static_cast<float>(h) : 320.0f;
}

WeaponSets* HeroSets() { return g_hero ? &g_hero->GetWeaponSets() : nullptr; }

int32_t Language() {
  GameApp* app = GameApp::GetInstance();
  return app ? app->GetLanguage() : 0;
}

// Reads rectangle n of the row's sprite frame in screen coordinates. On failure out keeps what it
// held, so a caller that ignores the result goes on with the old rectangle.
bool RowFrameRect(int32_t layout, int32_t row, int32_t n, TouchRect* out) {
  GuiManager* gui = GuiManager::GetInstance();
  int32_t x = 0, y = 0, bank = -1, frame = 0;
  if (!gui->GetRowSprite(layout, row, &x, &y, &bank, &frame)) return false;
  Sprite* sprite = gui->GetSpriteBank(bank);
  int32_t rx = 0, ry = 0, rw = 0, rh = 0;
  if (!sprite || !sprite->GetFrameRect(frame, n, &rx, &ry, &rw, &rh)) return false;
  out->SetRect(x + rx, y + ry, rw, rh);
  return true;
}

}  // namespace weapon_screen

WeaponScreen::WeaponScreen() : MenuScreen(kLayout) {}

WeaponScreen::~WeaponScreen() = default;

int32_t WeaponScreen::SetCount() const { return g_weaponSetsAvailable; }

void WeaponScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  // The tutorial's button is made and stepped on its own while a tutorial runs.
  if (kTutorialButton < m_buttonCount) {
    delete m_buttons[kTutorialButton];
    m_buttons[kTutorialButton] = nullptr;
  }
  m_ringAngle = 0.0f;
  m_touchManager = GuiManager::GetInstance()->GetScreenTouchManager();
  for (Entry& entry : m_entries) entry = Entry();
  m_entriesBuilt = false;
  Quaternion facing;
  DirectionToRotation(facing, nullptr, nullptr, Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
  // The camera stands at y 100000 and looks along +y; the model position set below lies about 4.2
  // units in front of it.
  m_camera = std::make_unique<Camera>(nullptr, Vector3(0.0f, 100000.0f, 1000.0f), facing);
  m_camera->SetFieldOfView(kPi / 4.0f);
  m_camera->SetFarPlane(10000.0f);
  const ScreenRect v = Viewport();
  m_camera->SetAspectRatio(static_cast<float>(v.right - v.left) / ViewportHeight());
  GameApp* app = GameApp::GetInstance();
  m_camera->SetAxisScene(app ? app->GetScene() : nullptr);
  m_camera->SetExtraRotation(CameraAxisRotation());
  m_modelPosition = Vector3(1.75f, 100004.203125f, 1000.0f);
  m_damageLoopSound = m_magicLoopSound = -1;
}

CollectableDef* WeaponScreen::SignDefinition(int32_t sign) {
  OrbMgr* orbs = OrbMgr::Peek();
  ObjectTable<CollectableDef>* defs = ObjectTable<CollectableDef>::Get();
  if (!orbs || !defs) return nullptr;
  const int32_t id = orbs->GetSignDefId(sign);
  return id >= 0 ? defs->Find(id) : nullptr;
}

// Gives each sign a place grouped by kind: 3 * kind plus the number of that kind already placed.
// The second sign of kind 2 lands on 3 * 2 + 1 = 7. Places left over keep sign -1 and no icon,
// which SelectSet and LayoutRing test for.
void WeaponScreen::BuildEntries() {
  GuiManager* gui = GuiManager::GetInstance();
  Sprite* icons = gui->GetSpriteBank(kIconBank);
  int32_t perKind[kKindCount] = {};
  for (int32_t sign = 0; sign < kEntryCount; ++sign) {
    const CollectableDef* def = SignDefinition(sign);
    if (!def) {
      Log("weapon screen: sign %d has no definition in this level; it stays off the ring", sign);
      continue;
    }
    const int32_t kind = def->m_signGroup;
    // Three places a kind: a fourth sign of one kind, or a kind outside the four, would land on
    // another kind's place.
    if (kind < 0 || kind >= kKindCount || perKind[kind] >= kSignsPerKind) {
      Log("weapon screen: sign %d (kind %d) has no place left on the ring; it stays off", sign, kind);
      continue;
    }
    Entry& entry = m_entries[kSignsPerKind * kind + perKind[kind]++];
    entry.icon = std::make_unique<SpriteAnimPlayer>(icons);
    entry.icon->SetAnimation(sign + 2, true);
    entry.sign = sign;
  }
  m_entriesBuilt = true;
}

void WeaponScreen::ReadGeometry() {
  GuiManager* gui = GuiManager::GetInstance();
  int32_t x = 0, y = 0, bank = -1, frame = 0;
  Sprite* ring = gui->GetRowSprite(m_layout, kRingRow, &x, &y, &bank, &frame) ? gui->GetSpriteBank(bank) : nullptr;
  m_ringCentreX = m_iconCentreX = x;
  m_ringCentreY = m_iconCentreY = y;
  m_innerRadius2 = m_outerRadius2 = 0;
  m_ringRadius = 0.0f;
  m_pickRadius2 = 0;
  if (ring) {
    int32_t mx = 0, my = 0;
    if (ring->GetMarkerPosition(frame, 1, &mx, &my)) m_innerRadius2 = SquaredLength(mx, my);
    if (ring->GetMarkerPosition(frame, 2, &mx, &my)) m_outerRadius2 = SquaredLength(mx, my);
    int32_t rx = 0, ry = 0, rw = 0, rh = 0;
    if (ring->GetFrameRect(frame, 0, &rx, &ry, &rw, &rh)) {
      // The centre of rectangle 0, measured from the sprite's origin, gives the radius the icons
      // sit on. The pick radius is half the mean side: 40 by 36 gives 76 / 4 = 19, stored squared
      // as 361.
      const float cx = static_cast<float>(rx) + static_cast<float>(rw) * 0.5f;
      const float cy = static_cast<float>(ry) + static_cast<float>(rh) * 0.5f;
      m_ringRadius = std::sqrt(cx * cx + cy * cy);
      const int32_t pick = (rw + rh) / 4;
      m_pickRadius2 = pick * pick;
    }
  }
  for (int32_t k = 0; k < kSlotCount; ++k) RowFrameRect(m_layout, kSlotsRow, k, &m_slotZones[k]);
  RowFrameRect(m_layout, kRingRow, 1, &m_removeZone);
  RowFrameRect(m_layout, kPreviousRow, 0, &m_previousArrowZone);
  RowFrameRect(m_layout, kNextRow, 0, &m_nextArrowZone);
  // The point right of the centre is angle 0 in EntryPlace; with the ring unturned, entry 3 sits
  // there.
  m_selectionX = m_ringCentreX + static_cast<int32_t>(m_ringRadius);
  m_selectionY = m_ringCentreY;
}

void WeaponScreen::SetUp() {
  if (!m_entriesBuilt) BuildEntries();
  // SelectSet sets the equipped flag and the owner but doesn't clear them, so leftovers from an
  // earlier visit are removed here.
  for (Entry& entry : m_entries) {
    entry.equipped = 0;
    entry.available = 0;
    entry.ownerSet = -1;
  }
  m_currentSet = 0;
  m_ringMode = kIdle;
  m_ringAngle = 0.0f;
  m_touchSlot = -1;
  m_draggedEntry = m_sourceSlot = -1;
  m_velocity = 0.0f;
  m_snapping = 0;
  // Has to come before SelectSet, whose LayoutRing needs the ring's centre and radius and the slot
  // zones.
  ReadGeometry();
  SelectSet(0);
  m_tutorialStep = -1;
  m_tutorialFade = 0.0f;
  m_tutorialButton.reset();
  GameplayState* state = GetCurrentGameplayState();
  if (state && state->GetSubState() == GameplayState::kSubWeaponScreen) {
    m_tutorialStep = 0;
    m_tutorialButton.reset(GuiManager::GetInstance()->CreateRowButton(m_layout, kTutorialButton));
    OrbMgr* orbs = OrbMgr::Peek();
    for (int32_t sign = 0; sign < kEntryCount && orbs; ++sign) {
      if (orbs->GetSignValue(sign) <= 0) continue;
      for (int32_t e = 0; e < kEntryCount; ++e) {
        if (m_entries[e].sign != sign) continue;
        m_ringAngle = WrapAngle(m_ringAngle + static_cast<float>(e) * kPi / 6.0f - kPi / 2.0f);
        // Ends the outer loop too, so the first sign with a positive value that is found on the
        // ring is the one used.
        sign = kEntryCount;
        break;
      }
    }
    LayoutRing();
  }
}

WeaponDisplayObject* WeaponScreen::GetShownModel() const { return FindWeaponDisplayObject(m_currentSet); }

void WeaponScreen::SelectSet(int32_t set) {
  // A part of an orb saved up for one set must not count toward the next.
  m_damageSpendFraction = m_magicSpendFraction = 0.0f;
  // Hidden before m_currentSet changes, because GetShownModel looks the model up by it.
  if (WeaponDisplayObject* old = GetShownModel()) old->SetVisible(false);
  m_currentSet = set;
  if (WeaponDisplayObject* shown = GetShownModel()) shown->SetVisible(true);
  OrbMgr* orbs = OrbMgr::Peek();
  for (Entry& entry : m_entries) entry.available = entry.sign >= 0 && orbs && orbs->GetSignValue(entry.sign) != 0 ? 1 : 0;
  for (int32_t& slot : m_slotEntry) slot = -1;
  if (WeaponSets* sets = HeroSets()) {
    // All sets are read, not just the one shown, so a sign in use elsewhere is marked with its
    // owner. A sign in slot 2 of set 1 gets ownerSet 1 while set 0 is shown, but does not fill
    // m_slotEntry[2].
    for (int32_t s = 0; s < sets->GetSetCount(); ++s) {
      for (int32_t k = 0; k < kSlotCount; ++k) {
        const CollectableDef* def = sets->GetUpgradeSlot(s, k);
        if (!def) continue;
        for (int32_t e = 0; e < kEntryCount; ++e) {
          Entry& entry = m_entries[e];
          if (entry.sign < 0 || entry.sign != def->m_sign) continue;
          entry.equipped = 1;
          entry.available = 1;
          entry.ownerSet = s;
          if (s == set) m_slotEntry[k] = e;
          break;
        }
      }
    }
  }
  LayoutRing();
}

void WeaponScreen::EntryPlace(int32_t i, float* x, float* y) const {
  // Entries are pi / 6 (30 degrees) apart, and -pi / 2 puts entry 0 straight above the centre
  // while the ring is unturned, as y grows downwards. Entry 3 comes out at 90 - 90 = 0 degrees, to
  // the right.
  const float a = m_ringAngle + static_cast<float>(i) * kPi / 6.0f - kPi / 2.0f;
  *x = static_cast<float>(m_iconCentreX) + m_ringRadius * std::cos(a);
  *y = static_cast<float>(m_iconCentreY) + m_ringRadius * std::sin(a);
}

void WeaponScreen::LayoutRing() {
  for (int32_t i = 0; i < kEntryCount; ++i) {
    if (!m_entries[i].icon) continue;
    float x = 0.0f, y = 0.0f;
    EntryPlace(i, &x, &y);
    m_entries[i].icon->SetPosition(static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
  // Runs after the ring pass so that the shown set's equipped icons end up in their slots.
  for (int32_t k = 0; k < kSlotCount; ++k) {
    const int32_t e = m_slotEntry[k];
    if (e >= 0 && m_entries[e].icon) m_entries[e].icon->SetPosition(m_slotZones[k].GetCenterX(), m_slotZones[k].GetCenterY());
  }
}

void WeaponScreen::SetState(int32_t code) {
  // Any state change ends the spend loops, or a sound could go on after its button is out of
  // reach.
  StopLoop(&m_damageLoopSound);
  StopLoop(&m_magicLoopSound);
  GuiManager* gui = GuiManager::GetInstance();
  if (code == kEnter) {
    gui->SetDrawLevelUnderMenus(false);
    SetUp();
  } else if (code == kExit) {
    gui->SetDrawLevelUnderMenus(true);
    if (WeaponDisplayObject* shown = GetShownModel()) shown->SetVisible(false);
  } else if (code == kReturn) {
    m_touchSlot = -1;
  }
  StandardSetState(code);
}

void WeaponScreen::StopLoop(int32_t* slot) {
  // Negative means no loop is playing; returning here keeps the stop sound from being heard
  // without one.
  if (*slot < 0) return;
  if (SoundMgr* sound = SoundMgr::PeekInstance()) sound->Stop(*slot, 0.0f);
  *slot = -1;
  PlayUiSound(kSpendStopSound);
}

// Step 0 fades in for about a second, 1 and 2 each wait for a click under their own hint, and 3
// fades out and ends at -1.
void WeaponScreen::UpdateTutorial(int32_t dtMs) {
  GameplayState* state = GetCurrentGameplayState();
  const float step = static_cast<float>(dtMs) * 0.001f;
  switch (m_tutorialStep) {
    case 0:
      m_tutorialFade += step;
      if (m_tutorialFade > 1.0f) {
        m_tutorialFade = 1.0f;
        m_tutorialStep = 1;
        if (state) state->GetHintPopup().Show(30, 265);
      }
      break;
    case 1:
    case 2:
      // A running lock blocks the button's click, so it is counted down before the button is
      // stepped.
      SpriteButton::TickClickLock();
      if (state) state->GetHintPopup().Update(dtMs);
      if (!m_tutorialButton) {
        m_tutorialStep = 3;
        break;
      }
      m_tutorialButton->Update(dtMs, 0, -1);
      if (m_tutorialButton->GetEvents() & SpriteButton::kClicked) {
        if (m_tutorialStep == 1 && state) state->GetHintPopup().Show(30, 266);
        ++m_tutorialStep;
      }
      break;
    case 3:
      m_tutorialFade -= step;
      if (m_tutorialFade < 0.0f) {
        m_tutorialStep = -1;
        m_tutorialFade = 0.0f;
      }
      break;
    default:
      break;
  }
}

int32_t WeaponScreen::Update(int32_t dtMs) {
  GuiManager* gui = GuiManager::GetInstance();
  // While a finger presses, spins or drags the ring the buttons are not stepped, and a running
  // tutorial holds them back too.
  if (m_ringMode == kIdle && m_tutorialStep < 0) gui->UpdateButtons(dtMs, m_buttons, m_buttonCount);
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) return m_slide.Step(dtMs);
  if (m_state != kActive) return 0;
  m_clickedRows = m_tutorialStep < 0 ? gui->GetClickedRows(m_layout, m_buttons, m_buttonCount) : 0;
  UpdateRing(dtMs);
  if (m_clickedRows & (1u << kBackRow)) {
    gui->PopScreen();
    SaveProfile();
  } else if (m_clickedRows & (1u << kDamageRow | 1u << kMagicRow)) {
    // These clicks come on release, so a hold that spent orbs is saved once at its end and not on
    // every step.
    SaveProfile();
  }
  UpdateSpend(dtMs, false);
  UpdateSpend(dtMs, true);
  if (WeaponDisplayObject* shown = GetShownModel()) shown->Update(dtMs);
  if (m_tutorialStep >= 0) UpdateTutorial(dtMs);
  return 0;
}
