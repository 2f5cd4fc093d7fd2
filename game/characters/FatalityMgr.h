// FatalityMgr: the finishing moves. Candidates are NPCs that may be finished (each through the
// FatalityCandidate record it embeds; a candidate's id is its index in the list); a candidate in
// reach is "visible": its icon shows over its head and a touch on the icon (or a tap on the HUD's
// weapon-set button) chooses it as the victim and runs its definition's "FatalityScript". The
// sequence the script starts places hero and victim face to face, plays their fatality states
// (StateType 20) with chord prompts deciding the hero's branch, holds back the damage the
// victim's states deal and applies it in one hit at the end.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class Character;
class CharacterState;
class NPCDef;
class TouchManager;

// The candidate record every NPC embeds.
class FatalityCandidate {
 public:
  // Binds the record to its NPC: not a candidate, not visible, the icon over the model's height.
  void Init(Character* npc);
  // Appends the record to the candidate list and shows the ring shadow (nothing when listed).
  void Add();
  // Leaves the list: the last entry takes its place and its id; the ring shadow goes.
  void Remove();
  // A hit of that damage: the health band decides whether the NPC becomes or stops being a
  // candidate.
  void OnDamage(float damage);
  // A FATALITY_ event in this step's window adds the NPC; its end removes one it added.
  void UpdateStateWindow();
  // Whether the candidate is in the hero's reach (hysteresis of 0.25 once visible).
  void UpdateRange();
  // The icon over a visible candidate's head while a choice is possible.
  void DrawIcon();
  // 1 when the touch chose this candidate, else 0.
  int32_t HandleTouch(int32_t x, int32_t y);

  int32_t GetId() const { return m_id; }
  bool IsVisible() const { return m_visible != 0; }
  void SetVisible(bool visible) { m_visible = visible ? 1 : 0; }
  Character* GetNpc() const { return m_npc; }
  bool IsAddedByWindow() const { return m_addedByWindow != 0; }
  void SetAddedByWindow(bool flag) { m_addedByWindow = flag ? 1 : 0; }
  const Vector3& GetIconOffset() const { return m_iconOffset; }

 private:
  friend class FatalityMgr;
  // The icon's screen point; false when it lies behind the camera and a square of that size
  // about it misses the viewport.
  bool IconPoint(int32_t* sx, int32_t* sy, int32_t left, int32_t top, int32_t size);
  void SetRing(bool on);

  int32_t m_id = -1;
  uint8_t m_visible = 0;
  Character* m_npc = nullptr;  // the owning NPC
  uint8_t m_addedByWindow = 0;
  Vector3 m_iconOffset;
};

class FatalityMgr {
 public:
  static constexpr int32_t kReservedCandidates = 10;
  static constexpr int32_t kFatalityStateType = 20;
  static constexpr int32_t kHurtStateType = 8;
  static constexpr int32_t kFatalityLabelTable = 5;
  static constexpr int32_t kCandidateLabel = 38;
  static constexpr int32_t kChordInputSlot = 6;
  static constexpr int32_t kVictimChordEvent = 19;
  static constexpr int32_t kFinalPositionGroup = 1;
  static constexpr int32_t kFatalityDummyGroup = 25;
  static constexpr int32_t kCameraDummyGroup = 26;
  static constexpr int32_t kIconBank = 50;
  static constexpr int32_t kIconFrame = 51;
  static constexpr int32_t kWeaponSetButton = 3;
  static constexpr float kButtonChoiceRangeSq = 100000000.0f;
  static constexpr float kReachMargin = 0.25f;

  // Level load: room for 10 candidates, no victim, the player may choose.
  static void Init();
  // Checkpoint restore and level teardown: no victim, no candidates, may choose, not active.
  static void Reset();
  // Level teardown, before Reset.
  static void Shutdown() {}
  // One step: the choice by touch or by the weapon-set button, re-arming, then the sequence.
  static void Update(TouchManager* touchManager, int32_t dtMs);
  // Every candidate's icon, in list order.
  static void DrawIcons();
  // Starts the sequence on the current victim: nothing without one or with a dead one.
  static void StartFatality(int32_t label, int32_t weaponSet);
  static void EndFatality();
  // The hero entered a fatality state: root offsets and the state's chord transition.
  static void OnHeroFatalityState(CharacterState* state);
  // One step of a running sequence: the approach, the chord window and the camera.
  static void UpdateActive(int32_t dtMs);
  // The selection is armed, no prompt is shown, the hero is in no special attack and the HUD
  // plays normally.
  static bool CanChoose();
  // Makes the candidate the victim and runs its definition's "FatalityScript".
  static void Choose(FatalityCandidate* candidate);
  // Moves the character by the offset turned by its rotation, turns it by the rotation, then
  // resets both.
  static void ApplyRootOffset(Character* character, Vector3& offset, Quaternion& rotation);

  static bool IsActive() { return s_active; }
  static bool IsVictim(const Character* character) { return s_active && character && character == s_victim; }
  static Character* GetVictim() { return s_victim; }
  // The chosen character (null: none).
  static void SetVictim(Character* victim);
  static bool IsSelectionArmed() { return s_selectionArmed; }
  static void AddVictimDamage(float amount) { s_victimDamage += amount; }
  static float GetVictimDamage() { return s_victimDamage; }
  static const std::vector<FatalityCandidate*>& GetCandidates() { return s_candidates; }
  static int32_t GetApproachTimer() { return s_approachTimer; }
  static int32_t GetChordTransition() { return s_chordTransition; }
  static bool IsChordShown() { return s_chordShown; }
  static const Vector3& GetHeroTarget() { return s_heroTarget; }
  static const Vector3& GetVictimTarget() { return s_victimTarget; }
  static int32_t GetSavedWeaponSet() { return s_savedWeaponSet; }

 private:
  friend class FatalityCandidate;
  static void SetHeroShadowsHidden(bool hidden);
  // The camera looks at the victim's camera dummy turned towards the hero's target.
  static void LookAtPair(int32_t start);

  static inline bool s_active = false;
  static inline Character* s_victim = nullptr;
  static inline std::vector<FatalityCandidate*> s_candidates;  // not owned
  static inline bool s_selectionArmed = true;
  static inline int32_t s_chordTransition = -1;
  static inline int32_t s_approachTimer = -1;
  static inline int32_t s_savedWeaponSet = -1;
  static inline bool s_chordShown = false;
  static inline float s_victimDamage = 0.0f;
  static inline bool s_heroShadowsHidden = false;
  static inline Vector3 s_heroRootOffset;
  static inline Quaternion s_heroRootRotation;
  static inline Vector3 s_victimRootOffset;
  static inline Quaternion s_victimRootRotation;
  static inline Vector3 s_heroTarget;
  static inline Vector3 s_victimTarget;
};
