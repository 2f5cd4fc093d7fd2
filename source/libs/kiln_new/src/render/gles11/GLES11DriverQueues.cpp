// Render queues of the OpenGL ES 1.1 driver: queuing item passes by render-state kind, sorting
// (batch key; alpha-tested near first; blended far first), and drawing: single items through
// their own vertex data, and runs of indexed triangle-list items of one vertex format and
// material as one indexed draw of pooled vertices already moved into world space.
#include <algorithm>
#include <cstring>

#include "render/Material.h"
#include "render/RenderItem.h"
#include "render/RenderState.h"
#include "render/Technique.h"
#include "render/gles11/FixedFunctionShader.h"
#include "render/gles11/GLES11Driver.h"
#include "render/gles11/GLES11RenderItem.h"
#include "render/gles11/GLES11StateCache.h"
#include "render/gles11/GLES11VertexData.h"
#include "scene/Camera.h"

namespace {

// The bit-level square root approximation of the queues (a zero square gives a small
// positive distance, never 0).
float ApproximateRoot(float squared) {
  int32_t bits = 0;
  std::memcpy(&bits, &squared, sizeof bits);
  const int32_t one = 0x3F800000;
  // Halving the distance of the bits from those of 1.0f halves the exponent. For 4.0f, 0x40800000
  // becomes 0x40000000, exactly 2.0f; for 2.0f the result is 1.5f, not 1.414f. A larger square
  // never gives a smaller result, which is all that sorting needs.
  int32_t root = ((bits - one) >> 1) + one;
  float out = 0.0f;
  std::memcpy(&out, &root, sizeof out);
  return out;
}

GLES11VertexData* DataOf(RenderItem* item) { return static_cast<GLES11VertexData*>(item->GetVertexData()); }

// Whether the item can join a pooled triangle list.
bool Batchable(RenderItem* item) {
  GLES11VertexData* data = DataOf(item);
  // The strict limit matches the >= tests in DrawBatch and DrawPooled: an item that passes here
  // fits an empty pool by itself.
  return item->batchable && data && data->IsBatchable() && data->vertexCount < kVertexPoolCapacity;
}

}  // namespace

// A linear search that appends a group for a format not seen before. Numbers already handed out
// stay valid while the list only grows. A null item gets -1.
int32_t GLES11Driver::RegisterRenderItem(GLES11RenderItem* item) {
  if (!item) return -1;
  item->registration = -1;
  for (size_t g = 0; g < m_formatGroups.size(); ++g) {
    if (m_formatGroups[g] == item->vertexFormat) {
      item->registration = static_cast<int32_t>(g);
      return item->registration;
    }
  }
  item->registration = static_cast<int32_t>(m_formatGroups.size());
  m_formatGroups.push_back(item->vertexFormat);
  return item->registration;
}

int32_t GLES11Driver::BatchKey(RenderItem* item) {
  Material* material = item ? item->GetMaterial() : nullptr;
  uint32_t id = material ? static_cast<uint32_t>(material->GetSortId()) : 0u;
  uint32_t group = item ? static_cast<uint32_t>(item->registration) : 0u;
  // Group 3 with sort id 2 gives 0x00020003. Ids from 0x8000 up make the key negative, so it sorts
  // first; that does no harm, since batching only needs equal keys to end up side by side.
  return static_cast<int32_t>(group + (id << 16));
}

// Entries of one key keep their pass order, so a material's passes draw in order.
bool GLES11Driver::CompareBatchKey(const QueueEntry& a, const QueueEntry& b) {
  if (a.key != b.key) return a.key < b.key;
  // Items A and B with two passes each sort as A0, B0, A1, B1, so WalkQueue can form one run for
  // each pass. std::sort is not stable, so the pass has to be compared explicitly.
  return a.pass < b.pass;
}

bool GLES11Driver::CompareNearFirst(const QueueEntry& a, const QueueEntry& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  // Items at equal distance fall back to the key, which puts those that can share a batch next to
  // each other.
  return CompareBatchKey(a, b);
}

bool GLES11Driver::CompareFarFirst(const QueueEntry& a, const QueueEntry& b) {
  if (a.distance != b.distance) return a.distance > b.distance;
  return CompareBatchKey(a, b);
}

// Adds one entry for each pass that has a render state, so one item can sit in several queues at
// once. The entries hold plain pointers: the item must stay alive until the queues are walked.
int GLES11Driver::QueueRenderItem(RenderItem* item) {
  Material* material = item ? item->GetMaterial() : nullptr;
  if (!material) return 0;
  // Without a camera, distances are measured from the world origin.
  float camera[3] = {0.0f, 0.0f, 0.0f};
  if (Camera* c = GetCamera()) {
    Vector3 w = c->GetWorldPosition();
    camera[0] = w.x;
    camera[1] = w.y;
    camera[2] = w.z;
  }
  item->queued = 1;
  const int passes = material->GetPassCount();
  if (passes == 0) return 0;
  for (int i = 0; i < passes; ++i) {
    RenderState* state = material->renderStates[static_cast<size_t>(i)];
    if (!state) continue;
    const int kind = state->GetQueueKind();
    QueueEntry entry;
    entry.item = item;
    entry.pass = i;
    // Opaque entries keep distance 0, because CompareBatchKey never reads it.
    if (kind == kQueueOpaque) {
      m_opaque.push_back(entry);
      continue;
    }
    if (kind != kQueueAlphaTested && kind != kQueueBlended) continue;
    const float* at = item->GetPosition();
    const float dx = at[0] - camera[0], dy = at[1] - camera[1], dz = at[2] - camera[2];
    entry.distance = ApproximateRoot(dx * dx + dy * dy + dz * dz);
    (kind == kQueueAlphaTested ? m_alphaTested : m_blended).push_back(entry);
  }
  // This is the material's pass count, including passes skipped above for a null state or another
  // queue kind.
  return passes;
}

void GLES11Driver::Flush() {
  // Blended passes go last because they mix with the colours already in the framebuffer.
  WalkQueue(&m_opaque, false);
  WalkQueue(&m_alphaTested, false);
  WalkQueue(&m_blended, true);
}

void GLES11Driver::WalkQueue(std::vector<QueueEntry>* queue, bool blended) {
  if (queue->empty()) return;
  // Keys are computed here and not when queuing, so they reflect the material and format group
  // each item has at draw time.
  for (QueueEntry& e : *queue) e.key = BatchKey(e.item);
  if (queue == &m_opaque) std::sort(queue->begin(), queue->end(), CompareBatchKey);
  else if (!blended) std::sort(queue->begin(), queue->end(), CompareNearFirst);
  else std::sort(queue->begin(), queue->end(), CompareFarFirst);
  // Drawing may queue nothing new, but take the entries out first all the same.
  std::vector<QueueEntry> entries;
  entries.swap(*queue);
  size_t i = 0;
  while (i < entries.size()) {
    m_batchItems.clear();
    const QueueEntry& a = entries[i];
    // An item that cannot be pooled is drawn alone from its own vertex data and never starts a
    // run.
    if (!Batchable(a.item)) {
      DrawItem(a.item, a.pass);
      ++i;
      continue;
    }
    m_batchItems.push_back(a.item);
    const uint32_t format = static_cast<GLES11RenderItem*>(a.item)->vertexFormat;
    size_t j = i + 1;
    for (; j < entries.size(); ++j) {
      const QueueEntry& b = entries[j];
      // A run is one key, one pass and one vertex format (a stale group number after a
      // reset of the lists never merges two formats).
      if (b.key != a.key || b.pass != a.pass || static_cast<GLES11RenderItem*>(b.item)->vertexFormat != format) break;
      if (Batchable(b.item)) {
        m_batchItems.push_back(b.item);
      } else if (blended) {
        // Blended entries must keep their far-to-near order, so an unbatchable item ends the run.
        // In the other queues it is drawn at once and the run goes on: for A, X, B with X
        // unbatchable, X is drawn first, then A and B together.
        break;
      } else {
        DrawItem(b.item, b.pass);
      }
    }
    DrawBatch(m_batchItems, a.pass);
    i = j;
  }
  entries.clear();
  // Keep the storage for the next frame.
  if (queue->capacity() < entries.capacity()) queue->swap(entries);
}

// A missing material, technique or pass gives null, and both draw paths then skip the draw.
FixedFunctionShader* GLES11Driver::ShaderOf(RenderItem* item, int pass) const {
  Material* material = item ? item->GetMaterial() : nullptr;
  Technique* technique = material ? material->GetTechnique() : nullptr;
  Pass* p = technique ? technique->GetPass(pass) : nullptr;
  // Every pass built while this back end runs has its fixed-function shader.
  return p ? static_cast<FixedFunctionShader*>(p->m_shader) : nullptr;
}

void GLES11Driver::ApplyState() {
  GLES11StateCache& cache = GLES11StateCache::Get();
  if (!m_fogApplied) {
    cache.ApplyFog();
    m_fogApplied = 1;
  }
  if (!m_lightsApplied) {
    // Lights are sent with the view matrix of this moment. A later change of that matrix reaches
    // them only after m_lightsApplied has been cleared.
    cache.ApplyLights(m_matrices[kMatrixView]);
    m_lightsApplied = 1;
  }
  cache.Apply();
}

// Switches the arrays off in the wanted state after each draw, so that the next draw enables only
// what it uses and no pointer of this one stays requested. Unit 0 is left as the current unit.
void GLES11Driver::ResetClientState() {
  GLES11StateCache& cache = GLES11StateCache::Get();
  if (GLES11TextureUnitState* u1 = cache.WantedUnit(1)) u1->coordArray = 0;
  cache.SetCurrentUnit(0);
  if (GLES11TextureUnitState* u0 = cache.WantedUnit(0)) u0->coordArray = 0;
  cache.wanted.normalArray = 0;
  cache.wanted.colorArray = 0;
  cache.wanted.vertexArray = 0;
}

void GLES11Driver::DrawItem(RenderItem* item, int pass) {
  item->queued = 0;
  Material* material = item->GetMaterial();
  GLES11VertexData* data = DataOf(item);
  FixedFunctionShader* shader = ShaderOf(item, pass);
  // Leaves before the matrix stack or the cache is touched, so a skipped item does not disturb the
  // next draw.
  if (!material || !data || !shader || static_cast<size_t>(pass) >= material->renderStates.size()) return;
  // The order matters: the shader reads the automatic values just updated, and the array setup
  // below reads appliedLit after the shader has been applied.
  UpdateAutoValues(item, pass);
  shader->Apply(this, item, pass, m_autoValues);
  const bool twoUnits = static_cast<size_t>(pass) < material->textureBindings.size() &&
                        material->textureBindings[static_cast<size_t>(pass)].size() >= 2;
  data->SetupClientArrays(shader->appliedLit != 0, twoUnits);
  // The pop drops the matrix of the previous draw and the push copies the view entry below it, so
  // world matrices never accumulate. This needs GL_MODELVIEW as the matrix mode and an upper entry
  // already on the stack.
  glPopMatrix();
  glPushMatrix();
  if (!m_in2D && item->GetWorldMatrix()) glMultMatrixf(item->GetWorldMatrix());
  if (RenderState* state = material->renderStates[static_cast<size_t>(pass)]) state->Apply();
  ApplyState();
  if (data->Draw()) ++m_drawCalls;
  ResetClientState();
}

void GLES11Driver::DrawBatch(const std::vector<RenderItem*>& items, int pass) {
  if (items.empty()) return;
  // A lone item gains nothing from being copied into the pool, so it is drawn from its own arrays.
  if (items.size() == 1) {
    DrawItem(items[0], pass);
    return;
  }
  // Split into chunks that fit the pool together, so no reset happens inside a chunk and
  // drops ranges gathered for it.
  m_chunk.clear();
  int32_t chunkVertices = 0;
  for (RenderItem* item : items) {
    const int32_t n = DataOf(item)->vertexCount;
    // If the capacity were 1000, items of 400, 500 and 300 vertices would give a chunk of 900 and
    // then a second one holding the last item, as 1200 would not fit.
    if (!m_chunk.empty() && chunkVertices + n >= kVertexPoolCapacity) {
      DrawPooled(m_chunk, pass);
      m_chunk.clear();
      chunkVertices = 0;
    }
    m_chunk.push_back(item);
    chunkVertices += n;
  }
  DrawPooled(m_chunk, pass);
  m_chunk.clear();
}

void GLES11Driver::DrawPooled(const std::vector<RenderItem*>& items, int pass) {
  if (items.empty()) return;
  // Splitting can leave a chunk of one item, which takes the single path too.
  if (items.size() == 1) {
    DrawItem(items[0], pass);
    return;
  }
  int32_t needed = 0;
  for (RenderItem* item : items) {
    item->queued = 0;
    needed += DataOf(item)->vertexCount;
  }
  m_batchIndexCount = 0;
  // The reset has to come before the first allocation of this chunk, or it would drop ranges just
  // filled. The test is cautious: items that already have a range in the pool are counted again in
  // needed.
  if (needed + m_pool.TotalVertices() >= kVertexPoolCapacity) m_pool.Reset();
  for (RenderItem* item : items) UpdatePooledVertices(static_cast<GLES11RenderItem*>(item));
  for (RenderItem* item : items) AppendBatchIndices(static_cast<GLES11RenderItem*>(item));

  // The first item stands for the whole run, which shares key, pass and vertex format. Automatic
  // values that depend on an item are therefore taken from this one.
  RenderItem* first = items[0];
  GLES11VertexData* data = DataOf(first);
  Material* material = first->GetMaterial();
  FixedFunctionShader* shader = ShaderOf(first, pass);
  if (!material || !shader || static_cast<size_t>(pass) >= material->renderStates.size()) return;
  UpdateAutoValues(first, pass);
  shader->Apply(this, first, pass, m_autoValues);

  GLES11StateCache& cache = GLES11StateCache::Get();
  GLES11StateRecord& w = cache.wanted;
  w.vertexArray = 1;
  w.vertexSize = 3;
  w.vertexType = GL_FLOAT;
  w.vertexStride = 0;
  // The pointer is the start of the pool, not of an item's range; AppendBatchIndices adds each
  // item's offset to its indices.
  w.vertexPointer = m_pool.Positions();
  const bool hasNormals = (data->formatFlags & kVertexNormals) != 0 && data->GetNormals();
  // A lit draw with normals leaves the colour array off; every other draw sends vertex colours if
  // the data has them.
  if (hasNormals && shader->appliedLit) {
    w.normalArray = 1;
    w.normalType = GL_FLOAT;
    w.normalStride = 0;
    w.normalPointer = m_pool.Normals();
    w.colorArray = 0;
  } else {
    w.normalArray = 0;
    const bool colours = data->GetColors() != nullptr;
    w.colorArray = colours ? 1 : 0;
    w.colorSize = 4;
    w.colorType = GL_UNSIGNED_BYTE;
    w.colorStride = 0;
    w.colorPointer = colours ? m_pool.Colors() : nullptr;
  }
  const bool uv0 = data->GetUVs(0) != nullptr;
  const bool uv1 = data->GetUVs(1) != nullptr;
  cache.SetCurrentUnit(0);
  if (GLES11TextureUnitState* u = cache.WantedUnit(0)) {
    u->coordArray = uv0 ? 1 : 0;
    u->coordSize = 2;
    u->coordType = GL_FLOAT;
    u->coordStride = 0;
    u->coordPointer = uv0 ? m_pool.UVs(0) : nullptr;
  }
  const bool twoUnits = uv0 && static_cast<size_t>(pass) < material->textureBindings.size() &&
                        material->textureBindings[static_cast<size_t>(pass)].size() >= 2;
  if (GLES11TextureUnitState* u = cache.WantedUnit(1)) {
    cache.SetCurrentUnit(1);
    u->coordArray = twoUnits ? 1 : 0;
    u->coordSize = 2;
    u->coordType = GL_FLOAT;
    u->coordStride = 0;
    // With two textures but a single coordinate set, both units read set 0.
    u->coordPointer = twoUnits ? m_pool.UVs(uv1 ? 1 : 0) : nullptr;
  }
  // No world matrix is multiplied in here, because the pooled positions already contain it.
  glPopMatrix();
  glPushMatrix();
  if (RenderState* state = material->renderStates[static_cast<size_t>(pass)]) state->Apply();
  ApplyState();
  if (m_batchIndexCount > 0) {
    glDrawElements(GL_TRIANGLES, m_batchIndexCount, GL_UNSIGNED_SHORT, m_batchIndices.data());
    ++m_drawCalls;
  }
  ResetClientState();
}

// Keeps an item's transformed copy across draws. It is rebuilt when the item is dirty, its vertex
// count changed or its handle is no longer valid. Code that moves an item or edits its vertices
// without changing their number must set dirty, or the old copy is drawn again.
void GLES11Driver::UpdatePooledVertices(GLES11RenderItem* item) {
  GLES11VertexData* data = DataOf(item);
  const int32_t n = data->vertexCount;
  if (n <= 0) return;
  if (m_pool.IsValid(item->poolHandle) && n == item->pooledCount) {
    if (!item->dirty) return;
  } else {
    m_pool.Free(item->poolHandle);
    item->poolHandle = m_pool.Allocate(n);
    item->pooledCount = n;
  }
  // 2D draws ignore world matrices (as single draws do); such a copy is redone next time.
  item->dirty = m_in2D ? 1 : 0;
  const size_t count = static_cast<size_t>(n);
  const float* m = m_in2D ? nullptr : item->GetWorldMatrix();
  const float* positions = data->GetPositions();
  float* outPositions = m_pool.GetPositions(item->poolHandle);
  if (positions && outPositions) {
    for (size_t v = 0; v < count; ++v) {
      const float x = positions[v * 3], y = positions[v * 3 + 1], z = positions[v * 3 + 2];
      float* o = outPositions + v * 3;
      if (m) {
        // The matrix is stored by columns, with the translation in elements 12 to 14. With a scale
        // of 2 and a translation of 10 along x, x = 3 becomes 2 * 3 + 10 = 16.
        o[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        o[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        o[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
      } else {
        o[0] = x, o[1] = y, o[2] = z;
      }
    }
  }
  if (data->formatFlags & kVertexNormals) {
    const float* normals = data->GetNormals();
    float* out = normals ? m_pool.GetNormals(item->poolHandle) : nullptr;
    for (size_t v = 0; out && v < count; ++v) {
      const float x = normals[v * 3], y = normals[v * 3 + 1], z = normals[v * 3 + 2];
      float* o = out + v * 3;
      if (m) {
        // Normals are directions, so the translation is left out.
        o[0] = m[0] * x + m[4] * y + m[8] * z;
        o[1] = m[1] * x + m[5] * y + m[9] * z;
        o[2] = m[2] * x + m[6] * y + m[10] * z;
      } else {
        o[0] = x, o[1] = y, o[2] = z;
      }
    }
  }
  if (const uint32_t* colors = data->GetColors()) {
    if (uint32_t* out = m_pool.GetColors(item->poolHandle)) std::memcpy(out, colors, count * 4);
  }
  for (int set = 0; set < 2; ++set) {
    const float* uv = data->GetUVs(set);
    if (!uv) continue;
    // Each coordinate pair is two floats, 8 bytes per vertex.
    if (float* out = m_pool.GetUVs(set, item->poolHandle)) std::memcpy(out, uv, count * 8);
  }
}

void GLES11Driver::AppendBatchIndices(GLES11RenderItem* item) {
  GLES11VertexData* data = DataOf(item);
  const uint16_t* indices = data->GetIndices();
  const int32_t base = m_pool.First(item->poolHandle);
  // A negative base means the item has no range in the pool; it adds no indices and the rest of
  // the batch is still drawn.
  if (base < 0 || !indices || data->elementCount <= 0) return;
  const int32_t count = data->elementCount;
  const size_t at = static_cast<size_t>(m_batchIndexCount);
  m_batchIndexCount += count;
  // The vector only grows, so m_batchIndexCount and not its size tells how many indices belong to
  // this batch.
  if (m_batchIndices.size() < static_cast<size_t>(m_batchIndexCount)) m_batchIndices.resize(static_cast<size_t>(m_batchIndexCount));
  const uint16_t n = static_cast<uint16_t>(item->pooledCount);
  for (int32_t k = 0; k < count; ++k) {
    // An index past the item's vertices would read another item's (or no) vertex.
    const uint16_t index = indices[k] < n ? indices[k] : 0;
    // With base 100, indices 0, 1, 2 become 100, 101, 102; for an item of 4 vertices, index 7 is
    // replaced by 0 and becomes 100. The sum is stored in 16 bits, so pool positions must stay
    // below 65536.
    m_batchIndices[at + static_cast<size_t>(k)] = static_cast<uint16_t>(index + base);
  }
}
