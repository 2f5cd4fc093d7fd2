// Headless drawing surface: EGL on Mesa's surfaceless platform, a pbuffer of the asked size
// and a GLES 2.0 or 1.1 context. The config walk prefers the exact colour format the game
// asks for (R5G6B5 by default) with at least the wanted depth bits.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <string>

#include "host/Surface.h"
#include "host/Log.h"

namespace host {
namespace {

// Builds an offscreen GLES context that needs no window system and presents it as a Surface.
// Create goes through steps that each depend on the one before: display, initialisation, API
// binding, config, pbuffer, context, and making it current. A step that fails reports through Fail
// and ends the sequence. Handles keep their EGL_NO_ values until obtained, which lets the
// destructor tidy up after a partial Create.
class EglSurface : public Surface {
 public:
  ~EglSurface() override {
    // Without a display none of the later handles can exist, so there is nothing to release.
    if (m_display == EGL_NO_DISPLAY) return;
    // Unbinding comes first because EGL puts off destroying a context or surface while it is
    // current.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
    if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
    // Another surface may have become the current one since; its registration is kept.
    if (CurrentSurface() == this) SetCurrentSurface(nullptr);
  }

  bool Create(const SurfaceOptions& options, std::string* error) {
    m_options = options;
    // This is an extension entry point, so it is looked up at run time and may be absent.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return Fail(error, "eglGetPlatformDisplayEXT is missing");
    m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_display == EGL_NO_DISPLAY) return Fail(error, "no surfaceless EGL display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(m_display, &major, &minor)) return Fail(error, "eglInitialize failed");
    // The bound API decides which kind of context eglCreateContext makes, so this must come before
    // that call on the same thread.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail(error, "eglBindAPI(GLES) failed");

    EGLConfig config = ChooseConfig();
    if (!config) return Fail(error, "no EGL config with the asked colour and depth buffers");
    const EGLint pbufferAttribs[] = {EGL_WIDTH, options.width, EGL_HEIGHT, options.height, EGL_NONE};
    m_surface = eglCreatePbufferSurface(m_display, config, pbufferAttribs);
    if (m_surface == EGL_NO_SURFACE) return Fail(error, "eglCreatePbufferSurface failed");
    // Any version other than 1 asks for a 2.x context, the same mapping GlesVersion reports.
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, options.glesVersion == 1 ? 1 : 2, EGL_NONE};
    m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttribs);
    if (m_context == EGL_NO_CONTEXT) return Fail(error, "eglCreateContext refused this GLES version");
    if (!MakeCurrent()) return Fail(error, "eglMakeCurrent failed");
    return true;
  }

  bool MakeCurrent() override { return eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE; }
  void Present() override {
    // Swapping has no visible effect on a pbuffer; the frame count still advances.
    eglSwapBuffers(m_display, m_surface);
    ++m_frames;
  }
  int Width() const override { return m_options.width; }
  int Height() const override { return m_options.height; }
  int GlesVersion() const override { return m_options.glesVersion == 1 ? 1 : 2; }
  ColorFormat Color() const override { return m_options.color; }
  std::string Describe() const override {
    // Fetched through EGL so the host layer links no GLES library of its own; the strings
    // name the context Mesa made (its 2.0 context calls itself "OpenGL ES 3.2").
    using GetStringFn = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetStringFn>(eglGetProcAddress("glGetString"));
    if (!getString) return "(no glGetString)";
    // Written out as numbers because no GL header is included here.
    constexpr unsigned int kVersion = 0x1F02, kRenderer = 0x1F01;
    // glGetString returns null when no context is current, and the text then shows "?" in place of
    // the missing name.
    const unsigned char* version = getString(kVersion);
    const unsigned char* renderer = getString(kRenderer);
    return std::string("\"") + (version ? reinterpret_cast<const char*>(version) : "?") + "\" on \"" +
           (renderer ? reinterpret_cast<const char*>(renderer) : "?") + "\"";
  }

 private:
  bool Fail(std::string* error, const char* what) {
    if (error) *error = what;
    // eglGetError returns the status of the latest EGL call on this thread and resets it, so Fail
    // has to run before any other EGL call to log the right code.
    Log("headless surface: %s (EGL error 0x%04X)", what, eglGetError());
    return false;
  }

  EGLConfig ChooseConfig() {
    bool rgba = m_options.color == ColorFormat::kRGBA8888;
    // Depth is a minimum to eglChooseConfig. Colour sizes are left out because they would be
    // minimums too, with deeper formats sorted first; the loop below checks them exactly instead.
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE, m_options.glesVersion == 1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT,
                             EGL_DEPTH_SIZE, m_options.depthBits, EGL_NONE};
    EGLint count = 0;
    // With a null array EGL only reports how many configs match, which sizes the vector for the
    // second call.
    if (!eglChooseConfig(m_display, wanted, nullptr, 0, &count) || count <= 0) return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(m_display, wanted, configs.data(), count, &count);
    EGLConfig best = nullptr;
    // Starts above any real depth so the first match is accepted. Asked for 16 bits with matches
    // of 24, 16 and 32, the loop takes 24, then 16, and skips 32. On a tie the earlier config
    // stays.
    int bestDepth = 1 << 30;
    for (EGLConfig c : configs) {
      EGLint r = 0, g = 0, b = 0, a = 0, d = 0;
      eglGetConfigAttrib(m_display, c, EGL_RED_SIZE, &r);
      eglGetConfigAttrib(m_display, c, EGL_GREEN_SIZE, &g);
      eglGetConfigAttrib(m_display, c, EGL_BLUE_SIZE, &b);
      eglGetConfigAttrib(m_display, c, EGL_ALPHA_SIZE, &a);
      eglGetConfigAttrib(m_display, c, EGL_DEPTH_SIZE, &d);
      // Alpha must be 8 for RGBA8888 but is not checked for the 5-6-5 format.
      bool match = rgba ? (r == 8 && g == 8 && b == 8 && a == 8) : (r == 5 && g == 6 && b == 5);
      // Prefer the smallest depth buffer that still has the bits asked for.
      if (match && d >= m_options.depthBits && d < bestDepth) {
        best = c;
        bestDepth = d;
      }
    }
    return best;
  }

  SurfaceOptions m_options;
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLSurface m_surface = EGL_NO_SURFACE;
  EGLContext m_context = EGL_NO_CONTEXT;
};

}  // namespace

std::unique_ptr<Surface> CreateHeadlessSurface(const SurfaceOptions& options, std::string* error) {
  auto surface = std::make_unique<EglSurface>();
  // On failure the partly built surface is destroyed on return, releasing what it had acquired.
  // The error pointer may be null, since Fail checks it.
  if (!surface->Create(options, error)) return nullptr;
  return surface;
}

}  // namespace host
