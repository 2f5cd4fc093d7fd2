// Off-screen render targets and beginning a target of the OpenGL ES 2.0 back end.
#include "render/gles2/GLES2RenderTarget.h"

#include "core/Platform.h"
#include "render/RenderDriver.h"
#include "render/Texture.h"
#include "render/TextureLibrary.h"
#include "render/gles2/GLStateCache.h"

// Wraps a framebuffer with its size, either the one bound at construction or an off-screen one
// made by Create with a colour texture and a depth buffer. Begin makes it the drawing target and
// can clear it. Bindings go through the state cache, whose applied record must match what OpenGL
// has bound, since a bind is skipped when the two names agree.
GLES2RenderTarget::GLES2RenderTarget() {
  name.SetText("default");
  if (RenderDriver* driver = GetRenderDriver()) {
    ScreenRect v = driver->GetViewport();
    width = v.right - v.left;
    height = v.bottom - v.top;
  }
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
}

GLES2RenderTarget::~GLES2RenderTarget() {
  GLStateCache& cache = GLStateCache::Get();
  if (m_ownsFramebuffer && framebuffer > 0) {
    GLuint fb = static_cast<GLuint>(framebuffer);
    glDeleteFramebuffers(1, &fb);
    // OpenGL may hand out a deleted name again. If the cache kept it, a new framebuffer with that
    // number would seem bound already and its bind would be skipped.
    if (cache.applied.framebuffer == framebuffer) cache.applied.framebuffer = GLStateCache::kUnknownName;
  }
  if (m_depthBuffer != 0) {
    glDeleteRenderbuffers(1, &m_depthBuffer);
    if (cache.applied.renderbuffer == static_cast<GLint>(m_depthBuffer))
      cache.applied.renderbuffer = GLStateCache::kUnknownName;
  }
  delete texture;
  texture = nullptr;
}

bool GLES2RenderTarget::Create(const InternedString& newName, const InternedString& newFormatName, int32_t w,
                               int32_t h) {
  name = newName;
  formatName = newFormatName;
  // A size of zero or less falls back to 512, for each side separately.
  width = w > 0 ? w : 512;
  height = h > 0 ? h : 512;
  if (!texture) texture = CreateTexture();
  if (!texture) {
    Log("render target '%s': no render driver to make its texture", name.c_str());
    return false;
  }
  GLuint colour = texture->Create(name, formatName, width, height);

  GLStateCache& cache = GLStateCache::Get();
  glClearColor(0, 0, 0, 0);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  framebuffer = static_cast<GLint>(fb);
  m_ownsFramebuffer = true;
  GLint previousFramebuffer = 0;
  GLint previousRenderbuffer = 0;
  // Asked before the binds below, so that the caller's bindings can be put back.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);

  if (cache.applied.framebuffer != framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    cache.applied.framebuffer = framebuffer;
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  glGenRenderbuffers(1, &m_depthBuffer);
  if (cache.applied.renderbuffer != static_cast<GLint>(m_depthBuffer)) {
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
    cache.applied.renderbuffer = static_cast<GLint>(m_depthBuffer);
  }
  // OpenGL ES 2.0 wants all attachments of a framebuffer to have the same size, so the depth
  // buffer takes the width and height of the colour texture.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!complete) Log("render target '%s': framebuffer of %d x %d is incomplete", name.c_str(), width, height);

  // The remembered bindings come back (0, the window's, is left to the next Begin).
  if (previousRenderbuffer > 0 && previousRenderbuffer != cache.applied.renderbuffer) {
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
    cache.applied.renderbuffer = previousRenderbuffer;
  }
  if (previousFramebuffer > 0 && previousFramebuffer != cache.applied.framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    cache.applied.framebuffer = previousFramebuffer;
  }
  // On false the objects are kept; the destructor frees them.
  return complete;
}

bool GLES2RenderTarget::Begin(bool clear) {
  GLStateCache& cache = GLStateCache::Get();
  bool wasBound = cache.applied.framebuffer == framebuffer;
  if (!wasBound) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    cache.applied.framebuffer = framebuffer;
    float scale = GetRenderScreenScale();
    // The viewport is set only when the binding changes. The casts drop fractions: width 333 at
    // scale 1.5 gives 499.
    glViewport(0, 0, static_cast<GLsizei>(static_cast<float>(width) * scale),
               static_cast<GLsizei>(static_cast<float>(height) * scale));
  }
  if (!clear) return true;
  RenderDriver* driver = GetRenderDriver();
  int32_t frame = driver ? static_cast<int32_t>(driver->GetFrameCounter()) : 0;
  // A target that stayed bound is cleared once per frame, so a second Begin(true) keeps what was
  // drawn. If another target was bound in between, it is cleared again.
  if (wasBound && lastClearFrame == frame) return true;
  lastClearFrame = frame;
  // glClear leaves depth untouched while depth writes are off. The cache is told, so that it knows
  // the real state when the next render state is applied.
  glDepthMask(GL_TRUE);
  cache.applied.depthWrite = 1;
  uint32_t c = driver ? driver->GetClearColor() : 0xFFFFFFFFu;
  const float k = 1.0f / 255.0f;
  // The colour is packed as ARGB: 0xFF336699 becomes red 0.2, green 0.4, blue 0.6, alpha 1.
  glClearColor(static_cast<float>((c >> 16) & 0xFF) * k, static_cast<float>((c >> 8) & 0xFF) * k,
               static_cast<float>(c & 0xFF) * k, static_cast<float>((c >> 24) & 0xFF) * k);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}
