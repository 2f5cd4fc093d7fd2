// ParticleMgr: the level's fixed pool of 1000 particles. Emitters take records from it (a
// 60-entry cache of freed indices first, else a scan), it moves the live ones each frame along
// their keys, and frees those whose flight and ground time are over. Updates walk only up to the
// highest index in use. Drawing gathers the live particles into batches by material id (40 at a
// time) and writes each batch's quads into shared vertex arrays that only grow; the driver draws
// a batch before the next one reuses the arrays.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/Math3D.h"
#include "game/level/ParticleTypes.h"

class Camera;
class Material;
class RenderDriver;
class RenderItem;
class VertexData;

// Where the particles are seen from: the camera's world position, right and forward axes.
struct ParticleView {
  Vector3 position;
  Vector3 right{1.0f, 0.0f, 0.0f};
  Vector3 forward{0.0f, 1.0f, 0.0f};
};

class ParticleMgr {
 public:
  static constexpr int32_t kPoolSize = 1000;
  static constexpr int32_t kCacheSize = 60;
  static constexpr int32_t kBatchCount = 40;
  static constexpr int32_t kIndexCount = kPoolSize * 6;

  // The singleton, created on first use; null when out of memory.
  static ParticleMgr* Get();
  static ParticleMgr* Peek() { return s_instance; }
  static void Destroy();

  // A fresh record of the emitter's type at the position; null when the pool is full.
  Particle* Allocate(const Vector3& position, Material* material, ParticleEmitter* emitter, uint16_t type);
  void Update(int32_t dtMs);
  // Ends every live particle (only those of the material when one is given) at the next update.
  void ClearParticles(const Material* material);
  // Deactivates every particle of the emitter at once.
  void ReleaseEmitterParticles(ParticleEmitter* emitter);
  // The ground probe: a ray straight down from this far above the particle, this long; the
  // particle then lies this far above the hit.
  static constexpr float kGroundProbeAbove = 20.0f;
  static constexpr float kGroundProbeLength = 40.0f;
  static constexpr float kGroundLift = 0.11f;

  // Lays the particle on the collision world's ground below it (its normal kept, its ground
  // time started). Without ground within the probe the particle dies at the next update.
  void SnapToGround(Particle& particle);

  // Draws the live particles (only those of the filter material when one is given) seen from the
  // scene's camera; nothing without a driver or camera.
  void Draw(const Material* filter);
  void Draw(const Material* filter, const ParticleView& view);
  // The view of a scene camera.
  static ParticleView ViewOf(Camera& camera);

  const Particle& At(int32_t index) const { return m_pool[index]; }
  Particle& At(int32_t index) { return m_pool[index]; }
  int32_t GetHighestUsed() const { return m_highestUsed; }
  int32_t CountActive() const;
  // Draw statistics of the last Draw: batches handed to the driver and quads written.
  int32_t GetBatchesDrawn() const { return m_batchesDrawn; }
  int32_t GetQuadsDrawn() const { return m_quadsDrawn; }
  // The pool's own index array; null once a driver holds an uploaded copy.
  const uint16_t* GetIndexArray() const { return m_indices.get(); }
  bool HasRenderObjects() const { return m_renderReady; }

 private:
  ParticleMgr();
  ~ParticleMgr();
  void UpdateParticle(Particle& p, int32_t dtMs, float dtSeconds);
  // The vertex data and render items of the batches; false without a driver.
  bool CreateRenderObjects();
  // Draws and empties the gathered batches.
  void DrawBatches(RenderDriver* driver, const ParticleView& view);
  // Writes the batch's quads from the start of the vertex arrays and draws them.
  void DrawBatch(RenderDriver* driver, int32_t batch, const ParticleView& view);

  Particle m_pool[kPoolSize];
  int32_t m_freeCache[kCacheSize] = {};
  int32_t m_highestUsed = -1;

  std::unique_ptr<uint16_t[]> m_indices;
  std::vector<float> m_positions;
  std::vector<float> m_uvs;
  std::vector<uint32_t> m_colors;
  VertexData* m_vertexData[kBatchCount] = {};
  RenderItem* m_items[kBatchCount] = {};
  Material* m_batchMaterials[kBatchCount] = {};
  int32_t m_batchIds[kBatchCount] = {};
  std::vector<uint16_t> m_batchLists[kBatchCount];
  std::vector<std::pair<const Material*, int32_t>> m_seenMaterials;  // this round's pointers and batches
  int32_t m_batchesUsed = 0;
  bool m_renderReady = false;
  int32_t m_batchesDrawn = 0;
  int32_t m_quadsDrawn = 0;
  static inline ParticleMgr* s_instance = nullptr;
};
