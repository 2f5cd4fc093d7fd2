// The OpenGL ES 2.0 driver: start-up (render targets, built-in techniques, 2D resources),
// frames and 2D brackets, viewport and orientation, matrix slots, fog and lights, materials,
// the factories, the post-effect chain and shader compiling.
#include "render/gles2/GLES2Driver.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Platform.h"
#include "render/RenderItem.h"
#include "render/RenderState.h"
#include "render/RenderTarget.h"
#include "render/Technique.h"
#include "render/gles2/BuiltinTechniques.h"
#include "render/gles2/CreateGLES2Driver.h"
#include "render/gles2/GLES2ParameterBlock.h"
#include "render/gles2/GLES2RenderItem.h"
#include "render/gles2/GLES2RenderState.h"
#include "render/gles2/GLES2RenderTarget.h"
#include "render/gles2/GLES2Shader.h"
#include "render/gles2/GLES2Texture.h"
#include "render/gles2/GLES2VertexData.h"
#include "render/gles2/GLStateCache.h"
#include "scene/Light.h"

namespace {

// Implements the driver on top of OpenGL ES 2.0. Init must run first with a current context: it
// fixes the texture unit count, then builds the render targets, built-in techniques and the quad,
// fill and line geometry that later drawing reuses. Matrices, fog and lights are only stored in
// members, with counters or flags marking changes. Post effects redirect drawing into an
// off-screen target, then run the effect chain from target to target until the last effect writes
// to the target that was current before.
const float kQuadPositions[12] = {-1, -1, 0, -1, 1, 0, 1, 1, 0, 1, -1, 0};
const float kQuadUVs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
// Both triangles, 0-2-1 and 0-3-2, run counter-clockwise in clip space and share the diagonal from
// corner 0 to corner 2.
const uint16_t kQuadIndices[6] = {0, 2, 1, 0, 3, 2};
// Roughly 1/255; a byte of 255 becomes 1.00011, a hair above one, and 128 becomes about 0.502.
constexpr float kByteToUnit = 0.003922f;
// Generic attribute location of the colour stream (attribute locations are stream numbers).
constexpr GLuint kColorAttribute = 2;

}  // namespace

GLES2Driver::GLES2Driver() : GLDriverCommon("GLES2") {}

// Order matters: the draw lists and the materials let go of items and techniques first, and each
// render item is deleted before the vertex data it points to.
GLES2Driver::~GLES2Driver() {
  m_opaque.clear();
  m_alphaTested.clear();
  m_blended.clear();
  m_ownMaterial.SetTechnique(nullptr);
  m_lineMaterial3D.SetTechnique(nullptr);
  delete m_lineItem;
  delete m_lineVertices;
  delete m_fillItem;
  delete m_fillVertices;
  delete m_effectQuad;
  delete m_whiteTexture;
  for (RenderTarget*& t : m_effectTargets) {
    delete t;
    t = nullptr;
  }
  delete m_previousTarget;
  m_previousTarget = nullptr;
  if (!m_autoValues.empty()) DestroyParamValues(m_autoValues.data(), m_autoValues.data() + m_autoValues.size());
  // The built-in 3D technique is registered, not owned, by the table.
  Technique* default3d = FindTechnique(InternedString("default3d"));
  // The table entry is removed only if it still is the built-in technique; one registered under
  // the same name by someone else stays. The erase comes before the delete so the table never
  // holds a dead pointer.
  if (default3d == m_default3DTechnique) m_techniques.erase(InternedString("default3d"));
  delete m_default3DTechnique;
}

// The target gets a name but no texture here; the effect targets receive theirs on first use in
// BeginPostEffects.
RenderTarget* GLES2Driver::MakeTarget(const char* targetName, bool makeCurrent) {
  RenderTarget* target = NewRenderTarget();
  target->name.SetText(targetName);
  AddRenderTarget(target);
  if (makeCurrent) SetRenderTarget(target);
  return target;
}

void GLES2Driver::PrepareEmbedded2DMaterial(Material* material, Technique* technique) {
  material->SetTechnique(technique);
  if (material->renderStates.empty() || !material->renderStates[0]) return;
  RenderState* state = material->renderStates[0];
  // SetTechnique has to come first, since the render state changed here is read from the material
  // afterwards. Culling, blending and both depth flags are cleared and the other flags kept. A
  // material without a first render state returns early and keeps its id.
  state->SetFlags(state->flags & ~static_cast<uint32_t>(kStateCull | kStateBlend | kStateDepthTest | kStateDepthWrite));
  material->id = -1;
}

// May run again on the same driver: members from the previous run are deleted and replaced. The
// unit count has to be settled before the NewVertexData calls, which size their uv sets by it.
void GLES2Driver::Init() {
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  // Matrix slots and uv sets exist for 8 units; a context offering more (llvmpipe: 32) is
  // used as an 8-unit one.
  if (units > kMaxDriverTextureUnits) units = kMaxDriverTextureUnits;
  // units starts at 0, so a query that writes nothing still ends with one usable unit.
  if (units < 1) units = 1;
  m_textureUnitCount = units;
  GLStateCache::Get().Init(units);

  BuildAutoValueTable();

  delete m_defaultRenderTarget;
  m_defaultRenderTarget = nullptr;
  m_defaultRenderTarget = MakeTarget("default", true);
  delete m_previousTarget;
  m_previousTarget = MakeTarget("previous", false);
  for (int i = 0; i < 2; ++i) {
    delete m_effectTargets[i];
    m_effectTargets[i] = MakeTarget(i == 0 ? "_effect0" : "_effect1", false);
  }
  m_pingPong = 0;

  Technique* textured = MakeBuiltinTechnique(kBuiltin2DTextureTechnique);
  if (m_defaultTextured2DTechnique) {
    // The material is detached from the old technique before that is deleted, so it never points
    // at freed memory.
    m_textured2DMaterial.SetTechnique(nullptr);
    delete m_defaultTextured2DTechnique;
  }
  m_defaultTextured2DTechnique = textured;
  SetTextured2DTechnique(textured);
  Technique* solid = MakeBuiltinTechnique(kBuiltin2DSolidTechnique);
  if (m_defaultSolid2DTechnique) {
    m_solid2DMaterial.SetTechnique(nullptr);
    delete m_defaultSolid2DTechnique;
  }
  m_defaultSolid2DTechnique = solid;
  SetSolid2DTechnique(solid);
  Technique* default3d = MakeBuiltinTechnique(kBuiltinDefault3DTechnique);
  AddTechnique(default3d);
  m_lineMaterial3D.SetTechnique(default3d);
  // The line material already points at the new technique, so the old one can go.
  delete m_default3DTechnique;
  m_default3DTechnique = default3d;

  PrepareEmbedded2DMaterial(&m_textured2DMaterial, textured);
  PrepareEmbedded2DMaterial(&m_solid2DMaterial, solid);

  delete m_effectQuad;
  m_effectQuad = static_cast<GLES2VertexData*>(NewVertexData(0, 0, 0, 0, 0));
  m_effectQuad->formatFlags = kVertexPositions | kVertexUV0;
  m_effectQuad->vertexCount = 4;
  // The cast only satisfies the setter's signature; the table is constant and must not be written
  // through this pointer.
  m_effectQuad->SetPositions(const_cast<float*>(kQuadPositions));
  m_effectQuad->SetUVs(0, const_cast<float*>(kQuadUVs));
  m_effectQuad->primitiveType = kPrimitiveTriangles;
  m_effectQuad->elementCount = 6;
  m_effectQuad->SetIndices(const_cast<uint16_t*>(kQuadIndices));
  m_effectQuad->Commit();

  SetClearColor(0);
  SetClearColorBuffer(true);
  SetClearDepth(true);

  delete m_fillVertices;
  // The fill quad works on the driver's own array, so its corners can be changed without touching
  // the shared table.
  std::memcpy(m_fillPositions, kQuadPositions, sizeof m_fillPositions);
  m_fillVertices = static_cast<GLES2VertexData*>(NewVertexData(1, 1, 1, 1, 0));
  m_fillVertices->formatFlags = kVertexPositions;
  m_fillVertices->vertexCount = 4;
  m_fillVertices->SetPositions(m_fillPositions);
  m_fillVertices->elementCount = 4;
  m_fillVertices->primitiveType = kPrimitiveStrip;
  m_fillVertices->Commit();

  delete m_fillItem;
  m_fillItem = NewRenderItem();
  m_fillItem->SetVertexData(m_fillVertices);
  m_fillItem->SetWorldMatrix(nullptr);
  m_fillItem->SetMaterial(&m_solid2DMaterial);
  m_fillItem->Register();

  delete m_lineVertices;
  m_lineVertices = static_cast<GLES2VertexData*>(NewVertexData(1, 1, 1, 1, 0));
  m_lineVertices->formatFlags = kVertexPositions;
  m_lineVertices->vertexCount = 2;
  m_lineVertices->SetPositions(m_linePositions);
  m_lineVertices->elementCount = 2;
  m_lineVertices->primitiveType = kPrimitiveLines;
  m_lineVertices->Commit();
  delete m_lineItem;
  m_lineItem = NewRenderItem();
  m_lineItem->SetVertexData(m_lineVertices);
  m_lineItem->Register();

  // Dithering is on by default in OpenGL.
  glDisable(GL_DITHER);
  // A mesh without a colour stream reads white, not the default black.
  glVertexAttrib4f(kColorAttribute, 1.0f, 1.0f, 1.0f, 1.0f);
  UseMaterial(nullptr);
  m_in2D = 0;
  ClearLights();
}

// Only the state cache is shut down; the objects built by Init live on until the destructor.
void GLES2Driver::Shutdown() { GLStateCache::Get().Shutdown(); }

void GLES2Driver::ReloadTechniques() {
  for (auto& entry : m_techniques) {
    if (entry.second) entry.second->Reload();
  }
}

void GLES2Driver::FrameBegun() {
  // The reset precedes Begin so that state the target sets through the cache is not wiped again.
  GLStateCache::Get().Reset();
  if (RenderTarget* target = GetRenderTarget()) target->Begin(true);
}

void GLES2Driver::FlushFrame() { glFlush(); }

void GLES2Driver::ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h) { glViewport(x, y, w, h); }

void GLES2Driver::SetMatrix(int slot, const float* matrix) {
  if (slot < 0 || slot >= kMatrixSlotCount) return;
  // Two records sit in front of the public slots, so slot 0 is record 2. An invalid slot is
  // ignored here, while GetMatrix answers it with record 0.
  MatrixRecord& r = m_matrices[slot + 2];
  if (matrix) {
    std::memcpy(r.m, matrix, sizeof r.m);
  } else {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(r.m, kIdentity, sizeof r.m);
  }
  // The counter rises on every set, even with equal values, so a reader can detect a possible
  // change without comparing 16 floats.
  ++r.counter;
}

const float* GLES2Driver::GetMatrix(int slot) {
  if (slot < 0 || slot >= kMatrixSlotCount) return m_matrices[0].m;
  // Points at the live record, so a later SetMatrix on the slot changes what the caller sees.
  return m_matrices[slot + 2].m;
}

void GLES2Driver::SetFog(uint32_t argb, bool linear, float start, float end, float density, bool nicest) {
  (void)linear, (void)density, (void)nicest;
  m_fogColor = argb;
  m_fogStart = start;
  m_fogEnd = end;
  m_fogRange = end - start;
  // Start 10 and end 50 give a range of 40 and an inverse of 0.025. An empty or reversed range
  // uses 1, which avoids dividing by zero.
  m_fogInverseRange = m_fogRange > 0.0f ? 1.0f / m_fogRange : 1.0f;
}

// Appends the light to the arrays, copying its values, so later changes to the object have no
// effect until it is added again. Returns false for null or when all light places are taken.
bool GLES2Driver::AddLight(const LightParams* light) {
  if (!light || m_lightCount >= kMaxDriverLights) return false;
  int i = m_lightCount++;
  m_lightKinds[i] = light->m_kind;
  // One array serves both meanings: a direction for directional lights, a position for the others.
  // The stored kind tells them apart.
  const Vector3& v = light->m_kind == kLightDirectional ? light->m_direction : light->m_position;
  m_lightPosDir[i][0] = v.x;
  m_lightPosDir[i][1] = v.y;
  m_lightPosDir[i][2] = v.z;
  // Alpha is dropped: 0xFFFF8000 becomes about (1.0, 0.502, 0).
  auto split = [](uint32_t argb, float* out) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) * kByteToUnit;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) * kByteToUnit;
    out[2] = static_cast<float>(argb & 0xFF) * kByteToUnit;
  };
  split(light->m_ambient, m_lightAmbient[i]);
  split(light->m_diffuse, m_lightDiffuse[i]);
  split(light->m_specular, m_lightSpecular[i]);
  m_lightAttenuation[i][0] = light->m_constantAttenuation;
  m_lightAttenuation[i][1] = light->m_linearAttenuation;
  m_lightAttenuation[i][2] = light->m_quadraticAttenuation;
  ++m_lightCounter;
  m_lightsUpToDate = 0;
  return true;
}

void GLES2Driver::ClearLights() {
  m_lightCount = 0;
  std::memset(m_lightKinds, 0, sizeof m_lightKinds);
  std::memset(m_lightPosDir, 0, sizeof m_lightPosDir);
  std::memset(m_lightAmbient, 0, sizeof m_lightAmbient);
  std::memset(m_lightDiffuse, 0, sizeof m_lightDiffuse);
  std::memset(m_lightSpecular, 0, sizeof m_lightSpecular);
  std::memset(m_lightAttenuation, 0, sizeof m_lightAttenuation);
  // The counter goes up instead of back to 0, so a reader holding an older value still notices
  // that the lights changed.
  ++m_lightCounter;
  m_lightsUpToDate = 0;
}

// Each factory hands a new object to the caller, who has to delete it.
ParameterBlock* GLES2Driver::NewParameterBlock() { return new GLES2ParameterBlock; }
Shader* GLES2Driver::NewShader() { return new GLES2Shader; }
RenderState* GLES2Driver::NewRenderState() { return new GLES2RenderState; }
RenderTarget* GLES2Driver::NewRenderTarget() { return new GLES2RenderTarget; }
Texture* GLES2Driver::NewTexture() { return new GLES2Texture; }
RenderItem* GLES2Driver::NewRenderItem() { return new GLES2RenderItem; }

VertexData* GLES2Driver::NewVertexData(int positionsMode, int normalsMode, int colorsMode, int uvMode,
                                       int indicesMode) {
  // Before Init the unit count is not known yet, so the driver's maximum is used. Init casts the
  // result to GLES2VertexData, so this must keep returning that type.
  return new GLES2VertexData(positionsMode, normalsMode, colorsMode, uvMode, indicesMode,
                             m_textureUnitCount > 0 ? m_textureUnitCount : kMaxDriverTextureUnits);
}

int32_t GLES2Driver::RegisterRenderItem(RenderItem* item) {
  // Items get no registration number in this driver; -1 is both stored and returned, and null is
  // accepted.
  if (item) item->registration = -1;
  return -1;
}

// Returns a shader object the caller owns, or 0 after logging the reason.
GLuint GLES2Driver::CompileShader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  if (shader == 0) {
    LogFlush("shader: OpenGL made no shader object");
    return 0;
  }
  // The null length array makes OpenGL read the source up to its terminating zero.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length < 1) length = 1;
  if (length > 65536) length = 65536;
  // The length is held between 1 and 65536, and the zeroed extra byte keeps the text terminated
  // even if nothing is written.
  std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  // The log goes through "%s" because a percent sign in it would otherwise be read as a format.
  LogFlush("%s", log.data());
  glDeleteShader(shader);
  return 0;
}

// ---- Post effects ----

void GLES2Driver::BeginPostEffects(void* effectChainHead, const ScreenRect& rect) {
  (void)rect;
  m_effectChain = m_currentEffect = static_cast<PostEffect*>(effectChainHead);
  m_pingPong = 0;
  RenderTarget* first = m_effectTargets[0];
  if (!first) return;
  if (!first->texture) first->Create(first->name, InternedString(""), 0, 0);
  // The current target has to be saved before the switch, because the last effect draws into it.
  m_savedTarget = GetRenderTarget();
  SetRenderTarget(first);
}

void GLES2Driver::RenderPostEffects() {
  // Drawing queued so far must reach the first effect target before the effects run.
  Flush();
  if (!m_currentEffect) return;
  GLES2RenderItem item;
  item.SetVertexData(m_effectQuad);
  item.SetWorldMatrix(nullptr);
  item.SetMaterial(m_currentEffect->material);
  item.Register();
  while (m_currentEffect) {
    // With three effects the first draws into _effect1, the second into _effect0 and the last into
    // the saved target. A single effect goes straight to the saved target.
    m_pingPong = 1 - m_pingPong;
    RenderTarget* target = m_savedTarget;
    if (m_currentEffect->next) {
      target = m_effectTargets[m_pingPong];
      if (target && !target->texture) target->Create(target->name, InternedString(""), 0, 0);
    }
    SetRenderTarget(target);
    if (item.GetMaterial()) {
      QueueRenderItem(&item);
      // One item serves the whole chain, so it must be drawn before its material changes and
      // before it goes out of scope. An effect without a material draws nothing.
      Flush();
    }
    // The loop leaves m_currentEffect null, so a second call without a new BeginPostEffects only
    // flushes.
    m_currentEffect = m_currentEffect->next;
    if (m_currentEffect) item.SetMaterial(m_currentEffect->material);
  }
}

RenderDriver* CreateGLES2Driver() { return new GLES2Driver; }
