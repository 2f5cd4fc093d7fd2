// GameApp: construction, the tick, lifecycle and touch entry points, languages, and the
// device-information sequence.
#include "game/application/GameApp.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/Platform.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "game/application/BootState.h"
#include "game/application/GameState.h"
#include "game/application/SaveFiles.h"
#include "game/application/StateManager.h"
#include "game/collision/camera/CameraMgr.h"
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
#include "platform/Bridges.h"
#include "host/Clock.h"
#include "render/RenderDriver.h"
#include "scene/Scene.h"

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

RenderDriver* Driver() { return g_platform ? g_platform->m_renderDriver : nullptr; }
}  // namespace

void LockMenuClicks() { g_menuClickLock = 10; }
int32_t GetHudLayoutIndex() { return 27; }

GameApp::GameApp() {
  s_instance = this;
  m_input = new InputState;
  m_touchManager = new TouchManager(m_input);
  const int32_t now = host::NowMs();
  Random::Seed(now);
  m_lastUpdateTime = now;
  StateManager::Reset();
  StateManager::SetNextState(new BootState);
}

GameApp::~GameApp() {
  delete m_userInfo;
  delete m_serverConfig;
  delete m_onlineObserver;
  delete m_touchManager;
  delete m_input;
  delete[] m_versionText;
  ReleaseSpriteTable(m_achievementImages, kAchievementImageCount);
  ReleaseSpriteTable(m_spriteBanks, kSpriteBankCount);
  delete m_fontSet;
  delete m_textTable;
  if (s_instance == this) s_instance = nullptr;
}

GameApp* GameApp::GetInstance() { return s_instance; }

void GameApp::Init() {
  g_deviceClass = 4;
  if (g_platform) {
    InternedString machine = g_platform->GetMachineName();
    const char* m = machine.c_str() ? machine.c_str() : "";
    if (!strcasecmp(m, "iPhone1,1") || !strcasecmp(m, "iPod1,1")) g_deviceClass = 1;
    else if (!strcasecmp(m, "iPhone1,2") || !strcasecmp(m, "iPod2,1")) g_deviceClass = 2;
  }
  // The version text: at most 99 bytes of the bundle's "version" file; empty when missing.
  char version[100] = {};
  FileStream file;
  if (file.Open(InternedString("version"), FileStream::kRead)) {
    int32_t n = file.Read(version, static_cast<int32_t>(sizeof version - 1));
    version[n > 0 ? n : 0] = '\0';
  } else {
    Log("application: the bundle has no \"version\" file");
  }
  size_t len = std::strlen(version);
  while (len > 0 && (version[len - 1] == '\n' || version[len - 1] == '\r')) version[--len] = '\0';
  delete[] m_versionText;
  m_versionText = new char[len + 1];
  if (m_versionText) std::memcpy(m_versionText, version, len + 1);

  ReleaseSpriteTable(m_spriteBanks, kSpriteBankCount);
  m_spriteBanks = new Sprite*[kSpriteBankCount]();

  SoundMgr* sound = SoundMgr::GetInstance();
  sound->InitEngine();
  sound->SetGroupVolume(1, m_musicVolume);
  sound->SetGroupVolume(2, m_effectsVolume);
}

void GameApp::Tick() {
  g_firstStep = 1;
  RenderFrame();
  if (g_platform) g_platform->PresentFrame();

  const int32_t now = host::NowMs();
  int32_t elapsed = Diff(now, m_lastUpdateTime);
  if (elapsed < 0) elapsed = 0;
  const int32_t delta = Diff(now, m_lastFrameTime);
  if (!m_fpsAveraging) {
    m_framesPerSecond = 1000 / (delta > 1 ? delta : 1);
  } else {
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
  for (;;) {
    if (remaining < kStepMs) {
      carry = remaining;
      break;
    }
    if (steps == kMaxStepsPerTick) {
      carry = 0;  // a stall: the backlog is dropped
      break;
    }
    m_input->Update(m_totalSimTime, m_stepLength);
    UpdateStep();
    m_input->ClearStepTouches();
    m_frameSimTime += m_stepLength;
    m_totalSimTime += m_stepLength;
    g_firstStep = 0;
    remaining -= kStepMs;
    ++steps;
  }
  m_lastUpdateTime = Diff(m_lastUpdateTime, carry);

  if (m_purgePending.exchange(false)) {
    if (RenderDriver* driver = Driver()) driver->ResetRenderLists();
    if (m_scene) m_scene->ReleaseMemory();
    if (GameState* state = StateManager::GetCurrentState()) {
      ScriptHost* host = state->GetScriptHost();
      if (host) host->CollectGarbage();
    }
    // The animation keys are freed here once the animation cache lands.
  }
  // One state per tick: the sequence never holds a frame up.
  if (g_onlineInfoState != 5) StepOnlineInfo();
}

void GameApp::UpdateStep() {
  m_touchManager->Update();
  StateManager::Update(m_stepLength);
}

void GameApp::RenderFrame() {
  RenderDriver* driver = Driver();
  if (driver) driver->BeginFrame();
  StateManager::Render();
  const int32_t now = host::NowMs();
  const int32_t since = Diff(now, g_tickTime);
  g_instantFrameRate = 1000 / (since > 1 ? since : 1);
  if (driver) driver->EndFrame();
}

void GameApp::OnMemoryWarning() {
  const int32_t now = host::NowMs();
  int64_t last = m_lastMemoryWarningTime.load();
  const bool due = last == kNoWarningYet || Diff(now, static_cast<int32_t>(last)) >= kMemoryWarningIntervalMs;
  // Only one of several racing warnings wins the time slot.
  if (due && m_lastMemoryWarningTime.compare_exchange_strong(last, now)) m_purgePending = true;
}

void GameApp::OnWillResignActive() {
  m_input->ResetTouches(true);
  m_input->ClearKeys();
  LockMenuClicks();
  if (g_platform && g_platform->m_inactive) return;
  if (IsMovieActive()) SuspendMovie();
  SoundMgr::GetInstance()->PauseAll();
  tono::TonoIphone::ApplicationWillResignActive();
  if (g_platform) g_platform->m_inactive = true;
}

void GameApp::OnDidBecomeActive() {
  if (g_platform && !g_platform->m_inactive) return;
  if (IsMovieActive()) ResumeMovieAfterSuspend();
  tono::TonoIphone::ApplicationDidBecomeActive();
  SoundMgr::GetInstance()->ResumeAll();
  if (g_platform) g_platform->m_inactive = false;
  // Opening the pause menu over a level in play arrives with the gameplay state.
}

void GameApp::OnQuit() { SaveSettings(); }

bool GameApp::SaveSettings() { return ::SaveSettings(); }

bool GameApp::IsAutoRotateOn() { return g_settings.autoRotate != 0; }

void GameApp::OnKeyDown(int) { m_input->QueueKeyDown(0); }
void GameApp::OnKeyUp(int) { m_input->QueueKeyUp(0); }

void GameApp::OnTouchBegan(uint32_t touchId, int x, int y) {
  m_input->PushTouchBegan(static_cast<int32_t>(touchId), x, y);
}
void GameApp::OnTouchMoved(uint32_t touchId, int x, int y) {
  m_input->PushTouchMoved(static_cast<int32_t>(touchId), x, y);
}
void GameApp::OnTouchEnded(uint32_t touchId, int x, int y) {
  m_input->PushTouchEnded(static_cast<int32_t>(touchId), x, y);
}
void GameApp::ReleaseTouch(uint32_t touchId) { m_input->ReleaseTouch(static_cast<int32_t>(touchId)); }

bool GameApp::IsNotPaused() {
  if (StateManager::GetCurrentKind() != GameState::kGameplay) return true;
  const int32_t sub = StateManager::GetSubState();
  return sub != 2 && sub != 7;
}

bool GameApp::CanRotateScreen() {
  if (StateManager::GetCurrentKind() != GameState::kGameplay) return true;
  const int32_t sub = StateManager::GetSubState();
  return sub == 0 || sub == 2 || sub == 7;
}

void GameApp::PauseIfPlaying() {
  // Only a level in play has a pause menu; it arrives with the gameplay state.
}

void GameApp::SetLanguage(int32_t index) {
  SetAdsLanguage(index);
  m_language = index;
  // The settings file saves the language from here; without this a choice made in game is lost.
  g_settings.language = index;
  int32_t load = index < 0 ? 0 : index;
  if (m_textTable) m_textTable->LoadLanguage(load);
  if (m_fontSet) m_fontSet->Load(load);
}

void GameApp::CreateTextResources() {
  if (!m_fontSet) m_fontSet = new FontSet;
  if (!m_textTable) m_textTable = new TextTable(8, 22);
}

int32_t GameApp::GetSystemLanguageIndex() {
  char code[10] = {};
  GetSystemLanguage(code);
  static const struct {
    const char* code;
    int32_t index;
  } kLanguages[] = {{"en", 0}, {"fr", 1}, {"de", 2}, {"it", 3},      {"es", 4},
                    {"ja", 5}, {"ko", 6}, {"zh-Hant", 7}, {"zh-Hans", 7}};
  for (const auto& l : kLanguages)
    if (!std::strcmp(code, l.code)) return l.index;
  return -1;
}

int32_t GameApp::GetXprLanguage() const { return m_language >= 1 && m_language <= 5 ? m_language : 0; }

int32_t GameApp::GetSocialLanguage() const {
  static const int32_t kSocial[8] = {0, 3, 2, 4, 5, 1, 7, 6};
  return m_language >= 0 && m_language < 8 ? kSocial[m_language] : 0;
}

void GameApp::SetInputEnabled(bool enabled) {
  m_input->SetEnabled(enabled);
  m_touchManager->m_enabled = enabled ? 1 : 0;
}

void GameApp::SetFpsAveraging(bool on) {
  m_fpsAveraging = on;
  if (on) {
    m_fpsWindowRemaining = 1000;
    m_fpsWindowSum = 0;
    m_fpsWindowCount = 0;
  }
}

void GameApp::StepOnlineInfo() {
  switch (g_onlineInfoState) {
    case 0: {
      Log("!!!!!!!!!!!! SendAppleUserInfo case 1!!!!!!!!!!!!!!!!!!");
      m_onlineObserver = new UserInfoObserver(&g_onlineInfoState);
      m_serverConfig = new ArcnetSereverConfig("1.0.3a");
      m_serverConfig->RegisterObserver(m_onlineObserver);
      int result = -1;
      m_serverConfig->SendGetServerConfig(result);
      g_onlineInfoState = result == 1 ? 2 : result == 0 ? 1 : 4;
      m_onlineWaiting = false;
      break;
    }
    case 1:
      Log("!!!!!!!!!!!! SendAppleUserInfo case 2!!!!!!!!!!!!!!!!!!");
      if (m_serverConfig) m_serverConfig->Update();  // the observer moves the state
      WaitForOnlineAnswer(1);
      break;
    case 2: {
      g_onlineInfoState = 3;
      m_onlineWaiting = false;
      Log("!!!!!!!!!!!! SendAppleUserInfo case 3 !!!!!!!!!!!!!!!!!!");
      delete m_userInfo;
      m_userInfo = new UserInfoComponent;
      m_userInfo->RegisterObserver(m_onlineObserver);
      char udid[256] = {};
      GetDeviceUDID(udid);
      std::snprintf(m_onlineLanguage, sizeof m_onlineLanguage, "%s", ArcnetLanguageCode(GetDeviceLanguage()));
      Log("LANGUAGE SELECTED %s", m_onlineLanguage);
      // A refused request is reported by the component's next update.
      char token[256] = {};
      GetDeviceToken(token, sizeof token);
      m_userInfo->SendUserInfo(udid, token, m_onlineLanguage);
      break;
    }
    case 3:
      Log("!!!!!!!!!!!! SendAppleUserInfo case 4!!!!!!!!!!!!!!!!!!");
      if (m_userInfo) m_userInfo->Update();
      WaitForOnlineAnswer(3);
      break;
    case 4:
      Log("!!!!!!!!!!!! SendAppleUserInfo case 5!!!!!!!!!!!!!!!!!!");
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
  ReleaseSpriteTable(m_achievementImages, kAchievementImageCount);
  m_achievementImages = new Sprite*[kAchievementImageCount]();
  return m_achievementImages;
}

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
  OnQuit();
  if (m_input) m_input->FreeBuffers();
  delete m_input;
  m_input = nullptr;
  delete m_touchManager;
  m_touchManager = nullptr;
  ReleaseSpriteTable(m_spriteBanks, kSpriteBankCount);
  FreeSpriteScratchBuffers();
  StateManager::DestroyAll();
  // After the states: the HUD's achievement popup clears its own entry when it goes.
  ReleaseSpriteTable(m_achievementImages, kAchievementImageCount);
  delete m_scene;
  m_scene = nullptr;
  CameraMgr::DestroyInstance();
  GuiManager::DestroyInstance();
  if (m_fontSet) m_fontSet->Destroy();
  delete m_fontSet;
  m_fontSet = nullptr;
  if (m_textTable) m_textTable->Destroy();
  delete m_textTable;
  m_textTable = nullptr;
  if (SoundMgr* sound = SoundMgr::PeekInstance()) {
    sound->Shutdown();
    SoundMgr::DestroyInstance();
  }
  delete[] m_versionText;
  m_versionText = nullptr;
}
