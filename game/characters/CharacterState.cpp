// Building a character state from its record: attributes, markers by track prefix, flags.
#include "game/characters/CharacterState.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/WeaponInstance.h"
#include "game/level/ModelInstance.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"

namespace {

// The attribute and track names the constructor looks up, interned once and shared by all states.
struct Keys {
  InternedString stateType{"StateType"}, stateLabel{"StateLabel"}, hurtLabel{"HurtLabel"},
      spawnLabel{"SpawnLabel"}, aiLabel{"AILabel"}, rideLabel{"RideLabel"}, rideActor{"RideActor"},
      fatalityLabel{"FatalityLabel"}, transition{"transition"}, fallSpeedUse{"FallSpeedUse"},
      fallSpeedVal{"FallSpeedVal"}, jumpWidth{"JumpWidth"}, jumpHeight{"JumpHeight"}, yawDelta{"yawDelta"},
      stateLoop{"StateLoop"}, weaponAttack{"WeaponAttack"}, allowMovement{"AllowMovement"}, range{"Range"},
      weaponToChange{"WeaponToChange"}, weaponAction{"WeaponAction"}, isSpecialAttack{"IsSpecialAttack"},
      specialAttack{"SpecialAttack"}, loop{"Loop"}, blend{"Blend"}, forceZoom{"ForceZoom"},
      zoomTransitionTime{"ZoomTransitionTime"};
};

// The end of an event's window, added in 64 bits: a damaged or hostile library can hold a start
// and a length whose sum leaves the 32-bit range. Such a window is refused (false).
bool EventEnd(const TrackEvent& e, const char* track, int32_t* end) {
  // A start of 2147483000 with a length of 1000 gives 2147484000, past INT32_MAX. On refusal *end
  // is left as it was, so callers read it only after true.
  const int64_t sum = static_cast<int64_t>(e.start) + e.length;
  if (sum > INT32_MAX || sum < INT32_MIN) {
    Log("state: %s event at %d of %d ms ends beyond the time range; not used", track, e.start, e.length);
    return false;
  }
  *end = static_cast<int32_t>(sum);
  return true;
}

// Built at the first call, so the names don't depend on the order in which static objects of
// different files are initialised.
const Keys& K() {
  static const Keys keys;
  return keys;
}

// The values index kPrefixes, so both lists must keep the same order. kPrefixCount stays last
// because it sizes the table and bounds the scan.
enum Prefix {
  kTrail, kEmission, kWeaponAnim, kDetached, kHurt, kTrigger, kWeaponProp, kBodyProp, kAttack, kShake, kSpeed,
  kJoyIn, kCustom, kDamage, kOrbs, kSound, kAiOff, kWeaponLink, kWeaponWindow, kFade, kSpawn, kSplash,
  kFatality, kCoral, kRemoveParasites, kPrefixCount
};

// Each entry belongs to the Prefix value at the same place. A missing string would leave a null
// pointer that MatchPrefix hands to strlen.
const char* const kPrefixes[kPrefixCount] = {
    "WTRAIL_", "EMISSION_", "WANIM_", "WDETACHED_", "HURT_", "TRIGGER_", "WPROP_", "CPROP_", "Attack",
    "CSHAKE_", "USPEED_", "JOYIN_", "CUSTOM_", "DAMAGE_", "ORBS_", "SOUND_", "AIOFF_", "WLINK_", "WWNG_",
    "FADE_", "SPAWN_", "SPLASH_", "FATALITY_", "CORAL_", "REMOVEPARASITES_"};

// Ignores case and returns the first entry the name starts with, or -1. No entry is the beginning
// of another, so the scan order doesn't affect the result; a new prefix should keep it that way.
int MatchPrefix(const char* name) {
  for (int i = 0; i < kPrefixCount; ++i) {
    if (strncasecmp(name, kPrefixes[i], std::strlen(kPrefixes[i])) == 0) return i;
  }
  return -1;
}

// Field n (1 or 2) of a comma-separated track name: the text after the n-th comma up to the
// next comma or the end.
std::string CommaField(const char* name, int n) {
  // For "WTRAIL_x,A,B" field 1 is "A" and field 2 is "B". A name with too few commas gives an
  // empty string, and the callers then look for a bare "DummyT_" or "DummyE_".
  const char* p = name;
  for (int i = 0; i < n; ++i) {
    p = std::strchr(p, ',');
    if (!p) return std::string();
    ++p;
  }
  const char* end = std::strchr(p, ',');
  return end ? std::string(p, static_cast<size_t>(end - p)) : std::string(p);
}

// Finds the dummy whose node has this name. No model and no match both give 0, the same as a match
// on the first dummy, so callers can't tell them apart.
int32_t EffectDummyIndex(ModelInstance* model, const std::string& name) {
  if (!model) return 0;
  const InternedString wanted(name);
  const int32_t count = model->GetDummyCount(CharacterState::kEffectDummyGroup);
  for (int32_t i = 0; i < count; ++i) {
    DummyRecord* dummy = model->GetDummy(CharacterState::kEffectDummyGroup, i);
    if (dummy && dummy->node && dummy->node->GetName() == wanted) return i;
  }
  return 0;
}

// The impact definition of a 1-based number; null for 0 or a number outside the table.
ImpactDef* ImpactByNumber(int32_t number) {
  ObjectTable<ImpactDef>* table = ObjectTable<ImpactDef>::Get();
  return number > 0 && table ? table->At(number - 1) : nullptr;
}

// The exact "TRIGGER_%d" index of a name, -1 when the name is not exactly that.
int32_t TriggerIndex(const char* name, int32_t transitionCount) {
  // Case counts here although MatchPrefix ignores it: "trigger_3" gets as far as this test and is
  // then refused.
  if (std::strncmp(name, "TRIGGER_", 8) != 0) return -1;
  const char* digits = name + 8;
  // Nine digits at most, so the number fits 32 bits whatever the name holds.
  if (!*digits || std::strlen(digits) > 9) return -1;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
  }
  const long index = std::strtol(digits, nullptr, 10);
  // Writing the number back and comparing refuses leading zeros: "TRIGGER_07" comes back as
  // "TRIGGER_7". That way two different names can't claim the same transition.
  char expected[32];
  std::snprintf(expected, sizeof expected, "TRIGGER_%ld", index);
  if (std::strcmp(expected, name) != 0 || index >= transitionCount) return -1;
  return static_cast<int32_t>(index);
}

// One rule of the flag table. The type must match; a label or subLabel of -1 matches anything.
struct FlagRow {
  int32_t type;
  int32_t label;
  int32_t subLabel;
  uint32_t bits;
};

// The rows add up rather than replace each other. Type 12 with label 6 matches two rows and gets
// 0x10 | 0x3 = 0x13; type 19 with sub-label 5 gets 0x4 | 0x3 = 0x7. A narrower row can therefore
// add bits but not remove those of the general one.
const FlagRow kFlagRows[] = {
    {0, -1, -1, 0x10},   {1, -1, -1, 0x14},   {21, -1, -1, 0x4},   {2, -1, -1, 0x7},    {3, -1, -1, 0x19},
    {4, -1, -1, 0x19},   {5, -1, -1, 0x18},   {6, -1, -1, 0x18},   {7, -1, -1, 0x110},  {8, -1, -1, 0x1},
    {9, -1, -1, 0x10},   {10, -1, -1, 0x10},  {11, -1, -1, 0x0},   {12, -1, -1, 0x10},  {13, -1, -1, 0x0},
    {15, -1, -1, 0x22},  {14, -1, -1, 0x0},   {16, -1, -1, 0x33},  {17, -1, -1, 0x22},  {18, -1, -1, 0xE10},
    {19, -1, -1, 0x4},   {22, -1, -1, 0x4010}, {12, 6, -1, 0x3},    {13, 14, -1, 0x22},  {13, 13, -1, 0x22},
    {0, 18, -1, 0x22},   {19, -1, 15, 0x100}, {19, -1, 20, 0x1},   {19, -1, 5, 0x3},    {19, -1, 16, 0x3},
    {20, -1, 1, 0x1},
};

}  // namespace

// The order of the steps matters: the plain attributes come first, then the markers, which depend
// on some of them, then the flags, which depend on both. Without a record only the index is set
// and the other members keep their defaults.
CharacterState::CharacterState(StateRecord* record, ModelInstance* model, int32_t index) {
  SetRecord(record);
  m_index = index;
  if (!record) return;
  const Keys& k = K();
  m_stateType = record->GetIntAttribute(k.stateType, 0);
  m_stateLabel = record->GetIntAttribute(k.stateLabel, 1);
  // The state type decides which attribute holds the sub-label. Other types get -1, which no row
  // asking for a particular sub-label matches.
  switch (m_stateType) {
    case 8: m_subLabel = record->GetIntAttribute(k.hurtLabel, 0); break;
    case 12: m_subLabel = record->GetIntAttribute(k.spawnLabel, 0); break;
    case 14: m_subLabel = record->GetIntAttribute(k.aiLabel, 0); break;
    case 19:
      m_subLabel = record->GetIntAttribute(k.rideLabel, 0);
      m_rideActor = record->GetIntAttribute(k.rideActor, 0);
      break;
    case 20: m_subLabel = record->GetIntAttribute(k.fatalityLabel, 0); break;
    default: m_subLabel = -1; break;
  }
  m_transition = record->GetIntAttribute(k.transition, 0) != 0;
  // The value counts only when FallSpeedUse is exactly 1; otherwise the speed is 0 even if a value
  // is present.
  m_fallSpeed = record->GetIntAttribute(k.fallSpeedUse, 0) == 1 ? record->GetFloatAttribute(k.fallSpeedVal, 0.0f) : 0.0f;
  if (m_stateType == 4) {
    // The record holds hundredths: 250 becomes 2.5.
    m_jumpWidth = record->GetFloatAttribute(k.jumpWidth, 0.0f) * 0.01f;
    m_jumpHeight = record->GetFloatAttribute(k.jumpHeight, 0.0f) * 0.01f;
  }
  m_yawDelta = record->GetFloatAttribute(k.yawDelta, 0.0f);
  m_loop = record->GetIntAttribute(k.stateLoop, 0) != 0;
  m_weaponAttack = record->GetIntAttribute(k.weaponAttack, -1);
  const int32_t allowMovement = record->GetIntAttribute(k.allowMovement, 0);

  const EventTrack* range = record->GetTrack(0, record->FindTrack(0, k.range));
  int32_t end = 0;
  // Only the first event of the track counts. A window that EventEnd refuses leaves the range
  // members at their defaults.
  if (range && !range->events.empty() && EventEnd(range->events[0], "Range", &end)) {
    m_rangeStart = range->events[0].start;
    m_rangeEnd = end;
  }
  m_weaponToChange = record->GetIntAttribute(k.weaponToChange, -1);
  m_weaponAction = record->GetIntAttribute(k.weaponAction, 0);
  m_isSpecialAttack = record->GetIntAttribute(k.isSpecialAttack, 0) != 0;
  m_specialAttack = record->GetIntAttribute(k.specialAttack, -1);
  const EventTrack* loop = record->GetTrack(0, record->FindTrack(0, k.loop));
  if (loop && !loop->events.empty() && EventEnd(loop->events[0], "Loop", &end)) {
    m_loopStart = loop->events[0].start;
    m_loopEnd = end;
    // A usable Loop window makes the state loop even when StateLoop is 0. If the window is
    // refused, StateLoop still decides.
    m_loop = true;
  }
  const EventTrack* blend = record->GetTrack(0, record->FindTrack(0, k.blend));
  if (blend && !blend->events.empty()) m_blendTime = blend->events[0].length;

  // One slot per transition, null where no trigger track exists. It has to be sized before
  // ReadMarkers, which takes the limit for trigger numbers from this size.
  m_triggerTracks.assign(record->transitions.size(), nullptr);
  ReadMarkers(model);
  // Must follow ReadMarkers, because one of the flags depends on whether any attack track was
  // found.
  ComputeFlags(allowMovement);
  m_forceZoom = record->GetFloatAttribute(k.forceZoom, -1.0f);
  m_zoomTransitionTime = record->GetFloatAttribute(k.zoomTransitionTime, 0.0f);
  m_soundSlot = -1;
}

// Sorts the tracks of the record's first animation by prefix. Some events are copied into markers,
// while other tracks are kept as pointers or indices, so the record has to outlive the state and
// its track order must not change. Tracks with an unknown prefix are skipped.
void CharacterState::ReadMarkers(ModelInstance* model) {
  if (!m_record || m_record->animations.empty()) return;
  const std::vector<EventTrack*>& tracks = m_record->animations[0]->tracks;
  int32_t weaponWindows = 0;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const EventTrack* track = tracks[t];
    const char* name = track->name.c_str();
    const int32_t trackIndex = static_cast<int32_t>(t);
    switch (MatchPrefix(name)) {
      case kTrail: {
        const std::string first = CommaField(name, 1);
        const std::string second = CommaField(name, 2);
        for (const TrackEvent& e : track->events) {
          TrailMarker m;
          // The trail number is read from field 2 of the event's value, whereas emissions and
          // impacts take theirs from field 0.
          m.trailDef = GetTenBitField(2, static_cast<uint32_t>(e.value));
          // Kept as names, not indices, because these dummies are bound on each weapon later, in
          // BindWeapons. Effect dummies are looked up on the model given here and can be stored as
          // an index.
          m.firstDummy = "DummyT_" + first;
          m.secondDummy = "DummyT_" + second;
          m.start = e.start;
          m.length = e.length;
          m.weaponTag = track->weaponTag;
          m_trails.push_back(m);
        }
        break;
      }
      case kEmission: {
        const int32_t dummy = EffectDummyIndex(model, "DummyE_" + CommaField(name, 1));
        for (const TrackEvent& e : track->events) {
          m_emissions.push_back({GetTenBitField(0, static_cast<uint32_t>(e.value)), e.start, e.length, dummy});
        }
        break;
      }
      case kWeaponAnim:
        if (!track->events.empty()) m_weaponAnims.push_back({track->weaponTag, trackIndex});
        break;
      case kDetached:
        if (!track->events.empty()) m_detachedWeapons.push_back({track->weaponTag, trackIndex});
        break;
      // An index rather than a pointer, so that GetHurtTrack can fetch the track of the same
      // number from whichever animation was picked.
      case kHurt: m_hurtTrack = trackIndex; break;
      case kTrigger: {
        const int32_t i = TriggerIndex(name, static_cast<int32_t>(m_triggerTracks.size()));
        // The name isn't an exact trigger name or its number has no transition; the track is left
        // out.
        if (i < 0) break;
        m_triggerTracks[static_cast<size_t>(i)] = track;
        for (const TrackEvent& e : track->events) {
          // Writes into the record itself, so anything else using that record sees the new time
          // too. With several events of value 1 the last one wins.
          if (e.value == 1) m_record->transitions[static_cast<size_t>(i)].earliestTime = e.start;
        }
        break;
      }
      case kWeaponProp: {
        const std::string dummy = "DummyT_" + CommaField(name, 1);
        for (const TrackEvent& e : track->events) {
          WeaponImpactMarker m;
          m.weaponTag = track->weaponTag;
          // May be null, for number 0 or one outside the table. The marker is stored all the same,
          // so users of m_weaponImpacts have to expect a null impact.
          m.impact = ImpactByNumber(GetTenBitField(0, static_cast<uint32_t>(e.value)));
          m.dummyName = dummy;
          m.start = e.start;
          m.length = e.length;
          m_weaponImpacts.push_back(m);
        }
        break;
      }
      case kBodyProp: {
        const int32_t dummy = EffectDummyIndex(model, "DummyE_" + CommaField(name, 1));
        for (const TrackEvent& e : track->events) {
          m_bodyImpacts.push_back({ImpactByNumber(GetTenBitField(0, static_cast<uint32_t>(e.value))), dummy, e.start,
                                   e.length});
        }
        break;
      }
      case kAttack: m_attacks.push_back({trackIndex, track->weaponTag}); break;
      // This and the other single-pointer cases keep one track each; a later track with the same
      // prefix replaces the earlier one.
      case kShake: m_cameraShake = track; break;
      case kSpeed: m_speed = track; break;
      case kJoyIn: m_inputWindow = track; break;
      // Relies on m_isSpecialAttack, which the constructor therefore reads before the markers.
      case kCustom: (m_isSpecialAttack ? m_specialCustom : m_custom) = track; break;
      case kDamage: m_damage = track; break;
      case kOrbs: m_orbs = track; break;
      case kSound: m_sound = track; break;
      case kAiOff: m_aiOff = track; break;
      case kWeaponLink: m_weaponLink = track; break;
      case kWeaponWindow:
        // Slots fill in track order and further tracks of this kind are ignored, which keeps the
        // index within the two slots.
        if (weaponWindows < 2) m_weaponWindows[weaponWindows++] = track;
        break;
      case kFade: m_fade = track; break;
      case kSpawn: m_spawn = track; break;
      case kSplash: m_splash = track; break;
      case kFatality: m_fatality = track; break;
      case kCoral: m_coral = track; break;
      case kRemoveParasites: m_removeParasites = track; break;
      default: break;
    }
  }
}

// Builds the flags from three sources: the table rows for the state's type and labels, the attack
// tracks together with allowMovement, and the events its transitions wait for. The result replaces
// m_flags as a whole, so nothing set earlier survives.
void CharacterState::ComputeFlags(int32_t allowMovement) {
  uint32_t flags = 0;
  for (const FlagRow& row : kFlagRows) {
    if (row.type != m_stateType) continue;
    if (row.label != -1 && row.label != m_stateLabel) continue;
    if (row.subLabel != -1 && row.subLabel != m_subLabel) continue;
    flags |= row.bits;
  }
  // Needs an attack track found by ReadMarkers and an AllowMovement of exactly 1; type 19 is left
  // out. Some table rows set the same bit on their own.
  if (!m_attacks.empty() && m_stateType != 19 && allowMovement == 1) flags |= 0x8;
  if (m_record) {
    for (const StateTransition& t : m_record->transitions) {
      // Only transitions of kind 1 announce their event here. A state with such transitions for
      // events 6 and 13 gets 0x40 | 0x2000 = 0x2040.
      if (t.kind != 1) continue;
      switch (t.event) {
        case 6: flags |= 0x40; break;
        case 7: flags |= 0x80; break;
        case 10: flags |= 0x200; break;
        case 12: flags |= 0x1000; break;
        case 13:
        case 14: flags |= 0x2000; break;
        case 24: flags |= 0x8000; break;
        case 25: flags |= 0x10000; break;
        default: break;
      }
    }
  }
  m_flags = flags;
}

// The hook runs after the base class has picked, so it can work with the new choice; the animation
// returned is the base's own.
int32_t CharacterState::PickVariant(int32_t group) {
  const int32_t animation = StateVariant::PickVariant(group);
  OnVariantPicked();
  return animation;
}

// Picks at random among the transitions that wait for neither an event nor an input, and returns
// the target's index, or -1 when there are none.
int32_t CharacterState::PickAutoTransition() const {
  if (!m_record) return -1;
  std::vector<int32_t> targets;
  for (const StateTransition& t : m_record->transitions) {
    // A target reached by two such transitions is listed twice and so has two entries in the draw.
    if (t.event == -1 && t.inputSlot == -1) targets.push_back(t.targetIndex);
  }
  if (targets.empty()) return -1;
  // Used as an index unchecked: the draw has to stay below its second argument.
  return targets[static_cast<size_t>(Random::RangeInt(0, static_cast<int32_t>(targets.size())))];
}

bool CharacterState::HasTransition(int32_t kind, int32_t event) const {
  if (!m_record) return false;
  for (const StateTransition& t : m_record->transitions) {
    if (t.kind == kind && t.event == event) return true;
  }
  return false;
}

// Two passes, so that an exact tag beats the general -1 whichever slot it sits in. With tags -1
// and 7 in the slots, weapon 7 gets the second track and weapon 8 the first. Null when neither
// pass finds one.
const EventTrack* CharacterState::FindWeaponTrack(int32_t weaponTag) const {
  for (const EventTrack* t : m_weaponWindows) {
    if (t && t->weaponTag == weaponTag) return t;
  }
  for (const EventTrack* t : m_weaponWindows) {
    if (t && t->weaponTag == -1) return t;
  }
  return nullptr;
}

// Null means either a number out of range or a transition without a trigger track.
const EventTrack* CharacterState::GetTriggerTrack(int32_t transition) const {
  return transition >= 0 && static_cast<size_t>(transition) < m_triggerTracks.size()
             ? m_triggerTracks[static_cast<size_t>(transition)]
             : nullptr;
}

const EventTrack* CharacterState::GetHurtTrack() const {
  // The index was found in the first animation but is applied to the picked one, so the variants
  // of a state need their hurt track at the same place.
  return m_record ? m_record->GetTrack(m_picked, m_hurtTrack) : nullptr;
}

const std::vector<StateTransition>& CharacterState::GetTransitions() const {
  // Lets the method return a reference even without a record; the empty list lives as long as the
  // program.
  static const std::vector<StateTransition> none;
  return m_record ? m_record->transitions : none;
}

// Gives each weapon what this state needs of it, filed under the state's own index: trail dummies,
// impact dummies and the damage track. Null entries are skipped. The state isn't changed, so it
// can be bound again for other weapons.
void CharacterState::BindWeapons(WeaponInstance* const* weapons, int32_t count) const {
  for (int32_t w = 0; w < count; ++w) {
    WeaponInstance* weapon = weapons[w];
    if (!weapon) continue;
    if (!m_trails.empty()) {
      // The count is announced before the single events are bound, and event k here is marker k of
      // m_trails; the impacts below follow the same pattern.
      weapon->SetTrailEventCount(m_index, static_cast<int32_t>(m_trails.size()));
      for (size_t k = 0; k < m_trails.size(); ++k)
        weapon->BindTrailDummies(m_index, static_cast<int32_t>(k), m_trails[k].firstDummy.c_str(),
                                 m_trails[k].secondDummy.c_str());
    }
    if (!m_weaponImpacts.empty()) {
      weapon->SetPropEventCount(m_index, static_cast<int32_t>(m_weaponImpacts.size()));
      for (size_t k = 0; k < m_weaponImpacts.size(); ++k)
        weapon->BindPropDummy(m_index, static_cast<int32_t>(k), m_weaponImpacts[k].dummyName.c_str());
    }
    for (const AttackMarker& marker : m_attacks) {
      // An exact tag sets the track in any case, while a tag of -1 only fills a weapon that has
      // none for this state yet. With markers for -1 on track 4 and for 7 on track 5, weapon 7
      // ends with 5 in either order and weapon 8 with 4.
      if (marker.weaponTag == weapon->GetWeaponId() || (marker.weaponTag == -1 && weapon->GetDamageTrack(m_index) < 0))
        weapon->SetDamageTrack(m_index, marker.trackIndex);
    }
  }
}
