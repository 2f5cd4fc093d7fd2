// Render queues and drawing of the OpenGL ES 2.0 driver: queuing item passes by render-state
// kind, sorting and drawing them, texture binding, filled rectangles and debug lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/ParameterBlock.h"
#include "render/RenderItem.h"
#include "render/RenderState.h"
#include "render/RenderTarget.h"
#include "render/Technique.h"
#include "render/Texture.h"
#include "render/gles2/GLES2Driver.h"
#include "render/gles2/GLES2Flavor.h"
#include "render/gles2/GLES2Shader.h"
#include "render/gles2/GLES2Texture.h"
#include "render/gles2/GLES2VertexData.h"
#include "render/gles2/GLStateCache.h"
#include "scene/Camera.h"

namespace {

// Turns render items into OpenGL ES draw calls in two phases. QueueRenderItem picks a program for
// each usable pass and files the pass under its render state's queue kind; Flush sorts the three
// queues and hands their entries to DrawItemPass, which sets matrices, program, uniforms, textures
// and state before drawing. Both phases refresh the shared automatic values first, because program
// choice depends on them. Filled rectangles and lines take the same path with one reusable item
// each, so they flush before returning.
Pass* PassOf(Material* material, int p) {
  Technique* technique = material ? material->GetTechnique() : nullptr;
  return technique ? technique->GetPass(p) : nullptr;
}

}  // namespace

// Returns the technique's pass count, including passes that were skipped for want of a render
// state or a program; 0 means there was no item, material or technique. Without a camera,
// distances are measured from the origin.
int GLES2Driver::QueueRenderItem(RenderItem* item) {
  Material* material = item ? item->GetMaterial() : nullptr;
  Technique* technique = material ? material->GetTechnique() : nullptr;
  if (!technique) return 0;
  float camera[3] = {0.0f, 0.0f, 0.0f};
  if (Camera* c = GetCamera()) {
    Vector3 w = c->GetWorldPosition();
    camera[0] = w.x;
    camera[1] = w.y;
    camera[2] = w.z;
  }
  item->queued = 1;
  int passes = technique->GetPassCount();
  for (int j = 0; j < passes; ++j) {
    Pass* pass = technique->GetPass(j);
    // The material's per-pass lists may be shorter than the technique, so the index is checked
    // before each use; a pass without a render state has no queue kind and cannot be filed.
    if (!pass || static_cast<size_t>(j) >= material->renderStates.size() || !material->renderStates[static_cast<size_t>(j)])
      continue;
    int kind = material->renderStates[static_cast<size_t>(j)]->GetQueueKind();
    const float* at = item->GetPosition();
    double dx = static_cast<double>(at[0]) - camera[0];
    double dy = static_cast<double>(at[1]) - camera[1];
    double dz = static_cast<double>(at[2]) - camera[2];
    // The distance is kept on the item, not on the queue entry, so the entries of all its passes
    // sort by the same value. With the camera at the origin, an item at (3, 4, 0) gets 5.
    item->distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    // Must come before GetProgram, which compares flavor options with m_autoValues as they stand
    // for this item and pass.
    UpdateItemAutoValues(item, j);
    GLES2Shader* shader = static_cast<GLES2Shader*>(pass->m_shader);
    const std::vector<ParamValue>* values =
        static_cast<size_t>(j) < material->values.size() ? &material->values[static_cast<size_t>(j)] : nullptr;
    ShaderProgram* program = shader ? shader->GetProgram(values, m_autoValues) : nullptr;
    if (!program) continue;
    QueueEntry entry;
    entry.item = item;
    entry.program = program;
    entry.pass = j;
    if (kind == kQueueOpaque) m_opaque.push_back(entry);
    else if (kind == kQueueAlphaTested) m_alphaTested.push_back(entry);
    else if (kind == kQueueBlended) m_blended.push_back(entry);
  }
  return passes;
}

// Sorts one queue by the rule of its kind, draws it and leaves it empty for the next round.
// Entries hold bare item and program pointers, so both must live until this has run.
void GLES2Driver::SortAndDraw(std::vector<QueueEntry>* queue, int kind) {
  if (queue->empty()) return;
  auto byProgram = [](const QueueEntry& a, const QueueEntry& b) { return a.program < b.program; };
  // Opaque passes can be drawn in any order with the same picture, so they are grouped by program
  // first, which keeps glUseProgram calls few. The pointer order itself has no meaning.
  if (kind == kQueueOpaque) {
    // Nearest first within a program: the depth test then turns away the hidden pixels of the
    // farther items before their fragments are shaded.
    std::sort(queue->begin(), queue->end(), [](const QueueEntry& a, const QueueEntry& b) {
      if (a.program != b.program) return a.program < b.program;
      return a.item->distance < b.item->distance;
    });
  } else if (kind == kQueueAlphaTested) {
    std::sort(queue->begin(), queue->end(), [&](const QueueEntry& a, const QueueEntry& b) {
      if (a.item->distance != b.item->distance) return a.item->distance < b.item->distance;
      return byProgram(a, b);
    });
  } else {
    // Blending mixes with what is already in the framebuffer, so the farthest goes first:
    // distances 2, 9 and 5 are drawn as 9, 5, 2. The program only decides between equal distances.
    std::sort(queue->begin(), queue->end(), [&](const QueueEntry& a, const QueueEntry& b) {
      if (a.item->distance != b.item->distance) return a.item->distance > b.item->distance;
      return byProgram(a, b);
    });
  }
  for (const QueueEntry& e : *queue) {
    DrawItemPass(e.item, e.program, e.pass);
    e.item->queued = 0;
  }
  queue->clear();
}

// The order matters: opaque passes fill colour and depth first, and blended ones come last because
// they need the finished picture behind them.
void GLES2Driver::Flush() {
  SortAndDraw(&m_opaque, kQueueOpaque);
  SortAndDraw(&m_alphaTested, kQueueAlphaTested);
  SortAndDraw(&m_blended, kQueueBlended);
}

// Draws one pass of an item. The steps build on each other: matrices feed the automatic values,
// these may change the program, and the program must be in use before uniforms are sent.
void GLES2Driver::DrawItemPass(RenderItem* item, ShaderProgram* program, int p) {
  Material* material = item->GetMaterial();
  Pass* pass = PassOf(material, p);
  if (!pass || !program) return;
  GLES2VertexData* data = static_cast<GLES2VertexData*>(item->GetVertexData());
  SetMatrix(kMatrixWorld, item->GetWorldMatrix());
  if (static_cast<size_t>(p) < material->textureBindings.size()) {
    const std::vector<TextureBinding>& bindings = material->textureBindings[static_cast<size_t>(p)];
    for (size_t k = 0; k < bindings.size() && k < static_cast<size_t>(kMaxDriverTextureUnits); ++k) {
      SetMatrix(kMatrixTexture0 + static_cast<int>(k), bindings[k].matrix);
    }
  }
  // The automatic values are shared by all items, and others have been queued or drawn since this
  // one was, so they are worked out again here.
  UpdateItemAutoValues(item, p);
  // A flavor program holds some values as constants (light counts, fog): when they moved since
  // the item was queued, the program for the values drawn with now is another one.
  if (GLES2Shader* shader = static_cast<GLES2Shader*>(pass->m_shader); shader && shader->flavorSets.size() > 1) {
    const std::vector<ParamValue>* values =
        static_cast<size_t>(p) < material->values.size() ? &material->values[static_cast<size_t>(p)] : nullptr;
    program = shader->GetProgram(values, m_autoValues);
    if (!program) return;
  }

  // A pass with no target of its own, or with the default one, follows the driver's current
  // target. That way ordinary materials also draw into an off-screen target when one is set.
  RenderTarget* target = pass->m_renderTarget;
  if (!target || target == m_defaultRenderTarget) target = GetRenderTarget();
  if (!target || !target->Begin(false)) {
    if (m_defaultRenderTarget) m_defaultRenderTarget->Begin(false);
  }

  GLStateCache& cache = GLStateCache::Get();
  // glUniform calls write to the program in use, so the switch comes before the uploads. Both
  // cache records get the new name, so they agree on it when the cache is applied below.
  if (cache.applied.program != static_cast<GLint>(program->program)) {
    if (program->program != 0) glUseProgram(program->program);
    cache.applied.program = static_cast<GLint>(program->program);
    cache.desired.program = cache.applied.program;
  }

  UploadAutoUniforms(item, p, program);
  UploadMaterialUniforms(item, p, program);
  // Collects the attribute locations enabled for this draw. They are disabled again at the end,
  // since an array left on would stay enabled for a later program that does not supply it.
  m_enabledAttributes.clear();
  BindTextures(item, p, program);

  // Apply on a GLES2RenderState only fills the cache's desired record, so it has to precede the
  // cache's own Apply.
  if (static_cast<size_t>(p) < material->renderStates.size() && material->renderStates[static_cast<size_t>(p)]) {
    material->renderStates[static_cast<size_t>(p)]->Apply();
  }
  cache.Apply();

  // An auto pass draws the driver's effect quad in place of the item's own vertex data.
  GLES2VertexData* geometry = pass->m_auto ? m_effectQuad : data;
  if (geometry) {
    GLES2VertexData::BindAttributes(geometry, pass->m_driverBlock, &m_enabledAttributes, program);
    GLES2VertexData::Draw(geometry);
  }
  for (int location : m_enabledAttributes) glDisableVertexAttribArray(static_cast<GLuint>(location));
}

// Binds the driver block's render targets first, then the material's textures. A block entry's
// location is an index into the program's sampler list, and the unit is looked up from there.
void GLES2Driver::BindTextures(RenderItem* item, int p, ShaderProgram* program) {
  Material* material = item->GetMaterial();
  Pass* pass = PassOf(material, p);
  if (!pass || !program) return;
  // Made before anything is bound: its upload goes through the first unit.
  GetWhiteTexture();
  const int maxUnits = GetMaxTextureUnits();
  int bound = 0;
  // Every sampler reads the unit it was given when the program was linked, so render-target
  // and material textures of one pass never share a unit.
  auto unitOf = [&](int32_t index) -> int {
    if (index < 0 || static_cast<size_t>(index) >= program->samplers.size()) return -1;
    if (!program->samplers[static_cast<size_t>(index)].hasLocation) return -1;
    int unit = program->samplerUnits[static_cast<size_t>(index)];
    return unit < maxUnits ? unit : -1;
  };

  if (ParameterBlock* driverBlock = pass->m_driverBlock) {
    for (const SamplerBinding& binding : driverBlock->m_samplers) {
      if (bound >= maxUnits) break;
      if (!binding.hasLocation) continue;
      int unit = unitOf(binding.location);
      if (unit < 0) continue;
      const SamplerBinding& record = program->samplers[static_cast<size_t>(binding.location)];
      if (record.autoId < kRenderTargetSamplerBase) continue;
      RenderTarget* target = GetRenderTargetAt(record.autoId - kRenderTargetSamplerBase);
      // A pass must not read the texture it is drawing into. A sampler that names the previous
      // target is therefore given one of the two effect targets, picked by m_pingPong: index 1
      // when it is 0, otherwise index 0.
      if (target && target == m_previousTarget) target = m_effectTargets[m_pingPong == 0 ? 1 : 0];
      if (target && target->texture) {
        target->texture->Bind(unit);
        ++bound;
      }
    }
  }

  ParameterBlock* materialBlock = pass->m_materialBlock;
  if (!materialBlock || static_cast<size_t>(p) >= material->textureBindings.size()) return;
  std::vector<TextureBinding>& bindings = material->textureBindings[static_cast<size_t>(p)];
  // The three lists can differ in length, so the loop stops at the shortest.
  int n = std::min(static_cast<int>(bindings.size()), program->samplerCount);
  n = std::min(n, materialBlock->SamplerCount());
  for (int k = 0; k < n && bound < maxUnits; ++k) {
    const SamplerBinding& sampler = materialBlock->m_samplers[static_cast<size_t>(k)];
    if (!sampler.hasLocation) continue;
    int unit = unitOf(sampler.location);
    if (unit < 0) continue;
    Texture* texture = bindings[static_cast<size_t>(k)].GetTexture();
    if (!texture) {
      // Left alone, the unit would still hold the texture of an earlier draw, and the pass
      // would be tinted by it: an untextured binding reads white, as untextured fixed function.
      if (Texture* white = GetWhiteTexture()) white->Bind(unit);
      continue;
    }
    const TextureBinding& b = bindings[static_cast<size_t>(k)];
    texture->SetSampling(b.wrapS, b.wrapT, b.filter, b.useMipmaps != 0);
    texture->Bind(unit);
    ++bound;
  }
}

// The member is set only after the upload succeeded, so a failed attempt returns null and the next
// call tries again.
Texture* GLES2Driver::GetWhiteTexture() {
  if (m_whiteTexture) return m_whiteTexture;
  static const uint8_t kWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  GLES2Texture* white = new (std::nothrow) GLES2Texture();
  if (!white) return nullptr;
  if (!white->UploadRgba(1, 1, kWhite)) {
    delete white;
    return nullptr;
  }
  m_whiteTexture = white;
  return m_whiteTexture;
}

// Draws at once, along with whatever was queued before. An inverted rectangle or a missing fill
// item draws nothing.
void GLES2Driver::FillRect(const ScreenRect& rect, uint32_t argb) {
  if (rect.right < rect.left || rect.bottom < rect.top || !m_fillItem) return;
  // Begin2D tells whether this call entered 2D mode; only then is it left at the end, so a caller
  // already in 2D stays there.
  bool entered = Begin2D();
  Material* material = &m_solid2DMaterial;
  if (material->color != argb) {
    material->color = argb;
    material->id = -1;
  }
  // The top byte is alpha: 0x80FF0000 has 0x80 and needs blending. Factors 6 and 7 are
  // GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA in the GLES2RenderState table, so the red weighs
  // 128/255, about half.
  if ((argb >> 24) != 0xFF && !material->renderStates.empty() && material->renderStates[0]) {
    material->id = -1;
    RenderState* state = material->renderStates[0];
    state->SetFlags(state->flags | kStateBlend);
    state->srcFactor = 6;
    state->dstFactor = 7;
  }
  m_fillItem->SetMaterial(material);
  const float l = static_cast<float>(rect.left), t = static_cast<float>(rect.top);
  const float r = static_cast<float>(rect.right), b = static_cast<float>(rect.bottom);
  // Corners run right-bottom, right-top, left-bottom, left-top. A rectangle from (10, 20) to (110,
  // 70) gives (110, 70), (110, 20), (10, 70), (10, 20).
  const float positions[12] = {r, b, 0, r, t, 0, l, b, 0, l, t, 0};
  std::copy(positions, positions + 12, m_fillPositions);
  m_fillVertices->SetPositions(m_fillPositions);
  m_fillVertices->ClearLockMarks();
  m_fillItem->Invalidate();
  QueueRenderItem(m_fillItem);
  // The item, its positions and the material are reused by the next call, so the rectangle has to
  // be drawn before this one returns.
  Flush();
  if (entered) End2D();
}

void GLES2Driver::DrawLine(const float* from, const float* to, uint32_t argb, bool twoD) {
  if (!from || !to || !m_lineItem) return;
  Material* material = twoD ? &m_solid2DMaterial : &m_lineMaterial3D;
  if (!material->GetTechnique()) return;
  if (material->color != argb) {
    material->color = argb;
    material->id = -1;
  }
  if ((argb >> 24) != 0xFF && !material->renderStates.empty() && material->renderStates[0]) {
    RenderState* state = material->renderStates[0];
    state->SetFlags(state->flags | kStateBlend);
    state->srcFactor = 6;
    state->dstFactor = 7;
    material->id = -1;
  }
  const int n = twoD ? 2 : 3;
  // For a 2D line only two floats are read from each end, so callers may pass pairs; z becomes 0.
  for (int i = 0; i < 3; ++i) {
    m_linePositions[i] = i < n ? from[i] : 0.0f;
    m_linePositions[3 + i] = i < n ? to[i] : 0.0f;
  }
  m_lineVertices->SetPositions(m_linePositions);
  m_lineItem->SetMaterial(material);
  if (twoD) {
    m_lineItem->SetWorldMatrix(nullptr);
  } else {
    std::memcpy(m_lineWorld, GetMatrix(kMatrixWorld), sizeof m_lineWorld);
    m_lineItem->SetWorldMatrix(m_lineWorld);
  }
  QueueRenderItem(m_lineItem);
  Flush();
}

void GLES2Driver::DrawLine2D(const float* from, const float* to, uint32_t argb) {
  bool entered = Begin2D();
  DrawLine(from, to, argb, true);
  if (entered) End2D();
}

void GLES2Driver::DrawLine3D(const float* from, const float* to, uint32_t argb) {
  Flush();
  DrawLine(from, to, argb, false);
}
