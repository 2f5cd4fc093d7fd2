// GameplayState: the game state in which one level is loaded, played and torn down; the main
// menu is the same state running the menu level 100. It owns the level's script host, drives the
// staged loading (LevelLoading.cpp), the level step and the two render passes (LevelUpdate.cpp)
// and dispatches the in-game sub-states. The level-wide globals it owns are declared here.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/application/GameState.h"
#include "game/characters/ComboListView.h"
#include "game/interface/hud/CollectableShowcase.h"
#include "game/interface/hud/HintPopup.h"
#include "game/interface/hud/Presentation.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/SpriteBar.h"
#include "game/script/ScriptHost.h"

class BlobSystem;
class DinamicModelMgr;
class GamePlayUI;
class LevelDataFile;
class LevelObject;
class LevelSettings;
class MainCharacter;
class Material;
class ProjectilePool;
class StateMachineLibrary;
class TextBoxWidget;
class TrailPool;

// ---- Level-wide globals (reset as the gameplay state's entry and loader say) ----
extern int32_t g_currentLevel;        // the level being played; -1: continue from "savegame"
extern uint8_t g_isMenuLevel;
extern MainCharacter* g_hero;         // null until the level's hero exists
extern LevelSettings* g_levelSettings;  // the first record of type 25, set by loading stage 12
extern uint8_t g_noDamageFlag;        // level-completion figures, reset when a level starts
extern uint8_t g_noLaserDamageFlag;
extern uint8_t g_waterDamageFlag;
extern int32_t g_hurtCount;
extern int32_t g_playTimeMs;
extern int32_t g_npcCount;
extern int32_t g_arenaWaveCurrent;
extern int32_t g_arenaWaveLast;
extern int32_t g_arenaWaveBest;
extern int32_t g_weaponSetsAvailable;  // 1 after a reset
extern uint8_t g_startWeaponSetFlag;
extern int32_t g_checkpointLevel;      // -1: no committed checkpoint
extern uint32_t g_unlockedLevels;      // finished levels: bit n - 1 for level n
extern float g_timeScale;              // multiplies the managers' step time
extern uint8_t g_showcaseSkip;
extern uint8_t g_showcaseCinematic;
extern uint8_t g_specialAttacksEnabled;
extern LevelObject* g_cinematicLoopTarget;  // the script object whose model loops, or null
extern LevelDataFile* g_levelFile;          // the loaded level file
extern TextBoxWidget* g_scriptTextBox;      // the level script's text box (loading stage 12)

class GameplayState : public GameState {
 public:
  static constexpr int32_t kMenuLevel = 100;
  static constexpr int32_t kStageCount = 15;
  // The tip timer's marks and texts.
  static constexpr int32_t kFirstTipText = 90;
  // A step longer than this counts as this much for the tip timer.
  static constexpr int32_t kMaxTipStepMs = 300;
  // Loading-image banks.
  static constexpr int32_t kMenuImageBank = 84;
  static constexpr int32_t kMenuImageBankKorean = 86;
  static constexpr int32_t kHighResImageOffset = 90;
  static constexpr int32_t kLoadingBarBank = 50;
  static constexpr int32_t kTapPromptBank = 52;
  static constexpr int32_t kMenuSpriteBank = 44;
  static constexpr int32_t kAchievementBankEnd = 106;
  static constexpr int32_t kLoadingImageFadeMs = 500;
  // The update order follows parents; a cycle among them would never settle.
  static constexpr int32_t kMaxOrderPasses = 64;

  // Sub-states (the in-game sub-states' numbers).
  enum SubState : int32_t {
    kSubLoading = 0,
    kSubPlaying = 1,
    kSubPause = 2,
    kSubDying = 3,
    kSubDeathScreen = 4,
    kSubGuiOnly = 5,
    kSubTutorial = 6,
    kSubMainMenu = 7,
    kSubPresentation = 8,
    kSubLevelEnd = 9,
    kSubPractice = 10,
    kSubShowcase = 11,
    kSubArenaMenu = 12,
    kSubContinueMenu = 13,
    kSubCredits = 14,
    kSubWeaponScreen = 15,
  };

  // level -1 continues from the checkpoint file; reloadMenuSprites reloads the main menu's sprite
  // banks when the menu level loads (a return from a level).
  GameplayState(int32_t level, bool menuLevel, bool reloadMenuSprites);
  ~GameplayState() override;

  void Enter() override;
  void Update(int32_t dtMs) override;
  void Render() override;
  ScriptHost* GetScriptHost() override { return &m_scriptHost; }
  void OnHook() {}

  // ---- Staged loading (LevelLoading.cpp) ----
  // Runs the current stage; a finished stage advances (stage + 1, done + 1, cursor 0); then the
  // progress bar and the tip timer.
  void LoadLevelStep(int32_t dtMs);
  void RenderLoading();
  // The loading-image bank of this level and language; -1 when it falls outside the bank table.
  static int32_t LoadingImageBank(int32_t level, bool menuLevel, int32_t language, bool highRes);

  // ---- Level step and render (LevelUpdate.cpp) ----
  // Parent-first update order with the hero's objects last. False (logged) when parent links
  // form a cycle: the order is left as the last pass made it.
  bool BuildUpdateOrder();
  void UpdatePlaying(int32_t dtMs);
  void RenderPlaying();
  void RenderHud();
  // The part of a drawn frame the simulation reads back (poses, root motion, dummies, the camera
  // on an animated placement), for frames that are not drawn.
  void PrepareUndrawnFrame() override;
  void PlaceAttachedCamera();
  void PrepareLevelModels();
  void DrawLoadingImageFade();

  // ---- In-game sub-states used by the level end ----
  // Starts the level end: the next level (-1 the menu level, or the checkpoint), and whether
  // the completion report is due. The hero's control goes off and the HUD fades to black.
  void BeginLevelEnd(int32_t nextLevel, int32_t flag);
  void UpdateLevelEnd(int32_t dtMs);
  // Unless the arena screen is up: keeps the arena level for it, resets the input, enters the
  // arena sub-state and pushes the arena entry screen over a dimmed HUD.
  void GoToArena(int32_t arenaLevel);
  int32_t GetArenaLevel() const { return m_arenaLevel; }
  void SetCinematicLoop(LevelObject* target, int32_t startMs, int32_t endMs, int32_t blendMs, int32_t count);
  // ---- Collectable showcase (sub-state 11) ----
  // Enters the showcase sub-state and starts the showcase (nothing when already in it); a skip
  // requested before the start closes it at once.
  void StartShowcase(int32_t kind, int32_t stat, int32_t definitionId);
  // The HUD's skip of the pickup cinematic.
  void SkipShowcase();
  // Set by a pickup that is about to open the showcase; the showcase clears it when it closes.
  void SetPickupCinematic(bool on) { m_pickupCinematic = on; }
  bool IsPickupCinematic() const { return m_pickupCinematic; }
  CollectableShowcase& GetShowcase() { return m_showcase; }
  // The tutorial hint, stepped and drawn in the tutorial sub-state.
  HintPopup& GetHintPopup() { return *m_hint; }

  // ---- Read-outs ----
  int32_t GetLoadingStage() const { return m_loadingStage; }
  int32_t GetLoadingCursor() const { return m_loadingCursor; }
  int32_t GetTotalSteps() const { return m_totalSteps; }
  int32_t GetDoneSteps() const { return m_doneSteps; }
  float GetLoadTime() const { return m_loadTime; }
  const SpriteBar& GetLoadingBar() const { return m_loadingBar; }
  int32_t GetTipTextId() const { return m_tipTextId; }
  int32_t GetTapWaitTime() const { return m_tapWaitTime; }
  int32_t GetLoadingImage() const { return m_loadingImage; }
  int32_t GetLoadingImageTime() const { return m_loadingImageTime; }
  bool IsLoadingImageShown() const { return m_loadingImage >= 0; }
  // The pause menu over the level (unless it is already up); HudOut also slides the HUD out.
  void OpenPauseMenu();
  void OpenPauseMenuHudOut();

  // ---- In-game sub-states (GameplaySubStates.cpp) ----
  // Screens the sub-states push.
  enum ScreenId : int32_t {
    kPauseScreen = 3,
    kCheatScreen = 5,
    kConfirmScreen = 7,
    kWeaponScreen = 9,
    kCreditsScreen = 18,
    kArenaScreen = 19,
    kFinishScreen = 20,
  };
  // The dying hero's retry dialog: the first answer revives, the second goes to the menu level.
  static constexpr int32_t kRetryAnswer = 1;
  static constexpr int32_t kMenuAnswer = 0;
  static constexpr int32_t kMenuFadeMs = 500;
  static constexpr float kMenuFadeAlpha = 0.8f;
  static constexpr int32_t kTutorialDefaultMs = 2000;
  // Back to play from a menu sub-state: fade out, re-equip the hero's weapons.
  void Resume();
  // The weapon screen over the level, the HUD slid out.
  void OpenWeaponScreen();
  bool IsWeaponScreenOpen() const { return m_subState == kSubWeaponScreen; }
  void ShowCredits();
  // A level script's still picture (sub-state 8), unless one runs.
  void ShowPresentation(int32_t n);
  Presentation& GetPresentation() { return m_presentation; }
  // A tutorial pause: the level slows to a stop over the duration, then waits for the gestures
  // (kind 1 held, 6 right, 7 left, 8 up, 9 down, other any) on up to two HUD controls (-1 none).
  void ShowTutorial(int32_t textId, int32_t durationMs, bool fade, int32_t control1, int32_t gesture1,
                    int32_t control2, int32_t gesture2, int32_t hintKind);
  void HideTutorial();
  bool IsTutorialInputDone(int32_t dtMs);
  // The tutorial's hint and clock run: the HUD is not sliding, or the mini-game prompt is up.
  bool TutorialHintRuns() const;
  // The combo practice of the menu level (sub-state 10) and its hint's phases.
  void EnterPractice();
  void LeavePractice();
  void StartPracticeHint();
  int32_t GetPracticePhase() const { return m_practicePhase; }
  float GetPracticeValue() const { return m_practiceValue; }
  void DimMenuBackground();
  void UndimMenuBackground();
  uint8_t GetDeathMenu() const { return m_deathMenu; }
  int32_t GetTutorialElapsed() const { return m_tutorial.elapsed; }
  int32_t GetTutorialDuration() const { return m_tutorial.duration; }
  bool IsTutorialSettling() const { return m_tutorial.settle != 0; }
  Material* GetBloodMaterial() const { return m_bloodMaterial; }
  StateMachineLibrary* GetStateMachineLibrary() const { return m_library; }
  // The practice screen's moves list: its displayed row, paging and row count.
  ComboListView& GetComboList() { return m_comboList; }
  int32_t GetComboRow() const { return m_comboList.GetRow(); }
  void PrevComboRow() { m_comboList.PrevRow(); }
  void NextComboRow() { m_comboList.NextRow(); }
  int32_t GetComboRowCount() const { return m_comboList.GetRowCount(); }
  // The practice screen's weapon set: the hero takes it and the moves list is rebuilt from it.
  void SelectComboWeaponSet(int32_t set);
  const std::vector<LevelObject*>& GetUpdateOrder() const { return m_updateOrder; }
  bool GetReloadMenuSprites() const { return m_reloadMenuSprites; }
  bool IsContinue() const { return m_continue; }
  bool IsBannerShown() const { return m_bannerShown != 0; }
  GamePlayUI* GetHud() const { return m_hud; }
  int32_t GetStartWeaponSet() const { return m_startWeaponSet; }
  void SetStartWeaponSet(int32_t set) { m_startWeaponSet = set; }
  int32_t GetLevelEndNext() const { return m_levelEndNext; }
  int32_t GetLevelEndTime() const { return m_levelEndTime; }
  // Whether this state set up the level that runs now (it entered last); only that state tears
  // the level-wide globals down.
  bool OwnsLevel() const { return s_levelOwner == this; }

 private:
  // The level-wide part of the teardown: objects, managers, tables, the HUD, the caches.
  void TearDownLevel();
  static inline GameplayState* s_levelOwner = nullptr;
  bool RunLoadingStage(int32_t dtMs);
  void LoadLevelFile();
  void LoadLevelProgress(int32_t dtMs);
  void WrapTip(int32_t textId);
  void StartPlay();
  void UpdateCinematicLoopAndScript(int32_t scaledDt);
  void DrawSpriteBank(int32_t bank, bool halfScale);
  // Sub-state steps and draws (GameplaySubStates.cpp).
  void UpdatePause(int32_t dtMs);
  void UpdateDying(int32_t dtMs);
  void UpdateDeathScreen(int32_t dtMs);
  void UpdateTutorial(int32_t dtMs);
  void UpdatePractice(int32_t dtMs);
  void UpdateCredits(int32_t dtMs);
  void RenderDeath();
  void RenderDeathScreen();
  void RenderTutorial();
  void RenderPractice();
  void RenderMenuOverlay();
  // The GUI screens in a 2D pass.
  void DrawGuiPass();
  // The hero alone over what was drawn: its model and weapons, then the blood particles.
  void DrawHeroOnTop();

  struct TutorialRecord {
    int32_t textId = -1;
    int32_t duration = kTutorialDefaultMs;
    int32_t elapsed = 0;
    int32_t controls[2] = {-1, -1};
    int32_t gestures[2] = {0, 0};
    int32_t hintKind = 0;
    uint8_t settle = 0;
  };
  TutorialRecord m_tutorial;
  uint8_t m_deathMenu = 0;
  int32_t m_practicePhase = 0;
  float m_practiceValue = 0.0f;
  int32_t m_arenaLevel = -1;
  // The menu level's sub-state: the level behind the menus, and the main menu back when popped
  // (GameplayMenus.cpp).
  void UpdateMainMenu(int32_t dtMs);

  int32_t m_bannerShown = 0;
  GamePlayUI* m_hud = nullptr;
  StateMachineLibrary* m_library = nullptr;  // owned
  ComboListView m_comboList;
  std::vector<LevelObject*> m_updateOrder;
  ProjectilePool* m_projectilePool = nullptr;
  TrailPool* m_trailPool = nullptr;
  DinamicModelMgr* m_dinamicModelMgr = nullptr;
  BlobSystem* m_blobSystem = nullptr;
  ScriptHost m_scriptHost;
  int32_t m_startWeaponSet = -1;
  bool m_continue = false;
  int32_t m_loadingStage = 0;
  int32_t m_loadingCursor = 0;
  int32_t m_totalSteps = 0;
  int32_t m_doneSteps = 0;
  SpriteBar m_loadingBar;
  TextLayout m_tipLayout;
  const char* m_tipText = nullptr;
  int32_t m_tipTextId = -1;
  float m_loadTime = 0.0f;
  float m_previousLoadTime = 0.0f;
  Material* m_bloodMaterial = nullptr;
  bool m_reloadMenuSprites = false;
  // Level end.
  int32_t m_levelEndNext = 0;
  int32_t m_levelEndTime = 0;
  uint8_t m_reportPending = 0;
  // 1 while the level end's black is lifted for a trophy popup, 2 while it falls again.
  uint8_t m_popupLift = 0;
  static constexpr int32_t kPopupLiftMs = 400;
  // Loading image fading out after the tap, and the tap wait of stage 14.
  int32_t m_loadingImage = -1;
  int32_t m_loadingImageTime = 0;
  int32_t m_tapWaitTime = 0;
  // Cinematic loop.
  int32_t m_loopStart = 0;
  int32_t m_loopEnd = 0;
  int32_t m_loopBlend = 0;
  int32_t m_loopCount = 0;
  // The level file entry was missing: the menu level is loaded instead.
  bool m_levelMissing = false;
  CollectableShowcase m_showcase;
  Presentation m_presentation;
  std::unique_ptr<HintPopup> m_hint;
  bool m_pickupCinematic = false;
  bool m_showcaseSkip = false;
};

// The current game state as a gameplay state; null when the current state is another kind.
GameplayState* GetCurrentGameplayState();
bool IsMenuLevel();
void CountArenaWave();
void ResetArenaWaveCount();
void SetActorsClipping(bool flag);
void SetWaterDamageTaken();
void ClearNoDamageFlags();
int32_t CountMainCharacterHurt();
// The hero died: the gameplay state enters its dying sub-state (once) and the HUD goes at once.
void BeginPlayerDeath();
// Ends the level (the scripts' FinishLevel and FinishArena): straight to the level end towards
// the next level, or, for an arena or a return with a checkpoint to continue from, the finish
// screen with its choice. Nothing while that screen is up.
void EndLevel(int32_t nextLevel, bool arena);
// Enter the input state's reset: every touch slot released and the keys cleared.
void ResetGameInput();
void ClearCinematicLoop();
// Every enabled level object gets three updates of ms / 3, whatever its wants-update byte.
void FastForwardLevelObjects(int32_t ms);
