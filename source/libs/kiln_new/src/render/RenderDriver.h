// RenderDriver: the one object through which the engine and the game draw. An abstract class
// of 56 operations with a small concrete base (technique and render target tables, the two
// built-in 2D techniques and materials, the frame flag and counter, the camera); the OpenGL ES
// 2.0 and 1.1 back ends derive from it. Every back-end object is made by its factories.
// Colours are ARGB words; matrices 16 floats in column order; rectangles {l, t, r, b}.
#pragma once
#include <cstdint>
#include <vector>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "render/Material.h"
#include "render/NameIndexMap.h"

class Camera;
class LightParams;
class Technique;
class RenderTarget;
class RenderItem;
class ParameterBlock;
class Shader;
class RenderState;
class Texture;
class VertexData;
class ParamValue;
struct SamplerBinding;

// A screen rectangle in logical pixels of the 480 x 320 landscape screen.
struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Matrix slots of SetMatrix / GetMatrix.
enum MatrixSlot : int {
  kMatrixWorld = 0,
  kMatrixView = 1,
  kMatrixProjection = 2,
  kMatrixTexture0 = 3,  // texture matrix of unit j is kMatrixTexture0 + j, j = 0 .. 7
  kMatrixSlotCount = 11,
};

// SetProjection kinds.
enum ProjectionKind : int { kProjectionView = 1, kProjectionPerspective = 2 };

// The orientation the game runs in (quarter-turned: drawable width and height swapped).
constexpr int kGameOrientation = 3;
constexpr int kMaxDriverLights = 8;
// Sampler auto ids of render targets are this plus the target's index.
constexpr int32_t kRenderTargetSamplerBase = 0x10000;

// Names the back ends answer from GetName; technique passes select by them.
constexpr const char* kGLES2DriverName = "GLES2.0";
constexpr const char* kGLES11DriverName = "GLES1.1";

class RenderDriver {
 public:
  RenderDriver();
  virtual ~RenderDriver();
  RenderDriver(const RenderDriver&) = delete;
  RenderDriver& operator=(const RenderDriver&) = delete;

  virtual void Init() {}
  virtual void Shutdown() {}
  virtual void ResetRenderLists() {}
  virtual void ReloadTechniques() {}
  virtual InternedString GetName() { return InternedString(""); }
  virtual bool SupportsShaders() { return false; }
  // 0 when a frame is already open.
  virtual bool BeginFrame();
  // 0 outside a frame; else advances the frame counter.
  virtual bool EndFrame();
  // 1 when the call entered 2D drawing, 0 when already in 2D.
  virtual bool Begin2D() { return false; }
  // 1 when the call left 2D drawing, 0 when not in 2D.
  virtual bool End2D() { return false; }
  virtual void BeginPostEffects(void* effectChainHead, const ScreenRect& rect) {
    (void)effectChainHead;
    (void)rect;
  }
  virtual void RenderPostEffects() {}
  virtual void SetClearColor(uint32_t argb) { (void)argb; }
  virtual uint32_t GetClearColor() { return 0xFFFFFFFFu; }
  virtual void SetClearDepth(bool clear) { (void)clear; }
  virtual void SetClearColorBuffer(bool clear) { (void)clear; }
  // Registers under the technique's name; a name registered before now finds this one.
  virtual void AddTechnique(Technique* technique);
  virtual void SetTextured2DTechnique(Technique* technique);
  virtual void SetSolid2DTechnique(Technique* technique);
  // Appends to the target list; the name now finds the new position.
  virtual void AddRenderTarget(RenderTarget* target);
  virtual void SetRenderTarget(RenderTarget* target) { m_currentRenderTarget = target; }
  virtual void SetMaterial(Material* material) { (void)material; }
  virtual void UseMaterial(Material* material) { (void)material; }
  virtual void SetProjection(int kind, float* matrix) {
    (void)kind;
    (void)matrix;
  }
  virtual int GetOrientation() { return 0; }
  virtual void SetOrientation(int code) { (void)code; }
  // Null sets identity.
  virtual void SetMatrix(int slot, const float* matrix) {
    (void)slot;
    (void)matrix;
  }
  virtual const float* GetMatrix(int slot);
  virtual void SetViewport(const ScreenRect& rect) { (void)rect; }
  virtual ScreenRect GetViewport() { return ScreenRect(); }
  virtual void SetFogEnabled(bool enabled) { (void)enabled; }
  virtual bool IsFogEnabled() { return false; }
  virtual void SetFog(uint32_t argb, bool linear, float start, float end, float density,
                      bool nicest) {
    (void)argb, (void)linear, (void)start, (void)end, (void)density, (void)nicest;
  }
  // 0 when GetMaxLights lights are already set.
  virtual bool AddLight(const LightParams* light) {
    (void)light;
    return false;
  }
  virtual void ClearLights() {}
  virtual int GetMaxLights() { return 0; }
  virtual int GetMaxTextureUnits() { return 0; }
  // Queues the item once per pass of its material; answers the pass count.
  virtual int QueueRenderItem(RenderItem* item) {
    (void)item;
    return 0;
  }
  virtual void Flush() {}
  virtual void DrawLine3D(const float* from, const float* to, uint32_t argb) {
    (void)from, (void)to, (void)argb;
  }
  virtual void DrawLine2D(const float* from, const float* to, uint32_t argb) {
    (void)from, (void)to, (void)argb;
  }
  virtual void DrawLine2DShort(const int16_t* from, const int16_t* to, uint32_t argb);
  virtual void DrawCircle2D(const float* centre, float radius, uint32_t argb, int segments);
  virtual void DrawCircle2DShort(const int16_t* centre, float radius, uint32_t argb,
                                 int segments);
  virtual void FillRect(const ScreenRect& rect, uint32_t argb) { (void)rect, (void)argb; }
  // When name is an automatic value of this back end: sets semantic, isAuto and type; true.
  virtual bool ResolveAutoValue(ParamValue* out, const InternedString& name) {
    (void)out, (void)name;
    return false;
  }
  // When a registered render target has this name: autoId 0x10000 + its index, isAuto; true.
  virtual bool ResolveSampler(SamplerBinding* out, const InternedString& name);
  virtual ParameterBlock* NewParameterBlock() { return nullptr; }
  virtual Shader* NewShader() { return nullptr; }
  virtual RenderState* NewRenderState() { return nullptr; }
  virtual RenderTarget* NewRenderTarget() { return nullptr; }
  virtual Texture* NewTexture() { return nullptr; }
  virtual RenderItem* NewRenderItem() { return nullptr; }
  virtual VertexData* NewVertexData(int positionsMode, int normalsMode, int colorsMode,
                                    int uvMode, int indicesMode) {
    (void)positionsMode, (void)normalsMode, (void)colorsMode, (void)uvMode, (void)indicesMode;
    return nullptr;
  }

  Technique* FindTechnique(const InternedString& name) const;
  RenderTarget* FindRenderTarget(const InternedString& name) const;
  Technique* GetTextured2DTechnique() const { return m_textured2DTechnique; }
  Technique* GetSolid2DTechnique() const { return m_solid2DTechnique; }
  // Null selects the embedded textured 2D material.
  void SetActiveMaterial(Material* material) { m_activeMaterial = material; }
  Material* GetActiveMaterial() {
    return m_activeMaterial ? m_activeMaterial : &m_textured2DMaterial;
  }
  RenderTarget* GetDefaultRenderTarget() const { return m_defaultRenderTarget; }
  RenderTarget* GetRenderTarget() const { return m_currentRenderTarget; }
  // The registered target at a list position (sampler auto ids), null when out of range.
  RenderTarget* GetRenderTargetAt(int index) const;
  int GetRenderTargetCount() const { return static_cast<int>(m_renderTargets.size()); }
  uint32_t GetFrameCounter() const { return m_frameCounter; }
  bool IsInFrame() const { return m_inFrame != 0; }
  Camera* GetCamera() const { return m_camera; }
  void SetCamera(Camera* camera) { m_camera = camera; }
  // A named statistic; a name not present is added with 0.
  int32_t& Statistic(const InternedString& name) { return m_statistics[name]; }

  InternedMap<int32_t> m_statistics;
  InternedMap<Technique*> m_techniques;
  Camera* m_camera = nullptr;
  uint8_t m_inFrame = 0;
  uint32_t m_frameCounter = 0;
  Technique* m_defaultTextured2DTechnique = nullptr;
  Technique* m_textured2DTechnique = nullptr;
  Material m_textured2DMaterial;
  Material* m_activeMaterial = nullptr;
  Technique* m_defaultSolid2DTechnique = nullptr;
  Technique* m_solid2DTechnique = nullptr;
  Material m_solid2DMaterial;
  Material* m_solidMaterial = nullptr;
  RenderTarget* m_defaultRenderTarget = nullptr;
  RenderTarget* m_currentRenderTarget = nullptr;
  NameIndexMap m_renderTargetIndex;
  std::vector<RenderTarget*> m_renderTargets;
};

// The platform's driver; null when there is no platform object or no driver yet.
inline RenderDriver* GetRenderDriver() {
  return g_platform ? g_platform->m_renderDriver : nullptr;
}

// Factories through the platform's driver; null without a driver.
VertexData* CreateVertexData(int positionsMode, int normalsMode, int colorsMode, int uvMode,
                             int indicesMode);
RenderItem* CreateRenderItem();
Texture* CreateTexture();
ParameterBlock* CreateParameterBlock();
Shader* CreateShader();
RenderState* CreateRenderState();
RenderTarget* CreateRenderTarget();

// The screen scale (2 on high-resolution screens) that viewport and render-target sizes are
// multiplied by; the application sets it at start. 1 until then; non-positive reads as 1.
void SetRenderScreenScale(float scale);
float GetRenderScreenScale();

// SetProjection's work, shared by the back ends: turns a view matrix (kProjectionView) to the
// orientation, or widens a perspective matrix's field of view for the quarter-turned viewport.
void OrientProjection(int kind, float* m, int orientation, const ScreenRect& viewport);
