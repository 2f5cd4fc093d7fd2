// The OpenGL ES 2.0 state cache.
#include "render/gles2/GLStateCache.h"

// Compares the render state the back end wants with the state last sent and calls OpenGL for the
// differences. Callers reach the one shared cache through Get and edit the desired record; Apply
// then sends depth, cull and blend values and notes each in the applied record as it goes. Init
// must run before the texture unit entries are used, since it sizes both arrays. Programs, buffers
// and textures have places in the records too, but Apply does not send them.
GLStateCache& GLStateCache::Get() {
  static GLStateCache* cache = new GLStateCache();  // lives to the end of the process
  return *cache;
}

void GLStateCache::Init(int unitCount) {
  m_unitCount = unitCount > 0 ? unitCount : 0;
  desired.units.assign(static_cast<size_t>(m_unitCount), GLTextureUnitState());
  applied.units.assign(static_cast<size_t>(m_unitCount), GLTextureUnitState());
  glDepthFunc(GL_LEQUAL);
  desired.depthFunc = GL_LEQUAL;
  glFrontFace(GL_CCW);
  desired.cullFace = GL_BACK;
  desired.depthWrite = 1;
  glDepthMask(GL_TRUE);
  desired.depthTest = 1;
  glEnable(GL_DEPTH_TEST);
  desired.activeUnit = 0;
  glActiveTexture(GL_TEXTURE0);
  // Reset comes last, so the calls above do not count as applied: the flags read 100, which
  // matches neither 0 nor 1, and the first Apply sends the values again.
  Reset();
}

void GLStateCache::Reset() {
  applied.depthWrite = kUnknownFlag;
  applied.depthTest = kUnknownFlag;
  applied.depthFunc = kUnknownEnum;
  applied.cullEnabled = kUnknownFlag;
  applied.cullFace = kUnknownEnum;
  applied.blendEnabled = kUnknownFlag;
  applied.blendSrc = kUnknownBlend;
  applied.blendDst = kUnknownBlend;
  // Zero is a real value here, not an unknown mark: unit 0, program 0 and texture 0 are taken as
  // what OpenGL holds when Reset runs.
  applied.activeUnit = 0;
  applied.program = 0;
  applied.arrayBuffer = kUnknownName;
  applied.elementBuffer = kUnknownName;
  applied.framebuffer = kUnknownName;
  applied.renderbuffer = kUnknownName;
  for (GLTextureUnitState& u : applied.units) u.texture = 0;
}

void GLStateCache::ApplyDepthFunc() {
  if (desired.depthFunc != applied.depthFunc) {
    applied.depthFunc = desired.depthFunc;
    glDepthFunc(static_cast<GLenum>(desired.depthFunc));
  }
}

void GLStateCache::ApplyCullFace() {
  if (desired.cullFace != applied.cullFace) {
    applied.cullFace = desired.cullFace;
    glCullFace(static_cast<GLenum>(desired.cullFace));
  }
}

void GLStateCache::Apply() {
  if (desired.depthTest != applied.depthTest) {
    applied.depthTest = desired.depthTest;
    if (desired.depthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
  }

  if (desired.depthWrite != applied.depthWrite) {
    applied.depthWrite = desired.depthWrite;
    if (desired.depthWrite) {
      glDepthMask(GL_TRUE);
      ApplyDepthFunc();
    } else {
      glDepthMask(GL_FALSE);
    }
  } else if (desired.depthWrite) {
    ApplyDepthFunc();
  }

  if (desired.cullEnabled != applied.cullEnabled) {
    applied.cullEnabled = desired.cullEnabled;
    if (desired.cullEnabled) {
      glEnable(GL_CULL_FACE);
      ApplyCullFace();
    } else {
      glDisable(GL_CULL_FACE);
    }
  } else if (desired.cullEnabled) {
    ApplyCullFace();
  }

  if (desired.blendEnabled != applied.blendEnabled) {
    applied.blendEnabled = desired.blendEnabled;
    // Blending comes last in Apply because this branch returns early. Factors changed while
    // blending is off wait in the desired record and go out once it is enabled.
    if (!desired.blendEnabled) {
      glDisable(GL_BLEND);
      return;
    }
    glEnable(GL_BLEND);
  } else if (!desired.blendEnabled) {
    return;
  }
  if (desired.blendSrc != applied.blendSrc || desired.blendDst != applied.blendDst) {
    applied.blendSrc = desired.blendSrc;
    applied.blendDst = desired.blendDst;
    glBlendFunc(static_cast<GLenum>(desired.blendSrc), static_cast<GLenum>(desired.blendDst));
  }
}

void GLStateCache::Shutdown() {
  desired.units.clear();
  applied.units.clear();
  desired.units.shrink_to_fit();
  applied.units.shrink_to_fit();
  m_unitCount = 0;
}

GLTextureUnitState* GLStateCache::DesiredUnit(int unit) {
  // After Shutdown the arrays are empty, so every index gives null until Init runs again.
  if (unit < 0 || static_cast<size_t>(unit) >= desired.units.size()) return nullptr;
  return &desired.units[static_cast<size_t>(unit)];
}

GLTextureUnitState* GLStateCache::AppliedUnit(int unit) {
  if (unit < 0 || static_cast<size_t>(unit) >= applied.units.size()) return nullptr;
  return &applied.units[static_cast<size_t>(unit)];
}
