// The fixed-function state cache: starting state, invalidation, and the apply passes that
// compare each wanted value with the applied one and send only the differences.
#include "render/gles11/GLES11StateCache.h"

#include <cstring>

namespace {

// Keeps two records of fixed-function state and closes the gap between them with as few OpenGL
// calls as it can. Init sizes both records and must run, with a context current, before the apply
// passes have units to work on. Each pass runs its fields through Changed, which updates the
// applied record in the same step that decides whether to call OpenGL. Code that calls OpenGL
// directly must therefore correct the applied record or call Invalidate, or later passes will skip
// values that are really out of date. Apply and ApplyLights both expect the modelview matrix mode
// on entry and leave it selected.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void Enable(GLenum cap, int on) {
  if (on) glEnable(cap);
  else glDisable(cap);
}

void ClientState(GLenum array, int on) {
  if (on) glEnableClientState(array);
  else glDisableClientState(array);
}

// Copies a wanted value into the applied record; true when it differed.
template <typename T>
bool Changed(const T& want, T* have) {
  // The comparison is exact, for floats too. On a difference the applied value is overwritten
  // before OpenGL hears of it, so a caller that gets true must send the value.
  if (want == *have) return false;
  *have = want;
  return true;
}

}  // namespace

GLES11TextureUnitState::GLES11TextureUnitState() {
  // All four matrix slots start as identity, so choosing a slot nobody has filled leaves texture
  // coordinates unchanged.
  for (auto& m : matrices) std::memcpy(m, kIdentity, sizeof kIdentity);
}

GLES11StateCache& GLES11StateCache::Get() {
  // Built on the first call and kept until the program ends, so every caller shares the same
  // records.
  static GLES11StateCache cache;
  return cache;
}

// Reads the table that Init fills. For 0xFF804020 the result is red 128/256 = 0.5, green 0.25,
// blue 0.125 and alpha 255/256 = 0.99609375.
void GLES11StateCache::ColorFloats(uint32_t argb, float* out) const {
  out[0] = m_colorTable[(argb >> 16) & 0xFF];
  out[1] = m_colorTable[(argb >> 8) & 0xFF];
  out[2] = m_colorTable[argb & 0xFF];
  out[3] = m_colorTable[(argb >> 24) & 0xFF];
}

void GLES11StateCache::SetCurrentUnit(int unit) {
  // An index out of range goes to unit 0, not to the nearest one: with two units, 5 becomes 0.
  if (unit < 0 || unit >= m_unitCount) unit = 0;
  wanted.activeUnit = unit;
}

GLES11TextureUnitState* GLES11StateCache::CurrentUnit() { return WantedUnit(wanted.activeUnit); }

// Null for an index out of range, and for every index before Init or after Shutdown. The pointer
// goes into a vector that Init and Shutdown refill or empty, so it must not be kept across them.
GLES11TextureUnitState* GLES11StateCache::WantedUnit(int unit) {
  if (unit < 0 || static_cast<size_t>(unit) >= wanted.units.size()) return nullptr;
  return &wanted.units[static_cast<size_t>(unit)];
}

GLES11TextureUnitState* GLES11StateCache::AppliedUnit(int unit) {
  if (unit < 0 || static_cast<size_t>(unit) >= applied.units.size()) return nullptr;
  return &applied.units[static_cast<size_t>(unit)];
}

GLES11TextureParams* GLES11StateCache::Params(int unit) {
  if (unit < 0 || static_cast<size_t>(unit) >= m_params.size()) return nullptr;
  return &m_params[static_cast<size_t>(unit)];
}

void GLES11StateCache::SetCurrentLight(int light) {
  // As with units, an index outside 0 to 7 selects light 0, so CurrentLight stays inside the
  // array.
  m_currentLight = (light >= 0 && light < kGLES11MaxLights) ? light : 0;
}

// Puts OpenGL and the wanted record into the same starting state by direct calls. The unit count
// is held to 1 through kGLES11MaxUnits, so unit 0 exists after any Init.
void GLES11StateCache::Init(int unitCount) {
  if (unitCount < 1) unitCount = 1;
  if (unitCount > kGLES11MaxUnits) unitCount = kGLES11MaxUnits;
  m_unitCount = unitCount;
  // The factor is 1/256, so 128 gives exactly 0.5 and 255 gives 0.99609375, just short of 1.
  for (int i = 0; i < 256; ++i) m_colorTable[i] = static_cast<float>(i) * 0.00390625f;
  wanted = GLES11StateRecord();
  applied = GLES11StateRecord();
  wanted.units.assign(static_cast<size_t>(unitCount), GLES11TextureUnitState());
  applied.units.assign(static_cast<size_t>(unitCount), GLES11TextureUnitState());
  m_params.assign(static_cast<size_t>(unitCount), GLES11TextureParams());

  glDepthFunc(GL_LEQUAL);
  wanted.depthFunc = GL_LEQUAL;
  glFrontFace(GL_CCW);
  wanted.cullFace = GL_BACK;
  m_currentLight = 0;
  const float black[4] = {0, 0, 0, 0};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  wanted.alphaFunc = GL_GREATER;
  wanted.alphaRef = 0.0f;
  glAlphaFunc(GL_GREATER, 0.0f);
  wanted.depthWrite = 1;
  glDepthMask(GL_TRUE);
  wanted.depthTest = 1;
  glEnable(GL_DEPTH_TEST);
  wanted.lighting = 0;
  glDisable(GL_LIGHTING);
  for (int i = 0; i < kGLES11MaxLights; ++i) {
    wanted.lights[i].spotDirectionVersion = 0;
    wanted.lights[i].positionVersion = 0;
    wanted.lights[i].enabled = 0;
    glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
    m_currentLight = i;
  }
  for (int i = 0; i < unitCount; ++i) {
    wanted.activeUnit = i;
    GLES11TextureUnitState& u = wanted.units[static_cast<size_t>(i)];
    u.enabled = 0;
    u.coordArray = 0;
    // OpenGL keeps separate selectors for texture state and for client arrays. Both must point at
    // unit i before the two disables below can reach it.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    u.matrixEnabled = 0;
    u.matrixIndex = 0;
  }
  // Both records and OpenGL return to unit 0 together. Invalidate leaves the active unit alone,
  // and SelectUnit skips its calls when the applied number matches, so this number has to be true.
  wanted.activeUnit = 0;
  applied.activeUnit = 0;
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  wanted.colorArray = 0;
  glDisableClientState(GL_COLOR_ARRAY);
  wanted.normalArray = 0;
  glDisableClientState(GL_NORMAL_ARRAY);
  wanted.vertexArray = 0;
  glDisableClientState(GL_VERTEX_ARRAY);
  // Comes last so that the first Apply compares against markers and sends its values again,
  // whatever the calls above did.
  Invalidate();
}

// Makes no OpenGL calls. With the vectors empty the unit lookups return null, and the unit loop in
// Apply runs zero times.
void GLES11StateCache::Shutdown() {
  wanted.units.clear();
  applied.units.clear();
  m_params.clear();
  m_unitCount = 0;
}

// Fills the applied record with markers such as -1, which no enable flag or OpenGL mode uses, so
// the next comparison differs. The active unit is not marked: a caller that has moved it must set
// the number itself, as GLES11Texture::WarmUp does.
void GLES11StateCache::Invalidate() {
  GLES11StateRecord& a = applied;
  a.normalize = a.depthWrite = a.depthTest = a.depthFunc = a.cullEnabled = a.cullFace = -1;
  a.alphaTest = a.alphaFunc = -1;
  a.blendEnabled = a.blendSrc = a.blendDst = -1;
  a.colorArray = a.normalArray = a.vertexArray = a.colorMaterial = -1;
  a.fog = a.fogMode = a.fogHint = a.lighting = -1;
  a.alphaRef = a.materialShininess = a.fogStart = a.fogEnd = a.fogDensity = -1.0f;
  a.color = a.materialAmbient = a.materialDiffuse = a.materialSpecular = a.materialEmission = a.fogColor = 1;
  for (GLES11LightState& l : a.lights) {
    l.enabled = -1;
    l.spotDirectionVersion = l.positionVersion = 0;
    l.spotExponent = l.spotCutoff = l.constantAttenuation = l.linearAttenuation = l.quadraticAttenuation = -1.0f;
    l.ambient = l.diffuse = l.specular = 1;
  }
  for (GLES11TextureUnitState& u : a.units) {
    u.enabled = -1;
    u.texture = 0;
    u.coordScale = -1;
    u.coordArray = -1;
    u.envMode = -1;
    u.envColor = 1;
    u.combineRgb = u.combineAlpha = -1;
    for (int k = 0; k < 3; ++k) u.srcRgb[k] = u.operandRgb[k] = u.srcAlpha[k] = u.operandAlpha[k] = -1;
    u.rgbScale = u.alphaScale = -1.0f;
  }
}

void GLES11StateCache::SelectUnit(int unit) {
  // Correct only while applied.activeUnit matches OpenGL, so code that switches units directly has
  // to update it.
  if (applied.activeUnit == unit) return;
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  applied.activeUnit = unit;
}

// Parameters of a switched-off feature are mostly neither compared nor sent. They stay different
// in the applied record and go out once the feature is switched on.
void GLES11StateCache::Apply() {
  GLES11StateRecord& w = wanted;
  GLES11StateRecord& a = applied;
  if (Changed(w.normalize, &a.normalize)) Enable(GL_NORMALIZE, w.normalize);
  if (Changed(w.depthTest, &a.depthTest)) Enable(GL_DEPTH_TEST, w.depthTest);
  if (Changed(w.depthWrite, &a.depthWrite)) glDepthMask(w.depthWrite ? GL_TRUE : GL_FALSE);
  if (w.depthWrite && Changed(w.depthFunc, &a.depthFunc)) glDepthFunc(static_cast<GLenum>(w.depthFunc));
  if (Changed(w.cullEnabled, &a.cullEnabled)) Enable(GL_CULL_FACE, w.cullEnabled);
  if (w.cullEnabled && Changed(w.cullFace, &a.cullFace)) glCullFace(static_cast<GLenum>(w.cullFace));
  if (Changed(w.alphaTest, &a.alphaTest)) Enable(GL_ALPHA_TEST, w.alphaTest);
  if (w.alphaTest) {
    // Both comparisons run before the test. Written inside the || the second would be skipped
    // whenever the first was true, leaving its applied value old although glAlphaFunc had sent
    // both.
    bool f = Changed(w.alphaFunc, &a.alphaFunc);
    bool r = Changed(w.alphaRef, &a.alphaRef);
    if (f || r) glAlphaFunc(static_cast<GLenum>(w.alphaFunc), w.alphaRef);
  }
  if (Changed(w.blendEnabled, &a.blendEnabled)) Enable(GL_BLEND, w.blendEnabled);
  if (w.blendEnabled) {
    // Source and destination go out in one call, so both are compared first, for the same reason
    // as the alpha pair.
    bool s = Changed(w.blendSrc, &a.blendSrc);
    bool d = Changed(w.blendDst, &a.blendDst);
    if (s || d) glBlendFunc(static_cast<GLenum>(w.blendSrc), static_cast<GLenum>(w.blendDst));
  }
  if (Changed(w.colorMaterial, &a.colorMaterial)) Enable(GL_COLOR_MATERIAL, w.colorMaterial);
  // Sent on every Apply without a comparison, because drawing with a colour array enabled leaves
  // OpenGL's current colour undefined.
  a.color = w.color;
  // Shifting a byte left by 8 makes a 16.16 fixed-point fraction of 256: 0x80 becomes 0x8000,
  // which is 0.5. This is the same scale ColorFloats uses.
  glColor4x(static_cast<GLfixed>(((w.color >> 16) & 0xFF) << 8), static_cast<GLfixed>(((w.color >> 8) & 0xFF) << 8),
            static_cast<GLfixed>((w.color & 0xFF) << 8), static_cast<GLfixed>(((w.color >> 24) & 0xFF) << 8));
  if (Changed(w.fog, &a.fog)) Enable(GL_FOG, w.fog);
  if (Changed(w.lighting, &a.lighting)) Enable(GL_LIGHTING, w.lighting);
  if (w.lighting) {
    float c[4];
    // Pairs each wanted colour with its applied copy and its OpenGL name, so one loop serves all
    // four. While lighting is off they wait unsent.
    const struct {
      uint32_t want;
      uint32_t* have;
      GLenum name;
    } colours[4] = {{w.materialAmbient, &a.materialAmbient, GL_AMBIENT},
                    {w.materialDiffuse, &a.materialDiffuse, GL_DIFFUSE},
                    {w.materialSpecular, &a.materialSpecular, GL_SPECULAR},
                    {w.materialEmission, &a.materialEmission, GL_EMISSION}};
    for (const auto& m : colours) {
      if (Changed(m.want, m.have)) {
        ColorFloats(m.want, c);
        glMaterialfv(GL_FRONT_AND_BACK, m.name, c);
      }
    }
    if (Changed(w.materialShininess, &a.materialShininess)) glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, w.materialShininess);
  }
  if (Changed(w.colorArray, &a.colorArray)) ClientState(GL_COLOR_ARRAY, w.colorArray);
  // Only the array's enable is compared; its pointer and layout are sent on every Apply while it
  // is on. The normal, vertex and texture coordinate arrays work the same way.
  if (w.colorArray) glColorPointer(w.colorSize, static_cast<GLenum>(w.colorType), w.colorStride, w.colorPointer);
  if (Changed(w.normalArray, &a.normalArray)) ClientState(GL_NORMAL_ARRAY, w.normalArray);
  if (w.normalArray) glNormalPointer(static_cast<GLenum>(w.normalType), w.normalStride, w.normalPointer);
  if (Changed(w.vertexArray, &a.vertexArray)) ClientState(GL_VERTEX_ARRAY, w.vertexArray);
  if (w.vertexArray) glVertexPointer(w.vertexSize, static_cast<GLenum>(w.vertexType), w.vertexStride, w.vertexPointer);

  bool textureMode = false;
  // Switches to the texture matrix at most once per Apply, and only if some unit needs it; the
  // flag also tells the end of the method to switch back.
  auto selectTextureMatrix = [&]() {
    if (!textureMode) glMatrixMode(GL_TEXTURE);
    textureMode = true;
  };
  const size_t units = w.units.size() < a.units.size() ? w.units.size() : a.units.size();
  for (size_t i = 0; i < units; ++i) {
    GLES11TextureUnitState& W = w.units[i];
    GLES11TextureUnitState& A = a.units[i];
    const int unit = static_cast<int>(i);
    if (Changed(W.enabled, &A.enabled)) {
      SelectUnit(unit);
      if (!W.enabled) {
        // The array is switched off directly below, so its applied value is set by hand. Otherwise
        // a unit switched on again could compare as equal and keep its array off.
        A.coordArray = 0;
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
        continue;
      }
      glEnable(GL_TEXTURE_2D);
    } else if (!W.enabled) {
      // Other wishes for a unit that stays off are left uncompared, so they are still found when
      // it is switched on.
      continue;
    }
    SelectUnit(unit);
    if (Changed(W.texture, &A.texture)) glBindTexture(GL_TEXTURE_2D, W.texture);
    // Filters and wrap modes belong to the bound texture object, not to the unit, so this must
    // follow the bind above. Pending flags decide what is sent, and each is cleared as its value
    // goes out.
    if (GLES11TextureParams* p = Params(unit)) {
      const GLenum names[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T};
      for (int k = 0; k < 4; ++k) {
        if (!p->changed[k]) continue;
        p->changed[k] = 0;
        glTexParameteri(GL_TEXTURE_2D, names[k], p->value[k]);
      }
    }
    if (Changed(W.coordArray, &A.coordArray)) ClientState(GL_TEXTURE_COORD_ARRAY, W.coordArray);
    if (W.coordArray) glTexCoordPointer(W.coordSize, static_cast<GLenum>(W.coordType), W.coordStride, W.coordPointer);
    const int mi = (W.matrixIndex >= 0 && W.matrixIndex < 4) ? W.matrixIndex : 0;
    bool loaded = false;
    // Switching the matrix off loads identity once. While it stays on, the matrix is loaded on
    // every Apply, since its contents are not compared.
    if (Changed(W.matrixEnabled, &A.matrixEnabled)) {
      selectTextureMatrix();
      glLoadMatrixf(W.matrixEnabled ? W.matrices[mi] : kIdentity);
      loaded = true;
    } else if (W.matrixEnabled) {
      selectTextureMatrix();
      glLoadMatrixf(W.matrices[mi]);
      loaded = true;
    }
    if (W.coordType == GL_SHORT) {
      selectTextureMatrix();
      // The translate and scale below multiply onto the current matrix, so without a fresh load
      // they would pile up from one Apply to the next.
      if (!loaded) glLoadIdentity();
      if (W.coordScale) {
        // Translating before scaling gives coordinate * scale + offset: with scale 0.5 and offset
        // 0.25, a coordinate of 2 becomes 1.25.
        glTranslatef(W.offsetX, W.offsetY, 0.0f);
        glScalef(W.scaleX, W.scaleY, 1.0f);
        // The texture matrix is no longer identity, even if no matrix was wanted. Recording it as
        // on makes the next Apply with the matrix off see a difference and load afresh.
        A.matrixEnabled = 1;
      }
    }
    if (Changed(W.envMode, &A.envMode)) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, W.envMode);
    // Plain modulation uses neither the environment colour nor the combiner, so those values wait
    // until another mode is chosen.
    if (W.envMode == GL_MODULATE) continue;
    if (Changed(W.envColor, &A.envColor)) {
      float c[4];
      ColorFloats(W.envColor, c);
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
    }
    if (Changed(W.rgbScale, &A.rgbScale)) glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, W.rgbScale);
    if (Changed(W.alphaScale, &A.alphaScale)) glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, W.alphaScale);
    // Combiner values mean nothing outside the combine mode; they wait until it is chosen.
    if (W.envMode != GL_COMBINE) continue;
    const GLenum srcRgb[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
    const GLenum opRgb[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    const GLenum srcAlpha[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
    const GLenum opAlpha[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    if (Changed(W.combineRgb, &A.combineRgb)) glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, W.combineRgb);
    // Replace reads one argument, interpolate three and the other modes two; arguments the mode
    // does not read stay unsent.
    const int rgbArgs = W.combineRgb == GL_REPLACE ? 1 : (W.combineRgb == GL_INTERPOLATE ? 3 : 2);
    for (int k = 0; k < rgbArgs; ++k) {
      if (Changed(W.srcRgb[k], &A.srcRgb[k])) glTexEnvi(GL_TEXTURE_ENV, srcRgb[k], W.srcRgb[k]);
      if (Changed(W.operandRgb[k], &A.operandRgb[k])) glTexEnvi(GL_TEXTURE_ENV, opRgb[k], W.operandRgb[k]);
    }
    if (Changed(W.combineAlpha, &A.combineAlpha)) glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, W.combineAlpha);
    // Counted separately from colour: interpolated RGB with replaced alpha sends three RGB
    // arguments and one for alpha.
    const int alphaArgs = W.combineAlpha == GL_REPLACE ? 1 : (W.combineAlpha == GL_INTERPOLATE ? 3 : 2);
    for (int k = 0; k < alphaArgs; ++k) {
      if (Changed(W.srcAlpha[k], &A.srcAlpha[k])) glTexEnvi(GL_TEXTURE_ENV, srcAlpha[k], W.srcAlpha[k]);
      if (Changed(W.operandAlpha[k], &A.operandAlpha[k])) glTexEnvi(GL_TEXTURE_ENV, opAlpha[k], W.operandAlpha[k]);
    }
  }
  // The wanted unit follows the last one selected, so after Apply a writer must call
  // SetCurrentUnit before using CurrentUnit. With units 0 and 1 on and the rest unchanged, it ends
  // as 1.
  w.activeUnit = a.activeUnit;
  // ApplyLights pushes and loads whichever matrix is current, so the mode has to be modelview
  // again.
  if (textureMode) glMatrixMode(GL_MODELVIEW);
}

// Sends the fog parameters whether or not fog is on; the enable itself goes out in Apply.
void GLES11StateCache::ApplyFog() {
  GLES11StateRecord& w = wanted;
  GLES11StateRecord& a = applied;
  if (Changed(w.fogMode, &a.fogMode)) glFogf(GL_FOG_MODE, static_cast<float>(w.fogMode));
  if (Changed(w.fogStart, &a.fogStart)) glFogf(GL_FOG_START, w.fogStart);
  if (Changed(w.fogEnd, &a.fogEnd)) glFogf(GL_FOG_END, w.fogEnd);
  if (Changed(w.fogDensity, &a.fogDensity)) glFogf(GL_FOG_DENSITY, w.fogDensity);
  if (Changed(w.fogHint, &a.fogHint)) glHint(GL_FOG_HINT, static_cast<GLenum>(w.fogHint));
  if (Changed(w.fogColor, &a.fogColor)) {
    float c[4];
    ColorFloats(w.fogColor, c);
    glFogfv(GL_FOG_COLOR, c);
  }
}

void GLES11StateCache::ApplyLights(const float* viewMatrix) {
  bool pushed = false;
  // OpenGL transforms a light's position and direction by the modelview matrix current at the
  // call. The view matrix, or identity when null, is therefore loaded before the first such call
  // and kept for the remaining lights.
  auto underView = [&]() {
    if (pushed) return;
    pushed = true;
    glPushMatrix();
    glLoadMatrixf(viewMatrix ? viewMatrix : kIdentity);
  };
  for (int i = 0; i < kGLES11MaxLights; ++i) {
    GLES11LightState& W = wanted.lights[i];
    GLES11LightState& A = applied.lights[i];
    const GLenum light = static_cast<GLenum>(GL_LIGHT0 + i);
    if (Changed(W.enabled, &A.enabled)) {
      if (!W.enabled) {
        glDisable(light);
        continue;
      }
      glEnable(light);
    } else if (!W.enabled) {
      continue;
    }
    // Versions are compared, not the vectors. Code that changes a direction or position, or needs
    // it placed again under a new view matrix, has to change the version too.
    if (Changed(W.spotDirectionVersion, &A.spotDirectionVersion)) {
      underView();
      glLightfv(light, GL_SPOT_DIRECTION, W.spotDirection);
    }
    if (Changed(W.positionVersion, &A.positionVersion)) {
      underView();
      glLightfv(light, GL_POSITION, W.position);
    }
    if (Changed(W.spotExponent, &A.spotExponent)) glLightf(light, GL_SPOT_EXPONENT, W.spotExponent);
    if (Changed(W.spotCutoff, &A.spotCutoff)) glLightf(light, GL_SPOT_CUTOFF, W.spotCutoff);
    float c[4];
    if (Changed(W.ambient, &A.ambient)) {
      ColorFloats(W.ambient, c);
      glLightfv(light, GL_AMBIENT, c);
    }
    if (Changed(W.diffuse, &A.diffuse)) {
      ColorFloats(W.diffuse, c);
      glLightfv(light, GL_DIFFUSE, c);
    }
    if (Changed(W.specular, &A.specular)) {
      ColorFloats(W.specular, c);
      glLightfv(light, GL_SPECULAR, c);
    }
    if (Changed(W.constantAttenuation, &A.constantAttenuation))
      glLightf(light, GL_CONSTANT_ATTENUATION, W.constantAttenuation);
    if (Changed(W.linearAttenuation, &A.linearAttenuation)) glLightf(light, GL_LINEAR_ATTENUATION, W.linearAttenuation);
    if (Changed(W.quadraticAttenuation, &A.quadraticAttenuation))
      glLightf(light, GL_QUADRATIC_ATTENUATION, W.quadraticAttenuation);
  }
  // Popped only if something was pushed, which keeps the matrix stack balanced and restores the
  // caller's modelview matrix.
  if (pushed) glPopMatrix();
}
