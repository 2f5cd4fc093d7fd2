// The host's application runner: options, the main loop with or without a window, the game
// surface and its presentation, and the headless pacing of the game-thread turns.
#include "host/AppHost.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/Clock.h"
#include "host/Log.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "host/RunLog.h"
#include "host/audio/AudioOutput.h"
#include "host/FrameHandOff.h"
#include "host/audio/HeadlessAudio.h"
#include "host/headless/TouchScript.h"
#include "host/ui/Views.h"
#include "host/sdl2/SdlWindow.h"

namespace host {
namespace {
RunOptions s_options;
TouchTarget* s_touchTarget = nullptr;
std::atomic<bool> s_ending{false};
std::atomic<int> s_exitCode{0};
std::atomic<int> s_inputOrientation{3};
std::atomic<int> s_framesTicked{0};
std::unique_ptr<SdlWindow> s_window;  // main thread
void ShowHandedFrames();
ManualClock s_headlessClock;
TouchScript s_script;
// Ctrl-Z (SIGTSTP) and the shell's fg (SIGCONT): the main loop turns them into the resign and the
// return of a phone application, so the game pauses before the process stops.
volatile sig_atomic_t s_suspendAsked = 0;
volatile sig_atomic_t s_resumeAsked = 0;
void OnSuspendSignal(int) { s_suspendAsked = 1; }
void OnContinueSignal(int) { s_resumeAsked = 1; }
void CatchSuspendSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnSuspendSignal;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = OnContinueSignal;
  sigaction(SIGCONT, &action, nullptr);
}
void ServeSuspendSignals(AppDelegate* delegate) {
  if (s_suspendAsked) {
    s_suspendAsked = 0;
    std::printf("stormspear: suspended; the game is paused (fg resumes it)\n");
    std::fflush(stdout);
    delegate->WillResignActive();
    // The game thread stops with the process; it sees the resign first when it runs again.
    raise(SIGSTOP);
  }
  if (s_resumeAsked) {
    s_resumeAsked = 0;
    delegate->DidBecomeActive();
  }
}
bool s_scriptActive = false;
bool s_audioRecording = false;  // game thread
bool s_audioTried = false;      // game thread: a recording that cannot open is tried once
std::atomic<bool> s_audioWritten{false};
std::atomic<int> s_shotsWritten{0};
bool s_shotFailureReported = false;  // game thread: a full disk is said once, not every Nth frame
bool s_scriptClockStarted = false;
int64_t s_scriptStartMs = 0;
int s_framesPresented = 0;                                // game thread
std::chrono::steady_clock::time_point s_lastWindowFrame;  // game thread

bool ParseCount(const char* text, int min, int max, int* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < min || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

// One line on what a headless run did, for the person who started it.
void ReportHeadlessRun() {
  const int frames = s_framesTicked;
  std::string line = "stormspear: headless run of " + std::to_string(frames) + " frames (" +
                     std::to_string(static_cast<int64_t>(frames) * s_options.frameMs) + " ms of game time at " +
                     std::to_string(s_options.frameMs) + " ms a frame)";
  if (s_options.screenshotEvery > 0)
    line += ", " + std::to_string(s_shotsWritten.load()) + " screenshots in " + s_options.screenshotDir;
  else
    line += ", no screenshots";
  if (!s_options.audioOut.empty())
    line += s_audioWritten ? ", sound recorded to " + s_options.audioOut : ", sound NOT recorded to " + s_options.audioOut;
  const std::string unsaved = UnsavedFiles();
  if (!unsaved.empty()) line += ", progress NOT saved (" + unsaved + " could not be written)";
  Say("%s", line.c_str());
}

std::string ScreenshotPath(int frame) {
  char name[64];
  std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
  return s_options.screenshotDir + name;
}
}  // namespace

const char* RunOptionsUsage() {
  return "usage: stormspear [options]\n"
         "  --headless               no window: draw offscreen, drive the clock per frame\n"
         "  --frames N               end after N frames (exit 0)\n"
         "  --gles 1|2               force that OpenGL ES version (default: 2.0, else 1.1)\n"
         "  --bundle DIR             the read-only game data (default: the baked demo bundle)\n"
         "  --documents DIR          where saves go (default: $XDG_DATA_HOME/stormspear)\n"
         "  --touches FILE           scripted touches: lines of TIME_MS ID PHASE X Y\n"
         "  --screenshot-every N DIR write every Nth frame as DIR/frame_NNNNNN.png\n"
         "  --frame-ms N             headless clock advance per frame (default 40)\n"
         "  --audio-out FILE         headless: write the run's sound as a WAV file\n"
         "  --level N                play level N at once instead of the main-menu level\n"
         "  --trailer                headless: play the boot trailer (a window always does)\n"
         "  --verbose                show the whole log on the terminal, not only the program's own lines\n"
         "  --no-drawing             with --headless: step the game without drawing its frames\n"
         "  --npc-pool N             with --headless, for measuring crowds: levels pool N NPCs (1 to 1000)\n"
         "                           and log how many were alive and acted\n"
         "  --help                   this text\n";
}

bool ParseRunOptions(int argc, char** argv, RunOptions* options, bool* help, std::string* error) {
  *help = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    auto value = [&](int n) -> bool {
      if (i + n < argc) return true;
      *error = std::string(a) + " needs " + (n == 1 ? "a value" : "two values");
      return false;
    };
    if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
      *help = true;
    } else if (!std::strcmp(a, "--headless")) {
      options->headless = true;
    } else if (!std::strcmp(a, "--trailer")) {
      options->trailer = true;
    } else if (!std::strcmp(a, "--verbose")) {
      options->verbose = true;
    } else if (!std::strcmp(a, "--no-drawing")) {
      options->noDrawing = true;
    } else if (!std::strcmp(a, "--npc-pool")) {
      if (!value(1)) return false;
      if (!ParseCount(argv[++i], 1, 1000, &options->npcPool)) return (*error = "--npc-pool takes 1 to 1000"), false;
    } else if (!std::strcmp(a, "--frames")) {
      if (!value(1)) return false;
      if (!ParseCount(argv[++i], 1, 100000000, &options->frames)) return (*error = "--frames takes a count from 1"), false;
    } else if (!std::strcmp(a, "--gles")) {
      if (!value(1)) return false;
      if (!ParseCount(argv[++i], 1, 2, &options->gles)) return (*error = "--gles takes 1 or 2"), false;
    } else if (!std::strcmp(a, "--frame-ms")) {
      if (!value(1)) return false;
      if (!ParseCount(argv[++i], 1, 1000, &options->frameMs)) return (*error = "--frame-ms takes 1 to 1000"), false;
    } else if (!std::strcmp(a, "--audio-out")) {
      if (!value(1)) return false;
      options->audioOut = argv[++i];
    } else if (!std::strcmp(a, "--level")) {
      if (!value(1)) return false;
      if (!ParseCount(argv[++i], 1, 1000, &options->startLevel)) return (*error = "--level takes 1 to 1000"), false;
    } else if (!std::strcmp(a, "--touches")) {
      if (!value(1)) return false;
      options->touchesFile = argv[++i];
    } else if (!std::strcmp(a, "--screenshot-every")) {
      if (!value(2)) return false;
      if (!ParseCount(argv[++i], 1, 100000000, &options->screenshotEvery))
        return (*error = "--screenshot-every takes a count from 1 and a folder"), false;
      options->screenshotDir = argv[++i];
    } else if (!std::strcmp(a, "--bundle") || !std::strcmp(a, "--documents")) {
      if (!value(1)) return false;
      ++i;  // taken by the path settings
    } else {
      *error = std::string("unknown option ") + a;
      return false;
    }
  }
  // Frames that are not drawn cannot be shown in a window or written as screenshots.
  if (options->noDrawing && !options->headless) return (*error = "--no-drawing needs --headless"), false;
  if (options->npcPool > 0 && !options->headless) return (*error = "--npc-pool needs --headless"), false;
  if (options->noDrawing && options->screenshotEvery > 0)
    return (*error = "--no-drawing draws no frames to take screenshots of"), false;
  return true;
}

const RunOptions& CurrentRunOptions() { return s_options; }

void SetTouchTarget(TouchTarget* target) { s_touchTarget = target; }

void DeliverTouches(const std::vector<Touch>& touches) {
  if (!s_touchTarget) return;
  for (const Touch& t : touches) {
    std::vector<Touch> one{t};
    switch (t.phase) {
      case TouchPhase::kBegan: s_touchTarget->TouchesBegan(one); break;
      case TouchPhase::kMoved:
      case TouchPhase::kStationary: s_touchTarget->TouchesMoved(one); break;
      case TouchPhase::kEnded: s_touchTarget->TouchesEnded(one); break;
      case TouchPhase::kCancelled: s_touchTarget->TouchesCancelled(one); break;
    }
  }
}

void SetInputOrientation(int orientation) { s_inputOrientation = orientation; }
int InputOrientation() { return s_inputOrientation; }

void EndApplication(int code) {
  s_exitCode = code;
  s_ending = true;
  MainRunLoop().Post([] {});  // wake the loop
}

int RunApplication(AppDelegate* delegate, const RunOptions& options) {
  s_options = options;
  s_ending = false;
  s_exitCode = 0;
  s_framesTicked = 0;
  s_framesPresented = 0;
  s_scriptActive = false;
  s_scriptClockStarted = false;
  s_shotsWritten = 0;
  s_shotFailureReported = false;
  s_audioWritten = false;
  std::string why;
  if (!options.touchesFile.empty()) {
    // A script with a bad line would play other touches than the ones written: refuse it whole.
    if (!s_script.Load(options.touchesFile, &why)) {
      Log("stormspear: %s", why.c_str());
      return 2;
    }
    s_scriptActive = true;
  }
  if (options.screenshotEvery > 0 && !CheckWritableDir(options.screenshotDir, &why)) {
    Log("stormspear: the screenshot folder %s %s", options.screenshotDir.c_str(), why.c_str());
    return 2;
  }
  if (!options.audioOut.empty()) {
    const size_t slash = options.audioOut.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : options.audioOut.substr(0, slash);
    if (!CheckWritableDir(folder, &why)) {
      Log("stormspear: the folder of --audio-out %s %s", options.audioOut.c_str(), why.c_str());
      return 2;
    }
  }
  s_audioRecording = false;
  s_audioTried = false;
  if (!s_options.headless) {
    std::string error;
    bool noDisplay = false;
    // Twice the logical size: 480 x 320 pixels is small on a desktop screen.
    const int scale = MainScreen().scale > 2.0f ? static_cast<int>(MainScreen().scale) : 2;
    s_window = SdlWindow::Create(scale, &error, &noDisplay);
    if (!s_window && noDisplay) {
      Say("stormspear: no display (%s); running headless instead, as with --headless%s", error.c_str(),
          options.frames > 0 ? "" : " (Ctrl-C ends it)");
      s_options.headless = true;
    } else if (!s_window) {
      Log("stormspear: no window (%s); run with --headless where there is no display", error.c_str());
      return 1;
    }
  }
  if (s_options.headless) {
    // The same options and script give the same frames: the game's clock starts at 0 and moves
    // only by the frame time.
    s_headlessClock.Set(0);
    s_headlessClock.Install();
    SetAudioOutputKind(AudioOutputKind::kPull);
  } else {
    SetAudioOutputKind(AudioOutputKind::kSdl);
  }

  RunLoop& loop = MainRunLoop();
  loop.Restart();
  loop.AttachToCurrentThread();
  AppObject application;
  if (!delegate->DidFinishLaunching(&application)) return 1;
  // The platform tells a launched application that it became active once the launch is done.
  loop.Post([delegate] { delegate->DidBecomeActive(); });

  WindowEvents events;
  events.touch = [](uint32_t id, TouchPhase phase, float x, float y) {
    DeliverTouches({TouchFromLandscape(id, phase, x, y, InputOrientation())});
  };
  events.focusLost = [delegate] { delegate->WillResignActive(); };
  events.focusGained = [delegate] { delegate->DidBecomeActive(); };
  events.quit = [delegate] { delegate->WillTerminate(); };
  CatchSuspendSignals();
  while (!s_ending) {
    loop.RunOnce(s_window ? 4 : 50);
    if (s_window) s_window->PumpEvents(events);
    ui::Pump();
    ServeSuspendSignals(delegate);
  }
  // The game's last frames (a screenshot among them) reach the window before it goes.
  if (s_window) ShowHandedFrames();
  loop.Stop();
  s_window.reset();
  if (s_options.headless) {
    SetClock({});
    ReportHeadlessRun();
  }
  return s_exitCode;
}

std::unique_ptr<Surface> CreateGameSurface(const SurfaceOptions& options, std::string* error) {
  auto surface = CreateHeadlessSurface(options, error);
  if (!surface) return surface;
  SetCurrentSurface(surface.get());
  Say("stormspear: OpenGL ES %d.%d back end; context %s", surface->GlesVersion() == 1 ? 1 : 2,
      surface->GlesVersion() == 1 ? 1 : 0, surface->Describe().c_str());
  return surface;
}

namespace {
FrameHandOff s_frames;

// Main thread: the game's newest frame on the window, and the screenshots kept for it.
void ShowHandedFrames() {
  for (const FrameHandOff::Frame& frame : s_frames.Take()) {
    if (!s_window) return;
    s_window->Show(frame.pixels, frame.width, frame.height, frame.shot);
    std::vector<uint8_t> shown;
    int sw = 0, sh = 0;
    if (frame.shot && s_window->LastCapture(&shown, &sw, &sh) && WritePng(ScreenshotPath(frame.number), sw, sh, shown))
      ++s_shotsWritten;
  }
}

}  // namespace

void OnFramePresenting(Surface& surface) {
  ++s_framesPresented;
  const bool shot = s_options.screenshotEvery > 0 && s_framesPresented % s_options.screenshotEvery == 0;
  if (s_window) {
    // Handed over, never waited for: the main thread may be busy with a native screen (a web
    // page drawing), and the game keeps its own pace meanwhile.
    FrameHandOff::Frame frame;
    frame.pixels = surface.ReadLandscape();
    frame.width = surface.Height();
    frame.height = surface.Width();
    frame.shot = shot;
    frame.number = s_framesPresented;
    if (s_frames.Put(std::move(frame))) PerformOnMainThread(ShowHandedFrames, false);
    // No vertical sync on some displays (Xvfb): keep to about 60 frames a second.
    auto now = std::chrono::steady_clock::now();
    auto next = s_lastWindowFrame + std::chrono::milliseconds(16);
    if (now < next) std::this_thread::sleep_for(next - now);
    s_lastWindowFrame = std::chrono::steady_clock::now();
    return;
  }
  if (!shot) return;
  if (WritePng(ScreenshotPath(s_framesPresented), surface.Height(), surface.Width(), surface.ReadLandscape())) {
    ++s_shotsWritten;
    return;
  }
  if (s_shotFailureReported) return;
  s_shotFailureReported = true;
  Log("cannot write %s (later screenshots that fail are not reported)", ScreenshotPath(s_framesPresented).c_str());
}

void BeforeGameTurn() {
  if (s_options.headless) s_headlessClock.Advance(s_options.frameMs);
  if (!s_scriptActive || s_script.Finished()) return;
  int64_t now = NowMs();
  if (!s_scriptClockStarted) {
    // Script times count from the first frame: in a headless run that frame is at frameMs.
    s_scriptStartMs = now - (s_options.headless ? s_options.frameMs : 0);
    s_scriptClockStarted = true;
  }
  std::vector<ScriptedTouch> due = s_script.TakeDue(now - s_scriptStartMs);
  if (due.empty()) return;
  std::vector<Touch> touches;
  touches.reserve(due.size());
  for (const ScriptedTouch& t : due) touches.push_back(TouchFromLandscape(t.id, t.phase, t.x, t.y, InputOrientation()));
  // A headless turn takes its touches before it runs; a windowed one never waits on the main thread.
  PerformOnMainThread([touches] { DeliverTouches(touches); }, s_options.headless);
}

bool AfterGameTick() {
  if (s_options.headless) {
    // The mixer's time passes with the game's: exactly one frame of samples per frame. The
    // recording opens after the first tick, once the game has made its audio engine.
    if (!s_options.audioOut.empty() && !s_audioTried) {
      s_audioTried = true;
      s_audioRecording = HeadlessAudio::OpenRecording(s_options.audioOut);
    }
    HeadlessAudio::RenderFrame(s_options.frameMs);
  }
  int ticked = ++s_framesTicked;
  return s_options.frames > 0 && ticked >= s_options.frames;
}

int FramesTicked() { return s_framesTicked; }

void EndGameAudio() {
  if (s_audioRecording) {
    if (HeadlessAudio::CloseRecording())
      s_audioWritten = true;
    else
      Log("could not complete %s", s_options.audioOut.c_str());
  }
  s_audioRecording = false;
}

}  // namespace host
