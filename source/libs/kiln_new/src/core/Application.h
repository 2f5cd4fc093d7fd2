// The abstract application the engine drives (the game's GameApp implements it). The shell
// calls Tick from the game-thread loop and the touch, focus, memory-warning and rotation
// operations from the main thread.
#pragma once
#include <cstdint>

class Application {
 public:
  virtual ~Application() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  virtual void Tick() = 0;
  virtual void OnWillResignActive() = 0;
  virtual void OnDidBecomeActive() = 0;
  virtual void OnQuit() = 0;
  virtual void OnMemoryWarning() = 0;
  virtual void OnKeyDown(int key) = 0;
  virtual void OnKeyUp(int key) = 0;
  virtual void OnTouchMoved(uint32_t touchId, int x, int y) = 0;
  virtual void OnTouchBegan(uint32_t touchId, int x, int y) = 0;
  virtual void OnTouchEnded(uint32_t touchId, int x, int y) = 0;
  virtual void ReleaseTouch(uint32_t touchId) = 0;
  virtual bool IsNotPaused() = 0;
  virtual bool CanRotateScreen() = 0;

  // Polled by the shell after every tick; nothing in the game sets it.
  uint8_t m_quitRequested = 0;
};
