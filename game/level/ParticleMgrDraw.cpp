// Drawing the particle pool: the batch objects made with the pool, gathering live particles by
// material id, and each batch's camera-facing, ground-lying or fixed quads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/level/ParticleMgr.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/VertexData.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

// The device class whose pool keeps no index array of its own once the driver holds a copy.
constexpr int32_t kMemorySavingDeviceClass = 4;

// Stands in for the freed index array: the vertex data only asks whether indices exist, and draw
// from the index buffer they uploaded.
uint16_t s_uploadedIndices[1] = {0};

// The quad writer runs for every live particle each frame: its helpers are inlined into it.
#define SS_PARTICLE_INLINE inline __attribute__((always_inline))

// 1 / sqrt(w) for w > 0 without a square root or a division: a bit-pattern estimate refined once.
SS_PARTICLE_INLINE float ApproximateInverseRoot(float w) {
  uint32_t bits = 0;
  std::memcpy(&bits, &w, sizeof bits);
  const uint32_t estimateBits = (0xBE800000u - bits) >> 1;
  float y = 0.0f;
  std::memcpy(&y, &estimateBits, sizeof y);
  return y * (1.47f - 0.47f * w * y * y);
}

SS_PARTICLE_INLINE Vector3 Normalised(const Vector3& v) {
  const float w = v.LengthSquared();
  return w != 0.0f ? v * ApproximateInverseRoot(w) : v;
}

// v turned about the unit axis n by the angle (radians).
Vector3 TurnAbout(const Vector3& v, const Vector3& n, float angle) {
  const float s = std::sin(angle * 0.5f), w = std::cos(angle * 0.5f);
  const Vector3 q = n * s;
  const Vector3 t = q.Cross(v);
  return v + t * (2.0f * w) + q.Cross(t) * 2.0f;
}

SS_PARTICLE_INLINE void WriteCorner(float* out, const Vector3& corner) {
  out[0] = corner.x;
  out[1] = corner.y;
  out[2] = corner.z;
}

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Writes one particle's quad at the arrays' starts; false when it is behind the camera.
SS_PARTICLE_INLINE bool WriteQuad(const Particle& p, const ParticleView& view, float* positions, float* uv, uint32_t* colours) {
  if (!p.currentKey) return false;
  Vector3 n = Normalised(view.position - p.position);
  if (n.Dot(view.forward) > 0.0f) return false;
  const float h = p.currentKey->size * p.sizeScale * 0.5f;
  float alpha = p.currentKey->alpha;
  Vector3 a, b;
  if (p.life < 1) {
    const Vector3& g = p.groundNormal;
    a = Vector3(g.z, 0.0f, -g.x);
    b = Vector3(g.x * g.y, -g.x * g.x - g.z * g.z, g.z * g.y);
    alpha = p.groundTimeTotal > 0
                ? alpha * static_cast<float>(p.groundTimeLeft) / static_cast<float>(p.groundTimeTotal)
                : 0.0f;
  } else {
    if (p.faceCamera) {
      a = view.right.Cross(n).Cross(n);
      b = n.Cross(view.right);
    } else {
      a = Vector3(1.0f, 0.0f, 0.0f);
      b = Vector3(0.0f, 0.0f, 1.0f);
      n = Vector3(0.0f, 1.0f, 0.0f);
    }
    if (p.useDirectionalAngle) {
      const Vector3 m = p.position - p.history[2];
      a = Normalised(a * a.Dot(m) + b * b.Dot(m));
      b = n.Cross(a);
    }
    if (p.angle != 0.0f) {
      a = TurnAbout(a, n, p.angle);
      b = TurnAbout(b, n, p.angle);
    }
  }
  const int32_t level = alpha > 0.0f ? static_cast<int32_t>(alpha) : 0;
  const uint32_t byte = static_cast<uint32_t>(level > 255 ? 255 : level);
  const uint32_t colour = p.modulateAlpha ? Rgba(255, 255, 255, byte) : Rgba(byte, byte, byte, 255);
  ParticleTextureKey rect;
  if (p.currentTextureKey) rect = *p.currentTextureKey;
  const Vector3 sum = (a + b) * h, difference = (a - b) * h;
  // Each corner goes straight to the array: a table of corners read back piecewise stalls on
  // its own stores.
  WriteCorner(positions, p.position - sum);
  WriteCorner(positions + 3, p.position + difference);
  WriteCorner(positions + 6, p.position - difference);
  WriteCorner(positions + 9, p.position + sum);
  const float uvs[8] = {rect.u + rect.w, rect.v + rect.h, rect.u, rect.v + rect.h,
                        rect.u + rect.w, rect.v,          rect.u, rect.v};
  for (int32_t k = 0; k < 4; ++k) colours[k] = colour;
  std::copy(uvs, uvs + 8, uv);
  return true;
}

}  // namespace

ParticleMgr::~ParticleMgr() {
  for (int32_t b = 0; b < kBatchCount; ++b) {
    delete m_items[b];
    delete m_vertexData[b];
    m_items[b] = nullptr;
    m_vertexData[b] = nullptr;
  }
}

bool ParticleMgr::CreateRenderObjects() {
  if (m_renderReady) return true;
  RenderDriver* driver = GetRenderDriver();
  if (!driver || !m_indices) return false;
  for (int32_t b = 0; b < kBatchCount; ++b) {
    VertexData* data = CreateVertexData(kVertexClient, kVertexClient, kVertexClient, kVertexClient, kVertexBuffer);
    RenderItem* item = CreateRenderItem();
    if (!data || !item) {
      delete data;
      delete item;
      Log("particles: the driver made no vertex data or render item for batch %d; particles are not drawn", b);
      return false;
    }
    data->formatFlags = kVertexPositions | kVertexColors | kVertexUV0;
    data->primitiveType = kPrimitiveTriangles;
    item->SetWorldMatrix(nullptr);
    item->SetVertexData(data);
    data->SetColors(m_colors.data());
    data->SetPositions(m_positions.data());
    data->SetUVs(0, m_uvs.data());
    data->vertexCount = 1;
    data->SetIndices(m_indices.get());
    data->elementCount = kIndexCount;
    data->Commit();
    item->Register();
    m_vertexData[b] = data;
    m_items[b] = item;
  }
  m_renderReady = true;
  // Only the 2.0 back end copies buffer-mode indices into a buffer object at commit; the 1.1 back
  // end reads the caller's array at every draw, so the array stays there.
  if (g_deviceClass == kMemorySavingDeviceClass && driver->SupportsShaders()) {
    for (VertexData* data : m_vertexData) data->SetIndices(s_uploadedIndices);
    m_indices.reset();
  }
  return true;
}

ParticleView ParticleMgr::ViewOf(Camera& camera) {
  ParticleView view;
  camera.UpdateWorldTransformRecursive();
  view.position = camera.GetWorldPosition();
  view.right = camera.GetRight();
  view.forward = camera.GetForward();
  return view;
}

void ParticleMgr::Draw(const Material* filter) {
  GameApp* app = GameApp::GetInstance();
  Scene* scene = app ? app->GetScene() : nullptr;
  Camera* camera = scene ? scene->GetCamera() : nullptr;
  if (camera) Draw(filter, ViewOf(*camera));
}

void ParticleMgr::Draw(const Material* filter, const ParticleView& view) {
  m_batchesDrawn = 0;
  m_quadsDrawn = 0;
  RenderDriver* driver = GetRenderDriver();
  if (!driver || !CreateRenderObjects()) return;
  m_batchesUsed = 0;
  m_seenMaterials.clear();
  for (int32_t i = 0; i <= m_highestUsed && i < kPoolSize; ++i) {
    const Particle& p = m_pool[i];
    if (!p.active || !p.material || (filter && p.material != filter)) continue;
    // Material ids hash the whole material: each material pointer is looked up once a round.
    int32_t batch = -1;
    for (const auto& [material, seenBatch] : m_seenMaterials) {
      if (material == p.material) {
        batch = seenBatch;
        break;
      }
    }
    if (batch < 0) {
      const int32_t id = p.material->GetId();
      batch = 0;
      while (batch < m_batchesUsed && m_batchIds[batch] != id) ++batch;
      if (batch == m_batchesUsed) {
        // The tables hold 40 materials: draw what they hold and start them again.
        if (m_batchesUsed == kBatchCount) {
          DrawBatches(driver, view);
          m_seenMaterials.clear();
          batch = 0;
        }
        m_batchIds[batch] = id;
        m_batchMaterials[batch] = p.material;
        m_batchLists[batch].clear();
        ++m_batchesUsed;
      }
      m_seenMaterials.emplace_back(p.material, batch);
    }
    m_batchLists[batch].push_back(static_cast<uint16_t>(i));
  }
  DrawBatches(driver, view);
}

void ParticleMgr::DrawBatches(RenderDriver* driver, const ParticleView& view) {
  size_t quads = 0;
  for (int32_t b = 0; b < m_batchesUsed; ++b) quads += m_batchLists[b].size();
  const size_t vertices = quads * 4;
  if (m_colors.size() < vertices) {
    m_positions.resize(vertices * 3);
    m_uvs.resize(vertices * 2);
    m_colors.resize(vertices);
  }
  for (int32_t b = 0; b < m_batchesUsed; ++b) DrawBatch(driver, b, view);
  m_batchesUsed = 0;
}

void ParticleMgr::DrawBatch(RenderDriver* driver, int32_t batch, const ParticleView& view) {
  int32_t written = 0;
  float* positions = m_positions.data();
  float* uvs = m_uvs.data();
  uint32_t* colours = m_colors.data();
  for (uint16_t index : m_batchLists[batch]) {
    const size_t first = static_cast<size_t>(written) * 4;
    if (WriteQuad(m_pool[index], view, positions + first * 3, uvs + first * 2, colours + first)) ++written;
  }
  if (written < 1) return;
  VertexData* data = m_vertexData[batch];
  RenderItem* item = m_items[batch];
  item->SetMaterial(m_batchMaterials[batch]);
  data->vertexCount = written * 4;
  data->SetColors(m_colors.data());
  data->SetPositions(m_positions.data());
  data->SetUVs(0, m_uvs.data());
  data->elementCount = (data->vertexCount / 2) * 3;
  item->Invalidate();
  driver->QueueRenderItem(item);
  driver->Flush();
  ++m_batchesDrawn;
  m_quadsDrawn += written;
}
