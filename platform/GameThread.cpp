// The game thread's loop, the game's first start and the lifecycle bridges.
#include "platform/GameThread.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/StateManager.h"
#include "game/level/NPCSpawnMgr.h"
#include "scene/MeshRegistry.h"
#include "platform/AppController.h"
#include "platform/Bridges.h"
#include "platform/MoviePlayer.h"
#include "platform/RemoteNotifications.h"
#include "platform/Shell.h"
#include "platform/ShellViews.h"
#include "host/AppHost.h"
#include "host/Clock.h"
#include "host/Log.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "host/Surface.h"
#include "host/SurfaceClear.h"
#include "render/RenderDriver.h"

namespace {
std::thread s_gameThread;
std::atomic<bool> s_gameStarted{false};
std::atomic<bool> s_gamePaused{false};
std::atomic<int32_t> s_quitRequested{0};
std::atomic<GameApp*> s_gameInstance{nullptr};
std::atomic<bool> s_contextIsES2{false};
std::atomic<bool> s_pauseGuard{false};
std::atomic<bool> s_resumeGuard{false};
std::atomic<int> s_exitCode{0};  // the process's exit status once the loop ends
std::unique_ptr<host::Surface> s_surface;  // game thread
char s_resourceFolder[1024] = "";

// True when the guard was free and is now held.
bool TakeGuard(std::atomic<bool>& guard) { return !guard.exchange(true); }

// The game's clock for the game thread's timers (the views' fades and delays), unwrapped to
// 64 bits: headless runs move it by the frame time, so the timers fire on the same frames.
int64_t GameClockMs() {
  static std::mutex mutex;
  static bool started = false;
  static int32_t last = 0;
  static int64_t total = 0;
  std::lock_guard<std::mutex> lock(mutex);
  const int32_t now = host::NowMs();
  if (started) total += static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(last));
  started = true;
  last = now;
  return total;
}

// Runs on the game thread at its next turn.
void HandToGame(host::RunLoop::Task task) { GameRunLoop().Post(std::move(task)); }

void GameThreadMain() {
  GameRunLoop().AttachToCurrentThread();
  ChangeToResourceFolder();
  while (s_quitRequested.load() == 0) RunGameThreadTurn();
  if (GameApp* game = s_gameInstance.load()) game->OnQuit();
  // The program returns from main rather than ending the process here: release what the game
  // states hold (models, textures, sounds) while the engine that made them still stands.
  StateManager::DestroyAll();
  MeshRegistry::PurgeUnused();
  StopMovie();
  ReleaseShellViewPictures();
  host::EndGameAudio();
  s_quitRequested = 1;
  GameRunLoop().Stop();
  host::EndApplication(s_exitCode);
}
}  // namespace

host::RunLoop& GameRunLoop() {
  static host::RunLoop loop;
  return loop;
}

bool IsGameStarted() { return s_gameStarted; }
bool IsGamePaused() { return s_gamePaused; }
bool IsQuitRequested() { return s_quitRequested.load() != 0; }
bool IsContextES2() { return s_contextIsES2; }
GameApp* GetGameInstance() { return s_gameInstance; }
const char* GetResourceFolderPath() { return s_resourceFolder; }

void SetGameInstanceForTest(GameApp* game) {
  s_gameInstance = game;
  s_gameStarted = game != nullptr;
  s_gamePaused = false;
  s_quitRequested = 0;
  GameRunLoop().Restart();
  GameRunLoop().AttachToCurrentThread();
}

void StartGameThread() {
  s_quitRequested = 0;
  s_exitCode = 0;
  GameRunLoop().Restart();
  GameRunLoop().SetClock(&GameClockMs);
  // std::thread reports failure by exception; no code here throws, so a thread that cannot be
  // made ends the process as the platform's thread creation did.
  s_gameThread = std::thread(GameThreadMain);
}

void JoinGameThread() {
  if (s_gameThread.joinable()) s_gameThread.join();
}

void RunGameThreadTurn() {
  bool ticked = false;
  if (!s_gameStarted) {
    if (!AppController::InBackground()) StartGame();
  } else if (ServePendingTwitter()) {
    // The game asked for the Twitter page: served in this turn instead of a tick.
  } else if (IsXPROpen()) {
    // The promotion page view is shown: the game waits until it asks to close.
    ServeXPRClose();
  } else if (!IsInKinnet()) {
    GameApp* game = s_gameInstance.load();
    if (!s_gamePaused && game) {
      host::BeforeGameTurn();
      game->Tick();
      ticked = true;
      if (host::AfterGameTick()) s_quitRequested = 1;
      if (game->m_quitRequested) s_quitRequested = 1;
    }
  }
  // A turn without a tick (paused, waiting to start) waits briefly for handed-over work
  // instead of spinning; a resume posted meanwhile wakes it at once.
  GameRunLoop().RunOnce(ticked ? 0 : 10);
  sched_yield();
}

bool ChangeToResourceFolder() {
  const std::string& bundle = host::BundleDir();
  if (bundle.empty() || bundle.size() + 2 > sizeof s_resourceFolder) return false;
  std::string folder = bundle;
  if (folder.back() != '/') folder += '/';
  if (chdir(folder.c_str()) != 0) return false;
  std::snprintf(s_resourceFolder, sizeof s_resourceFolder, "%s", folder.c_str());
  return true;
}

bool StartGame() {
  std::printf("NAG GAME START NA!!!!!!!!!!!!!!!!!!!\n");
  ChangeToResourceFolder();
  host::SurfaceOptions options;
  const host::View* layer = AppController::GLView();
  const host::Rect bounds = layer ? layer->Bounds() : host::Rect{0, 0, 320, 480};
  const float scale = AppController::ScreenScale();
  options.width = static_cast<int>(std::lround(bounds.width * scale));
  options.height = static_cast<int>(std::lround(bounds.height * scale));
  options.color = host::ColorFormat::kRGB565;
  options.depthBits = 16;
  const int forced = host::CurrentRunOptions().gles;
  std::string error;
  options.glesVersion = forced == 1 ? 1 : 2;
  s_contextIsES2 = options.glesVersion == 2;
  s_surface = host::CreateGameSurface(options, &error);
  if (!s_surface && forced == 0) {
    options.glesVersion = 1;
    s_contextIsES2 = false;
    s_surface = host::CreateGameSurface(options, &error);
  }
  if (!s_surface) {
    host::Log("no OpenGL ES context (%s)", error.c_str());
    s_exitCode = 1;
    RequestQuit();
    return false;
  }
  // The first cleared frame, before the game exists.
  host::ClearCurrentSurface(0xFF000000u);
  s_surface->Present();
  s_surface->MakeCurrent();
  host::ClearCurrentSurface(0xFF000000u);

  InstallShellHooks();
  GameApp* game = new GameApp;
  game->SetDrawing(!host::CurrentRunOptions().noDrawing);
  NPCSpawnMgr::SetMeasuringPool(host::CurrentRunOptions().npcPool);
  s_gameInstance = game;
  Kernel::SetApplication(InternedString(""), game, InternedString(""));
  g_contextIsGLES2 = s_contextIsES2 ? 1 : 0;
  Kernel::Start();
  s_gameStarted = true;
  s_quitRequested = 0;
  ChangeToResourceFolder();
  return true;
}

void PauseGame() {
  if (!TakeGuard(s_pauseGuard)) return;
  if (!s_gamePaused.exchange(true) && !IsQuitRequested()) {
    if (GameApp* game = s_gameInstance.load()) HandToGame([game] { game->OnWillResignActive(); });
  }
  s_pauseGuard = false;
}

void ResumeGame() {
  if (!TakeGuard(s_resumeGuard)) return;
  GameApp* game = s_gameInstance.load();
  if (game && !s_gamePaused) {
    // The game always sees a pause before a resume.
    HandToGame([game] { game->OnWillResignActive(); });
  }
  if (game && !IsQuitRequested()) {
    HandToGame([game] {
      game->OnDidBecomeActive();
      s_gamePaused = false;
    });
  }
  s_resumeGuard = false;
}

void ReturnFromOverlay() {
  if (!TakeGuard(s_resumeGuard)) return;
  GameApp* game = s_gameInstance.load();
  if (game && !IsQuitRequested()) {
    HandToGame([game] {
      game->PauseIfPlaying();
      s_gamePaused = false;
    });
  }
  s_resumeGuard = false;
}

void RequestQuit() { s_quitRequested = 1; }

void RequestQuitWithStatus(int status) {
  s_exitCode = status;
  RequestQuit();
}

void SendMemoryWarning() {
  if (GameApp* game = s_gameInstance.load()) game->OnMemoryWarning();
}

void OnDeviceRotated(int deviceOrientation) {
  // The game's state and the render driver belong to the game thread: the whole decision is
  // made there at its next turn.
  HandToGame([deviceOrientation] {
    GameApp* game = s_gameInstance.load();
    if (!game || !GameApp::IsAutoRotateOn() || !game->CanRotateScreen() || IsXPROpen()) return;
    if (deviceOrientation != AppController::GameOrientation() && (deviceOrientation == 3 || deviceOrientation == 4)) {
      AppController::SetGameOrientation(deviceOrientation);
      if (g_platform && g_platform->m_renderDriver) {
        RenderDriver* driver = g_platform->m_renderDriver;
        driver->SetOrientation(deviceOrientation == 3 ? 3 : 1);
        driver->SetViewport(driver->GetViewport());
      }
      host::PerformOnMainThread([deviceOrientation] { AppController::SetStatusBarOrientation(deviceOrientation); },
                                false);
    }
    // The banner and the button are views of the picture: placed here, drawn by this thread.
    FlipBannerAndButton();
  });
}
