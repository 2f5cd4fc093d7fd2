// GLDriverCommon: what the OpenGL ES 2.0 and 1.1 drivers share above OpenGL: the clear
// settings, the orientation with the viewport and its 2D projection, the 2D bracket, the end
// of a frame, the driver's own material and the built-in techniques parsed from text. A back
// end gives OpenGL the viewport, flushes the frame and sets up what entering and leaving 2D
// means to its pipeline.
#pragma once
#include <cstdint>

#include "render/Material.h"
#include "render/RenderDriver.h"

class GLDriverCommon : public RenderDriver {
 public:
  // The label starts the driver's log lines ("GLES2 driver").
  explicit GLDriverCommon(const char* label) : m_label(label) {}

  // A frame: the back end's preparation after the base driver's count, then at the end the
  // queues drawn and the commands handed to OpenGL.
  bool BeginFrame() override;
  bool EndFrame() override;
  bool Begin2D() override;
  bool End2D() override;
  void SetClearColor(uint32_t argb) override { m_clearColor = argb; }
  uint32_t GetClearColor() override { return m_clearColor; }
  void SetClearDepth(bool clear) override { m_clearDepth = clear ? 1 : 0; }
  void SetClearColorBuffer(bool clear) override { m_clearColorBuffer = clear ? 1 : 0; }
  void SetMaterial(Material* material) override;
  void UseMaterial(Material* material) override;
  void SetProjection(int kind, float* matrix) override;
  int GetOrientation() override { return m_orientation; }
  void SetOrientation(int code) override { m_orientation = code; }
  void SetViewport(const ScreenRect& rect) override;
  ScreenRect GetViewport() override { return m_viewport; }
  void SetFogEnabled(bool enabled) override { m_fogEnabled = enabled ? 1 : 0; }
  bool IsFogEnabled() override { return m_fogEnabled != 0; }

  // The 2D projection of the last viewport: landscape screen points to clip space.
  const float* Projection2D() const { return m_projection2D; }
  bool In2D() const { return m_in2D != 0; }

 protected:
  // OpenGL's viewport in pixels of the drawable.
  virtual void ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
  // Readies the pipeline for a new frame (state, target, clears).
  virtual void FrameBegun() = 0;
  // Hands the frame's commands to OpenGL (a pbuffer's present does not).
  virtual void FlushFrame() = 0;
  // What entering and leaving 2D changes in the back end's pipeline, after the queues drew.
  virtual void Entered2D() {}
  virtual void Left2D() {}
  // A technique parsed from built-in text (a failure is logged); owned by the caller.
  Technique* MakeBuiltinTechnique(const char* text);

  const char* m_label = "";
  ScreenRect m_viewport;
  int m_orientation = 0;
  uint8_t m_fogEnabled = 0;
  uint32_t m_clearColor = 0;
  uint8_t m_clearColorBuffer = 1;
  uint8_t m_clearDepth = 1;
  uint8_t m_in2D = 0;
  float m_projection2D[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Material m_ownMaterial;
  uint8_t m_usingOwnMaterial = 0;
  Material* m_currentMaterial = nullptr;
};

// out = left x right, 4 x 4 column-major; out may be either input.
void ColumnMultiply(const float* left, const float* right, float* out);
