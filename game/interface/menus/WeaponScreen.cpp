// The weapon screen: the ring of signs and its modes, the slots, investing orbs, the set's model
// through the screen's camera, and the tutorial overlay.
#include "game/interface/menus/WeaponScreen.h"

#include <cmath>

#include "core/Platform.h"
#include "game/application/DebugDraw.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/application/ShellBridge.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/WeaponSets.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/SpriteButton.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "game/interface/sprites/TextFormat.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/CollectableDef.h"
#include "game/level/OrbMgr.h"
#include "game/level/WeaponDisplayObject.h"
#include "game/sound/SoundMgr.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

constexpr uint32_t kCentred = 384;
constexpr int32_t kSummaryBank = 52;
constexpr int32_t kAdsX = 24;
constexpr int32_t kAdsY = 240;

ScreenRect Viewport() {
  RenderDriver* driver = GetRenderDriver();
  return driver ? driver->GetViewport() : ScreenRect{0, 0, 480, 320};
}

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

// A frame's rectangle n moved to where the row draws the frame; false without it.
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

int32_t SquaredLength(int32_t x, int32_t y) { return x * x + y * y; }

}  // namespace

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
  m_selectionX = m_ringCentreX + static_cast<int32_t>(m_ringRadius);
  m_selectionY = m_ringCentreY;
}

void WeaponScreen::SetUp() {
  if (!m_entriesBuilt) BuildEntries();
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
        sign = kEntryCount;
        break;
      }
    }
    LayoutRing();
  }
}

WeaponDisplayObject* WeaponScreen::GetShownModel() const { return FindWeaponDisplayObject(m_currentSet); }

void WeaponScreen::SelectSet(int32_t set) {
  m_damageSpendFraction = m_magicSpendFraction = 0.0f;
  if (WeaponDisplayObject* old = GetShownModel()) old->SetVisible(false);
  m_currentSet = set;
  if (WeaponDisplayObject* shown = GetShownModel()) shown->SetVisible(true);
  OrbMgr* orbs = OrbMgr::Peek();
  for (Entry& entry : m_entries) entry.available = entry.sign >= 0 && orbs && orbs->GetSignValue(entry.sign) != 0 ? 1 : 0;
  for (int32_t& slot : m_slotEntry) slot = -1;
  if (WeaponSets* sets = HeroSets()) {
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
  for (int32_t k = 0; k < kSlotCount; ++k) {
    const int32_t e = m_slotEntry[k];
    if (e >= 0 && m_entries[e].icon) m_entries[e].icon->SetPosition(m_slotZones[k].GetCenterX(), m_slotZones[k].GetCenterY());
  }
}

void WeaponScreen::SetState(int32_t code) {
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
  if (*slot < 0) return;
  if (SoundMgr* sound = SoundMgr::PeekInstance()) sound->Stop(*slot, 0.0f);
  *slot = -1;
  PlayUiSound(kSpendStopSound);
}

// ---- Touches and the ring ----

void WeaponScreen::UpdateTouch() {
  m_ringEvents = 0;
  if (!m_touchManager) return;
  auto follow = [&]() {
    if (!m_touchManager->m_enabled) return false;
    int count = 0;
    const TouchManager::TouchPoint* touches = m_touchManager->GetBeganTouches(&count);
    if (count < 1) touches = m_touchManager->GetDownTouches(&count);
    if (count < 1) return false;
    m_touchSlot = touches[0].slot;
    m_touchX = touches[0].x;
    m_touchY = touches[0].y;
    return true;
  };
  if (m_touchSlot < 0) {
    if (!follow()) return;
  } else {
    int32_t x = 0, y = 0;
    const bool alive = m_touchManager->GetDownTouch(m_touchSlot, &x, &y) || m_touchManager->GetBeganTouch(m_touchSlot, &x, &y);
    int32_t ex = 0, ey = 0;
    if (m_touchManager->GetEndedTouch(m_touchSlot, &ex, &ey)) {
      if (m_previousArrowZone.Contains(ex, ey)) m_ringEvents |= kPreviousArrow;
      if (m_nextArrowZone.Contains(ex, ey)) m_ringEvents |= kNextArrow;
    }
    if (alive) {
      m_touchX = x;
      m_touchY = y;
    } else {
      m_touchSlot = -1;
      if (!follow()) return;
    }
  }
  if (m_touchX >= m_ringCentreX) {
    const int32_t d2 = SquaredLength(m_touchX - m_ringCentreX, m_touchY - m_ringCentreY);
    if (d2 >= m_innerRadius2 && d2 <= m_outerRadius2) m_ringEvents |= kOnBand;
    for (int32_t e = 0; e < kEntryCount; ++e) {
      if (!m_entries[e].available || !m_entries[e].icon) continue;
      float x = 0.0f, y = 0.0f;
      EntryPlace(e, &x, &y);
      const float ddx = static_cast<float>(m_touchX) - x, ddy = static_cast<float>(m_touchY) - y;
      if (ddx * ddx + ddy * ddy <= static_cast<float>(m_pickRadius2)) m_ringEvents |= kFirstIconBit << e;
    }
  }
  for (int32_t k = 0; k < kSlotCount; ++k)
    if (m_slotZones[k].Contains(m_touchX, m_touchY)) m_ringEvents |= kFirstSlotBit << k;
}

void WeaponScreen::EnterPressOrSpin(int32_t mode) {
  m_ringMode = mode;
  m_startX = m_touchX;
  m_startY = m_lastY = m_touchY;
  m_startAngle = m_ringAngle;
  m_dy1 = m_dy2 = m_dy3 = 0;
  if (mode == kPressing) m_pressTime = 0;
  if (mode == kSpinning) m_spinDirection = 0;
}

void WeaponScreen::FreeSpin(int32_t dtMs) {
  m_ringAngle = WrapAngle(m_ringAngle + m_velocity * 0.2f / ViewportHeight() * kPi);
  m_velocity -= m_velocity * static_cast<float>(dtMs) * 0.002f;
  if (std::fabs(m_velocity) <= 1.0f) m_velocity = 0.0f;
}

void WeaponScreen::ReleaseFlick() {
  const int32_t s = (m_dy1 / 2 + m_dy2 / 2 + m_dy3 / 2) / 3;
  const float flick = static_cast<float>(s);
  m_velocity = std::fabs(flick) >= std::fabs(m_velocity) ? m_velocity - flick : flick;
}

void WeaponScreen::ShiftMovements() {
  m_dy1 = m_dy2;
  m_dy2 = m_dy3;
  m_dy3 = m_lastY - m_touchY;
  m_lastY = m_touchY;
}

void WeaponScreen::Snap(int32_t dtMs) {
  if (!m_snapping) return;
  const float step = static_cast<float>(dtMs) * kSnapRate;
  const float remaining = WrapAngle(m_targetAngle - m_ringAngle);
  if (std::fabs(remaining) <= step) {
    m_ringAngle = WrapAngle(m_targetAngle);
    m_snapping = 0;
  } else {
    m_ringAngle = WrapAngle(m_ringAngle + (remaining > 0.0f ? step : -step));
  }
}

void WeaponScreen::Unequip(int32_t entry) {
  if (entry < 0) return;
  m_entries[entry].equipped = 0;
  m_entries[entry].ownerSet = -1;
}

void WeaponScreen::EquipDragged(int32_t slot) {
  WeaponSets* sets = HeroSets();
  const int32_t previous = m_slotEntry[slot];
  if (previous >= 0 && previous != m_draggedEntry) {
    Unequip(previous);
    if (sets) sets->ClearUpgradeSlot(m_currentSet, slot);
  }
  const Entry& dragged = m_entries[m_draggedEntry];
  OrbMgr* orbs = OrbMgr::Peek();
  if (sets && orbs) sets->SetUpgradeSlot(m_currentSet, slot, orbs->GetSignDefId(dragged.sign));
  m_entries[m_draggedEntry].equipped = 1;
  m_entries[m_draggedEntry].ownerSet = m_currentSet;
  m_slotEntry[slot] = m_draggedEntry;
}

void WeaponScreen::PlaceDraggedIcon(bool withRemoveZone) {
  if (m_draggedEntry < 0 || !m_entries[m_draggedEntry].icon) return;
  int32_t x = m_dragX, y = m_dragY;
  if (withRemoveZone && m_removeZone.Contains(x, y)) {
    x = m_removeZone.GetCenterX();
    y = m_removeZone.GetCenterY();
  } else {
    for (const TouchRect& zone : m_slotZones) {
      if (!zone.Contains(m_dragX, m_dragY)) continue;
      x = zone.GetCenterX();
      y = zone.GetCenterY();
      break;
    }
  }
  m_entries[m_draggedEntry].icon->SetPosition(x, y);
}

void WeaponScreen::UpdateRing(int32_t dtMs) {
  m_pressTime += dtMs;
  if (m_tutorialStep < 0) UpdateTouch();
  else m_ringEvents = 0;
  for (Entry& entry : m_entries)
    if (entry.icon) entry.icon->Update(dtMs);
  const bool touching = m_touchSlot >= 0;
  if (m_ringMode == kIdle || m_ringMode == kDraggingFromSlot) {
    if (m_snapping && m_ringMode == kIdle) m_velocity = 0.0f;
    Snap(dtMs);
  }
  switch (m_ringMode) {
    case kIdle: {
      m_draggedEntry = m_sourceSlot = -1;
      for (int32_t e = 0; e < kEntryCount && m_draggedEntry < 0; ++e)
        if ((m_ringEvents & (kFirstIconBit << e)) && !m_entries[e].equipped) m_draggedEntry = e;
      for (int32_t k = 0; k < kSlotCount && m_sourceSlot < 0; ++k)
        if (m_slotEntry[k] >= 0 && (m_ringEvents & (kFirstSlotBit << k))) m_sourceSlot = k;
      LayoutRing();
      const int32_t count = SetCount();
      if (count >= 1 && (m_ringEvents & (kPreviousArrow | kNextArrow))) {
        SelectSet((m_ringEvents & kPreviousArrow) ? (m_currentSet == 0 ? count - 1 : m_currentSet - 1)
                                                  : (m_currentSet + 1) % count);
        PlayUiSound(kSetSound);
        return;
      }
      if (m_sourceSlot >= 0) {
        PlayUiSound(kLiftSound);
        m_ringMode = kDraggingFromSlot;
        m_velocity = 0.0f;
        m_dragX = m_touchX;
        m_dragY = m_touchY;
        m_draggedEntry = m_slotEntry[m_sourceSlot];
        m_slotEntry[m_sourceSlot] = -1;
        PlaceDraggedIcon(false);
        m_savedAngle = m_ringAngle;
        m_targetAngle = WrapAngle(-static_cast<float>(m_draggedEntry) * kPi / 6.0f - 1.5f * kPi);
        m_snapping = 1;
      } else if (m_draggedEntry >= 0) {
        EnterPressOrSpin(kPressing);
      } else if (m_ringEvents & kOnBand) {
        EnterPressOrSpin(kSpinning);
      } else {
        FreeSpin(dtMs);
        LayoutRing();
      }
      break;
    }
    case kPressing:
      FreeSpin(dtMs);
      if (!touching) {
        m_ringMode = kIdle;
        ReleaseFlick();
      } else if (m_touchX - m_startX > 5 || m_pressTime >= kDragDelayMs) {
        m_ringMode = kDraggingFromRing;
        m_velocity = 0.0f;
        m_dragX = m_touchX;
        m_dragY = m_touchY;
      } else if (m_touchY - m_startY >= 6) {
        m_ringMode = kSpinning;
        m_draggedEntry = m_sourceSlot = -1;
        m_spinDirection = 0;
      } else {
        ShiftMovements();
      }
      LayoutRing();
      break;
    case kSpinning: {
      if (!touching) {
        m_ringMode = kIdle;
        ReleaseFlick();
        break;
      }
      m_ringAngle = WrapAngle(m_startAngle + static_cast<float>(m_touchY - m_startY) / ViewportHeight() * kPi);
      LayoutRing();
      ShiftMovements();
      const int32_t h = m_dy1 / 2 + m_dy2 / 2 + m_dy3 / 2;
      if (std::abs(h) > 2 && (m_spinDirection == 0 || (h > 0) != (m_spinDirection > 0))) PlayUiSound(kRatchetSound);
      m_spinDirection = h / 3;
      break;
    }
    case kDraggingFromRing:
      if (touching) {
        m_dragX = m_touchX;
        m_dragY = m_touchY;
        PlaceDraggedIcon(false);
        break;
      }
      m_ringMode = kIdle;
      if (m_draggedEntry >= 0) {
        int32_t target = -1;
        for (int32_t k = 0; k < kSlotCount && target < 0; ++k)
          if (m_slotZones[k].Contains(m_dragX, m_dragY)) target = k;
        if (target >= 0) {
          PlayUiSound(kDropSound);
          EquipDragged(target);
        } else {
          PlayUiSound(kSetSound);
        }
      }
      m_draggedEntry = -1;
      LayoutRing();
      break;
    case kDraggingFromSlot:
      if (touching) {
        LayoutRing();
        m_dragX = m_touchX;
        m_dragY = m_touchY;
        PlaceDraggedIcon(true);
        break;
      }
      m_ringMode = kIdle;
      if (m_draggedEntry >= 0 && m_sourceSlot >= 0) {
        WeaponSets* sets = HeroSets();
        int32_t target = -1;
        for (int32_t k = 0; k < kSlotCount && target < 0; ++k)
          if (m_slotZones[k].Contains(m_dragX, m_dragY)) target = k;
        if (m_removeZone.Contains(m_dragX, m_dragY)) {
          PlayUiSound(kSetSound);
          Unequip(m_draggedEntry);
          if (sets) sets->ClearUpgradeSlot(m_currentSet, m_sourceSlot);
        } else if (target < 0) {
          m_targetAngle = m_savedAngle;
          m_snapping = 1;
          m_slotEntry[m_sourceSlot] = m_draggedEntry;
        } else {
          PlayUiSound(kDropSound);
          if (sets) sets->ClearUpgradeSlot(m_currentSet, m_sourceSlot);
          EquipDragged(target);
          m_targetAngle = m_savedAngle;
          m_snapping = 1;
        }
      }
      m_draggedEntry = m_sourceSlot = -1;
      LayoutRing();
      break;
    default:
      break;
  }
}

// ---- Investing ----

void WeaponScreen::UpdateSpend(int32_t dtMs, bool magic) {
  GuiManager* gui = GuiManager::GetInstance();
  SpriteButton* button = gui->FindButtonByRow(m_layout, m_buttons, m_buttonCount, magic ? kMagicRow : kDamageRow);
  float& fraction = magic ? m_magicSpendFraction : m_damageSpendFraction;
  int32_t& loop = magic ? m_magicLoopSound : m_damageLoopSound;
  if (!button || !button->IsTouching() || !g_hero) {
    StopLoop(&loop);
    fraction = 0.0f;
    return;
  }
  WeaponSets& sets = g_hero->GetWeaponSets();
  const int32_t level = magic ? sets.GetMagicOrbLevel(m_currentSet) : sets.GetDamageOrbLevel(m_currentSet);
  if (level > kTopLevel || g_hero->GetOrbs() < 1) {
    StopLoop(&loop);
  } else if (loop < 0) {
    SoundMgr* sound = SoundMgr::PeekInstance();
    if (sound) loop = sound->Play(kSpendLoopSound, SoundMgr::kEffectsGroup, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  }
  fraction += static_cast<float>(dtMs) * kSpendRate;
  if (fraction < 1.0f) return;
  const int32_t whole = static_cast<int32_t>(fraction);
  if (magic) g_hero->SpendOrbsOnMagic(m_currentSet, whole);
  else g_hero->SpendOrbsOnDamage(m_currentSet, whole);
  fraction -= static_cast<float>(whole);
}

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
  if (m_ringMode == kIdle && m_tutorialStep < 0) gui->UpdateButtons(dtMs, m_buttons, m_buttonCount);
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) return m_slide.Step(dtMs);
  if (m_state != kActive) return 0;
  m_clickedRows = m_tutorialStep < 0 ? gui->GetClickedRows(m_layout, m_buttons, m_buttonCount) : 0;
  UpdateRing(dtMs);
  if (m_clickedRows & (1u << kBackRow)) {
    gui->PopScreen();
    SaveProfile();
  } else if (m_clickedRows & (1u << kDamageRow | 1u << kMagicRow)) {
    SaveProfile();
  }
  UpdateSpend(dtMs, false);
  UpdateSpend(dtMs, true);
  if (WeaponDisplayObject* shown = GetShownModel()) shown->Update(dtMs);
  if (m_tutorialStep >= 0) UpdateTutorial(dtMs);
  return 0;
}

// ---- Drawing ----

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
  const bool left2D = driver->End2D();
  Camera* saved = scene->GetCamera();
  Camera* savedDriverCamera = driver->GetCamera();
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
      if (turned) ring->SetRotation(0.0f, 0.0f, m_ringAngle);
      ring->DrawFrame(frame, x + dx, y + dy, turned ? kCentred : 0);
      if (turned) ring->SetRotation(0.0f, 0.0f, 0.0f);
    }
  }
  for (int32_t e = 0; e < kEntryCount; ++e) {
    const Entry& entry = m_entries[e];
    if (!entry.icon || !entry.available || entry.equipped || e == m_draggedEntry) continue;
    entry.icon->DrawOffset(dx, dy);
  }
  gui->DrawRowSprite(m_layout, 4, dx, dy);
  gui->DrawRowSprite(m_layout, 5, dx, dy);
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
    if (m_ringMode != kPressing)
      for (const TouchRect& zone : m_slotZones) bank->DrawFrame(80, zone.GetCenterX(), zone.GetCenterY(), 0);
    if (m_ringMode == kDraggingFromSlot && !m_snapping) bank->DrawFrame(81, m_selectionX, m_selectionY, 0);
    Sprite::SetBlendMode(0);
  }
  for (int32_t e : m_slotEntry)
    if (e >= 0 && m_entries[e].icon) m_entries[e].icon->Draw();
  if (m_draggedEntry >= 0 && m_entries[m_draggedEntry].icon) m_entries[m_draggedEntry].icon->Draw();
}

void WeaponScreen::DrawTexts(int32_t dx, int32_t dy) {
  GuiManager* gui = GuiManager::GetInstance();
  TextTable* texts = TextTable::GetInstance();
  WeaponSets* sets = HeroSets();
  auto formatted = [&](int32_t textId, int32_t value, int32_t row) {
    const char* format = texts ? texts->GetText(textId) : nullptr;
    if (!format) return;
    FormatTextIntegers(m_text, sizeof m_text, format, &value, 1);
    gui->DrawRowTextBox(m_text, m_layout, row, dx, dy);
  };
  const int32_t damage = sets ? sets->GetDamageOrbLevel(m_currentSet) : 0;
  const int32_t magic = sets ? sets->GetMagicOrbLevel(m_currentSet) : 0;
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
    const CollectableDef* element = defs ? defs->Find(def->m_orbBoost) : nullptr;
    if (element && element->m_stat >= 0 && element->m_stat < 3) ++perType[element->m_stat];
  }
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
  if (sets && sets->GetMagicOrbLevel(m_currentSet) > kTopLevel) hidden |= 1 << kMagicRow;
  if (sets && sets->GetDamageOrbLevel(m_currentSet) >= 4) hidden |= 1 << kDamageRow;
  gui->DrawButtons(m_layout, m_buttons, m_buttonCount, dx, dy, -1, hidden);
  DrawSlots();
  DrawTexts(dx, dy);
  DrawUpgradeSummary(dx, dy);
  if (m_tutorialStep < 0) return;
  const ScreenRect v = Viewport();
  if (m_tutorialStep == 0 || m_tutorialStep == 3) {
    const uint32_t alpha = static_cast<uint32_t>(m_tutorialFade * 204.0f);
    DrawDebugRect(v.left, v.top, v.right - v.left, v.bottom - v.top, alpha << 24, true);
    return;
  }
  DrawDebugRect(v.left, v.top, v.right - v.left, v.bottom - v.top, 0xBB000000u, true);
  if (GameplayState* state = GetCurrentGameplayState()) state->GetHintPopup().Draw();
  if (m_tutorialButton) m_tutorialButton->Draw(0, 0);
}
