// The concrete base of RenderDriver: technique and render-target registration, frames, the
// circle outline, sampler resolution, and the factory shortcuts through the platform's driver.
#include "render/RenderDriver.h"

#include <cmath>
#include <utility>

#include "render/ParamValue.h"
#include "render/RenderTarget.h"
#include "render/Technique.h"

namespace {
// Holds the driver state that does not depend on a back end: the technique and render-target
// tables, the open-frame flag and the screen scale. Render targets sit in a list, with a second
// table from name to list position; that position also forms the sampler id, so the two must
// change together. Circles are broken into DrawLine2D calls, which a derived driver overrides to
// put something on screen. The Create functions forward to the current platform driver and give
// null when there is none.
float g_renderScreenScale = 1.0f;
}  // namespace

// The test is written as "greater than zero" so that a NaN also falls back to 1.
void SetRenderScreenScale(float scale) { g_renderScreenScale = scale > 0.0f ? scale : 1.0f; }
float GetRenderScreenScale() { return g_renderScreenScale; }

RenderDriver::RenderDriver() { m_solidMaterial = &m_solid2DMaterial; }

RenderDriver::~RenderDriver() {
  // The tables hold plain pointers, so clearing them deletes no registered target or technique;
  // only the default objects are deleted here.
  m_renderTargets.clear();
  m_renderTargetIndex.clear();
  delete m_defaultRenderTarget;
  m_defaultRenderTarget = nullptr;
  // The embedded materials go with the object; the built-in techniques they point at first
  // lose their users here.
  m_solid2DMaterial.SetTechnique(nullptr);
  delete m_defaultSolid2DTechnique;
  m_defaultSolid2DTechnique = nullptr;
  m_textured2DMaterial.SetTechnique(nullptr);
  delete m_defaultTextured2DTechnique;
  m_defaultTextured2DTechnique = nullptr;
  m_techniques.clear();
}

bool RenderDriver::BeginFrame() {
  if (m_inFrame) return false;
  m_inFrame = 1;
  return true;
}

bool RenderDriver::EndFrame() {
  if (!m_inFrame) return false;
  // Counts frames as they close, so the number stays the same from BeginFrame until the matching
  // EndFrame.
  ++m_frameCounter;
  m_inFrame = 0;
  return true;
}

void RenderDriver::AddTechnique(Technique* technique) {
  if (!technique) return;
  m_techniques[technique->GetName()] = technique;
}

void RenderDriver::SetTextured2DTechnique(Technique* technique) {
  // Null goes back to the built-in technique as it is at this moment; a default assigned later is
  // not picked up until the next call.
  m_textured2DTechnique = technique ? technique : m_defaultTextured2DTechnique;
}

void RenderDriver::SetSolid2DTechnique(Technique* technique) {
  m_solid2DTechnique = technique ? technique : m_defaultSolid2DTechnique;
}

void RenderDriver::AddRenderTarget(RenderTarget* target) {
  if (!target) return;
  m_renderTargets.push_back(target);
  // Taken after the push, so the first target gets 0. When a name is registered again the older
  // target keeps its position, and sampler ids already given out still lead to it.
  m_renderTargetIndex[target->name] = static_cast<int>(m_renderTargets.size() - 1);
}

const float* RenderDriver::GetMatrix(int slot) {
  (void)slot;
  // Sixteen zeros, not identity: the base stores no matrices, yet a caller can still read a full
  // matrix from the result.
  static const float kZero[16] = {};
  return kZero;
}

void RenderDriver::DrawLine2DShort(const int16_t* from, const int16_t* to, uint32_t argb) {
  if (!from || !to) return;
  float a[2] = {static_cast<float>(from[0]), static_cast<float>(from[1])};
  float b[2] = {static_cast<float>(to[0]), static_cast<float>(to[1])};
  DrawLine2D(a, b, argb);
}

void RenderDriver::DrawCircle2D(const float* centre, float radius, uint32_t argb, int segments) {
  if (segments <= 1 || !centre) return;
  // Begin2D answers false when 2D drawing is already open; End2D is then skipped below so the
  // caller's 2D section stays open.
  bool entered = Begin2D();
  float first[2] = {centre[0], centre[1] + radius};
  float previous[2] = {first[0], first[1]};
  for (int i = 1; i < segments; ++i) {
    // The angle runs from the +y axis over a full turn of 2 pi. With 4 segments, radius 10 and
    // centre (0, 0), the points are (0, 10), (10, 0), (0, -10) and (-10, 0).
    float angle = static_cast<float>(i) / static_cast<float>(segments) * 6.2831855f;
    float point[2] = {centre[0] + std::sin(angle) * radius, centre[1] + std::cos(angle) * radius};
    DrawLine2D(point, previous, argb);
    previous[0] = point[0];
    previous[1] = point[1];
  }
  // Closes the outline with the stored first point instead of a computed full turn, so rounding
  // cannot leave a gap.
  DrawLine2D(previous, first, argb);
  if (entered) End2D();
}

void RenderDriver::DrawCircle2DShort(const int16_t* centre, float radius, uint32_t argb, int segments) {
  if (!centre) return;
  float c[2] = {static_cast<float>(centre[0]), static_cast<float>(centre[1])};
  DrawCircle2D(c, radius, argb, segments);
}

bool RenderDriver::ResolveSampler(SamplerBinding* out, const InternedString& name) {
  auto it = m_renderTargetIndex.find(name);
  if (it == m_renderTargetIndex.end() || !out) return false;
  // The target at position 2 gets 0x10002. When the name is not found, out is left untouched.
  out->autoId = kRenderTargetSamplerBase + it->second;
  out->isAuto = 1;
  return true;
}

Technique* RenderDriver::FindTechnique(const InternedString& name) const {
  auto it = m_techniques.find(name);
  return it == m_techniques.end() ? nullptr : it->second;
}

RenderTarget* RenderDriver::FindRenderTarget(const InternedString& name) const {
  auto it = m_renderTargetIndex.find(name);
  return it == m_renderTargetIndex.end() ? nullptr : GetRenderTargetAt(it->second);
}

RenderTarget* RenderDriver::GetRenderTargetAt(int index) const {
  // The negative test comes first because the cast would turn -1 into a huge unsigned value.
  if (index < 0 || static_cast<size_t>(index) >= m_renderTargets.size()) return nullptr;
  return m_renderTargets[static_cast<size_t>(index)];
}

VertexData* CreateVertexData(int positionsMode, int normalsMode, int colorsMode, int uvMode, int indicesMode) {
  RenderDriver* d = GetRenderDriver();
  return d ? d->NewVertexData(positionsMode, normalsMode, colorsMode, uvMode, indicesMode) : nullptr;
}

RenderItem* CreateRenderItem() {
  RenderDriver* d = GetRenderDriver();
  return d ? d->NewRenderItem() : nullptr;
}

ParameterBlock* CreateParameterBlock() {
  RenderDriver* d = GetRenderDriver();
  return d ? d->NewParameterBlock() : nullptr;
}

Shader* CreateShader() {
  RenderDriver* d = GetRenderDriver();
  return d ? d->NewShader() : nullptr;
}

RenderState* CreateRenderState() {
  RenderDriver* d = GetRenderDriver();
  return d ? d->NewRenderState() : nullptr;
}

RenderTarget* CreateRenderTarget() {
  RenderDriver* d = GetRenderDriver();
  return d ? d->NewRenderTarget() : nullptr;
}

void OrientProjection(int kind, float* m, int orientation, const ScreenRect& viewport) {
  if (!m || orientation == 0) return;
  const int o = orientation;
  if (kind == kProjectionView) {
    if (o == 1 || o == 3) {
      // In column order these pairs are the x and y rows. The swap has to come before the sign
      // changes: orientation 3 gives x' = y, y' = -x, while negating first would give the turn of
      // orientation 1.
      for (int i : {0, 4, 8, 12}) std::swap(m[i], m[i + 1]);
    }
    if (o == 2 || o == 3) {
      for (int i : {1, 5, 9, 13}) m[i] = -m[i];
    }
    if (o == 1 || o == 2) {
      for (int i : {0, 4, 8, 12}) m[i] = -m[i];
    }
  } else if (kind == kProjectionPerspective && (o == 1 || o == 3)) {
    float w = static_cast<float>(viewport.right - viewport.left);
    float h = static_cast<float>(viewport.bottom - viewport.top);
    if (m[5] == 0.0f || m[0] == 0.0f || h == 0.0f) return;
    // m[5] is the cotangent of half the vertical angle, so t is that half angle's tangent. For a
    // 480 x 320 viewport with m[5] = 1.5 and m[0] = 1, t is 0.667, t2 is 1, and the new m[5] is 1.
    double t = std::tan(std::atan(1.0 / static_cast<double>(m[5])));
    double t2 = t * static_cast<double>(w) / static_cast<double>(h);
    float m5 = static_cast<float>(1.0 / std::tan(std::atan(t2)));
    // Keeps the old ratio of m[5] to m[0]: in the same example 1 / 1.5 gives 0.667. It must be
    // worked out before m[5] is overwritten.
    float m0 = m5 / (m[5] / m[0]);
    m[5] = m5;
    m[0] = m0;
  }
}
