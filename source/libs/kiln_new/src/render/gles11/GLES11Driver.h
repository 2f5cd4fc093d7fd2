// GLES11Driver: the render driver for OpenGL ES 1.1 contexts: the fixed-function pipeline
// through the state cache, the modelview stack discipline (lower entry: view; upper: what a
// draw multiplies its world matrix into), the 2D projection, lights and fog, a small table of
// automatic values, and three render queues whose indexed triangle-list items of one vertex
// format and material are merged into one draw of pooled, pre-transformed vertices.
// Queues and batching live in GLES11DriverQueues.cpp.
#pragma once
#include <GLES/gl.h>

#include <cstdint>
#include <vector>

#include "render/GLDriverCommon.h"
#include "render/Material.h"
#include "render/ParamValue.h"
#include "render/gles11/VertexPool.h"

class GLES11RenderItem;
class FixedFunctionShader;

// Numbers of the automatic values (index into the table).
enum GLES11AutoValue : int {
  kAutoTextureMatrix0 = 5,  // .. 12
  kAutoFogEnabled = 15,
  kAutoFogColor = 16,
  kAutoTextureCount = 19,
  kAutoMaterialColor = 20,
  kAutoDriverFrame = 23,
  kAutoDriverTime = 24,
  kAutoValueCount = 27,
};

class GLES11Driver : public GLDriverCommon {
 public:
  struct QueueEntry {
    RenderItem* item = nullptr;
    int32_t pass = 0;
    float distance = 0.0f;
    int32_t key = 0;
  };

  GLES11Driver();
  ~GLES11Driver() override;

  // The driver of that serial while it lives, else null (render items reach their pool so).
  static GLES11Driver* Live(uint32_t serial);
  uint32_t Serial() const { return m_serial; }

  void Init() override;
  void Shutdown() override;
  void ResetRenderLists() override;
  InternedString GetName() override { return InternedString(kGLES11DriverName); }
  bool SupportsShaders() override { return false; }
  void SetMatrix(int slot, const float* matrix) override;
  const float* GetMatrix(int slot) override;
  void SetFog(uint32_t argb, bool linear, float start, float end, float density, bool nicest) override;
  bool AddLight(const LightParams* light) override;
  void ClearLights() override;
  int GetMaxLights() override { return kMaxDriverLights; }
  int GetMaxTextureUnits() override { return m_maxTextureUnits; }
  int QueueRenderItem(RenderItem* item) override;
  void Flush() override;
  void DrawLine3D(const float* from, const float* to, uint32_t argb) override;
  void DrawLine2D(const float* from, const float* to, uint32_t argb) override;
  void FillRect(const ScreenRect& rect, uint32_t argb) override;
  bool ResolveAutoValue(ParamValue* out, const InternedString& name) override;
  ParameterBlock* NewParameterBlock() override;
  Shader* NewShader() override;
  RenderState* NewRenderState() override;
  RenderTarget* NewRenderTarget() override;
  Texture* NewTexture() override;
  RenderItem* NewRenderItem() override;
  VertexData* NewVertexData(int positionsMode, int normalsMode, int colorsMode, int uvMode,
                            int indicesMode) override;

  // Gives the item the format group of its vertex format; answers it.
  int32_t RegisterRenderItem(GLES11RenderItem* item);
  VertexPool& Pool() { return m_pool; }
  const std::vector<ParamValue>& AutoValues() const { return m_autoValues; }
  // glDrawElements / glDrawArrays calls made so far (tests and the profiler read it).
  uint32_t DrawCallCount() const { return m_drawCalls; }
  size_t FormatGroupCount() const { return m_formatGroups.size(); }
  size_t QueuedCount() const { return m_opaque.size() + m_alphaTested.size() + m_blended.size(); }

  // The batch key: format group in the low 16 bits, the material's sort id in the high 16.
  static int32_t BatchKey(RenderItem* item);
  static bool CompareBatchKey(const QueueEntry& a, const QueueEntry& b);
  static bool CompareNearFirst(const QueueEntry& a, const QueueEntry& b);
  static bool CompareFarFirst(const QueueEntry& a, const QueueEntry& b);

 private:
  void ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h) override;
  void FrameBegun() override;
  void FlushFrame() override;
  void Entered2D() override;
  void Left2D() override;
  void InitAutoValues();
  void UpdateAutoValues(RenderItem* item, int pass);
  FixedFunctionShader* ShaderOf(RenderItem* item, int pass) const;
  // Sends fog and lights when their marks are clear, then the cache.
  void ApplyState();
  void DrawItem(RenderItem* item, int pass);
  void DrawBatch(const std::vector<RenderItem*>& items, int pass);
  void DrawPooled(const std::vector<RenderItem*>& items, int pass);
  void UpdatePooledVertices(GLES11RenderItem* item);
  void AppendBatchIndices(GLES11RenderItem* item);
  void WalkQueue(std::vector<QueueEntry>* queue, bool blended);
  void ResetClientState();
  void PrimitiveState(uint32_t argb, const float* vertices, int size);
  void DrawPrimitive(GLenum mode, int count);

  uint32_t m_serial = 0;
  int m_maxTextureUnits = 1;
  uint8_t m_fogApplied = 0;
  uint8_t m_lightsApplied = 0;
  uint8_t m_matrixIsIdentity[kMatrixSlotCount] = {};
  float m_matrices[kMatrixSlotCount][16] = {};
  int m_lightCount = 0;
  // Vertex format of each format group (the group number is the position).
  std::vector<uint32_t> m_formatGroups;
  std::vector<ParamValue> m_autoValues;
  std::vector<QueueEntry> m_opaque;
  std::vector<QueueEntry> m_alphaTested;
  std::vector<QueueEntry> m_blended;
  VertexPool m_pool;
  std::vector<RenderItem*> m_batchItems;
  std::vector<RenderItem*> m_chunk;
  int32_t m_batchIndexCount = 0;
  std::vector<uint16_t> m_batchIndices;
  Technique* m_default3DTechnique = nullptr;
  float m_primitiveVertices[12] = {};
  uint32_t m_drawCalls = 0;
};
