// GameApp: the game's application object. It owns the input state and the touch manager,
// ticks the game (render first, then fixed 40 ms simulation steps, at most 3 a tick, a
// remainder under 40 ms carried to the next tick), serves the main thread's touch and memory
// calls through thread-safe queues and flags, and steps the device-information sequence.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/Application.h"

class InputState;
class TouchManager;
class Scene;
class RenderDriver;
class Sprite;
class TextTable;
class FontSet;
class PackArchive;
class Camera;
class DebugMenu;
class ArcnetSereverConfig;
class UserInfoComponent;
class UserInfoObserver;

class GameApp : public Application {
 public:
  static constexpr int32_t kStepMs = 40;
  static constexpr int kMaxStepsPerTick = 3;
  static constexpr int32_t kMemoryWarningIntervalMs = 10000;
  // A device-information request that has had no answer for this long ends the sequence.
  static constexpr int32_t kOnlineAnswerTimeoutMs = 15000;
  static constexpr int32_t kSpriteBankCount = 150;
  static constexpr int32_t kAchievementImageCount = 106;

  GameApp();
  ~GameApp() override;

  static GameApp* GetInstance();

  void Init() override;
  void Shutdown() override;
  void Tick() override;
  // Game thread (the shell hands focus changes over to it).
  void OnWillResignActive() override;
  void OnDidBecomeActive() override;
  // Saves the settings.
  void OnQuit() override;
  // Any thread: notes the time and sets the purge flag (atomics).
  void OnMemoryWarning() override;
  void OnKeyDown(int key) override;
  void OnKeyUp(int key) override;
  // Main thread: append to the input state's touch ring.
  void OnTouchMoved(uint32_t touchId, int x, int y) override;
  void OnTouchBegan(uint32_t touchId, int x, int y) override;
  void OnTouchEnded(uint32_t touchId, int x, int y) override;
  void ReleaseTouch(uint32_t touchId) override;
  bool IsNotPaused() override;
  bool CanRotateScreen() override;

  // Off: a tick steps the game but neither draws nor presents its frame (the shell's
  // headless --no-drawing, which measures the simulation alone); it still prepares what the
  // steps read back from a drawn frame, so the game plays the same.
  void SetDrawing(bool on) { m_drawing = on; }
  // The two halves of a tick.
  void RenderFrame();
  // The collision world's debug lines when the debug menu asks for them.
  void DrawCollisionDebug(RenderDriver* driver);
  void UpdateStep();
  // One state of the device and user information sequence; 5 when finished.
  void StepOnlineInfo();
  void PauseIfPlaying();
  // The settings file ("savesettings"); false (logged) when it could not be written.
  bool SaveSettings();
  // Reads the settings file (or makes and saves the defaults): the language and the sound
  // volumes take its values. 1 when the file was read.
  int LoadSettings();
  // Whether the shell may follow the device into the other landscape orientation.
  static bool IsAutoRotateOn();

  Scene* GetScene() const { return m_scene; }
  // Takes ownership (the previous one is deleted).
  void SetScene(Scene* scene);
  Camera* GetCamera() const { return m_camera; }
  void SetCamera(Camera* camera);
  DebugMenu* GetDebugMenu() const { return m_debugMenu; }
  void SetDebugMenu(DebugMenu* menu);
  // Opens "models", "anims" and "gameTextures" (their "@2x" twins with hiRes) and publishes them
  // to the model cache, the animation cache and the texture library.
  void OpenEnginePacks(bool hiRes);
  PackArchive* GetModelPack() const { return m_modelPack; }
  PackArchive* GetAnimationPack() const { return m_animationPack; }
  PackArchive* GetTexturePack() const { return m_texturePack; }
  // The achievement image table from the "achievements" pack, in pairs.
  void LoadAchievementImages();
  InputState* GetInputState() const { return m_input; }
  TouchManager* GetTouchManager() const { return m_touchManager; }
  int32_t GetLanguage() const { return m_language; }
  void SetLanguage(int32_t index);
  static int32_t GetSystemLanguageIndex();
  int32_t GetXprLanguage() const;
  int32_t GetSocialLanguage() const;
  void SetInputEnabled(bool enabled);
  void SetFpsAveraging(bool on);
  const char* GetVersionText() const { return m_versionText ? m_versionText : ""; }
  bool IsPurgePending() const { return m_purgePending.load(); }

  // The sprite bank table: kSpriteBankCount owned entries, null until Init.
  Sprite** GetSpriteBanks() const { return m_spriteBanks; }
  // The achievement image table: kAchievementImageCount owned entries, null until the boot
  // state creates it.
  Sprite** GetAchievementImages() const { return m_achievementImages; }
  // Makes the achievement image table, all null (the banks of an earlier one are deleted).
  Sprite** CreateAchievementImages();
  // Deletes every bank of a table of `count` entries (index order), then the table.
  static void ReleaseSpriteTable(Sprite**& table, int32_t count);
  // The localised texts and the fonts: made by the boot state, loaded by SetLanguage.
  TextTable* GetTextTable() const { return m_textTable; }
  FontSet* GetFontSet() const { return m_fontSet; }
  void CreateTextResources();

  int32_t m_frameSimTime = 0;
  int32_t m_stepLength = kStepMs;
  int32_t m_lastUpdateTime = 0;
  int32_t m_lastFrameTime = 0;
  int32_t m_totalSimTime = 0;
  int32_t m_framesPerSecond = 0;
  int32_t m_language = 0;
  bool m_fpsAveraging = false;
  int32_t m_fpsWindowRemaining = 1000;
  int32_t m_fpsWindowSum = 0;
  int32_t m_fpsWindowCount = 0;
  int32_t m_onlineWaitStart = 0;
  bool m_onlineWaiting = false;
  bool m_drawing = true;

 private:
  std::atomic<bool> m_purgePending{false};
  // The time of the last warning acted on; kNoWarningYet before the first (the wrapping clock
  // may read any value, so 0 cannot stand for "never").
  static constexpr int64_t kNoWarningYet = INT64_MIN;
  std::atomic<int64_t> m_lastMemoryWarningTime{kNoWarningYet};
  InputState* m_input = nullptr;
  TouchManager* m_touchManager = nullptr;
  Scene* m_scene = nullptr;
  Camera* m_camera = nullptr;
  DebugMenu* m_debugMenu = nullptr;
  PackArchive* m_modelPack = nullptr;
  PackArchive* m_animationPack = nullptr;
  PackArchive* m_texturePack = nullptr;
  char* m_versionText = nullptr;
  Sprite** m_spriteBanks = nullptr;
  Sprite** m_achievementImages = nullptr;
  TextTable* m_textTable = nullptr;
  FontSet* m_fontSet = nullptr;
  void ReleaseEnginePacks();
  // The current state is a level in play with no cinematic and no loading image up.
  bool IsPlayingWithoutOverlay();
  // The device-information sequence's components, alive from its state 0 to its state 4.
  void WaitForOnlineAnswer(int32_t waitingState);
  UserInfoObserver* m_onlineObserver = nullptr;
  ArcnetSereverConfig* m_serverConfig = nullptr;
  UserInfoComponent* m_userInfo = nullptr;
  char m_onlineLanguage[10] = {};
};

// 1 during rendering and the first simulation step of a tick; the profiler times only then.
extern uint8_t g_firstStep;
// The time taken at each tick after rendering, and the frame rate of the last render.
extern int32_t g_tickTime;
extern int32_t g_instantFrameRate;
// 1 oldest devices, 2 second generation, 4 any other.
extern int32_t g_deviceClass;
// The device-information sequence's state, 0 to 5.
extern int32_t g_onlineInfoState;
// The menu buttons' click lock, in frames (set from the main thread when touches are
// cancelled, counted down by the buttons).
extern std::atomic<int32_t> g_menuClickLock;

// Locks menu clicks for 10 frames.
void LockMenuClicks();
int32_t GetHudLayoutIndex();
