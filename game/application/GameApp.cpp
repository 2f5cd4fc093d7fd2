// GameApp: construction, the tick, lifecycle and touch entry points, languages, and the
// device-information sequence.
#include "game/application/GameApp.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/EngineHooks.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "game/application/BootState.h"
#include "game/application/DebugMenu.h"
#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/application/ProfilerOverlay.h"
#include "game/application/GameState.h"
#include "game/application/SaveFiles.h"
#include "game/application/ShellBridge.h"
#include "game/application/StateManager.h"
#include "core/PackArchive.h"
#include "game/characters/BlobSystem.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/menus/CheatState.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/sound/SoundDef.h"
#include "game/interface/input/InputState.h"
#include "game/interface/menus/GuiManager.h"
#include "game/script/ScriptHost.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/TextTable.h"
#include "game/sound/SoundMgr.h"
#include "TONO/TonoIphone.h"
#include "online/arcnet/ArcnetSereverConfig.h"
#include "online/arcnet/UserInfoComponent.h"
#include "online/arcnet/UserInfoObserver.h"
#include "host/Clock.h"
#include "render/RenderDriver.h"
#include "render/Material.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "scene/Camera.h"
#include "scene/ModelCache.h"
#include "scene/Scene.h"

// Runs the game from one object: the constructor queues the boot state, and each tick draws the
// frame, catches the simulation up with the clock in fixed steps, then handles a pending memory
// purge and one state of the online sequence. Each step flows from the input state through the
// touch manager and the debug menu to the state manager. Scene, camera, packs, sprite tables and
// text resources are owned here through raw pointers, which are nulled on release so that a later
// release finds nothing. A memory warning only raises an atomic flag, and the next tick does the
// work.
uint8_t g_firstStep = 0;
int32_t g_tickTime = 0;
int32_t g_instantFrameRate = 0;
int32_t g_deviceClass = 4;
int32_t g_onlineInfoState = 0;
std::atomic<int32_t> g_menuClickLock{0};

namespace {
GameApp* s_instance = nullptr;

// Differences of the wrapping 32-bit millisecond clock.
int32_t Diff(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Null when there is no platform object yet, so callers test the result before drawing or purging.
RenderDriver* Driver() { return g_platform ? g_platform->m_renderDriver : nullptr; }

// The device-information sequence's banners go to standard output, each on a line of its own
// (without the newline they glued onto the next line of the log).
void PrintBanner(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  // Flushed so that a banner is written out at once, even when standard output is buffered.
  std::fflush(stdout);
}
const char* const kBannerCase1 = "!!!!!!!!!!!! SendAppleUserInfo case 1!!!!!!!!!!!!!!!!!!";
const char* const kBannerCase3 = "!!!!!!!!!!!! SendAppleUserInfo case 3 !!!!!!!!!!!!!!!!!!";
}  // namespace

void LockMenuClicks() { g_menuClickLock = 10; }
int32_t GetHudLayoutIndex() { return 27; }

GameApp::GameApp() {
  // Published first, so that anything constructed below can already reach the application through
  // GetInstance.
  s_instance = this;
  m_input = new InputState;
  m_touchManager = new TouchManager(m_input);
  const int32_t now = host::NowMs();
  Random::Seed(now);
  // Starting from the current time keeps the first tick from counting the clock's whole reading as
  // elapsed time.
  m_lastUpdateTime = now;
  StateManager::Reset();
  StateManager::SetNextState(new BootState);
}

// Also runs after Shutdown, which nulls what it deletes, so those deletes and table releases then
// do nothing.
GameApp::~GameApp() {
  delete m_userInfo;
  delete m_serverConfig;
  // The observer goes after the two components that were registered with its pointer.
  delete m_onlineObserver;
  delete m_touchManager;
  delete m_input;
  delete[] m_versionText;
  ReleaseSpriteTable(m_achievementImages, kAchievementImageCount);
  ReleaseSpriteTable(m_spriteBanks, kSpriteBankCount);
  delete m_fontSet;
  delete m_textTable;
  delete m_debugMenu;
  delete m_camera;
  delete m_scene;
  ReleaseEnginePacks();
  // Only the published instance withdraws itself; a different object registered later stays
  // reachable.
  if (s_instance == this) s_instance = nullptr;
}

GameApp* GameApp::GetInstance() { return s_instance; }

void GameApp::Init() {
  // The default stands for a missing platform and for each machine name not matched below.
  g_deviceClass = 4;
  if (g_platform) {
    InternedString machine = g_platform->GetMachineName();
    const char* m = machine.c_str() ? machine.c_str() : "";
    if (!strcasecmp(m, "iPhone1,1") || !strcasecmp(m, "iPod1,1")) g_deviceClass = 1;
    else if (!strcasecmp(m, "iPhone1,2") || !strcasecmp(m, "iPod2,1")) g_deviceClass = 2;
  }
  // The engine drops mesh source data on the newer devices; it learns the class from here.
  EngineHooks::SetDeviceClass(g_deviceClass);
  // The version text: at most 99 bytes of the bundle's "version" file; empty when missing.
  char version[100] = {};
  FileStream file;
  if (file.Open(InternedString("version"), FileStream::kRead)) {
    // Reads one byte less than the buffer holds, leaving room for the terminator; a failed or
    // empty read gives n of 0 or less and ends the text at index 0.
    int32_t n = file.Read(version, static_cast<int32_t>(sizeof version - 1));
    version[n > 0 ? n : 0] = '\0';
  } else {
    Log("application: the bundle has no \"version\" file");
  }
  size_t len = std::strlen(version);
  // The baker ends the text with a line end: a file without one is empty or cut short.
  if (file.IsOpen() && (len == 0 || version[len - 1] != '\n'))
    Log("application: the bundle's \"version\" file is %s", len == 0 ? "empty" : "cut short (no line end)");
  while (len > 0 && (version[len - 1] == '\n' || version[len - 1] == '\r')) version[--len] = '\0';
  // The old text and, below, the old bank table are released first, so a repeated Init does not
  // leak them.
  delete[] m_versionText;
  // The size comes from the trimmed length: a file holding "1.2" and a line end gives len 3 and 4
  // bytes with the terminator.
  m_versionText = new char[len + 1];
  if (m_versionText) std::memcpy(m_versionText, version, len + 1);

  ReleaseSpriteTable(m_spriteBanks, kSpriteBankCount);
  // The trailing parentheses zero the table, which ReleaseSpriteTable needs because it deletes
  // each entry, loaded or not.
  m_spriteBanks = new Sprite*[kSpriteBankCount]();

  SoundMgr* sound = SoundMgr::GetInstance();
  sound->InitEngine();
  // The settings' values (their defaults until the boot state reads the file), never silence.
  sound->SetGroupVolume(1, g_settings.musicVolume);
  sound->SetGroupVolume(2, g_settings.effectsVolume);
}

// Rendering comes before the steps, so a frame shows the state the previous tick left. The clock
// is read after presenting, which puts the time spent drawing into the elapsed time that the steps
// below consume.
void GameApp::Tick() {
  // Stays 1 through rendering and the first step; a tick too short for any step leaves it at 1.
  g_firstStep = 1;
  if (m_drawing) {
    RenderFrame();
    if (g_platform) g_platform->PresentFrame();
  } else {
    StateManager::PrepareUndrawnFrame();
  }

  const int32_t now = host::NowMs();
  int32_t elapsed = Diff(now, m_lastUpdateTime);
  // A clock that moved backwards yields no steps instead of a negative backlog.
  if (elapsed < 0) elapsed = 0;
  const int32_t delta = Diff(now, m_lastFrameTime);
  if (!m_fpsAveraging) {
    // The divisor is held to at least 1, so equal readings give 1000 rather than a division by
    // zero; a 16 ms frame gives 62.
    m_framesPerSecond = 1000 / (delta > 1 ? delta : 1);
  } else {
    // Averaging publishes a new rate only when about a second has been used up: 30 frames summing
    // to 1020 ms bring the remainder to -20 and give 30 * 1000 / 1020 = 29. Until then the
    // previous rate stays.
    m_fpsWindowSum += delta;
    m_fpsWindowCount += 1;
    m_fpsWindowRemaining -= delta;
    if (m_fpsWindowRemaining <= 0) {
      m_framesPerSecond = m_fpsWindowSum > 0 ? m_fpsWindowCount * 1000 / m_fpsWindowSum : 0;
      m_fpsWindowRemaining = 1000;
      m_fpsWindowSum = 0;
      m_fpsWindowCount = 0;
    }
  }
  g_tickTime = now;
  m_frameSimTime = 0;
  m_lastUpdateTime = now;
  m_lastFrameTime = now;

  int32_t remaining = elapsed;
  int32_t carry = 0;
  int steps = 0;
  // Turns elapsed time into 40 ms steps. With 130 ms, three steps leave 10, which is carried over.
  // With 170 ms, three steps leave 50, a further step is refused by the limit, and the 50 ms are
  // dropped. The remainder test comes first, so a leftover under 40 ms survives even after the
  // third step.
  for (;;) {
    if (remaining < kStepMs) {
      carry = remaining;
      break;
    }
    if (steps == kMaxStepsPerTick) {
      carry = 0;  // a stall: the backlog is dropped
      break;
    }
    // Input is brought up to date before the step and its step touches are cleared after it, so a
    // second step in the same tick does not see the first one's touches again.
    m_input->Update(m_totalSimTime, m_stepLength);
    UpdateStep();
    m_input->ClearStepTouches();
    // The game clocks advance by m_stepLength while the backlog shrinks by kStepMs, so a different
    // m_stepLength changes how fast game time runs against real time, not how many steps are
    // taken.
    m_frameSimTime += m_stepLength;
    m_totalSimTime += m_stepLength;
    g_firstStep = 0;
    remaining -= kStepMs;
    ++steps;
  }
  // Moving the last update time back by the carry makes the next tick count those milliseconds
  // again: 10 carried and 35 new ones make 45, enough for one step.
  m_lastUpdateTime = Diff(m_lastUpdateTime, carry);

  // The exchange takes and clears the flag in one operation, so a warning arriving during the
  // purge raises it again for the next tick. Purging here, after the steps, keeps it out of
  // rendering and simulation.
  if (m_purgePending.exchange(false)) {
    if (RenderDriver* driver = Driver()) driver->ResetRenderLists();
    // The keys reload when an animation next plays.
    AnimationCache::UnloadKeys();
    if (m_scene) m_scene->ReleaseMemory();
    if (GameState* state = StateManager::GetCurrentState()) {
      ScriptHost* host = state->GetScriptHost();
      if (host) host->CollectGarbage();
    }
  }
  // One state per tick: the sequence never holds a frame up.
  if (g_onlineInfoState != 5) StepOnlineInfo();
}

// The touch manager goes first so that the menu and the current state work with this step's
// touches.
void GameApp::UpdateStep() {
  m_touchManager->Update();
  if (m_debugMenu) m_debugMenu->Update();
  StateManager::Update(m_stepLength);
}

// The collision world's debug view over the frame, in 3D: while the debug menu's option word
// asks for it (bit 12), or while its "Draw collisions" option has picked a mode.
void GameApp::DrawCollisionDebug(RenderDriver* driver) {
  CollisionWorld* world = CollisionWorld::Peek();
  if (!driver || !world || !m_debugMenu) return;
  if (!((m_debugMenu->m_optionWord >> 12) & 1u) && CollisionWorld::GetDebugMode() == CollisionWorld::kDebugOff) return;
  // The lines need the 3D mode; 2D is restored only if it was active, so the caller's mode is
  // unchanged.
  const bool was2D = driver->End2D();
  world->DrawDebug(CollisionWorld::kDebugDrawDistance);
  if (was2D) driver->Begin2D();
}

void GameApp::RenderFrame() {
  RenderDriver* driver = Driver();
  if (driver) driver->BeginFrame();
  StateManager::Render();
  DrawCollisionDebug(driver);
  GetShellBridge()->DrawShellViews();
  const int32_t now = host::NowMs();
  // g_tickTime still holds the previous tick's reading here, because Tick replaces it after
  // rendering. The measured span therefore covers that tick's steps and this frame's drawing.
  const int32_t since = Diff(now, g_tickTime);
  g_instantFrameRate = 1000 / (since > 1 ? since : 1);
  // Runs before the overlay is drawn, and after the instant rate it may depend on has been set.
  ProfilerOverlay::CaptureSlowFrame();
  if (m_debugMenu && driver) {
    // The overlay is 2D over the finished frame.
    driver->Begin2D();
    ProfilerOverlay::Draw(m_debugMenu);
    driver->End2D();
  } else if (m_debugMenu) {
    // Without a driver nothing can be drawn, but the menu's lines are still built.
    ProfilerOverlay::BuildLines(m_debugMenu);
  }
  if (driver) driver->EndFrame();
}

void GameApp::OnMemoryWarning() {
  const int32_t now = host::NowMs();
  // Held in 64 bits so that the "no warning yet" value lies outside anything the 32-bit clock can
  // read. After a warning acted on at 5000, one at 9000 is ignored and one at 15000 is due.
  int64_t last = m_lastMemoryWarningTime.load();
  const bool due = last == kNoWarningYet || Diff(now, static_cast<int32_t>(last)) >= kMemoryWarningIntervalMs;
  // Only one of several racing warnings wins the time slot.
  if (due && m_lastMemoryWarningTime.compare_exchange_strong(last, now)) m_purgePending = true;
}

void GameApp::OnWillResignActive() {
  // Touches, keys and the click lock are handled even when the game is already inactive; the test
  // below guards only the movie and the sound, so a repeated call does not pause them twice.
  m_input->ResetTouches(true);
  m_input->ClearKeys();
  LockMenuClicks();
  if (g_platform && g_platform->m_inactive) return;
  if (GetShellBridge()->IsMovieActive()) GetShellBridge()->SuspendMovie();
  SoundMgr::GetInstance()->PauseAll();
  tono::TonoIphone::ApplicationWillResignActive();
  if (g_platform) g_platform->m_inactive = true;
}

void GameApp::OnDidBecomeActive() {
  // Ignores an activation that had no matching resign, such as one at launch.
  if (g_platform && !g_platform->m_inactive) return;
  if (GetShellBridge()->IsMovieActive()) GetShellBridge()->ResumeMovieAfterSuspend();
  tono::TonoIphone::ApplicationDidBecomeActive();
  SoundMgr::GetInstance()->ResumeAll();
  if (g_platform) g_platform->m_inactive = false;
  // The player comes back to a pause menu instead of running play. The test also proves that the
  // current state is a gameplay state, which the cast relies on.
  if (IsPlayingWithoutOverlay()) static_cast<GameplayState*>(StateManager::GetCurrentState())->OpenPauseMenuHudOut();
}

void GameApp::OnQuit() { SaveSettings(); }

bool GameApp::SaveSettings() { return ::SaveSettings(); }

int GameApp::LoadSettings() {
  // The system language is the boot state's second choice, applied there.
  const int read = ::LoadSettings(-1);
  m_language = g_settings.language;
  return read;
}

void GameApp::SetScene(Scene* scene) {
  // Setting the same object again must not delete it; null is accepted and just drops the old one.
  // SetCamera and SetDebugMenu follow the same rule.
  if (scene != m_scene) delete m_scene;
  m_scene = scene;
}

void GameApp::SetCamera(Camera* camera) {
  if (camera != m_camera) delete m_camera;
  m_camera = camera;
}

void GameApp::SetDebugMenu(DebugMenu* menu) {
  if (menu != m_debugMenu) delete m_debugMenu;
  m_debugMenu = menu;
}

void GameApp::OpenEnginePacks(bool hiRes) {
  // The old packs are withdrawn and deleted first, so switching resolution leaves no cache
  // pointing at them.
  ReleaseEnginePacks();
  struct {
    PackArchive** pack;
    const char* name;
  } packs[] = {{&m_modelPack, hiRes ? "models@2x" : "models"},
               {&m_animationPack, hiRes ? "anims@2x" : "anims"},
               {&m_texturePack, hiRes ? "gameTextures@2x" : "gameTextures"}};
  for (auto& p : packs) {
    *p.pack = new PackArchive;
    // A missing pack stays closed; its users find nothing in it.
    if (!(*p.pack)->Open(InternedString(p.name))) Log("application: no \"%s\" pack", p.name);
  }
  // Published after the loop, once each pack has been opened or has failed to open; a failed one
  // is still a valid object, not null.
  ModelCache::SetPack(m_modelPack);
  AnimationCache::SetPack(m_animationPack);
  TextureLibrary::SetPack(m_texturePack);
  TextureLibrary::SetNoLoad(false);
}

void GameApp::ReleaseEnginePacks() {
  // A cache is unhooked only if it still uses this object's pack, and before the pack is deleted,
  // so it never keeps a dangling pointer while another owner's pack stays in place.
  if (ModelCache::GetPack() == m_modelPack) ModelCache::SetPack(nullptr);
  if (AnimationCache::GetPack() == m_animationPack) AnimationCache::SetPack(nullptr);
  if (TextureLibrary::GetPack() == m_texturePack) TextureLibrary::SetPack(nullptr);
  delete m_modelPack;
  m_modelPack = nullptr;
  delete m_animationPack;
  m_animationPack = nullptr;
  delete m_texturePack;
  m_texturePack = nullptr;
}

void GameApp::LoadAchievementImages() {
  // Made before the pack is opened, so a missing pack leaves a table of null entries rather than
  // no table.
  Sprite** table = CreateAchievementImages();
  ResourcePack pack;
  if (!pack.Open("achievements")) {
    Log("application: no \"achievements\" pack");
    return;
  }
  // Loads the half-open range j to j + 2; the count of 106 is even, so the last pair is 104 and
  // 105 and the range never passes the end.
  for (int32_t j = 0; j < kAchievementImageCount; j += 2) LoadSpritesFromPack(&pack, table, kAchievementImageCount, j, j + 2);
  pack.Close();
}

bool GameApp::IsAutoRotateOn() { return g_settings.autoRotate != 0; }

// The key code is dropped: any key is queued as key 0, on press and release alike.
void GameApp::OnKeyDown(int) { m_input->QueueKeyDown(0); }
void GameApp::OnKeyUp(int) { m_input->QueueKeyUp(0); }

void GameApp::OnTouchBegan(uint32_t touchId, int x, int y) {
  m_input->PushTouchBegan(touchId, x, y);
}
void GameApp::OnTouchMoved(uint32_t touchId, int x, int y) {
  m_input->PushTouchMoved(touchId, x, y);
}
void GameApp::OnTouchEnded(uint32_t touchId, int x, int y) {
  m_input->PushTouchEnded(touchId, x, y);
}
void GameApp::ReleaseTouch(uint32_t touchId) { m_input->ReleaseTouch(touchId); }

// Outside gameplay the answer is true; within it, sub-states 2 and 7 count as paused.
bool GameApp::IsNotPaused() {
  if (StateManager::GetCurrentKind() != GameState::kGameplay) return true;
  const int32_t sub = StateManager::GetSubState();
  return sub != 2 && sub != 7;
}

bool GameApp::CanRotateScreen() {
  if (StateManager::GetCurrentKind() != GameState::kGameplay) return true;
  const int32_t sub = StateManager::GetSubState();
  // The two paused sub-states and sub-state 0 allow rotation; any other gameplay sub-state holds
  // the orientation.
  return sub == 0 || sub == 2 || sub == 7;
}

bool GameApp::IsPlayingWithoutOverlay() {
  // The kind is checked before the cast below, which is valid only for a gameplay state.
  if (StateManager::GetCurrentKind() != GameState::kGameplay) return false;
  auto* state = static_cast<GameplayState*>(StateManager::GetCurrentState());
  if (state->GetSubState() != GameplayState::kSubPlaying) return false;
  // Peeking avoids relying on a HUD being there; with none, no cinematic is taken to be running.
  const GamePlayUI* hud = GamePlayUI::PeekInstance();
  if (hud && hud->GetCinematicState() != 0) return false;
  return !state->IsLoadingImageShown();
}

void GameApp::PauseIfPlaying() {
  if (IsPlayingWithoutOverlay()) static_cast<GameplayState*>(StateManager::GetCurrentState())->OpenPauseMenu();
}

// A negative index is recorded as given but loads language 0. Before CreateTextResources the call
// only records the index and passes it to the shell, so it must be made again afterwards to load
// texts and fonts.
void GameApp::SetLanguage(int32_t index) {
  GetShellBridge()->SetAdsLanguage(index);
  m_language = index;
  // The settings file saves the language from here; without this a choice made in game is lost.
  g_settings.language = index;
  int32_t load = index < 0 ? 0 : index;
  if (m_textTable) m_textTable->LoadLanguage(load);
  if (m_fontSet) m_fontSet->Load(load);
}

void GameApp::CreateTextResources() {
  // Existing objects are kept, so a repeated call does not lose what SetLanguage loaded.
  if (!m_fontSet) m_fontSet = new FontSet;
  if (!m_textTable) m_textTable = new TextTable(8, 22);
}

int32_t GameApp::GetSystemLanguageIndex() {
  char code[10] = {};
  GetShellBridge()->GetSystemLanguage(code);
  static const struct {
    const char* code;
    int32_t index;
  } kLanguages[] = {{"en", 0}, {"fr", 1}, {"de", 2}, {"it", 3},      {"es", 4},
                    {"ja", 5}, {"ko", 6}, {"zh-Hant", 7}, {"zh-Hans", 7}};
  // The whole code must match, case included. Both Chinese scripts share index 7, and a code
  // outside the table gives -1, which leaves the choice to the caller.
  for (const auto& l : kLanguages)
    if (!std::strcmp(code, l.code)) return l.index;
  return -1;
}

// Languages 1 to 5 pass through unchanged; the others, 6 and 7 included, fall back to 0.
int32_t GameApp::GetXprLanguage() const { return m_language >= 1 && m_language <= 5 ? m_language : 0; }

int32_t GameApp::GetSocialLanguage() const {
  // Indexed by the game's language: French, 1 here, becomes 3, and Korean, 6, becomes 7. An index
  // outside 0 to 7 gives 0.
  static const int32_t kSocial[8] = {0, 3, 2, 4, 5, 1, 7, 6};
  return m_language >= 0 && m_language < 8 ? kSocial[m_language] : 0;
}

void GameApp::SetInputEnabled(bool enabled) {
  // The input state and the touch manager each keep their own switch, so both are set together.
  m_input->SetEnabled(enabled);
  m_touchManager->m_enabled = enabled ? 1 : 0;
}

void GameApp::SetFpsAveraging(bool on) {
  m_fpsAveraging = on;
  if (on) {
    // Turning averaging on starts a fresh window, so sums from an earlier spell do not distort the
    // first result.
    m_fpsWindowRemaining = 1000;
    m_fpsWindowSum = 0;
    m_fpsWindowCount = 0;
  }
}

// Usual path: 0 sends the configuration request, 1 waits for it, 2 sends the user information, 3
// waits, 4 deletes the components and 5 is the end. An immediate configuration answer skips 1, and
// a failure or timeout leads to 4.
void GameApp::StepOnlineInfo() {
  switch (g_onlineInfoState) {
    case 0: {
      PrintBanner(kBannerCase1);
      // The observer gets the address of the state variable, so an answer can move the sequence on
      // during a component's update.
      m_onlineObserver = new UserInfoObserver(&g_onlineInfoState);
      m_serverConfig = new ArcnetSereverConfig("1.0.3a");
      m_serverConfig->RegisterObserver(m_onlineObserver);
      // Starts at -1 so that a call that leaves it untouched counts as a failure and goes to state
      // 4.
      int result = -1;
      m_serverConfig->SendGetServerConfig(result);
      g_onlineInfoState = result == 1 ? 2 : result == 0 ? 1 : 4;
      m_onlineWaiting = false;
      PrintBanner(kBannerCase1);
      PrintBanner(kBannerCase1);
      break;
    }
    case 1:
      PrintBanner("!!!!!!!!!!!! SendAppleUserInfo case 2!!!!!!!!!!!!!!!!!!");
      if (m_serverConfig) m_serverConfig->Update();  // the observer moves the state
      WaitForOnlineAnswer(1);
      break;
    case 2: {
      // Set before the request is sent, so that a change the observer makes during sending is not
      // overwritten.
      g_onlineInfoState = 3;
      m_onlineWaiting = false;
      PrintBanner(kBannerCase3);
      delete m_userInfo;
      m_userInfo = new UserInfoComponent;
      m_userInfo->RegisterObserver(m_onlineObserver);
      char udid[256] = {};
      GetShellBridge()->GetDeviceUDID(udid);
      // Bounded by the 10-byte member, so a longer code would be cut to 9 characters.
      std::snprintf(m_onlineLanguage, sizeof m_onlineLanguage, "%s", ArcnetLanguageCode(GetShellBridge()->GetDeviceLanguage()));
      Log("LANGUAGE SELECTED %s", m_onlineLanguage);
      // A refused request is reported by the component's next update.
      char token[256] = {};
      GetShellBridge()->GetDeviceToken(token, sizeof token);
      m_userInfo->SendUserInfo(udid, token, m_onlineLanguage);
      PrintBanner(kBannerCase3);
      PrintBanner(kBannerCase3);
      break;
    }
    case 3:
      PrintBanner("!!!!!!!!!!!! SendAppleUserInfo case 4!!!!!!!!!!!!!!!!!!");
      if (m_userInfo) m_userInfo->Update();
      WaitForOnlineAnswer(3);
      break;
    case 4:
      PrintBanner("!!!!!!!!!!!! SendAppleUserInfo case 5!!!!!!!!!!!!!!!!!!");
      // Both components are deleted before the observer they were registered with; state 5 then
      // stops Tick from calling this again.
      delete m_userInfo;
      m_userInfo = nullptr;
      delete m_serverConfig;
      m_serverConfig = nullptr;
      delete m_onlineObserver;
      m_onlineObserver = nullptr;
      g_onlineInfoState = 5;
      break;
    default:
      break;
  }
}

void GameApp::WaitForOnlineAnswer(int32_t waitingState) {
  // Still waiting after the update: the request gets a bounded time, then the sequence ends.
  if (g_onlineInfoState != waitingState) {
    m_onlineWaiting = false;
    return;
  }
  const int32_t now = host::NowMs();
  // The first call in a waiting state only notes the time, so the limit runs from the first wait,
  // not from the sending. A wait begun at 2000 is given up at the first check at or after 17000.
  if (!m_onlineWaiting) {
    m_onlineWaiting = true;
    m_onlineWaitStart = now;
  } else if (Diff(now, m_onlineWaitStart) >= kOnlineAnswerTimeoutMs) {
    Log("online: no answer to the device information request; giving up");
    g_onlineInfoState = 4;
    m_onlineWaiting = false;
  }
}

Sprite** GameApp::CreateAchievementImages() {
  // Releases the earlier table with its images, so pointers taken from it are invalid after this
  // call.
  ReleaseSpriteTable(m_achievementImages, kAchievementImageCount);
  m_achievementImages = new Sprite*[kAchievementImageCount]();
  return m_achievementImages;
}

// Takes the pointer by reference and nulls it, so the owner's member never points at freed memory
// and a second call returns at once. The count must be the one the table was allocated with.
void GameApp::ReleaseSpriteTable(Sprite**& table, int32_t count) {
  if (!table) return;
  for (int32_t i = 0; i < count; ++i) {
    delete table[i];
    table[i] = nullptr;
  }
  delete[] table;
  table = nullptr;
}

void GameApp::Shutdown() {
  // Settings are saved first, while everything they might draw on still exists.
  OnQuit();
  if (m_input) m_input->FreeBuffers();
  delete m_input;
  // Ticks, touches and keys use the input state without a null test, so none may arrive from here
  // on.
  m_input = nullptr;
  delete m_touchManager;
  m_touchManager = nullptr;
  delete m_debugMenu;
  m_debugMenu = nullptr;
  delete m_camera;
  m_camera = nullptr;
  ReleaseSpriteTable(m_spriteBanks, kSpriteBankCount);
  FreeSpriteScratchBuffers();
  StateManager::DestroyAll();
  // After the states: the HUD's achievement popup clears its own entry when it goes.
  ReleaseSpriteTable(m_achievementImages, kAchievementImageCount);
  // The caches are emptied before the packs they read from are closed and deleted.
  AnimationCache::Clear();
  ModelCache::Clear();
  TextureLibrary::Clear();
  ReleaseEnginePacks();
  delete m_scene;
  m_scene = nullptr;
  if (m_fontSet) m_fontSet->Destroy();
  delete m_fontSet;
  m_fontSet = nullptr;
  if (m_textTable) m_textTable->Destroy();
  delete m_textTable;
  m_textTable = nullptr;
  Material::ClearIdTable();
  BlobSystem::Destroy();
  CameraMgr::DestroyInstance();
  CollisionWorld::DestroyInstance();
  GuiManager::DestroyInstance();
  // Peeking keeps shutdown from creating a sound manager merely to destroy it; the engine is shut
  // down before its instance goes.
  if (SoundMgr* sound = SoundMgr::PeekInstance()) {
    sound->Shutdown();
    SoundMgr::DestroyInstance();
  }
  CheatState::DestroyInstance();
  ObjectTable<SoundDef>::DestroyInstance();
  delete[] m_versionText;
  m_versionText = nullptr;
}
