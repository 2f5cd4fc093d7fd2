// CharacterState: one state of a character's state graph, digested once from its record: the
// attributes the combat, movement and camera code read, typed marker lists and single tracks
// picked from the event tracks of animation entry 0 by their name prefix, the trigger track of
// each transition, and the state's flag word.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/characters/StateMachineLibrary.h"

class ImpactDef;
class ModelInstance;
class WeaponInstance;

struct EmissionMarker {
  int32_t effect = 0;
  int32_t start = 0;
  int32_t length = 0;
  int32_t dummyIndex = 0;
};

struct TrailMarker {
  int32_t trailDef = 0;  // 1-based number of the level's trail definitions, 0 none
  std::string firstDummy;
  std::string secondDummy;
  int32_t start = 0;
  int32_t length = 0;
  int32_t weaponTag = -1;
};

struct WeaponTrackRef {
  int32_t weaponTag = -1;
  int32_t trackIndex = -1;
};

struct WeaponImpactMarker {
  int32_t weaponTag = -1;
  ImpactDef* impact = nullptr;  // not owned; null when none
  std::string dummyName;
  int32_t start = 0;
  int32_t length = 0;
};

struct BodyImpactMarker {
  ImpactDef* impact = nullptr;  // not owned; null when none
  int32_t dummyIndex = 0;
  int32_t start = 0;
  int32_t length = 0;
};

struct AttackMarker {
  int32_t trackIndex = -1;
  int32_t weaponTag = -1;
};

class CharacterState : public StateVariant {
 public:
  // The dummy group of "DummyE_" nodes in a model instance.
  static constexpr int kEffectDummyGroup = 13;
  // State flag bits the running machine reads.
  static constexpr uint32_t kStateFlagAttack = 0x4;
  static constexpr uint32_t kStateFlagInvulnerable = 0x100;

  CharacterState(StateRecord* record, ModelInstance* model, int32_t index);
  ~CharacterState() override = default;

  int32_t PickVariant(int32_t group) override;
  void OnVariantPicked() override {}

  // The target of an automatic transition (event -1, slot -1) drawn uniformly; -1 when none.
  int32_t PickAutoTransition() const;
  bool HasTransition(int32_t kind, int32_t event) const;
  // The weapon-window track of that weapon tag, else the first tagged -1; null when neither.
  const EventTrack* FindWeaponTrack(int32_t weaponTag) const;
  const EventTrack* GetTriggerTrack(int32_t transition) const;
  // The HURT_ track of the picked animation entry; null when none.
  const EventTrack* GetHurtTrack() const;
  const std::vector<StateTransition>& GetTransitions() const;

  int32_t GetStateType() const { return m_stateType; }
  int32_t GetStateLabel() const { return m_stateLabel; }
  int32_t GetSubLabel() const { return m_subLabel; }
  int32_t GetIndex() const { return m_index; }
  uint32_t GetFlags() const { return m_flags; }
  bool HasAttackMarkers() const { return !m_attacks.empty(); }
  // FindWeaponTrack finds nothing without one.
  bool HasWeaponWindows() const { return m_weaponWindows[0] || m_weaponWindows[1]; }
  // Fills the weapons' tables for this state: trail and prop dummies by marker, and the Attack
  // track each weapon's swings follow (its own tag first, else the first untagged one).
  void BindWeapons(WeaponInstance* const* weapons, int32_t count) const;

  std::vector<EmissionMarker> m_emissions;
  std::vector<TrailMarker> m_trails;
  std::vector<WeaponTrackRef> m_weaponAnims;
  std::vector<WeaponTrackRef> m_detachedWeapons;
  std::vector<WeaponImpactMarker> m_weaponImpacts;
  std::vector<BodyImpactMarker> m_bodyImpacts;
  std::vector<AttackMarker> m_attacks;
  std::vector<const EventTrack*> m_triggerTracks;  // one per transition, null when none

  const EventTrack* m_weaponWindows[2] = {nullptr, nullptr};
  const EventTrack* m_cameraShake = nullptr;
  const EventTrack* m_speed = nullptr;
  const EventTrack* m_inputWindow = nullptr;
  const EventTrack* m_damage = nullptr;
  const EventTrack* m_orbs = nullptr;
  const EventTrack* m_sound = nullptr;
  const EventTrack* m_aiOff = nullptr;
  const EventTrack* m_weaponLink = nullptr;
  const EventTrack* m_fade = nullptr;
  const EventTrack* m_spawn = nullptr;
  const EventTrack* m_splash = nullptr;
  const EventTrack* m_fatality = nullptr;
  const EventTrack* m_coral = nullptr;
  const EventTrack* m_removeParasites = nullptr;
  const EventTrack* m_specialCustom = nullptr;
  const EventTrack* m_custom = nullptr;

  int32_t m_stateType = 0;
  int32_t m_stateLabel = 1;
  int32_t m_subLabel = -1;
  int32_t m_index = 0;
  int32_t m_rangeStart = -1;
  int32_t m_rangeEnd = -1;
  int32_t m_loopStart = -1;
  int32_t m_loopEnd = -1;
  int32_t m_blendTime = -1;
  int32_t m_hurtTrack = -1;
  int32_t m_weaponAttack = -1;
  int32_t m_weaponToChange = -1;
  int32_t m_weaponAction = 0;
  int32_t m_specialAttack = -1;
  int32_t m_rideActor = 0;
  int32_t m_soundSlot = -1;  // the looping sound; owned by the running machine
  uint32_t m_flags = 0;
  float m_jumpHeight = 0.0f;
  float m_jumpWidth = 0.0f;
  float m_yawDelta = 0.0f;
  float m_fallSpeed = 0.0f;
  float m_forceZoom = -1.0f;
  float m_zoomTransitionTime = 0.0f;
  bool m_transition = false;
  bool m_loop = false;
  bool m_isSpecialAttack = false;

 private:
  void ReadMarkers(ModelInstance* model);
  void ComputeFlags(int32_t allowMovement);
};
