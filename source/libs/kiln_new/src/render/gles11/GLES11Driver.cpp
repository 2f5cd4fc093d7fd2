// The OpenGL ES 1.1 driver: start-up (default target, built-in techniques, state cache),
// frames and 2D brackets, viewport and 2D projection, matrix slots and the modelview stack,
// fog and lights, automatic values, the immediate 2D and 3D primitives, and the factories.
#include "render/gles11/GLES11Driver.h"

#include <cmath>
#include <cstring>

#include "core/Platform.h"
#include "render/RenderItem.h"
#include "render/RenderState.h"
#include "render/RenderTarget.h"
#include "render/Technique.h"
#include "render/gles11/CreateGLES11Driver.h"
#include "render/gles11/FixedFunctionShader.h"
#include "render/gles11/GLES11BuiltinTechniques.h"
#include "render/gles11/GLES11ParameterBlock.h"
#include "render/gles11/GLES11RenderItem.h"
#include "render/gles11/GLES11RenderState.h"
#include "render/gles11/GLES11RenderTarget.h"
#include "render/gles11/GLES11StateCache.h"
#include "render/gles11/GLES11Texture.h"
#include "render/gles11/GLES11VertexData.h"
#include "scene/Light.h"

namespace {

// Drives OpenGL ES 1.1 for frames, matrices, lights, fog and simple primitives. Lights, fog and
// primitive set-up are written into the wanted record of the shared state cache, and ApplyState
// runs before a primitive is drawn; view and projection matrices go to OpenGL at once. The
// modelview stack keeps the view (identity in 2D) one level below the top, and each draw
// multiplies the world matrix onto the top. Init has to run first, because it sets up the cache,
// that stack and the built-in techniques.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Slightly more than 1/255, so a byte survives the truncation in the shader's Channel: 128 becomes
// 0.502016, times 255 is 128.01, and 128 comes back.
constexpr float kByteToUnit = 0.003922f;

GLES11Driver* g_liveDriver = nullptr;
uint32_t g_liveSerial = 0;
// Incremented before use, so the first driver gets 1 and 0 can stand for no driver.
uint32_t g_nextSerial = 0;

}  // namespace

// The newest driver becomes the live one at once; Init claims that place again.
GLES11Driver::GLES11Driver() : GLDriverCommon("GLES1.1") {
  m_serial = ++g_nextSerial;
  g_liveDriver = this;
  g_liveSerial = m_serial;
  for (auto& m : m_matrices) std::memcpy(m, kIdentity, sizeof kIdentity);
}

GLES11Driver::~GLES11Driver() {
  // A later driver may have taken over, and its registration must survive the end of this one.
  if (g_liveDriver == this) {
    g_liveDriver = nullptr;
    g_liveSerial = 0;
  }
  // Releases the technique before the delete below, in case the material holds the default 3D one.
  m_ownMaterial.SetTechnique(nullptr);
  if (!m_autoValues.empty()) DestroyParamValues(m_autoValues.data(), m_autoValues.data() + m_autoValues.size());
  // The built-in 3D technique is registered, not owned, by the table.
  if (FindTechnique(InternedString("default3D")) == m_default3DTechnique) m_techniques.erase(InternedString("default3D"));
  delete m_default3DTechnique;
}

// Compares serials instead of addresses, since a new driver may occupy the memory of a deleted
// one. Once driver 2 is live, Live(1) answers null.
GLES11Driver* GLES11Driver::Live(uint32_t serial) {
  return (serial != 0 && serial == g_liveSerial) ? g_liveDriver : nullptr;
}

void GLES11Driver::Init() {
  // The render items and textures made from now on reach this driver.
  g_liveDriver = this;
  g_liveSerial = m_serial;
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  // Clamped to the cache's limit above and to 1 below, as unit 0 is used by the built-in
  // techniques.
  if (units > kGLES11MaxUnits) units = kGLES11MaxUnits;
  if (units < 1) units = 1;
  m_maxTextureUnits = units;
  GLES11StateCache::Get().Init(units);
  m_pool.SetUVSetCount(units);
  InitAutoValues();
  SetClearColor(0);
  SetClearColorBuffer(true);
  SetClearDepth(true);
  glDisable(GL_DITHER);
  // Pushes the second modelview level that the pop, load and push sequences rely on. GL_MODELVIEW
  // stays the current matrix mode between calls, so code that changes it must set it back.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPushMatrix();
  UseMaterial(nullptr);

  RenderTarget* target = NewRenderTarget();
  delete m_defaultRenderTarget;
  m_defaultRenderTarget = target;
  target->name.SetText("default");
  AddRenderTarget(target);
  SetRenderTarget(target);

  Technique* textured = MakeBuiltinTechnique(kGLES11Builtin2DTextureTechnique);
  // On a repeated Init the material must let go of the old technique before it is deleted.
  if (m_defaultTextured2DTechnique) {
    m_textured2DMaterial.SetTechnique(nullptr);
    delete m_defaultTextured2DTechnique;
  }
  m_defaultTextured2DTechnique = textured;
  SetTextured2DTechnique(textured);
  Technique* default3d = MakeBuiltinTechnique(kGLES11BuiltinDefault3DTechnique);
  AddTechnique(default3d);
  delete m_default3DTechnique;
  m_default3DTechnique = default3d;
  Technique* solid = MakeBuiltinTechnique(kGLES11Builtin2DSolidTechnique);
  if (m_defaultSolid2DTechnique) {
    m_solid2DMaterial.SetTechnique(nullptr);
    delete m_defaultSolid2DTechnique;
  }
  m_defaultSolid2DTechnique = solid;
  SetSolid2DTechnique(solid);

  m_textured2DMaterial.SetTechnique(textured);
  m_solid2DMaterial.SetTechnique(solid);
  // Changes the render state held by this material, so the "2dSolid" fill ignores depth and draws
  // both faces.
  if (!m_solid2DMaterial.renderStates.empty() && m_solid2DMaterial.renderStates[0]) {
    RenderState* state = m_solid2DMaterial.renderStates[0];
    state->SetFlags(state->flags & ~static_cast<uint32_t>(kStateCull | kStateBlend | kStateDepthTest | kStateDepthWrite));
    m_solid2DMaterial.id = -1;
  }
  m_in2D = 0;
  ClearLights();
}

void GLES11Driver::Shutdown() { GLES11StateCache::Get().Shutdown(); }

void GLES11Driver::ResetRenderLists() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint16_t>().swap(m_batchIndices);
  m_pool.Reset();
  m_batchIndexCount = 0;
  std::vector<RenderItem*>().swap(m_batchItems);
  std::vector<RenderItem*>().swap(m_chunk);
  // Numbering restarts together with the table, so one number never stands for two formats
  // among the items registered from now on (batch runs also compare the formats themselves).
  std::vector<uint32_t>().swap(m_formatGroups);
}

void GLES11Driver::FrameBegun() {
  const uint32_t c = m_clearColor;
  // Unpacks ARGB with a factor of 1/255: the red byte 0x80 is 128 and becomes about 0.502.
  glClearColor(static_cast<float>((c >> 16) & 0xFF) * 0.003921569f, static_cast<float>((c >> 8) & 0xFF) * 0.003921569f,
               static_cast<float>(c & 0xFF) * 0.003921569f, static_cast<float>((c >> 24) & 0xFF) * 0.003921569f);
  // glClear leaves the depth buffer alone while depth writes are masked, so the mask is opened
  // first. The applied record is changed with it, or the cache would no longer match OpenGL.
  GLES11StateCache::Get().applied.depthWrite = 1;
  glDepthMask(GL_TRUE);
  GLbitfield bits = 0;
  if (m_clearColorBuffer) bits |= GL_COLOR_BUFFER_BIT;
  if (m_clearDepth) bits |= GL_DEPTH_BUFFER_BIT;
  if (bits) glClear(bits);
  // Lights last one frame: they must be added again after each frame begins.
  ClearLights();
  m_fogApplied = 0;
  m_lightsApplied = 0;
  m_opaque.clear();
  m_alphaTested.clear();
  m_blended.clear();
}

void GLES11Driver::FlushFrame() { glFlush(); }

void GLES11Driver::ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h) { glViewport(x, y, w, h); }

// Replaces the saved lower modelview level by identity, so 2D vertices pass to the 2D projection
// without the camera's view.
void GLES11Driver::Entered2D() {
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(m_projection2D);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glLoadIdentity();
  glPushMatrix();
}

// Restores projection and view from the stored copies. The world matrix is not multiplied here.
void GLES11Driver::Left2D() {
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(m_matrices[kMatrixProjection]);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glLoadMatrixf(m_matrices[kMatrixView]);
  glPushMatrix();
}

// Stores a copy, so the caller's array may go away afterwards. Null stands for identity, and a
// slot outside the range is ignored. Setting the world slot makes no OpenGL call; it takes effect
// when a draw or a new view multiplies it in.
void GLES11Driver::SetMatrix(int slot, const float* matrix) {
  if (slot < 0 || slot >= kMatrixSlotCount) return;
  if (matrix) {
    m_matrixIsIdentity[slot] = 0;
    std::memcpy(m_matrices[slot], matrix, sizeof m_matrices[slot]);
  } else if (!m_matrixIsIdentity[slot]) {
    std::memcpy(m_matrices[slot], kIdentity, sizeof kIdentity);
    m_matrixIsIdentity[slot] = 1;
  }
  if (slot == kMatrixView) {
    // Pop and push replace the saved view, and the world matrix goes on top of that copy only.
    glPopMatrix();
    glLoadMatrixf(m_matrices[kMatrixView]);
    glPushMatrix();
    if (!m_matrixIsIdentity[kMatrixWorld]) glMultMatrixf(m_matrices[kMatrixWorld]);
    // OpenGL transforms a light's position by the modelview matrix current when it is set, so a
    // new view means sending the lights again.
    m_lightsApplied = 0;
  } else if (slot == kMatrixProjection) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_matrices[kMatrixProjection]);
    glMatrixMode(GL_MODELVIEW);
  } else if (slot >= kMatrixTexture0) {
    GLES11StateCache& cache = GLES11StateCache::Get();
    const int unit = slot - kMatrixTexture0;
    GLES11TextureUnitState* u = cache.WantedUnit(unit);
    if (!u) return;
    cache.SetCurrentUnit(unit);
    if (matrix) {
      u->matrixEnabled = 1;
      // A matrixIndex outside 0..3 falls back to the first of the unit's four matrices.
      std::memcpy(u->matrices[u->matrixIndex >= 0 && u->matrixIndex < 4 ? u->matrixIndex : 0], matrix, 16 * sizeof(float));
    } else {
      u->matrixEnabled = 0;
    }
  }
}

// Never answers null: a slot out of range gives the world matrix. The pointer leads into the
// driver's own storage and shows later SetMatrix calls.
const float* GLES11Driver::GetMatrix(int slot) {
  if (slot < 0 || slot >= kMatrixSlotCount) return m_matrices[kMatrixWorld];
  return m_matrices[slot];
}

void GLES11Driver::SetFog(uint32_t argb, bool linear, float start, float end, float density, bool nicest) {
  (void)density;
  // Marks the fog as not yet applied. Only parameters are set here; whether a draw has fog is
  // decided in FixedFunctionShader::Apply.
  m_fogApplied = 0;
  GLES11StateRecord& w = GLES11StateCache::Get().wanted;
  w.fogMode = linear ? GL_LINEAR : GL_EXP;
  w.fogStart = start;
  w.fogEnd = end;
  w.fogHint = nicest ? GL_NICEST : GL_FASTEST;
  w.fogColor = argb;
}

// Takes the next free light and answers false for null or when kMaxDriverLights are in use. Values
// are copied into the cache, so later changes to the record have no effect on this frame.
bool GLES11Driver::AddLight(const LightParams* light) {
  if (!light || m_lightCount >= kMaxDriverLights) return false;
  m_lightsApplied = 0;
  GLES11StateCache& cache = GLES11StateCache::Get();
  const int i = m_lightCount++;
  cache.SetCurrentLight(i);
  GLES11LightState& l = cache.CurrentLight();
  l.enabled = 1;
  // In OpenGL a w of 1 makes the light a point in space and a w of 0 a direction. The version
  // count marks the position as changed.
  auto setPosition = [&](const Vector3& v, float w) {
    ++l.positionVersion;
    l.position[0] = v.x;
    l.position[1] = v.y;
    l.position[2] = v.z;
    l.position[3] = w;
  };
  switch (light->m_kind) {
    case kLightPoint:
      setPosition(light->m_position, 1.0f);
      l.spotExponent = 0.0f;
      l.spotCutoff = 180.0f;
      break;
    case kLightDirectional:
      // The record holds the direction the light shines in; OpenGL takes the direction
      // towards the light (the 2.0 back end's shaders light along the negated direction too).
      setPosition(Vector3(-light->m_direction.x, -light->m_direction.y, -light->m_direction.z), 0.0f);
      l.spotExponent = 0.0f;
      l.spotCutoff = 180.0f;
      break;
    case kLightSpot:
      ++l.spotDirectionVersion;
      l.spotDirection[0] = light->m_direction.x;
      l.spotDirection[1] = light->m_direction.y;
      l.spotDirection[2] = light->m_direction.z;
      l.spotDirection[3] = 0.0f;
      setPosition(light->m_position, 1.0f);
      // Light records carry no cone: a spot light shines all round, as the 2.0 back end
      // draws it, instead of keeping a zero cone that lights nothing.
      l.spotExponent = 0.0f;
      l.spotCutoff = 180.0f;
      break;
    default:
      break;
  }
  l.ambient = light->m_ambient;
  l.diffuse = light->m_diffuse;
  l.specular = light->m_specular;
  // Intensity is divided by constant + linear * d + quadratic * d * d, so a tiny constant prevents
  // division by zero when all three are 0. With linear 0.5 at distance 2 the divisor is still 1.
  l.constantAttenuation = light->m_constantAttenuation == 0.0f ? 1e-38f : light->m_constantAttenuation;
  l.linearAttenuation = light->m_linearAttenuation;
  l.quadraticAttenuation = light->m_quadraticAttenuation;
  return true;
}

void GLES11Driver::ClearLights() {
  m_lightsApplied = 0;
  m_lightCount = 0;
  GLES11StateCache& cache = GLES11StateCache::Get();
  cache.wanted.lighting = 0;
  for (GLES11LightState& l : cache.wanted.lights) l.enabled = 0;
  cache.SetCurrentLight(kGLES11MaxLights - 1);
}

// ---- Automatic values ----

void GLES11Driver::InitAutoValues() {
  // Storage is rebuilt only when the size differs, and the old values are destroyed before the
  // vector drops them.
  if (m_autoValues.size() != static_cast<size_t>(kAutoValueCount)) {
    if (!m_autoValues.empty()) DestroyParamValues(m_autoValues.data(), m_autoValues.data() + m_autoValues.size());
    m_autoValues.clear();
    m_autoValues.resize(static_cast<size_t>(kAutoValueCount));
  }
  // Numbers 1 to 12 are matrices; the texture matrices that ResolveAutoValue names take 5 to 12 of
  // these.
  for (int i = 1; i <= 12; ++i) m_autoValues[static_cast<size_t>(i)].SetType(kParamMatrix);
  m_autoValues[kAutoFogEnabled].SetType(kParamInt);
  m_autoValues[kAutoFogColor].SetType(kParamVec3);
  m_autoValues[kAutoTextureCount].SetType(kParamInt);
  m_autoValues[kAutoMaterialColor].SetType(kParamVec4);
}

bool GLES11Driver::ResolveAutoValue(ParamValue* out, const InternedString& name) {
  // The index must be the value's position in m_autoValues, because the shader's link step adds it
  // to 1024 and Source reads that entry.
  static const struct {
    const char* name;
    uint32_t index;
    uint16_t type;
  } kNames[] = {
      {"matrix.texture0", 5, kParamMatrix},  {"matrix.texture1", 6, kParamMatrix},
      {"matrix.texture2", 7, kParamMatrix},  {"matrix.texture3", 8, kParamMatrix},
      {"matrix.texture4", 9, kParamMatrix},  {"matrix.texture5", 10, kParamMatrix},
      {"matrix.texture6", 11, kParamMatrix}, {"matrix.texture7", 12, kParamMatrix},
      {"fog.enabled", 15, kParamInt},        {"fog.color", 16, kParamVec3},
      {"material.textureCount", 19, kParamInt}, {"material.color", 20, kParamVec4},
      {"driver.frame", 23, kParamInt},       {"driver.time", 24, kParamFloat},
  };
  if (!out) return false;
  for (const auto& n : kNames) {
    if (!InternedString::EqualsNoCaseCStr(name, n.name)) continue;
    // A value typed otherwise before gives up its storage for the automatic value's type.
    if (out->type != kParamUntyped && out->type != n.type) out->Destroy();
    out->SetType(n.type);
    out->semantic = n.index;
    out->isAuto = 1;
    return true;
  }
  return false;
}

// Refreshes fog, texture count and material colour for one item and pass, raising a version only
// when the value really changed. Run it before Apply, which reads these values.
void GLES11Driver::UpdateAutoValues(RenderItem* item, int pass) {
  ParamValue& fog = m_autoValues[kAutoFogEnabled];
  if (fog.GetInt() != m_fogEnabled) {
    fog.SetInt(m_fogEnabled);
    ++fog.version;
  }
  Material* material = item ? item->GetMaterial() : nullptr;
  int count = 0;
  if (material && pass >= 0 && static_cast<size_t>(pass) < material->textureBindings.size())
    count = static_cast<int>(material->textureBindings[static_cast<size_t>(pass)].size());
  ParamValue& textures = m_autoValues[kAutoTextureCount];
  if (textures.GetInt() != count) {
    textures.SetInt(count);
    ++textures.version;
  }
  // Without a material the colour is opaque white, so multiplying by it changes nothing. The ARGB
  // bytes are stored in the order red, green, blue, alpha.
  const uint32_t c = material ? material->color : 0xFFFFFFFFu;
  const float rgba[4] = {static_cast<float>((c >> 16) & 0xFF) * kByteToUnit, static_cast<float>((c >> 8) & 0xFF) * kByteToUnit,
                         static_cast<float>(c & 0xFF) * kByteToUnit, static_cast<float>((c >> 24) & 0xFF) * kByteToUnit};
  float* stored = m_autoValues[kAutoMaterialColor].Data();
  if (!stored) return;
  bool same = true;
  // Differences within kParamTolerance count as equal and leave the stored colour and its version
  // alone.
  for (int k = 0; k < 4; ++k) same = same && std::fabs(stored[k] - rgba[k]) <= kParamTolerance;
  if (!same) {
    std::memcpy(stored, rgba, sizeof rgba);
    ++m_autoValues[kAutoMaterialColor].version;
  }
}

// ---- Immediate primitives ----

void GLES11Driver::PrimitiveState(uint32_t argb, const float* vertices, int size) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  GLES11StateRecord& w = cache.wanted;
  w.fog = 0;
  w.lighting = 0;
  w.depthTest = 0;
  w.depthWrite = 0;
  w.cullEnabled = 0;
  w.alphaTest = 0;
  w.color = argb;
  w.blendEnabled = 0;
  if (GLES11TextureUnitState* u1 = cache.WantedUnit(1)) u1->enabled = 0;
  for (int k = 0; k < cache.UnitCount(); ++k) {
    if (GLES11TextureUnitState* u = cache.WantedUnit(k)) u->coordArray = 0;
  }
  cache.SetCurrentUnit(0);
  if (GLES11TextureUnitState* u0 = cache.WantedUnit(0)) u0->enabled = 0;
  w.colorArray = 0;
  w.normalArray = 0;
  w.vertexArray = 1;
  w.vertexSize = size;
  w.vertexType = GL_FLOAT;
  w.vertexStride = 0;
  // Only the address is kept, and OpenGL reads client vertices at the draw call, so the array must
  // stay valid until then. The callers therefore copy into m_primitiveVertices.
  w.vertexPointer = vertices;
}

void GLES11Driver::DrawPrimitive(GLenum mode, int count) {
  // Pop and push bring back the plain view, dropping the world matrix an earlier draw left on top.
  glPopMatrix();
  glPushMatrix();
  if (!m_matrixIsIdentity[kMatrixWorld]) glMultMatrixf(m_matrices[kMatrixWorld]);
  ApplyState();
  glDrawArrays(mode, 0, count);
  ++m_drawCalls;
  // The next draw must ask for its own vertex array, or it would read the primitive's vertices.
  GLES11StateCache::Get().wanted.vertexArray = 0;
}

void GLES11Driver::DrawLine2D(const float* from, const float* to, uint32_t argb) {
  if (!from || !to) return;
  // Begin2D answers whether this call opened the 2D bracket; a bracket opened by the caller is
  // left open at the end.
  bool entered = Begin2D();
  const float v[4] = {from[0], from[1], to[0], to[1]};
  std::memcpy(m_primitiveVertices, v, sizeof v);
  PrimitiveState(argb, m_primitiveVertices, 2);
  DrawPrimitive(GL_LINES, 2);
  if (entered) End2D();
}

void GLES11Driver::DrawLine3D(const float* from, const float* to, uint32_t argb) {
  if (!from || !to) return;
  const float v[6] = {from[0], from[1], from[2], to[0], to[1], to[2]};
  std::memcpy(m_primitiveVertices, v, sizeof v);
  PrimitiveState(argb, m_primitiveVertices, 3);
  DrawPrimitive(GL_LINES, 2);
}

void GLES11Driver::FillRect(const ScreenRect& rect, uint32_t argb) {
  // Reversed rectangles are dropped before the 2D bracket is opened. Equal edges pass but cover no
  // area.
  if (rect.right < rect.left || rect.bottom < rect.top) return;
  bool entered = Begin2D();
  const float l = static_cast<float>(rect.left), t = static_cast<float>(rect.top);
  const float r = static_cast<float>(rect.right), b = static_cast<float>(rect.bottom);
  // Strip order: the rectangle 10, 20, 110, 70 gives (110,70), (110,20), (10,70), (10,20), two
  // triangles sharing the diagonal between the middle two corners.
  const float v[8] = {r, b, r, t, l, b, l, t};
  std::memcpy(m_primitiveVertices, v, sizeof v);
  PrimitiveState(argb, m_primitiveVertices, 2);
  GLES11StateRecord& w = GLES11StateCache::Get().wanted;
  // PrimitiveState turned blending off, so it is set after that call, and only for colours with
  // alpha below 255, such as 0x80FF0000.
  if ((argb >> 24) < 0xFF) {
    w.blendEnabled = 1;
    w.blendSrc = GL_SRC_ALPHA;
    w.blendDst = GL_ONE_MINUS_SRC_ALPHA;
  }
  DrawPrimitive(GL_TRIANGLE_STRIP, 4);
  w.blendEnabled = 0;
  if (entered) End2D();
}

// ---- Factories ----

ParameterBlock* GLES11Driver::NewParameterBlock() { return new GLES11ParameterBlock; }
Shader* GLES11Driver::NewShader() { return new FixedFunctionShader; }
RenderState* GLES11Driver::NewRenderState() { return new GLES11RenderState; }
RenderTarget* GLES11Driver::NewRenderTarget() { return new GLES11RenderTarget; }
Texture* GLES11Driver::NewTexture() { return new GLES11Texture; }
// The item gets the serial and can ask Live with it whether its driver still exists.
RenderItem* GLES11Driver::NewRenderItem() { return new GLES11RenderItem(m_serial); }

// Passes on the unit count found by Init, so vertex data should be made after it.
VertexData* GLES11Driver::NewVertexData(int positionsMode, int normalsMode, int colorsMode, int uvMode,
                                        int indicesMode) {
  return new GLES11VertexData(positionsMode, normalsMode, colorsMode, uvMode, indicesMode, m_maxTextureUnits);
}

// The caller owns the driver and must call Init before drawing with it.
RenderDriver* CreateGLES11Driver() { return new GLES11Driver; }
