// The host's application runner, in place of the phone's application object and main loop:
// it hands the shell's delegate its launch and lifecycle messages, runs the main run loop
// (pumping the window's events when there is one), makes the game's drawing surface, and
// paces a headless run (the game's clock moves by a fixed frame time per game-thread turn,
// scripted touches are delivered on the main thread when the clock reaches them, screenshots
// are written every N frames, and the run ends after a frame budget).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Surface.h"
#include "host/Touch.h"
#include "host/View.h"

namespace host {

struct RunOptions {
  bool headless = false;
  int frames = 0;          // 0: run until the game or the window ends
  int gles = 0;            // 0: 2.0 with a fallback to 1.1; 1 or 2: only that version
  int frameMs = 40;        // headless: game clock advance per game-thread turn
  std::string touchesFile;
  int screenshotEvery = 0;  // 0: none
  std::string screenshotDir;
  std::string audioOut;  // headless: the run's sound as a WAV file
  int startLevel = 0;    // 0: the boot enters the main-menu level; N: level N is played at once
  bool trailer = false;  // headless: play the boot trailer (windowed runs always do)
  bool verbose = false;  // the whole log on the terminal too (host/RunLog.h)
  bool noDrawing = false;  // headless: the game steps without drawing its frames (measuring)
  int npcPool = 0;         // measuring: the NPC pool of every level holds this many (0: the game's)
};

// Parses the command line. Returns false with a message in *error for a bad option; *help is
// set for --help. --bundle and --documents are taken by the path settings (host/Paths.h).
bool ParseRunOptions(int argc, char** argv, RunOptions* options, bool* help, std::string* error);
const char* RunOptionsUsage();

// What the host tells the shell's delegate.
class AppDelegate {
 public:
  virtual ~AppDelegate() = default;
  virtual bool DidFinishLaunching(AppObject* application) = 0;
  virtual void DidBecomeActive() = 0;
  virtual void WillResignActive() = 0;
  virtual void DidEnterBackground() = 0;
  virtual void WillEnterForeground() = 0;
  virtual void WillTerminate() = 0;
  virtual void DidReceiveMemoryWarning() = 0;
  virtual void DidRotate(int deviceOrientation) = 0;
};

// The view that takes the platform's touches (the shell's OpenGL view registers itself).
class TouchTarget {
 public:
  virtual ~TouchTarget() = default;
  virtual void TouchesBegan(const std::vector<Touch>& touches) = 0;
  virtual void TouchesMoved(const std::vector<Touch>& touches) = 0;
  virtual void TouchesEnded(const std::vector<Touch>& touches) = 0;
  virtual void TouchesCancelled(const std::vector<Touch>& touches) = 0;
};
void SetTouchTarget(TouchTarget* target);
// Delivers touches to the target on the calling (main) thread, grouped by phase in order.
void DeliverTouches(const std::vector<Touch>& touches);

// Runs the application on the calling thread (the main thread) until EndApplication; returns
// the exit code.
int RunApplication(AppDelegate* delegate, const RunOptions& options);
// Ends the main loop with the code (any thread).
void EndApplication(int code);
const RunOptions& CurrentRunOptions();

// The game's drawing surface: a GLES context of the asked version at the asked size, current
// on the calling thread (the game thread), presented to the window or the screenshots.
std::unique_ptr<Surface> CreateGameSurface(const SurfaceOptions& options, std::string* error);
// Every presented frame passes through here first (game thread): screenshots, the window.
void OnFramePresenting(Surface& surface);

// Game-thread turn hooks of the shell's loop. BeforeGameTurn moves a headless clock and
// delivers due scripted touches; AfterGameTick counts frames and answers true when the frame
// budget is spent.
void BeforeGameTurn();
bool AfterGameTick();
// Ends the game's sound output (completes a --audio-out recording); game thread, at the end.
void EndGameAudio();
int FramesTicked();

// Interface orientation the host maps its landscape input through (the shell keeps it).
void SetInputOrientation(int orientation);
int InputOrientation();

}  // namespace host
