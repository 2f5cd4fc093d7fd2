// The boot state in its least form: the first game state. It shows what the engine can draw
// so far: the demo scene (test picture, turning model, skinned arm, demo sounds) over a frame
// cleared in the boot colour, or the touch colour while a finger is down (so the touch road can
// be seen end to end). Resource loading and the step to the main menu arrive with the boot
// issue; Render and Update are the hooks they extend.
#pragma once
#include <memory>

#include "game/application/GameState.h"

class DemoScene;

class BootState : public GameState {
 public:
  static constexpr uint32_t kBootColor = 0xFF1A2233u;
  static constexpr uint32_t kTouchColor = 0xFF3C78D8u;

  BootState();
  ~BootState() override;
  void Enter() override;
  void Update(int32_t dtMs) override;
  void Render() override;

  int32_t GetStepsRun() const { return m_steps; }
  bool IsTouchDown() const { return m_touchDown; }
  uint32_t GetFrameColor() const { return m_touchDown ? kTouchColor : kBootColor; }

 private:
  int32_t m_steps = 0;
  int32_t m_elapsedMs = 0;
  bool m_touchDown = false;
  std::unique_ptr<DemoScene> m_demo;
};
