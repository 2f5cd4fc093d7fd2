// SDL2 window: a GLES renderer (software when none) draws the game's picture scaled to the
// window; mouse and finger events become landscape touches.
#include "host/sdl2/SdlWindow.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "host/RunLog.h"

namespace host {

// Opens an SDL window, draws the game's picture into it and turns mouse and finger input into
// touches on a 480 x 320 landscape screen. Create makes the window and renderer that the other
// methods rely on, and returns nothing if either is missing. PumpEvents hands events to the
// caller's handlers and keeps the touch ids that tie a press to its later moves and release. Show
// uploads a picture, draws it, reads it back if asked, and presents it.
struct SdlWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureW = 0;
  int textureH = 0;
  bool mouseDown = false;
  uint32_t mouseTouchId = 0;
  // Shared by mouse and fingers, so a click and a finger held together get different ids. It
  // starts at 1 because FingerId answers 0 for an unknown finger.
  uint32_t nextTouchId = 1;
  // Finger ids of SDL are 64-bit; the game's touch identity is 32-bit.
  struct Finger {
    SDL_FingerID finger = 0;
    uint32_t id = 0;
  };
  std::vector<Finger> fingers;

  // Runs for a half-built window too, hence the null checks. The texture belongs to the renderer
  // and the renderer to the window, so they go in that order.
  ~Impl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    // SDL_Quit, not only the subsystems: it also closes SDL's D-Bus connection.
    SDL_Quit();
  }

  // Looks up the touch id given to a finger at its press. Only a press passes `create`; otherwise
  // an unknown finger gives 0.
  uint32_t FingerId(SDL_FingerID f, bool create) {
    for (const Finger& x : fingers)
      if (x.finger == f) return x.id;
    if (!create) return 0;
    fingers.push_back({f, nextTouchId++});
    return fingers.back().id;
  }
  void DropFinger(SDL_FingerID f) {
    for (size_t i = 0; i < fingers.size(); ++i) {
      if (fingers[i].finger == f) {
        fingers.erase(fingers.begin() + static_cast<long>(i));
        return;
      }
    }
  }
  // Scales each axis by the window's current size: in a 960 x 640 window, (480, 160) becomes (240,
  // 80). A size of 0 is replaced by 1 to avoid dividing by zero.
  void ToLandscape(int wx, int wy, float* x, float* y) {
    int w = 1, h = 1;
    SDL_GetWindowSize(window, &w, &h);
    *x = static_cast<float>(wx) * 480.0f / static_cast<float>(w > 0 ? w : 1);
    *y = static_cast<float>(wy) * 320.0f / static_cast<float>(h > 0 ? h : 1);
  }
};

std::unique_ptr<SdlWindow> SdlWindow::Create(int scale, std::string* error, bool* noDisplay) {
  if (noDisplay) *noDisplay = false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = std::string("SDL video: ") + SDL_GetError();
    if (noDisplay) *noDisplay = true;
    SDL_Quit();
    return nullptr;
  }
  // Without a display SDL settles on a driver that shows nothing; only someone who asked for
  // it by name (SDL_VIDEODRIVER) gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && !SDL_strcasecmp(asked, driver))) {
    if (error) *error = std::string("SDL found no display, only its ") + driver + " driver";
    if (noDisplay) *noDisplay = true;
    SDL_Quit();
    return nullptr;
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  // From here a failing return needs no clean-up of its own: destroying `w` runs ~Impl, which
  // frees what exists and quits SDL.
  w->m_impl = std::make_unique<Impl>();
  if (scale < 1) scale = 1;
  // Mouse clicks are the touches; SDL must not also invent touches from them or the reverse.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // Has to be set before SDL_CreateRenderer, which with index -1 picks the driver by this hint.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  w->m_impl->window = SDL_CreateWindow("Stormspear 2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 480 * scale,
                                       320 * scale, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!w->m_impl->window) {
    if (error) *error = std::string("SDL window: ") + SDL_GetError();
    return nullptr;
  }
  w->m_impl->renderer = SDL_CreateRenderer(w->m_impl->window, -1, SDL_RENDERER_ACCELERATED);
  if (!w->m_impl->renderer) {
    // No GLES renderer on this display (a bare X server): draw in software rather than fail.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    w->m_impl->renderer = SDL_CreateRenderer(w->m_impl->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!w->m_impl->renderer) {
    if (error) *error = std::string("SDL renderer: ") + SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(w->m_impl->renderer, &info) == 0) Say("window: %s renderer", info.name);
  // SDL scales this fixed drawing area to the real window and keeps its proportions, so a resized
  // window gets bars rather than a stretched picture.
  SDL_RenderSetLogicalSize(w->m_impl->renderer, 480 * scale, 320 * scale);
  SDL_SetRenderDrawColor(w->m_impl->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->m_impl->renderer);
  SDL_RenderPresent(w->m_impl->renderer);
  return w;
}

// Defined here because m_impl can only be deleted where Impl is a complete type.
SdlWindow::~SdlWindow() = default;

void SdlWindow::PumpEvents(const WindowEvents& events) {
  SDL_Event e;
  Impl& d = *m_impl;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        if (events.quit) events.quit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && events.focusLost) events.focusLost();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && events.focusGained) events.focusGained();
        break;
      case SDL_MOUSEBUTTONDOWN:
        // A second press while the button is held is ignored, so one mouse touch is a single
        // began, its moves and one ended, under the same id.
        if (e.button.button == SDL_BUTTON_LEFT && !d.mouseDown && events.touch) {
          float x, y;
          d.ToLandscape(e.button.x, e.button.y, &x, &y);
          d.mouseDown = true;
          d.mouseTouchId = d.nextTouchId++;
          events.touch(d.mouseTouchId, TouchPhase::kBegan, x, y);
        }
        break;
      case SDL_MOUSEMOTION:
        if (d.mouseDown && events.touch) {
          float x, y;
          d.ToLandscape(e.motion.x, e.motion.y, &x, &y);
          events.touch(d.mouseTouchId, TouchPhase::kMoved, x, y);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && d.mouseDown && events.touch) {
          float x, y;
          d.ToLandscape(e.button.x, e.button.y, &x, &y);
          d.mouseDown = false;
          events.touch(d.mouseTouchId, TouchPhase::kEnded, x, y);
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (!events.touch) break;
        // Finger positions are normalised to the touch device, which covers the window.
        float x = e.tfinger.x * 480.0f, y = e.tfinger.y * 320.0f;
        if (e.type == SDL_FINGERDOWN) {
          events.touch(d.FingerId(e.tfinger.fingerId, true), TouchPhase::kBegan, x, y);
        } else if (e.type == SDL_FINGERMOTION) {
          // Id 0 means no press was recorded for this finger, so the move is not reported.
          if (uint32_t id = d.FingerId(e.tfinger.fingerId, false)) events.touch(id, TouchPhase::kMoved, x, y);
        } else {
          if (uint32_t id = d.FingerId(e.tfinger.fingerId, false)) events.touch(id, TouchPhase::kEnded, x, y);
          // Forgotten only after the id was used for the ended touch. If SDL uses the same finger
          // id again, the next press gets a new touch id.
          d.DropFinger(e.tfinger.fingerId);
        }
        break;
      }
      default:
        break;
    }
  }
}

void SdlWindow::Show(const std::vector<uint8_t>& rgba, int width, int height, bool capture) {
  Impl& d = *m_impl;
  // SDL_UpdateTexture reads height rows of width * 4 bytes, so a shorter buffer would be read past
  // its end. A 480 x 320 picture needs 614400 bytes.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return;
  if (!d.texture || d.textureW != width || d.textureH != height) {
    if (d.texture) SDL_DestroyTexture(d.texture);
    // The format names a packed 32-bit value: on a little-endian machine its bytes lie in memory
    // as R, G, B, A, the order of `rgba`.
    d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    d.textureW = width;
    d.textureH = height;
    // The texture stays null, so the next Show tries to create it again.
    if (!d.texture) return;
  }
  SDL_UpdateTexture(d.texture, nullptr, rgba.data(), width * 4);
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
  // Read back before presenting, since the back buffer's contents are not defined afterwards.
  if (capture) {
    int w = 0, h = 0;
    // Emptied first, so a failed read-back makes LastCapture answer false instead of giving an
    // older picture.
    m_capture.clear();
    if (SDL_GetRendererOutputSize(d.renderer, &w, &h) == 0 && w > 0 && h > 0) {
      m_capture.assign(static_cast<size_t>(w) * h * 4, 0);
      if (SDL_RenderReadPixels(d.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, m_capture.data(), w * 4) == 0) {
        m_captureW = w;
        m_captureH = h;
      } else {
        m_capture.clear();
      }
    }
  }
  SDL_RenderPresent(d.renderer);
  ++m_framesShown;
}

bool SdlWindow::LastCapture(std::vector<uint8_t>* rgba, int* width, int* height) const {
  // A Show without capture leaves m_capture alone, so the picture can be older than the one on
  // screen.
  if (m_capture.empty()) return false;
  *rgba = m_capture;
  *width = m_captureW;
  *height = m_captureH;
  return true;
}

}  // namespace host
