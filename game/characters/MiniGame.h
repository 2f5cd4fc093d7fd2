// MiniGame: the quick-time prompt singleton. While a prompt is shown the rest of the game holds
// back (no weapon re-equip, no periodic damage, no finishing-move choice). This holds the prompt's
// start and end, its shown flag, type, meter and time limit. Not here yet: the tap meter, the
// chord buttons, their touches, sounds and drawing.
#pragma once
#include <cstdint>

class SoundDef;

class MiniGame {
 public:
  // The prompt, created on first use.
  static MiniGame* Get();
  static MiniGame* Peek();
  static void Destroy();
  // Whether a prompt is shown; false when the singleton does not exist.
  static bool IsPromptShown() { return Peek() && Peek()->IsShown(); }

  // Shows a prompt of the type (0, 1 tap meters; 2, 3 time bars; 4 chord), replacing any other.
  void Start(int32_t type, int32_t tapsNeeded, float decay, int32_t durationMs, SoundDef* progressSound,
             int32_t progressInterval);
  // Ends the prompt; the meter keeps its value.
  void Finish() { m_shown = false; }
  // Meter 100, then Finish.
  void Complete();
  // Level set-up: no prompt shown.
  void Init();
  // One step of a shown prompt: the meter decays and a timed prompt ends at its duration.
  void Update(int32_t dtMs);
  int32_t GetElapsed() const { return m_elapsed; }

  bool IsShown() const { return m_shown != 0; }
  int32_t GetType() const { return m_type; }
  float GetMeter() const { return m_meter; }

  // A timed prompt whose time ran out (a chord prompt only once it is no longer shown).
  bool IsLost() const;
  // The required chord buttons by bit; reset also clears their glow and miss effect.
  void SetChord(int32_t mask, bool reset);
  // Drops the required buttons; an uncompleted chord starts the miss effect.
  void ClearChord(bool completed);
  // The miss effect has played out (none running counts as finished).
  bool IsChordEffectFinished() const { return !m_missEffect || m_missEffectTime <= 0; }
  // The buttons of a chord completed in the last update, else 0.
  int32_t GetChordMask() const { return m_chordMask; }
  int32_t GetRequiredChord() const { return m_requiredChord; }

 private:
  int32_t m_type = -1;
  uint8_t m_shown = 0;
  float m_meter = 0.0f;
  float m_decay = 0.0f;
  int32_t m_elapsed = 0;
  int32_t m_duration = 0;
  int32_t m_tapsNeeded = 0;
  SoundDef* m_progressSound = nullptr;  // not owned
  int32_t m_progressInterval = 0;
  int32_t m_progressAccum = 0;
  int32_t m_warningSlot = -1;
  int32_t m_requiredChord = 0;
  int32_t m_chordMask = 0;
  bool m_missEffect = false;
  // What is left of the miss effect's play (ms); the effect's sprite animation is not drawn yet.
  int32_t m_missEffectTime = 0;
  static constexpr int32_t kMissEffectMs = 500;
};
