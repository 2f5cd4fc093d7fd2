// The drawing surface in place of the phone's GL layer: a GLES 2.0 or 1.1 context with a
// colour and depth buffer. The headless form is EGL on Mesa's surfaceless platform with a
// pbuffer; the windowed form (SDL2) comes with the window. The game draws the device's
// portrait buffer; ReadLandscape turns it into the 480 x 320-shaped picture people see.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum class ColorFormat { kRGB565, kRGBA8888 };

struct SurfaceOptions {
  int width = 320;
  int height = 480;
  int glesVersion = 2;  // 2 or 1
  ColorFormat color = ColorFormat::kRGB565;
  int depthBits = 16;
};

class Surface {
 public:
  virtual ~Surface() = default;
  virtual bool MakeCurrent() = 0;
  // Ends the frame (swap or finish) and counts it.
  virtual void Present() = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int GlesVersion() const = 0;
  virtual ColorFormat Color() const = 0;
  // The context's own words for itself (version and renderer strings), for the run's log.
  virtual std::string Describe() const { return ""; }

  // The buffer's pixels as RGBA8, top row first.
  std::vector<uint8_t> ReadPixels();
  // The buffer turned from the device's portrait layout (landscape orientation 3) into the
  // landscape picture, RGBA8, top row first: Height() x Width().
  std::vector<uint8_t> ReadLandscape();
  int FramesPresented() const { return m_frames; }

 protected:
  int m_frames = 0;
};

// A headless EGL surface; null with a logged reason when EGL or the context version is
// unavailable.
std::unique_ptr<Surface> CreateHeadlessSurface(const SurfaceOptions& options, std::string* error = nullptr);

// The surface the shell presents to; set by whoever created it.
void SetCurrentSurface(Surface* surface);
Surface* CurrentSurface();

// Writes RGBA8 pixels (top row first) as a PNG. False on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
// Reads a PNG into RGBA8 (for tests and tools). False on failure.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba);
// The same from bytes in memory (a picture that came over the network); pictures larger than
// maxPixels are refused.
bool ReadPngBytes(const std::string& bytes, int* width, int* height, std::vector<uint8_t>* rgba,
                  size_t maxPixels = 1u << 20);

}  // namespace host
