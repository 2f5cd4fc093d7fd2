// The game thread and the bridges between it and the main thread: the thread's loop, the
// first start of the game (drawing surface, GameApp, engine start), and the lifecycle calls
// the main thread makes (pause, resume, quit, memory warning, rotation). Flags shared between
// the threads are atomics; focus changes and rotation are handed to the game thread, which
// runs them at its next turn, so the game's state is only ever touched by the game thread.
#pragma once
#include <cstdint>

class GameApp;
namespace host {
class RunLoop;
}

// Starts the game thread; exits the process with status 1 when it cannot.
void StartGameThread();
// Waits for the game thread to end (the host's main returns after it).
void JoinGameThread();
// The first start: surface, GameApp, Kernel::Start. False (game not started) on failure.
bool StartGame();
// Makes the bundle's resource folder the working directory; false leaves it unchanged.
bool ChangeToResourceFolder();
const char* GetResourceFolderPath();

void PauseGame();
void ResumeGame();
// Un-pauses and lets the game open its pause menu when a level is being played.
void ReturnFromOverlay();
void RequestQuit();
// The same, the process then ending with this status.
void RequestQuitWithStatus(int status);
void SendMemoryWarning();
// Follows the device into landscape orientation 3 or 4 when the game allows it.
void OnDeviceRotated(int deviceOrientation);

bool IsGameStarted();
bool IsGamePaused();
bool IsQuitRequested();
bool IsContextES2();
GameApp* GetGameInstance();
// The game thread's own run loop: tasks handed over from the main thread run here once per
// turn.
host::RunLoop& GameRunLoop();

// For tests: adopt a game object without starting a thread, surface or engine.
void SetGameInstanceForTest(GameApp* game);
// One turn of the game-thread loop (the loop calls it until a quit is requested).
void RunGameThreadTurn();
