// The weapon screen's ring of signs: the touch test, the ring's modes and the slots.
#include "game/interface/menus/WeaponScreen.h"

#include <cmath>

#include "core/Platform.h"
#include "game/application/MathHelpers.h"
#include "game/characters/WeaponSets.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/menus/WeaponScreenShared.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "game/level/OrbMgr.h"

using namespace weapon_screen;

// Turns one followed touch into event bits and feeds them to a state machine that spins the ring
// of signs and moves signs between the ring and the slots. UpdateRing first refreshes the bits and
// the touch position through UpdateTouch, then acts on the current mode. From idle, a touch leads
// to a press, a spin or a drag, and losing the touch leads back to idle. A drop is judged by
// m_dragX and m_dragY, the last dragged position, because the touch itself is gone by then.
void WeaponScreen::UpdateTouch() {
  m_ringEvents = 0;
  if (!m_touchManager) return;
  // Takes the first touch that has just begun or, failing that, the first one held down. Without
  // either, m_touchSlot stays as it was.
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
    // Arrows react to the release point, so a finger that slides off an arrow before lifting does
    // nothing. The lookup needs m_touchSlot, so it comes before the slot is given up below.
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
  // Only touches at or right of the ring's centre can reach the band and the icons; the slot zones
  // further down are tested for every position. Distances are compared squared, which needs no
  // square root.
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

// Stores the gesture's origin: a spin computes its angle from m_startY and m_startAngle, and a
// press measures its thresholds from the start point. Clearing the movements keeps the previous
// gesture out of the next flick.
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
  // The velocity loses 0.2% per millisecond: 16 ms take 100 down to 96.8. Decay alone would never
  // quite reach zero, so 1 or less counts as standing still.
  m_velocity -= m_velocity * static_cast<float>(dtMs) * 0.002f;
  if (std::fabs(m_velocity) <= 1.0f) m_velocity = 0.0f;
}

void WeaponScreen::ReleaseFlick() {
  // Integer average of the halved last three movements: 12, 10 and 8 give (6 + 5 + 4) / 3 = 5.
  // From rest that makes the velocity -5, since movements are previous minus current y while the
  // angle grows with y.
  const int32_t s = (m_dy1 / 2 + m_dy2 / 2 + m_dy3 / 2) / 3;
  const float flick = static_cast<float>(s);
  m_velocity = std::fabs(flick) >= std::fabs(m_velocity) ? m_velocity - flick : flick;
}

// Keeps the last three vertical movements, m_dy3 being the newest. A movement towards smaller y is
// positive.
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
  // Within one step of the target the angle lands exactly on it and the snap ends, so the ring
  // cannot swing back and forth around it.
  if (std::fabs(remaining) <= step) {
    m_ringAngle = WrapAngle(m_targetAngle);
    m_snapping = 0;
  } else {
    m_ringAngle = WrapAngle(m_ringAngle + (remaining > 0.0f ? step : -step));
  }
}

// Resets the entry's own fields only; m_slotEntry and the weapon set's record are left to the
// caller.
void WeaponScreen::Unequip(int32_t entry) {
  if (entry < 0) return;
  m_entries[entry].equipped = 0;
  m_entries[entry].ownerSet = -1;
}

void WeaponScreen::EquipDragged(int32_t slot) {
  WeaponSets* sets = HeroSets();
  const int32_t previous = m_slotEntry[slot];
  // The sign already in the slot is released first, so that it can be picked from the ring again.
  // The caller must make sure that m_draggedEntry is not negative, as it indexes m_entries below.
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
  // The icon follows the finger but jumps to the centre of a zone it is over, which shows where a
  // release would drop it. The remove zone goes before the slots, as it does on release.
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
    // A snap in idle mode owns the angle; leftover velocity would let FreeSpin turn the ring away
    // from the target.
    if (m_snapping && m_ringMode == kIdle) m_velocity = 0.0f;
    Snap(dtMs);
  }
  switch (m_ringMode) {
    case kIdle: {
      m_draggedEntry = m_sourceSlot = -1;
      // Picks the first touched icon that is not equipped; equipped signs can be lifted only from
      // their slot.
      for (int32_t e = 0; e < kEntryCount && m_draggedEntry < 0; ++e)
        if ((m_ringEvents & (kFirstIconBit << e)) && !m_entries[e].equipped) m_draggedEntry = e;
      for (int32_t k = 0; k < kSlotCount && m_sourceSlot < 0; ++k)
        if (m_slotEntry[k] >= 0 && (m_ringEvents & (kFirstSlotBit << k))) m_sourceSlot = k;
      LayoutRing();
      const int32_t count = SetCount();
      // Set numbers wrap at both ends: with 3 sets, previous from 0 gives 2 and next from 2 gives
      // 0. Arrows take precedence over slots, icons and the band.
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
        // Only the screen's slot is emptied on lifting. The entry stays equipped and the weapon
        // set keeps its record until the release decides.
        m_slotEntry[m_sourceSlot] = -1;
        PlaceDraggedIcon(false);
        m_savedAngle = m_ringAngle;
        // Entries are 30 degrees apart. Entry 3 gives -0.5 pi - 1.5 pi = -2 pi, a whole turn and
        // so the same as angle 0. The old angle was saved just before, so that the ring can turn
        // back after the drop.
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
      // A press is still undecided: release ends it, more than 5 units to the right or a long
      // enough hold lifts the sign, and 6 or more downwards spins the ring. The lift is tested
      // first, so a move of 6 both ways lifts.
      if (!touching) {
        m_ringMode = kIdle;
        ReleaseFlick();
      } else if (m_touchX - m_startX > 5 || m_pressTime >= kDragDelayMs) {
        m_ringMode = kDraggingFromRing;
        m_velocity = 0.0f;
        m_dragX = m_touchX;
        m_dragY = m_touchY;
      } else if (m_touchY - m_startY >= 6) {
        // The start point and angle of the press are kept, so the spin counts from where the
        // finger came down.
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
      // Computed from the start rather than added up per update, so rounding does not build up. A
      // drag over the full viewport height is half a turn; 200 of 800 is pi / 4.
      m_ringAngle = WrapAngle(m_startAngle + static_cast<float>(m_touchY - m_startY) / ViewportHeight() * kPi);
      LayoutRing();
      ShiftMovements();
      // The sound plays when a clear movement starts or reverses. Movements of 4, 4, 4 give h = 6
      // and direction 2; an h between -2 and 2 sets the direction to 0, so the next clear movement
      // sounds again.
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
        // Placed after LayoutRing so that the finger's position has the last word on the icon.
        PlaceDraggedIcon(true);
        break;
      }
      m_ringMode = kIdle;
      if (m_draggedEntry >= 0 && m_sourceSlot >= 0) {
        WeaponSets* sets = HeroSets();
        int32_t target = -1;
        for (int32_t k = 0; k < kSlotCount && target < 0; ++k)
          if (m_slotZones[k].Contains(m_dragX, m_dragY)) target = k;
        // The slot was already emptied on lifting, so only the entry and the weapon set's record
        // remain to be cleared.
        if (m_removeZone.Contains(m_dragX, m_dragY)) {
          PlayUiSound(kSetSound);
          Unequip(m_draggedEntry);
          if (sets) sets->ClearUpgradeSlot(m_currentSet, m_sourceSlot);
        } else if (target < 0) {
          // Dropped outside all zones: the sign returns to its slot and the ring turns back. The
          // weapon set was never changed, so it needs no update.
          m_targetAngle = m_savedAngle;
          m_snapping = 1;
          m_slotEntry[m_sourceSlot] = m_draggedEntry;
        } else {
          PlayUiSound(kDropSound);
          // Clearing the source must come before equipping: when the sign is dropped on the slot
          // it came from, the reverse order would wipe the record just written.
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
