// GLES2Driver: the render driver for OpenGL ES 2.0 contexts. It owns the automatic uniform
// values (semantics) with their matrix records and light arrays, the three render queues, the
// built-in techniques and 2D resources, and the post-effect chain. Drawing, queues and lines
// live in GLES2DriverQueues.cpp, the semantics in GLES2UniformSemantics.cpp.
#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "render/GLDriverCommon.h"
#include "render/Material.h"
#include "render/ParamValue.h"

class GLES2VertexData;
class ShaderProgram;
class RenderItem;
class RenderTarget;

// A caller's link of the post-effect chain: the effect's look and the next effect (null ends).
struct PostEffect {
  Material* material = nullptr;
  PostEffect* next = nullptr;
};

// Semantic ids of the automatic values (index into the auto-value table and matrix records).
enum SemanticId : uint32_t {
  kSemWorld = 2,
  kSemView = 3,
  kSemProj = 4,
  kSemTexture0 = 5,  // .. 12
  kSemWorldI = 13,
  kSemWorldIT = 14,
  kSemViewI = 15,
  kSemViewIT = 16,
  kSemProjI = 17,
  kSemWorldViewProj = 18,
  kSemWorldViewProjI = 19,
  kSemWorldViewProjIT = 20,
  kSemWorldView = 21,
  kSemWorldViewI = 22,
  kSemWorldViewIT = 23,
  kSemViewProj = 24,
  kSemViewProjI = 25,
  kSemWorldIsIdentity = 28,  // .. 38 for view, proj, texture 0 .. 7
  kSemCameraPosition = 41,
  kSemDLightCount = 44,
  kSemDLightDirection = 45,
  kSemDLightAmbient = 46,
  kSemDLightDiffuse = 47,
  kSemDLightSpecular = 48,
  kSemPLightCount = 49,
  kSemPLightPosition = 50,
  kSemPLightAmbient = 51,
  kSemPLightDiffuse = 52,
  kSemPLightSpecular = 53,
  kSemPLightAttenuation = 54,
  kSemFogEnabled = 57,
  kSemFogColor = 58,
  kSemFogStart = 59,
  kSemFogEnd = 60,
  kSemFogRange = 61,
  kSemFogRangeI = 62,
  kSemMaterialTextureCount = 65,
  kSemMaterialColor = 66,
  kSemMeshHasNormals = 69,
  kSemMeshHasColors = 70,
  kSemMeshLod = 71,
  kSemShaderLod = 74,
  kSemDriverViewport = 77,
  kSemProj2D = 78,
  kSemDriverFrame = 79,
  kSemDriverTime = 80,
  kSemanticCount = 83,
};

constexpr int kMatrixRecordCount = 82;
// Texture unit slots the driver keeps (matrix slots 3 + k, uv sets); more units are not used.
constexpr int kMaxDriverTextureUnits = 8;

// The name table of the semantics: id and value type of a name, compared without regard to
// case. False for a name that is not a semantic.
bool LookupSemantic(const char* name, uint32_t* id, uint16_t* type);

class GLES2Driver : public GLDriverCommon {
 public:
  struct MatrixRecord {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t counter = 0;
  };
  struct QueueEntry {
    RenderItem* item = nullptr;
    ShaderProgram* program = nullptr;
    int32_t pass = 0;
  };

  GLES2Driver();
  ~GLES2Driver() override;

  void Init() override;
  void Shutdown() override;
  void ResetRenderLists() override {}
  void ReloadTechniques() override;
  InternedString GetName() override { return InternedString(kGLES2DriverName); }
  bool SupportsShaders() override { return true; }
  void BeginPostEffects(void* effectChainHead, const ScreenRect& rect) override;
  void RenderPostEffects() override;
  void SetMatrix(int slot, const float* matrix) override;
  const float* GetMatrix(int slot) override;
  void SetFog(uint32_t argb, bool linear, float start, float end, float density, bool nicest) override;
  bool AddLight(const LightParams* light) override;
  void ClearLights() override;
  int GetMaxLights() override { return kMaxDriverLights; }
  int GetMaxTextureUnits() override { return m_textureUnitCount; }
  int QueueRenderItem(RenderItem* item) override;
  void Flush() override;
  void DrawLine3D(const float* from, const float* to, uint32_t argb) override;
  void DrawLine2D(const float* from, const float* to, uint32_t argb) override;
  void FillRect(const ScreenRect& rect, uint32_t argb) override;
  bool ResolveAutoValue(ParamValue* out, const InternedString& name) override;
  bool ResolveSampler(SamplerBinding* out, const InternedString& name) override {
    return RenderDriver::ResolveSampler(out, name);
  }
  ParameterBlock* NewParameterBlock() override;
  Shader* NewShader() override;
  RenderState* NewRenderState() override;
  RenderTarget* NewRenderTarget() override;
  Texture* NewTexture() override;
  RenderItem* NewRenderItem() override;
  VertexData* NewVertexData(int positionsMode, int normalsMode, int colorsMode, int uvMode,
                            int indicesMode) override;

  // Shader compiling for the programs: the shader name, 0 with the info log logged.
  static GLuint CompileShader(GLenum type, const char* source);
  static GLuint CompileVertexShader(const char* source) { return CompileShader(GL_VERTEX_SHADER, source); }
  static GLuint CompileFragmentShader(const char* source) { return CompileShader(GL_FRAGMENT_SHADER, source); }
  int32_t RegisterRenderItem(RenderItem* item);

  // Automatic values.
  void BuildAutoValueTable();
  const MatrixRecord& GetDerivedMatrix(uint32_t id);
  void UpdateItemAutoValues(RenderItem* item, int pass);
  void PrepareLightArrays();
  void UploadAutoUniforms(RenderItem* item, int pass, ShaderProgram* program);
  const std::vector<ParamValue>& AutoValues() const { return m_autoValues; }
  int DirectionalLightCount() const { return m_dirCount; }
  int PointLightCount() const { return m_pointCount; }
  float FogRange() const { return m_fogRange; }
  float FogInverseRange() const { return m_fogInverseRange; }
  // Replaceable clock of "driver.time" (milliseconds, signed 32-bit); null: the system clock.
  void SetTimeSource(int32_t (*now)()) { m_timeSource = now; }

  // Drawing steps (GLES2DriverQueues.cpp).
  void DrawItemPass(RenderItem* item, ShaderProgram* program, int pass);
  void UploadMaterialUniforms(RenderItem* item, int pass, ShaderProgram* program);
  void BindTextures(RenderItem* item, int pass, ShaderProgram* program);
  // A 1x1 white texture, made on first use: what a sampler reads when its binding has no texture,
  // as the fixed-function back end draws such a unit untextured.
  Texture* GetWhiteTexture();

  size_t QueuedCount() const { return m_opaque.size() + m_alphaTested.size() + m_blended.size(); }

 private:
  void ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h) override;
  void FrameBegun() override;
  void FlushFrame() override;
  void DrawLine(const float* from, const float* to, uint32_t argb, bool twoD);
  RenderTarget* MakeTarget(const char* targetName, bool makeCurrent);
  void PrepareEmbedded2DMaterial(Material* material, Technique* technique);
  void SortAndDraw(std::vector<QueueEntry>* queue, int kind);

  std::vector<ParamValue> m_autoValues;
  uint32_t m_fogColor = 0xFFFFFFFFu;
  float m_fogStart = 1.0f;
  float m_fogEnd = 1000.0f;
  float m_fogRange = 0.0f;
  float m_fogInverseRange = 0.0f;
  int m_textureUnitCount = 0;
  PostEffect* m_effectChain = nullptr;
  PostEffect* m_currentEffect = nullptr;
  RenderTarget* m_previousTarget = nullptr;
  RenderTarget* m_effectTargets[2] = {nullptr, nullptr};
  RenderTarget* m_savedTarget = nullptr;
  int m_pingPong = 0;
  GLES2VertexData* m_effectQuad = nullptr;
  Texture* m_whiteTexture = nullptr;
  GLES2VertexData* m_fillVertices = nullptr;
  RenderItem* m_fillItem = nullptr;
  float m_fillPositions[12] = {};
  GLES2VertexData* m_lineVertices = nullptr;
  RenderItem* m_lineItem = nullptr;
  Material m_lineMaterial3D;
  Technique* m_default3DTechnique = nullptr;
  float m_linePositions[6] = {};
  // The world slot as it stood when a 3D line was asked for: the line is drawn in it.
  float m_lineWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  MatrixRecord m_matrices[kMatrixRecordCount];
  // Light list as added this frame.
  int m_lightCount = 0;
  int32_t m_lightKinds[kMaxDriverLights] = {};
  float m_lightPosDir[kMaxDriverLights][3] = {};
  float m_lightAmbient[kMaxDriverLights][3] = {};
  float m_lightDiffuse[kMaxDriverLights][3] = {};
  float m_lightSpecular[kMaxDriverLights][3] = {};
  float m_lightAttenuation[kMaxDriverLights][3] = {};
  int32_t m_lightCounter = 0;
  uint8_t m_lightsUpToDate = 0;
  // The same lights split by kind for the shaders.
  float m_dirDirection[kMaxDriverLights * 3] = {};
  float m_dirAmbient[kMaxDriverLights * 3] = {};
  float m_dirDiffuse[kMaxDriverLights * 3] = {};
  float m_dirSpecular[kMaxDriverLights * 3] = {};
  float m_pointPosition[kMaxDriverLights * 3] = {};
  float m_pointAmbient[kMaxDriverLights * 3] = {};
  float m_pointDiffuse[kMaxDriverLights * 3] = {};
  float m_pointSpecular[kMaxDriverLights * 3] = {};
  float m_pointAttenuation[kMaxDriverLights * 3] = {};
  int m_dirCount = 0;
  int m_pointCount = 0;
  int32_t m_dirCounter = 0;
  int32_t m_pointCounter = 0;
  std::vector<QueueEntry> m_opaque;
  std::vector<QueueEntry> m_alphaTested;
  std::vector<QueueEntry> m_blended;
  std::vector<int> m_enabledAttributes;
  int32_t (*m_timeSource)() = nullptr;
};
