// GamePlayUI: the in-game HUD singleton. This holds the achievement popup it owns, fed by
// ShowAchievement and stepped by the HUD's update, and the times of the three timed information
// panels (orbs, counter, reward) and the full-screen black fade. Controls, gauges, cinematic mode
// and the rest of the drawing arrive with the HUD.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/application/AchievementPopup.h"
#include "game/interface/input/SwipeArea.h"
#include "game/interface/input/VirtualStick.h"

class MainCharacter;
class ScriptHost;
class TouchButton;
class TouchManager;

class GamePlayUI {
 public:
  // On-screen control ids.
  enum ControlId : int32_t {
    kStick = 0, kSwipeArea = 1, kButton = 2, kWeaponSetButton = 3, kPauseButton = 6, kActionButton = 7
  };
  // The HUD, created when missing.
  static GamePlayUI* GetInstance();
  static GamePlayUI* PeekInstance();
  static void DestroyInstance();

  // Queues the achievement's popup.
  void ShowAchievement(int32_t index) { m_achievementPopup.Push(index); }
  AchievementPopup& GetAchievementPopup() { return m_achievementPopup; }
  // What the reward panel shows.
  struct RewardRecord {
    int32_t textId = 0;
    int32_t amounts[3] = {0, 0, 0};
    int32_t bonus = 0;
  };

  // One step of the HUD: the panel times run down, then the popup's timeline.
  void Update(int32_t dtMs);
  void Update(int32_t dtMs, MainCharacter* hero) {
    m_hero = hero;
    Update(dtMs);
  }
  // Builds the HUD for the level: the touch manager its controls read, the hero's gauges' maxima
  // and the script host of the cinematic skip.
  void Init(TouchManager* touchManager, float maxHealth, float maxMana, ScriptHost* host);
  bool IsInitialised() const { return m_touchManager != nullptr; }
  float GetMaxHealth() const { return m_maxHealth; }
  float GetMaxMana() const { return m_maxMana; }
  // The on-screen control of that id (they exist from construction; Init gives them their
  // zones); null for an id without a control.
  TouchButton* GetControl(int32_t id) const;
  // While frozen the controls are not updated (the hero is stunned).
  void SetControlsFrozen(bool frozen) { m_controlsFrozen = frozen; }
  bool AreControlsFrozen() const { return m_controlsFrozen; }
  // 0 the hero's health and magic gauges, 1 the health of the hero's target.
  void SetGaugeMode(int32_t mode) { m_gaugeMode = mode; }
  int32_t GetGaugeMode() const { return m_gaugeMode; }
  // The weapon-set selector's shown set.
  void SetWeaponSetDisplay(int32_t set) { m_weaponSetDisplay = set; }
  int32_t GetWeaponSetDisplay() const { return m_weaponSetDisplay; }
  // The hit tier's text, shown while its time is positive.
  void ShowHitTier(int32_t ms, int32_t textId) {
    m_hitTierTime = ms;
    m_hitTierText = textId;
  }
  int32_t GetHitTierTime() const { return m_hitTierTime; }
  int32_t GetHitTierText() const { return m_hitTierText; }
  // Whether a touch at (x, y) lies on the stick, the swipe area, the row-15 button or the
  // weapon-set button (false while those controls are not built).
  bool HitTestControls(int32_t x, int32_t y) const;
  // The weapon-set selector shows the finishing-move sign in the frame the flag is set.
  void SetFatalitySign(bool on) { m_fatalitySign = on; }
  bool IsFatalitySignShown() const { return m_fatalitySign; }
  // Hidden with the lock, the HUD stays hidden until it is shown with force.
  bool IsVisible() const { return !m_hidden; }
  void Hide(bool lock) {
    m_hidden = true;
    if (lock) m_hideLocked = true;
  }
  void Show(bool force) {
    if (force) m_hideLocked = false;
    if (!m_hideLocked) m_hidden = false;
  }
  // Cinematic states: 0 play, 4 sliding out, 2 bars coming in, 1 cinematic, 3 bars going, 5
  // sliding in.
  enum CinematicState : int32_t {
    kCinematicOff = 0,
    kCinematicOn = 1,
    kCinematicBarsIn = 2,
    kCinematicBarsOut = 3,
    kCinematicSlideOut = 4,
    kCinematicSlideIn = 5,
  };
  static constexpr int32_t kCinematicStepMs = 1000;
  static constexpr int32_t kTopBar = 37;
  static constexpr int32_t kBottomBar = 57;
  // 0 while cinematic mode is off.
  int32_t GetCinematicState() const { return m_cinematicState; }
  int32_t GetCinematicTime() const { return m_cinematicTime; }
  bool IsUnskippable() const { return m_unskippable; }
  bool IsCinematicUnskippable() const { return m_unskippable; }
  // Cinematic mode on or off; returns the transition's time (2000 when not instant, 0 when
  // switched on at once, 1000 when switched off at once).
  int32_t SetCinematicEnabled(bool on, bool instant, bool unskippable);
  // The action button's highlight, inviting the player to interact.
  void StartInteractHighlight() {
    m_interactHighlight = true;
    m_highlightTime = 0;
  }
  void StopInteractHighlight() { m_interactHighlight = false; }
  bool IsInteractHighlighted() const { return m_interactHighlight; }
  // With the flag the right-hand controls are only the swipe group (a ride on a boss's tail).
  void SetSwipeOnly(bool swipeOnly) { m_swipeOnly = swipeOnly; }
  bool IsSwipeOnly() const { return m_swipeOnly; }
  // Back to play at once (shown unless hidden with the lock).
  void EndSlide() {
    m_cinematicState = kCinematicOff;
    m_cinematicTime = 0;
    Show(false);
  }
  // The cinematic states' timeline (part of Update).
  void UpdateCinematic(int32_t dtMs);
  // The letterbox bars of states 1 to 3.
  void DrawCinematicBars();
  // What the HUD draws so far: the bars, a shown quick-time prompt, the fade, then the
  // achievement popup at (0, 0).
  void Draw();

  // Fade modes: 1 from the maximum down to clear, then none; 2 from clear up to the maximum,
  // where it stays; 3 from opaque down to 1 - maximum, where it stays.
  enum FadeMode : int32_t { kFadeNone = 0, kFadeOut = 1, kFadeIn = 2, kFadeFromOpaque = 3 };
  void StartFade(int32_t mode, int32_t durationMs, float maxAlpha);
  void UpdateFade(int32_t dtMs);
  bool IsFadeComplete() const { return m_fadeMode == kFadeOut && m_fadeElapsed == m_fadeDuration; }
  // A black rectangle over the viewport; nothing without a mode or a driver.
  void DrawFade();
  int32_t GetFadeMode() const { return m_fadeMode; }
  int32_t GetFadeElapsed() const { return m_fadeElapsed; }
  int32_t GetFadeDuration() const { return m_fadeDuration; }
  float GetFadeMaxAlpha() const { return m_fadeMaxAlpha; }
  // The fade's alpha (0 to 255) as it is drawn now.
  int32_t GetFadeAlpha() const;

  // Each panel shows while its time is positive.
  void ShowOrbPanel(int32_t ms) { m_orbPanelTime = ms; }
  void ShowCounterPanel(int32_t ms, int32_t value) {
    m_counterPanelTime = ms;
    m_counterValue = value;
  }
  void ShowRewardPanel(int32_t ms, const RewardRecord& reward) {
    m_rewardPanelTime = ms;
    m_reward = reward;
  }
  // The three panel times := 0 (a checkpoint restore).
  void ClearPanels();
  // The arena's wave label: the game's text 61 with the wave number in place of its "%d".
  void SetWaveLabel(int32_t wave);
  const std::string& GetWaveLabel() const { return m_waveLabel; }
  int32_t GetOrbPanelTime() const { return m_orbPanelTime; }
  int32_t GetCounterPanelTime() const { return m_counterPanelTime; }
  int32_t GetCounterValue() const { return m_counterValue; }
  int32_t GetRewardPanelTime() const { return m_rewardPanelTime; }
  const RewardRecord& GetReward() const { return m_reward; }

 private:
  TouchManager* m_touchManager = nullptr;  // not owned
  ScriptHost* m_host = nullptr;            // not owned
  MainCharacter* m_hero = nullptr;         // not owned
  float m_maxHealth = 0.0f;
  float m_maxMana = 0.0f;
  bool m_hidden = false;
  bool m_hideLocked = false;
  int32_t m_cinematicState = 0;
  int32_t m_cinematicTime = 0;
  bool m_unskippable = false;
  bool m_fatalitySign = false;
  bool m_interactHighlight = false;
  int32_t m_highlightTime = 0;
  bool m_swipeOnly = false;
  int32_t m_orbPanelTime = 0;
  int32_t m_counterPanelTime = 0;
  int32_t m_counterValue = 0;
  int32_t m_rewardPanelTime = 0;
  RewardRecord m_reward;
  std::string m_waveLabel;
  int32_t m_fadeElapsed = 0;
  int32_t m_fadeDuration = 1;
  int32_t m_fadeMode = kFadeNone;
  float m_fadeMaxAlpha = 1.0f;
  AchievementPopup m_achievementPopup;
  // The hero's controls.
  std::unique_ptr<VirtualStick> m_stick = std::make_unique<VirtualStick>();
  std::unique_ptr<SwipeArea> m_swipe = std::make_unique<SwipeArea>();
  std::unique_ptr<TouchButton> m_button = std::make_unique<TouchButton>();
  std::unique_ptr<TouchButton> m_actionButton = std::make_unique<TouchButton>();
  std::unique_ptr<TouchButton> m_weaponSetButton = std::make_unique<TouchButton>();
  bool m_controlsFrozen = false;
  int32_t m_gaugeMode = 0;
  int32_t m_weaponSetDisplay = 0;
  int32_t m_hitTierTime = 0;
  int32_t m_hitTierText = 0;
};
