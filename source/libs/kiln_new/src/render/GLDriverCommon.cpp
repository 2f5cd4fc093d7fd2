// The drivers' shared frame end, 2D bracket, viewport with its 2D projection, own material and
// built-in techniques.
#include "render/GLDriverCommon.h"

#include <cstring>

#include "core/Platform.h"
#include "render/RenderTarget.h"
#include "render/Technique.h"

void ColumnMultiply(const float* left, const float* right, float* out) {
  float r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += left[k * 4 + row] * right[c * 4 + k];
      // Sums go to a local array because SetViewport passes the same matrix as left and out;
      // writing directly would spoil inputs still to be read.
      r[c * 4 + row] = sum;
    }
  std::memcpy(out, r, sizeof r);
}

bool GLDriverCommon::BeginFrame() {
  // If the base driver refuses the frame, the back end prepares nothing.
  if (!RenderDriver::BeginFrame()) return false;
  FrameBegun();
  return true;
}

bool GLDriverCommon::EndFrame() {
  if (!IsInFrame()) return false;
  // Queued draws must go out while the frame is still open, before the base driver ends it.
  Flush();
  // The frame goes to OpenGL now: a surface whose present does not flush (an EGL pbuffer)
  // would let the GL keep every frame's commands and the memory they hold.
  FlushFrame();
  return RenderDriver::EndFrame();
}

bool GLDriverCommon::Begin2D() {
  // Draws queued so far belong to the old state, so they go out before the switch, even when the
  // call then returns false.
  Flush();
  if (m_in2D) return false;
  m_in2D = 1;
  Entered2D();
  return true;
}

bool GLDriverCommon::End2D() {
  Flush();
  if (!m_in2D) return false;
  m_in2D = 0;
  Left2D();
  return true;
}

void GLDriverCommon::SetMaterial(Material* material) {
  m_usingOwnMaterial = 1;
  // Null skips the assignment, and the driver's own material is used as it last stood.
  if (material) m_ownMaterial.Assign(*material);
  UseMaterial(&m_ownMaterial);
}

void GLDriverCommon::UseMaterial(Material* material) {
  m_usingOwnMaterial = material ? 0 : 1;
  // Only the pointer is kept, so the caller's material must outlive its use here.
  m_currentMaterial = material ? material : &m_ownMaterial;
}

void GLDriverCommon::SetProjection(int kind, float* m) { OrientProjection(kind, m, m_orientation, m_viewport); }

Technique* GLDriverCommon::MakeBuiltinTechnique(const char* text) {
  Technique* technique = new Technique(InternedString(""));
  // A parse failure is only logged; the caller still gets a technique object to own.
  if (!ParseTechniqueText(technique, text)) Log("%s driver: a built-in technique did not parse", m_label);
  return technique;
}

void GLDriverCommon::SetViewport(const ScreenRect& rect) {
  m_viewport = rect;
  float w = static_cast<float>(rect.right - rect.left);
  float h = static_cast<float>(rect.bottom - rect.top);
  float W = w, H = h;
  // These orientations lie sideways on the drawable: 480 x 320 becomes W = 320, H = 480.
  // SetOrientation only stores its code, so it must be called before this method.
  if (m_orientation == 1 || m_orientation == 3) {
    W = h;
    H = w;
  }
  if (W >= 1.0f && H >= 1.0f) {
    // The drawable holds the logical screen times the screen scale.
    float scale = GetRenderScreenScale();
    ApplyViewport(rect.left, rect.top, static_cast<int32_t>(W * scale), static_cast<int32_t>(H * scale));
  }
  float* p = m_projection2D;
  std::memset(p, 0, sizeof m_projection2D);
  p[0] = 2.0f / W;
  p[5] = 2.0f / H;
  p[10] = -1.0f;
  // Makes clip w equal 1 - z, so points at z = 0 keep w = 1.
  p[11] = -1.0f;
  p[15] = 1.0f;
  const float c = -4.371139e-08f;
  // Turns (x, y) into about (y, -x). In orientation 1, (0, 0) then lands on (-1, -1) and (480,
  // 320) on (1, 1); orientation 3 gives the opposite corners.
  const float R[16] = {c, -1, 0, 0, 1, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  switch (m_orientation) {
    case 0:
      p[5] = -2.0f / H;
      p[12] = -1.0f;
      p[13] = 1.0f;
      break;
    case 1:
      p[5] = -2.0f / H;
      p[12] = -1.0f;
      p[13] = -1.0f;
      ColumnMultiply(p, R, p);
      break;
    case 3:
      p[0] = -2.0f / W;
      p[12] = 1.0f;
      p[13] = 1.0f;
      ColumnMultiply(p, R, p);
      break;
    default: break;
  }
  // The target's size is in turned but unscaled units, unlike the viewport above.
  if (m_defaultRenderTarget) m_defaultRenderTarget->SetSize(static_cast<int32_t>(W), static_cast<int32_t>(H));
}
