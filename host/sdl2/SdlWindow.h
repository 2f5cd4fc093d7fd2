// The player's window: SDL2, showing the game's landscape picture through a GLES renderer, and
// turning mouse and finger events into touches on the 480 x 320 landscape screen and window
// focus into the application's lifecycle. Main thread only, except SubmitFrame.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/Touch.h"

namespace host {

struct WindowEvents {
  std::function<void(uint32_t id, TouchPhase phase, float x, float y)> touch;  // landscape
  std::function<void()> focusLost;
  std::function<void()> focusGained;
  std::function<void()> quit;
};

class SdlWindow {
 public:
  // Null with the reason in *error when no display or renderer is available; *noDisplay is set
  // when SDL found no display at all (it would otherwise draw to an offscreen window no one sees).
  static std::unique_ptr<SdlWindow> Create(int scale, std::string* error, bool* noDisplay = nullptr);
  ~SdlWindow();

  // Drains the window's events into the handlers.
  void PumpEvents(const WindowEvents& events);
  // Shows a landscape RGBA picture (480 x 320 times the scale, top row first). With capture,
  // what the window drew is read back from it before presenting (see LastCapture).
  void Show(const std::vector<uint8_t>& rgba, int width, int height, bool capture = false);
  // The window's pixels of the last captured Show, RGBA top row first; false when none.
  bool LastCapture(std::vector<uint8_t>* rgba, int* width, int* height) const;
  int FramesShown() const { return m_framesShown; }

 private:
  SdlWindow() = default;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_framesShown = 0;
  std::vector<uint8_t> m_capture;
  int m_captureW = 0;
  int m_captureH = 0;
};

}  // namespace host
