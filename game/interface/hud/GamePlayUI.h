// GamePlayUI: the in-game HUD singleton. Built for each level from the rows of the HUD layout
// (27): the hero's on-screen controls (stick, swipe area, row-15 button, action button, corner
// button, the weapon-set selector), the health, magic and target gauges, the swipe effects, the
// orb, counter and reward panels, the sliding wave notice and the achievement popup; it runs the
// cinematic timeline (HUD slide, letterbox bars, skip button) and the full-screen black fade.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/application/AchievementPopup.h"
#include "game/interface/hud/SlidingTextPanel.h"
#include "game/interface/hud/WeaponSetSelector.h"
#include "game/interface/input/SwipeArea.h"
#include "game/interface/input/VirtualStick.h"
#include "game/interface/sprites/SpriteBar.h"

class MainCharacter;
class ScriptHost;
class Sprite;
class SpriteAnimPlayer;
class TouchButton;
class TouchManager;

class GamePlayUI {
 public:
  // On-screen control ids.
  enum ControlId : int32_t {
    kStick = 0,
    kSwipeArea = 1,
    kButton = 2,
    kWeaponSetButton = 3,
    kWeaponSetSwipe = 4,
    kPromptButton = 5,
    kPauseButton = 6,
    kActionButton = 7
  };
  static constexpr int32_t kHudLayout = 27;
  // The HUD's own sprite bank (layout row 12 names it) and the shared banks it draws from.
  static constexpr int32_t kHudBank = 60;
  static constexpr int32_t kEffectsBank = 50;
  static constexpr int32_t kRewardBank = 52;
  static constexpr int32_t kCornerHoldOffMs = 2000;
  static constexpr int32_t kHighlightMs = 500;

  // The HUD, created when missing.
  static GamePlayUI* GetInstance();
  static GamePlayUI* PeekInstance();
  static void DestroyInstance();

  GamePlayUI();
  ~GamePlayUI();
  GamePlayUI(const GamePlayUI&) = delete;
  GamePlayUI& operator=(const GamePlayUI&) = delete;

  // Queues the achievement's popup.
  void PushAchievement(int32_t index) { m_achievementPopup.Push(index); }
  void ShowAchievement(int32_t index) { PushAchievement(index); }
  AchievementPopup& GetAchievementPopup() { return m_achievementPopup; }
  // What the reward panel shows.
  struct RewardRecord {
    int32_t textId = 0;
    int32_t amounts[3] = {0, 0, 0};
    int32_t bonus = 0;
  };

  // One step of the HUD: fade, prompt hold-off, controls, gauges, swipe charge, highlight,
  // cinematic timeline, panels and popups, checkpoint effect. Without a hero the gauges wait.
  void Update(int32_t dtMs, MainCharacter* hero);
  void Update(int32_t dtMs) { Update(dtMs, m_hero); }
  // Builds the HUD for the level from layout 27: the touch manager its controls read, the
  // hero's gauges' maxima and the script host of the cinematic skip.
  void Init(TouchManager* touchManager, float maxHealth, float maxMana, ScriptHost* host);
  bool IsInitialised() const { return m_touchManager != nullptr; }
  float GetMaxHealth() const { return m_maxHealth; }
  float GetMaxMana() const { return m_maxMana; }
  // The on-screen control of that id (0 to 7); null for any other id.
  TouchButton* GetControl(int32_t id) const;
  // While frozen the controls are not updated (the hero is stunned).
  void SetControlsFrozen(bool frozen) { m_controlsFrozen = frozen; }
  bool AreControlsFrozen() const { return m_controlsFrozen; }
  // 0 the hero's health and magic gauges; 1 the health of the hero's target (its icon and range
  // taken now), which also ends the interaction highlight.
  void SetGaugeMode(int32_t mode);
  int32_t GetGaugeMode() const { return m_gaugeMode; }
  int32_t GetTargetIcon() const { return m_targetIcon; }
  // Whether a touch at (x, y) lies on the swipe area, the stick, the row-15 button or the
  // weapon-set button.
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
  // switched on at once, 1000 when switched off at once). On stops the hero (sounds, control,
  // pending events, touches); off makes it active again.
  int32_t SetCinematicEnabled(bool on, bool instant, bool unskippable);
  // In the cinematic only: every waiting script runs ahead, the level and the camera catch up
  // by the time skipped, and a fade covers the jump.
  void SkipCinematic();
  // The slide of the whole HUD: out at once (state 4, time 0), in over 1000 ms, or ended now.
  void SlideOutInstant();
  void SlideIn();
  void EndSlide();
  // 0 in place, 1 fully out (state 4 and the bars); 1 - time / 1000 while sliding in.
  float GetSlideFraction() const;
  // The action button's highlight, inviting the player to interact; it goes off by itself
  // 500 ms after the last start.
  void StartInteractHighlight() {
    m_interactHighlight = true;
    m_highlightTime = 0;
  }
  void StopInteractHighlight() { m_interactHighlight = false; }
  bool IsInteractHighlighted() const { return m_interactHighlight; }
  // With the flag the right-hand controls are only the swipe group (a ride on a boss's tail).
  void SetSwipeOnly(bool swipeOnly) { m_swipeOnly = swipeOnly; }
  bool IsSwipeOnly() const { return m_swipeOnly; }
  // The cinematic states' timeline (part of Update).
  void UpdateCinematic(int32_t dtMs);
  // The letterbox bars of states 1 to 3 and the skip button.
  void DrawCinematicBars();
  // Bars, controls, gauges and panels (unless hidden or the level ends), fade, popups.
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
  // The sliding notice of a new wave: text 61 with the number in place of its "%d".
  void ShowCounterMessage(int32_t n);
  // Texts 62 and 63 with the current and the best wave, when either is at least 1.
  void ShowWaveCounter();
  const std::string& GetWaveLabel() const { return m_panelText1; }
  const std::string& GetWaveLabel2() const { return m_panelText2; }
  SlidingTextPanel& GetSlidingPanel() { return m_slidingPanel; }
  int32_t GetOrbPanelTime() const { return m_orbPanelTime; }
  int32_t GetCounterPanelTime() const { return m_counterPanelTime; }
  int32_t GetCounterValue() const { return m_counterValue; }
  int32_t GetRewardPanelTime() const { return m_rewardPanelTime; }
  const RewardRecord& GetReward() const { return m_reward; }
  // The checkpoint effect at the corner button.
  void StartCheckpointEffect();
  bool IsCheckpointEffectPlaying() const { return m_checkpointPlaying; }
  // Ends the growth of the health and magic gauges at once (a checkpoint restore).
  void SnapGauges();

  // Read by the hero and by tests.
  int32_t GetCornerHoldOff() const { return m_cornerHoldOff; }
  int32_t GetExtraSlideTime() const { return m_extraSlideTime; }
  int32_t GetHighlightTime() const { return m_highlightTime; }
  float GetSwipeChargePercent() const { return m_swipeChargePercent; }
  int32_t GetChargeTime() const { return m_chargeTime; }
  int32_t GetFlightMarkerSet() const { return m_flightMarkerSet; }
  float GetFlightProgress() const { return m_flightProgress; }
  SpriteBar& GetHealthGauge() { return m_healthGauge; }
  SpriteBar& GetMagicGauge() { return m_magicGauge; }
  SpriteBar& GetTargetGauge() { return m_targetGauge; }
  WeaponSetSelector& GetSelector() { return m_selector; }
  Sprite* GetHudSprite() const { return m_hudSprite; }

 private:
  void UpdateSwipe(int32_t dtMs);
  void UpdateGauges(int32_t dtMs, MainCharacter* hero);
  void DrawControls(int32_t e, MainCharacter* hero);
  void DrawSwipeGroup(int32_t e);
  void DrawButtonsGroup(int32_t e, MainCharacter* hero);
  void DrawPanels(int32_t e, MainCharacter* hero);
  void DrawRewardPanel(int32_t e);
  void DrawRowFrame(int32_t row, int32_t frame, int32_t dx, int32_t dy, bool additive);
  void FreePlayers();

  TouchManager* m_touchManager = nullptr;  // not owned
  ScriptHost* m_host = nullptr;            // not owned
  MainCharacter* m_hero = nullptr;         // not owned
  float m_maxHealth = 0.0f;
  float m_maxMana = 0.0f;
  int32_t m_cornerHoldOff = 0;
  int32_t m_gaugeMode = 0;
  int32_t m_highlightTime = 0;
  Sprite* m_hudSprite = nullptr;  // not owned
  SpriteBar m_healthGauge;
  SpriteBar m_magicGauge;
  SpriteBar m_targetGauge;
  // The hero's controls.
  std::unique_ptr<SwipeArea> m_swipe = std::make_unique<SwipeArea>();
  std::unique_ptr<VirtualStick> m_stick = std::make_unique<VirtualStick>();
  std::unique_ptr<TouchButton> m_button = std::make_unique<TouchButton>();
  std::unique_ptr<TouchButton> m_actionButton = std::make_unique<TouchButton>();
  WeaponSetSelector m_selector;
  std::unique_ptr<TouchButton> m_cornerButton = std::make_unique<TouchButton>();
  int64_t m_chargeStart = -1;  // control clock ms, -1 none
  float m_swipeChargePercent = 0.0f;
  int32_t m_swipeRowX = 0;
  int32_t m_swipeRowY = 0;
  float m_highlightSpin = 0.0f;
  bool m_interactHighlight = false;
  bool m_fatalitySign = false;
  bool m_hidden = false;
  bool m_hideLocked = false;
  int32_t m_fadeElapsed = 0;
  int32_t m_fadeDuration = 1;
  int32_t m_fadeMode = kFadeNone;
  float m_fadeMaxAlpha = 1.0f;
  bool m_controlsFrozen = false;
  int32_t m_cinematicState = 0;
  int32_t m_cinematicTime = 0;
  std::unique_ptr<TouchButton> m_skipButton = std::make_unique<TouchButton>();
  bool m_unskippable = false;
  SpriteAnimPlayer* m_flightEffect = nullptr;     // owned
  SpriteAnimPlayer* m_ridingEffect = nullptr;     // owned
  SpriteAnimPlayer* m_pathEffect = nullptr;       // owned
  SpriteAnimPlayer* m_directionEffect = nullptr;  // owned
  SpriteAnimPlayer* m_chargeEffect = nullptr;     // owned
  int32_t m_flightMarkerSet = -1;
  float m_flightProgress = 0.0f;
  int32_t m_chargeTime = 0;
  int32_t m_orbPanelTime = 0;
  int32_t m_counterPanelTime = 0;
  int32_t m_counterValue = 0;
  int32_t m_rewardPanelTime = 0;
  RewardRecord m_reward;
  std::string m_panelText1;
  std::string m_panelText2;
  SpriteAnimPlayer* m_checkpointEffect = nullptr;  // owned
  bool m_checkpointPlaying = false;
  AchievementPopup m_achievementPopup;
  SlidingTextPanel m_slidingPanel;
  int32_t m_targetIcon = 0;
  bool m_swipeOnly = false;
  int32_t m_extraSlideTime = 0;
};
