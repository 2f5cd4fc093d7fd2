// MiniGame: the quick-time prompt singleton. Types 0 and 1 are tap meters (one button tapped
// against a decay, filling upwards or downwards), 2 and 3 are time bars alone, 4 is a chord of up
// to six buttons (bit i: 0 L1, 1 L2, 2 L3, 3 R1, 4 R2, 5 R3) whose presses must all begin in one
// step. A timed prompt draws a bar that shrinks from the right. While a prompt is shown the rest
// of the game holds back (no weapon re-equip, no periodic damage, no finishing-move choice).
// Frames and animations are those of sprite bank 52, but for the glow (20), the success flash
// (137) and the miss animation (38) of bank 50.
#pragma once
#include <cstdint>
#include <memory>

#include "game/interface/input/TouchButton.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"

class Sprite;
class SoundDef;
class TouchManager;

class MiniGame {
 public:
  static constexpr int32_t kChordButtons = 6;
  static constexpr int32_t kPromptBank = 52;
  static constexpr int32_t kEffectBank = 50;
  static constexpr int32_t kGlowFrame = 20;
  static constexpr int32_t kFlashFrame = 137;
  static constexpr int32_t kMissAnimation = 38;
  static constexpr int32_t kTimeBarFrame = 5;
  static constexpr int32_t kTimeFillFrame = 4;
  static constexpr int32_t kChordButtonFrame = 74;
  static constexpr int32_t kChordIconFrame = 75;
  static constexpr int32_t kChordLayoutFrame = 80;
  static constexpr int32_t kSoundFirstTap = 257;
  static constexpr int32_t kSoundTap = 368;
  static constexpr int32_t kSoundIdleWarning = 367;
  static constexpr int32_t kSoundChord = 188;
  static constexpr int32_t kSoundGroup = 2;
  static constexpr int32_t kIdleWarningMs = 500;
  static constexpr int32_t kTutorialSubState = 6;

  // The prompt, created on first use.
  static MiniGame* Get();
  static MiniGame* Peek();
  static void Destroy();
  // Whether a prompt is shown; false when the singleton does not exist.
  static bool IsPromptShown() { return Peek() && Peek()->IsShown(); }

  MiniGame() = default;
  ~MiniGame() = default;
  MiniGame(const MiniGame&) = delete;
  MiniGame& operator=(const MiniGame&) = delete;

  // Level set-up with the application's touch manager and sprite banks 50 and 52.
  void Init();
  // The same with given ones (null banks draw nothing); the buttons and players are made afresh.
  void Init(TouchManager* touches, Sprite* effectBank, Sprite* promptBank);
  // Shows a prompt of the type, replacing any other. A tapsNeeded below 1 counts as 1.
  void Start(int32_t type, int32_t tapsNeeded, float decay, int32_t durationMs, SoundDef* progressSound,
             int32_t progressInterval);
  // One step of a shown prompt: its buttons, its time and its meter; a full meter or the time's
  // end finishes it.
  void Update(int32_t dtMs);
  // The prompt over the level (the HUD calls it while shown).
  void Draw();
  // Ends the prompt; type, meter, time and chord flags stay readable.
  void Finish();
  // Meter 100, then Finish.
  void Complete();
  // Type 4: timed out and no longer shown; types 0 to 3: timed out; other types false.
  bool IsLost() const;
  // The chord that must be pressed (bit i: button i); reset also clears the flashes and misses.
  void SetChord(int32_t mask, bool reset);
  // Every required button stops being required: completed ones flash, the others play the miss.
  void ClearChord(bool completed);
  // Whether a required button's press began in the last update.
  bool WasChordPressed() const;
  // A bank without the miss animation plays nothing, so its miss is over at once.
  bool IsChordEffectFinished() const { return !IsEffectPlaying(); }
  // The button the HUD offers as its control 5; null when the type has none.
  TouchButton* GetPromptButton() const;
  // Lowers the tap counter (types 0, 1) or the step counter (types 2, 3) by n, not below 0.
  void DecreaseSteps(int32_t n);

  bool IsShown() const { return m_shown != 0; }
  int32_t GetType() const { return m_type; }
  float GetMeter() const { return m_meter; }
  // GetMinigamePercent: the meter truncated.
  // The meter truncated, held to 0 .. 100 (a negative decay fills it past 100 before it ends).
  int32_t GetPercent() const { return m_meter > 0.0f ? static_cast<int32_t>(m_meter < 100.0f ? m_meter : 100.0f) : 0; }
  int32_t GetElapsed() const { return m_elapsed; }
  int32_t GetDuration() const { return m_duration; }
  int32_t GetTapsNeeded() const { return m_tapsNeeded; }
  int32_t GetTapCount() const { return m_tapCount; }
  int32_t GetStepCount() const { return m_stepCount; }
  void SetStepCount(int32_t n) { m_stepCount = n; }
  int32_t GetChordMask() const { return m_chordMask; }
  bool IsRequired(int32_t i) const { return InRange(i) && m_required[i] != 0; }
  // The buttons still required, by bit.
  int32_t GetRequiredChord() const {
    int32_t mask = 0;
    for (int32_t i = 0; i < kChordButtons; ++i) mask |= m_required[i] ? 1 << i : 0;
    return mask;
  }
  float GetGlow(int32_t i) const { return InRange(i) ? m_glow[i] : 0.0f; }
  bool IsMissPlaying(int32_t i) const { return InRange(i) && m_missEffect[i] != 0; }
  bool IsMarkerToggled() const { return m_markerToggle != 0; }
  float GetMarkerY(int32_t i) const { return i == 0 || i == 1 ? m_markerY[i] : 0.0f; }
  float GetMarkerTarget(int32_t i) const { return i == 0 || i == 1 ? m_markerTarget[i] : 0.0f; }
  TouchButton* GetTapButton() const { return m_tapButton.get(); }
  TouchButton* GetChordButton(int32_t i) const { return InRange(i) ? m_chordButtons[i].get() : nullptr; }
  int32_t GetButtonX(int32_t i) const { return InRange(i) ? m_buttonX[i] : 0; }
  int32_t GetButtonY(int32_t i) const { return InRange(i) ? m_buttonY[i] : 0; }
  int32_t GetWarningSlot() const { return m_warningSlot; }
  // The sound definition the tap meter plays as it fills (none for most prompts).
  SoundDef* GetProgressSound() const { return m_progressSound; }

 private:
  static bool InRange(int32_t i) { return i >= 0 && i < kChordButtons; }
  bool IsEffectPlaying() const {
    return m_effectPlayer && m_effectPlayer->GetAnimation() >= 0 && !m_effectPlayer->IsFinished();
  }
  void StartTapMeter(int32_t tapsNeeded, bool downward);
  void UpdateTapMeter(int32_t dtMs);
  void UpdateChord(int32_t dtMs);
  void DrawTapMeter();
  void DrawChord();
  void DrawTimeBar();
  // Rectangle n of a prompt-bank frame; all 0 when the bank or the rectangle is missing.
  void PromptRect(int32_t frame, int32_t n, int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
  static int PlaySound(int32_t sound, bool loop);
  static void StopSound(int32_t sound);
  // The social client's entry button stays hidden while a prompt runs.
  void HideEntryButton();
  void ShowEntryButton();

  int32_t m_type = -1;
  uint8_t m_shown = 0;
  float m_meter = 0.0f;
  float m_decay = 0.0f;
  uint8_t m_fillsDownward = 0;
  int32_t m_elapsed = 0;
  int32_t m_duration = 0;
  int32_t m_idleTime = 0;
  int32_t m_tapsNeeded = 1;
  int32_t m_tapCount = 0;
  std::unique_ptr<TouchButton> m_tapButton;
  uint8_t m_markerToggle = 0;
  float m_markerTarget[2] = {0.0f, 0.0f};
  float m_markerY[2] = {0.0f, 0.0f};
  std::unique_ptr<SpriteAnimPlayer> m_markerAnim[2];
  int32_t m_stepCount = 0;
  std::unique_ptr<TouchButton> m_promptButton2;
  std::unique_ptr<TouchButton> m_promptButton3;
  SoundDef* m_progressSound = nullptr;  // not owned
  int32_t m_progressInterval = 0;
  int32_t m_progressAccum = 0;
  int32_t m_warningSlot = -1;
  uint8_t m_required[kChordButtons] = {};
  int32_t m_buttonX[kChordButtons] = {};
  int32_t m_buttonY[kChordButtons] = {};
  std::unique_ptr<TouchButton> m_chordButtons[kChordButtons];
  uint8_t m_pressBegan[kChordButtons] = {};
  int32_t m_chordMask = 0;
  float m_glow[kChordButtons] = {};
  uint8_t m_missEffect[kChordButtons] = {};
  std::unique_ptr<SpriteAnimPlayer> m_effectPlayer;
  Sprite* m_effectBank = nullptr;  // not owned
  Sprite* m_promptBank = nullptr;  // not owned
  bool m_entryButtonHidden = false;
};
