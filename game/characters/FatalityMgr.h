// FatalityMgr: the finishing moves' global state: the candidates (NPCs that may be finished, each
// through the FatalityCandidate record it embeds), the chosen victim, whether the player may
// choose, and the running sequence's bookkeeping. This holds the level's Init, Reset and Shutdown,
// the candidate list and the victim. Not here yet: choosing by touch, the icons, the sequence
// itself (approach, chords, root offsets) and the held-back damage's application.
#pragma once
#include <cstdint>
#include <vector>

class Character;
class TouchManager;

// The candidate record every NPC embeds; its id is its index in the manager's list.
class FatalityCandidate {
 public:
  // Binds the record to its NPC: not a candidate, not visible.
  void Init(Character* npc);
  // Appends the record to the candidate list (nothing when it is already listed).
  void Add();
  // Leaves the list: the last entry takes its place and its id.
  void Remove();

  int32_t GetId() const { return m_id; }
  bool IsVisible() const { return m_visible != 0; }
  void SetVisible(bool visible) { m_visible = visible ? 1 : 0; }
  Character* GetNpc() const { return m_npc; }
  bool IsAddedByWindow() const { return m_addedByWindow != 0; }
  void SetAddedByWindow(bool flag) { m_addedByWindow = flag ? 1 : 0; }

 private:
  friend class FatalityMgr;
  int32_t m_id = -1;
  uint8_t m_visible = 0;
  Character* m_npc = nullptr;  // the owning NPC
  uint8_t m_addedByWindow = 0;
  float m_iconOffset[3] = {0.0f, 0.0f, 0.0f};
};

class FatalityMgr {
 public:
  static constexpr int32_t kReservedCandidates = 10;

  // Level load: room for 10 candidates, no victim, the player may choose.
  static void Init();
  // Checkpoint restore and level teardown: no victim, no candidates, may choose, not active.
  static void Reset();
  // Level teardown, before Reset.
  static void Shutdown() {}
  // One step of the finishing-move choice (only while input is unlocked); the touch choice and
  // the sequence arrive with the combat issue, so a step only counts the approach timer down.
  static void Update(TouchManager* touchManager, int32_t dtMs);
  // The candidates' icons over the HUD; none are drawn until the icons exist.
  static void DrawIcons();

  static bool IsActive() { return s_active; }
  static bool IsVictim(const Character* character) { return s_active && character && character == s_victim; }
  static Character* GetVictim() { return s_victim; }
  // The chosen character (null: none).
  static void SetVictim(Character* victim);
  static bool IsSelectionArmed() { return s_selectionArmed; }
  static void AddVictimDamage(float amount) { s_victimDamage += amount; }
  static float GetVictimDamage() { return s_victimDamage; }
  static const std::vector<FatalityCandidate*>& GetCandidates() { return s_candidates; }
  // Ends the finishing move in progress: the victim takes the damage gathered meanwhile (it
  // survives it; the hero may still ride it) and the fatality is over.
  static void FinishFatality();
  // The victim enters the state of the finishing-move label the owner's current state names.
  static void StartFinishingMove(Character* owner);

 private:
  friend class FatalityCandidate;
  static inline bool s_active = false;
  static inline Character* s_victim = nullptr;
  static inline std::vector<FatalityCandidate*> s_candidates;  // not owned
  static inline bool s_selectionArmed = true;
  static inline int32_t s_chordTransition = -1;
  static inline int32_t s_approachTimer = -1;
  static inline int32_t s_savedWeaponSet = -1;
  static inline bool s_chordShown = false;
  static inline float s_victimDamage = 0.0f;
};
