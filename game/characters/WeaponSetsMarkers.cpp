// The weapon sets' marker dispatch: trails, animations, detaches and props that a state's
// markers switch on the current weapons.
#include "game/characters/WeaponSets.h"

#include "game/characters/Character.h"
#include "game/characters/CharacterState.h"
#include "game/characters/WeaponSetsShared.h"
#include "game/level/TrailPool.h"

namespace {

// "WTRAIL_" markers: active from their start (or after a wrap) until their end.
bool TrailActive(int32_t start, int32_t length, int32_t p, int32_t c) {
  // For start 100 and length 50, time 120 is active and 150 is not. After a wrap from 900 to 10
  // the marker counts as active too, as 10 lies before its end. The sum is made in 64 bits so that
  // a very long marker cannot overflow.
  return (c >= start || c < p) && static_cast<int64_t>(c) < static_cast<int64_t>(start) + length;
}

// "WPROP_" markers also count in the step that crosses their end.
bool PropActive(int32_t start, int32_t length, int32_t p, int32_t c) {
  const int64_t end = static_cast<int64_t>(start) + length;
  // For start 100 and length 50, the step from 140 to 160 still counts because it began before the
  // end at 150; the step from 160 to 170 does not. A marker of length 0 is thereby caught by the
  // step that crosses its start.
  return (c >= start || c < p) && (c < end || p < end);
}

}  // namespace

using weapon_sets::StateTrack;

// Flags the weapons that no marker in the list names. AppliesTo reads these flags, and trails and
// props share them, so this has to run with the same list directly before AppliesTo is used.
template <typename List>
void WeaponSets::MarkGeneric(const List& markers) {
  if (m_generic.size() < static_cast<size_t>(GetCurrentWeaponCount())) m_generic.resize(static_cast<size_t>(GetCurrentWeaponCount()));
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    const int32_t id = GetWeapon(i)->GetWeaponId();
    bool generic = true;
    for (const auto& m : markers) {
      // A weapon with id -1 stays generic even though untagged markers carry the same -1.
      if (m.weaponTag == id && id != -1) generic = false;
    }
    m_generic[static_cast<size_t>(i)] = generic ? 1 : 0;
  }
}

// Markers made for a weapon replace the untagged ones for it. With markers tagged -1 and 7, weapon
// 7 follows only the second and weapon 3 only the first.
bool WeaponSets::AppliesTo(int32_t weapon, int32_t tag) const {
  const int32_t id = GetWeapon(weapon)->GetWeaponId();
  if (tag == -1) return m_generic[static_cast<size_t>(weapon)] != 0 || id == -1;
  return m_generic[static_cast<size_t>(weapon)] == 0 && id == tag;
}

void WeaponSets::UpdateTrailEvents(const CharacterState* state) {
  int32_t p = 0, c = 0;
  OwnerTimes(p, c);
  UpdateTrailEvents(state, p, c);
}

// An active marker is passed on in every step, not just at its start. The state's index and the
// marker's position k go along, so the weapon can tell one marker's trail from another's.
void WeaponSets::UpdateTrailEvents(const CharacterState* state, int32_t p, int32_t c) {
  if (!state || state->m_trails.empty()) return;
  MarkGeneric(state->m_trails);
  for (size_t k = 0; k < state->m_trails.size(); ++k) {
    const TrailMarker& m = state->m_trails[k];
    if (!TrailActive(m.start, m.length, p, c)) continue;
    TrailDef* def = TrailDef::FindByNumber(m.trailDef);
    for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
      if (AppliesTo(i, m.weaponTag)) GetWeapon(i)->UpdateTrail(state->GetIndex(), static_cast<int32_t>(k), def);
    }
  }
}

// Among the tracks tagged for the weapon, picks the one whose event started last. If track A has
// events at 0 and 400 and track B one at 200, time 300 gives B and time 500 gives A. While no
// tagged track has an event that has started, the untagged track is used; of several untagged ones
// the last counts.
const EventTrack* WeaponSets::ChooseTrack(const CharacterState* state, const std::vector<WeaponTrackRef>& refs,
                                          int32_t weaponId, int32_t c) const {
  const EventTrack* best = nullptr;
  int32_t bestStart = 0;
  const EventTrack* fallback = nullptr;
  for (const WeaponTrackRef& ref : refs) {
    const EventTrack* track = StateTrack(state, ref.trackIndex);
    if (!track) continue;
    if (ref.weaponTag == -1) fallback = track;
    if (ref.weaponTag != weaponId) continue;
    for (const TrackEvent& e : track->events) {
      if (e.start <= c && (!best || e.start > bestStart)) {
        best = track;
        bestStart = e.start;
      }
    }
  }
  return best ? best : fallback;
}

void WeaponSets::UpdateAnimEvents(const CharacterState* state) {
  if (!state || state->m_weaponAnims.empty()) return;
  int32_t p = 0, c = 0;
  OwnerTimes(p, c);
  UpdateAnimEvents(state, p, c);
}

// Starts an animation only in the step that meets its event's start. With events at 0 for 500 and
// at 300 for 100, the step from 290 to 310 plays the second; the step from 310 on finds it still
// the latest, but its start has passed, so it is not restarted.
void WeaponSets::UpdateAnimEvents(const CharacterState* state, int32_t p, int32_t c) {
  if (!state || state->m_weaponAnims.empty()) return;
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    const EventTrack* track = ChooseTrack(state, state->m_weaponAnims, GetWeapon(i)->GetWeaponId(), c);
    if (!track) continue;
    const TrackEvent* latest = nullptr;
    for (const TrackEvent& e : track->events) {
      // Where events overlap, the one that started last hides the others.
      if (TrailActive(e.start, e.length, p, c) && (!latest || e.start > latest->start)) latest = &e;
    }
    if (!latest || !(p <= latest->start && latest->start <= c)) continue;
    GetWeapon(i)->PlayAnimation(latest->value);
    // Follows PlayAnimation because the duration applies to the animation just started. A length
    // of 0 leaves the duration alone.
    if (latest->length > 0) GetWeapon(i)->SetAnimationDuration(latest->length);
  }
}

void WeaponSets::UpdateDetachEvents(const CharacterState* state) {
  if (!state || state->m_detachedWeapons.empty()) return;
  int32_t p = 0, c = 0;
  OwnerTimes(p, c);
  UpdateDetachEvents(state, p, c);
}

void WeaponSets::UpdateDetachEvents(const CharacterState* state, int32_t p, int32_t c) {
  if (!state || state->m_detachedWeapons.empty()) return;
  for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
    const EventTrack* track = ChooseTrack(state, state->m_detachedWeapons, GetWeapon(i)->GetWeaponId(), c);
    if (!track) continue;
    const int32_t e = track->FindEvent(p, c);
    if (e < 0) continue;
    const TrackEvent& event = track->events[static_cast<size_t>(e)];
    // FindEvent may return an event that is already running, so the start is checked as well. An
    // event at 200 lasting 600 detaches the weapon for 600 in the step from 190 to 210 and is left
    // alone in the step from 210 to 230.
    if (p <= event.start && event.start <= c) GetWeapon(i)->DetachFor(event.length);
  }
}

void WeaponSets::UpdatePropEvents(const CharacterState* state) {
  // Most states have no warning window and no prop marker: nothing to read per weapon then.
  if (!state || (!state->HasWeaponWindows() && state->m_weaponImpacts.empty())) return;
  int32_t p = 0, c = 0;
  OwnerTimes(p, c);
  UpdatePropEvents(state, p, c);
}

void WeaponSets::UpdatePropEvents(const CharacterState* state, int32_t p, int32_t c) {
  if (!state) return;
  for (int32_t i = 0; state->HasWeaponWindows() && i < GetCurrentWeaponCount(); ++i) {
    const EventTrack* window = state->FindWeaponTrack(GetWeapon(i)->GetWeaponId());
    // Also called with false, which is what ends the warning once the window is over. A weapon
    // without a window track keeps its warning as it is.
    if (window) GetWeapon(i)->SetWarning(window->FindEvent(p, c) >= 0);
  }
  if (state->m_weaponImpacts.empty()) return;
  MarkGeneric(state->m_weaponImpacts);
  for (size_t k = 0; k < state->m_weaponImpacts.size(); ++k) {
    const WeaponImpactMarker& m = state->m_weaponImpacts[k];
    if (!PropActive(m.start, m.length, p, c)) continue;
    for (int32_t i = 0; i < GetCurrentWeaponCount(); ++i) {
      // As with trails, the state's index and the marker's position k identify the effect, since
      // the call repeats for as long as the marker is active.
      if (AppliesTo(i, m.weaponTag)) GetWeapon(i)->SpawnPropEffect(state->GetIndex(), static_cast<int32_t>(k), m.impact);
    }
  }
}

// Each of the four reads the owner's times for itself, so the animation must not advance between
// them if they are to work on the same step.
void WeaponSets::UpdateMarkers() {
  CharacterState* state = m_owner ? m_owner->GetStateMachine()->GetState(-1) : nullptr;
  if (!state) return;
  UpdateTrailEvents(state);
  UpdateAnimEvents(state);
  UpdateDetachEvents(state);
  UpdatePropEvents(state);
}
