// Skinning blocks (bounded reads), linear blend skinning with pre-weighted bind offsets, and the
// skinned instance's items, per-frame skinning and bone bounds.
#include "scene/SkinnedMesh.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Platform.h"
#include "core/Stream.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/VertexData.h"
#include "scene/Camera.h"
#include "scene/MeshData.h"
#include "scene/MeshLodSet.h"
#include "core/BoundedReader.h"
#include "scene/BoxLanes.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"

// The answer comes from the owner's format flags, not from the arrays, so it holds for a sub-mesh
// with no rigid vertices too. Without an owner it is false, as LoadBody then reads with format 0.
bool SkinnedSubMesh::HasNormals() const { return m_owner && (m_owner->m_format & kMeshNormals); }

namespace {
// Built byte by byte with the low byte first, so neither host byte order nor alignment matters:
// bytes 0x34 0x12 give 0x1234.
uint16_t LoadU16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

float LoadF32(const uint8_t* b) {
  const uint32_t bits = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                        (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  float f = 0.0f;
  // Copying the bits keeps the conversion clear of aliasing rules that a pointer cast would break.
  std::memcpy(&f, &bits, 4);
  return f;
}

// Reads n bytes in one go into the scratch block; a short read leaves zeros, as the reader's
// value reads would have given.
const uint8_t* ReadBlock(BoundedReader& in, std::vector<uint8_t>& scratch, size_t n) {
  // The block is reused by each call, so a returned pointer is good only until the next ReadBlock
  // on the same scratch.
  scratch.resize(n);
  if (n > 0 && !in.Bytes(scratch.data(), static_cast<int64_t>(n))) std::fill(scratch.begin(), scratch.end(), 0);
  return scratch.data();
}
}  // namespace

// Reads in stream order: base body, reference node, rigid indices with their optional positions
// and normals, then the bones. A negative base result is passed on, and a failure midway leaves
// the arrays filled so far.
int SkinnedSubMesh::LoadBody(Stream& stream) {
  const int base = SubMesh::LoadBody(stream);
  if (base < 0) return base;
  BoundedReader in(stream);
  const uint32_t format = m_owner ? m_owner->m_format : 0;
  const bool positions = (format & kMeshPositions) != 0;
  const bool normals = (format & kMeshNormals) != 0;
  m_referenceNode = in.U16();
  const uint16_t rigid = in.U16();
  // The bytes the count implies are checked before anything is sized by it. With positions and
  // normals a rigid vertex takes 2 + 12 + 12 = 26 bytes, so 10 of them need 260 bytes still in the
  // stream.
  const int64_t rigidBytes = static_cast<int64_t>(rigid) * (2 + (positions ? 12 : 0) + (normals ? 12 : 0));
  if (!in.Ok() || rigidBytes > in.Remaining()) {
    Log("skinned sub-mesh: block cut short in its %u rigid vertices", rigid);
    return -1;
  }
  // Each array and each bone's influences come in one read (thousands of values per model).
  std::vector<uint8_t> scratch;
  const uint8_t* bytes = ReadBlock(in, scratch, static_cast<size_t>(rigid) * 2);
  m_rigidVertices.resize(rigid);
  for (size_t k = 0; k < rigid; ++k) m_rigidVertices[k] = LoadU16(bytes + 2 * k);
  if (positions) {
    m_rigidPositions.resize(static_cast<size_t>(rigid) * 3);
    bytes = ReadBlock(in, scratch, m_rigidPositions.size() * 4);
    for (size_t k = 0; k < m_rigidPositions.size(); ++k) m_rigidPositions[k] = LoadF32(bytes + 4 * k);
  }
  if (normals) {
    m_rigidNormals.resize(static_cast<size_t>(rigid) * 3);
    bytes = ReadBlock(in, scratch, m_rigidNormals.size() * 4);
    for (size_t k = 0; k < m_rigidNormals.size(); ++k) m_rigidNormals[k] = LoadF32(bytes + 4 * k);
  }
  for (uint16_t v : m_rigidVertices) {
    if (v >= m_vertexCount) {
      Log("skinned sub-mesh: rigid vertex %u of %d", v, m_vertexCount);
      return -1;
    }
  }
  const uint16_t boneCount = in.U16();
  // Four bytes is the least a bone can take: its node index and an influence count of zero.
  if (!in.Ok() || static_cast<int64_t>(boneCount) * 4 > in.Remaining()) {
    Log("skinned sub-mesh: block cut short in its %u bones", boneCount);
    return -1;
  }
  m_bones.resize(boneCount);
  // Influences carry a position whatever the format says; only the normal is optional. A record is
  // 30 bytes with normals (vertex at 0, position at 2, normal at 14, weight at 26) and 18 without
  // (weight at 14).
  const int64_t perInfluence = 2 + 12 + (normals ? 12 : 0) + 4;
  for (uint32_t b = 0; b < boneCount; ++b) {
    BoneInfluences& bone = m_bones[b];
    bone.nodeIndex = in.U16();
    const uint16_t m = in.U16();
    // The per-bone work arrays hold one entry per vertex.
    if (!in.Ok() || m > m_vertexCount || m * perInfluence > in.Remaining()) {
      Log("skinned sub-mesh: bone %u's %u influences do not fit", b, m);
      return -1;
    }
    bone.vertices.resize(m);
    bone.positions.resize(static_cast<size_t>(m) * 3);
    if (normals) bone.normals.resize(static_cast<size_t>(m) * 3);
    bone.weights.resize(m);
    const uint8_t* record = ReadBlock(in, scratch, static_cast<size_t>(m * perInfluence));
    for (uint32_t k = 0; k < m; ++k, record += perInfluence) {
      const uint16_t v = LoadU16(record);
      float p[3], n[3] = {0, 0, 0};
      for (int a = 0; a < 3; ++a) p[a] = LoadF32(record + 2 + 4 * a);
      if (normals) {
        for (int a = 0; a < 3; ++a) n[a] = LoadF32(record + 14 + 4 * a);
      }
      const float w = LoadF32(record + (normals ? 26 : 14));
      if (v >= m_vertexCount) {
        Log("skinned sub-mesh: bone %u names vertex %u of %d", b, v, m_vertexCount);
        return -1;
      }
      bone.vertices[k] = v;
      bone.weights[k] = w;
      // The weight is folded in once here to save multiplications every frame: position (2, 0, 0)
      // at weight 0.25 is kept as (0.5, 0, 0). The weight itself is still stored because the
      // bone's translation must be scaled by it; normals take no translation and need only the
      // product.
      for (int a = 0; a < 3; ++a) {
        bone.positions[k * 3 + a] = p[a] * w;
        if (normals) bone.normals[k * 3 + a] = n[a] * w;
      }
    }
  }
  // A short block read yields zeros, which can pass the index checks above, so the reader's state
  // has the last word on whether the data was real.
  if (!in.Ok()) {
    Log("skinned sub-mesh: block cut short");
    return -1;
  }
  // One null per bone means Skin adds nothing for a bone until an instance supplies its matrix.
  m_boneMatrices.assign(boneCount, nullptr);
  return 0;
}

// Clears the output, assigns the rigid vertices, then accumulates the bones on top, so the order
// of these passes matters. A vertex that nothing binds, or whose matrices are all null, ends at
// the origin.
void SkinnedSubMesh::Skin(float* P, float* N, int n) {
  if (!P || n <= 0) return;
  const bool normals = HasNormals() && N;
  std::memset(P, 0, static_cast<size_t>(n) * 12);
  if (normals) std::memset(N, 0, static_cast<size_t>(n) * 12);
  // Matrices hold their translation in elements 12 to 14. Unlike the bone matrices, this pointer
  // is kept after use.
  if (const float* m = m_referenceMatrix) {
    for (size_t k = 0; k < m_rigidVertices.size(); ++k) {
      const uint16_t v = m_rigidVertices[k];
      // The caller may pass an n below the sub-mesh's vertex count, so indices checked at load are
      // checked again against the output's size.
      if (v >= n) continue;
      float* out = P + v * 3;
      if (!m_rigidPositions.empty()) {
        const float* p = &m_rigidPositions[k * 3];
        out[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
        out[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
        out[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
      }
      if (normals && !m_rigidNormals.empty()) {
        const float* q = &m_rigidNormals[k * 3];
        float* o = N + v * 3;
        // Normals are directions, so elements 12 to 14 are left out. The result is not normalised
        // here.
        o[0] = m[0] * q[0] + m[4] * q[1] + m[8] * q[2];
        o[1] = m[1] * q[0] + m[5] * q[1] + m[9] * q[2];
        o[2] = m[2] * q[0] + m[6] * q[1] + m[10] * q[2];
      }
    }
  }
  // Influences are grouped by bone, so each matrix is read once; each adds R p + w T, the
  // weight already folded into p.
  for (size_t b = 0; b < m_bones.size(); ++b) {
    // A matrix list shorter than the bone list counts as null for the bones past its end.
    const float* m = b < m_boneMatrices.size() ? m_boneMatrices[b] : nullptr;
    if (!m) continue;
    // Only the stored pointer is dropped; m stays usable below. A later call without fresh
    // matrices then skips the bone instead of reading an old pointer.
    m_boneMatrices[b] = nullptr;
    const BoneInfluences& bone = m_bones[b];
    // Held in locals because the writes through out are floats as well, and could otherwise force
    // the matrix to be reloaded for each influence.
    const float r0 = m[0], r1 = m[1], r2 = m[2], r4 = m[4], r5 = m[5], r6 = m[6], r8 = m[8], r9 = m[9], r10 = m[10];
    const float tx = m[12], ty = m[13], tz = m[14];
    const size_t count = bone.vertices.size();
    const float* p = bone.positions.data();
    const float* w = bone.weights.data();
    for (size_t k = 0; k < count; ++k, p += 3) {
      const uint16_t v = bone.vertices[k];
      if (v >= n) continue;
      float* out = P + v * 3;
      // The sum over bones gives the blend. With offsets at zero, weights 0.25 and 0.75 and x
      // translations 4 and 8, a vertex lands at 0.25 * 4 + 0.75 * 8 = 7. Weights are used as
      // stored, with no rescaling to a sum of 1.
      out[0] += r0 * p[0] + r4 * p[1] + r8 * p[2] + w[k] * tx;
      out[1] += r1 * p[0] + r5 * p[1] + r9 * p[2] + w[k] * ty;
      out[2] += r2 * p[0] + r6 * p[1] + r10 * p[2] + w[k] * tz;
    }
    if (!normals || bone.normals.empty()) continue;
    const float* q = bone.normals.data();
    for (size_t k = 0; k < count; ++k, q += 3) {
      const uint16_t v = bone.vertices[k];
      if (v >= n) continue;
      float* out = N + v * 3;
      out[0] += r0 * q[0] + r4 * q[1] + r8 * q[2];
      out[1] += r1 * q[0] + r5 * q[1] + r9 * q[2];
      out[2] += r2 * q[0] + r6 * q[1] + r10 * q[2];
    }
  }
}

// Nodes are resolved once and kept as raw pointers, so BindBones has to run again if the model's
// node array is ever replaced.
SkinnedMeshInstance::SkinnedMeshInstance(MeshLodSet* lodSet, MeshData* data) : MeshInstance(lodSet, data) {
  BindBones();
  CreateSkinnedItems();
}

SkinnedMeshInstance::~SkinnedMeshInstance() {
  // Items are unregistered before their vertex data goes, so no registered item is left pointing
  // at freed data. The vertex data was created by this instance, which therefore deletes it; the
  // items themselves are not deleted here.
  UnregisterItems();
  for (RenderItem* item : m_items) {
    if (!item) continue;
    delete item->GetVertexData();
    item->SetVertexData(nullptr);
  }
}

// The copy shares the mesh data but binds its bones against the model of the given LOD set and
// gets vertex data of its own.
MeshInstance* SkinnedMeshInstance::Clone(MeshLodSet* lodSet) const { return new SkinnedMeshInstance(lodSet, m_data); }

void SkinnedMeshInstance::BindBones() {
  const int count = m_data ? m_data->GetSubMeshCount() : 0;
  StaticModel* model = m_lodSet ? m_lodSet->m_model : nullptr;
  // Both lists are sized before the model check, so without a model each sub-mesh still has an
  // entry that Skin can index.
  m_referenceNodes.assign(static_cast<size_t>(count), nullptr);
  m_boneNodes.assign(static_cast<size_t>(count), {});
  if (!model) return;
  for (int i = 0; i < count; ++i) {
    // The cast is unchecked: every sub-mesh of the data must be a SkinnedSubMesh.
    SkinnedSubMesh* sub = static_cast<SkinnedSubMesh*>(m_data->GetSubMesh(i));
    // A node index past the model's nodes leaves its vertices unskinned rather than reading
    // some other memory as a matrix.
    m_referenceNodes[static_cast<size_t>(i)] = model->GetNode(sub->m_referenceNode);
    // A missing reference node is logged only when rigid vertices depend on it.
    if (!sub->m_rigidVertices.empty() && !m_referenceNodes[static_cast<size_t>(i)]) {
      Log("skinned mesh: reference node %u is outside the model's %u nodes", sub->m_referenceNode, model->m_nodeCount);
    }
    std::vector<SceneNode*>& bones = m_boneNodes[static_cast<size_t>(i)];
    bones.resize(sub->m_bones.size(), nullptr);
    for (size_t j = 0; j < bones.size(); ++j) {
      bones[j] = model->GetNode(sub->m_bones[j].nodeIndex);
      if (!bones[j]) {
        Log("skinned mesh: bone node %u is outside the model's %u nodes", sub->m_bones[j].nodeIndex, model->m_nodeCount);
      }
    }
  }
  // Bones A, B in one sub-mesh and B, C in the next give A, B, C. The linear search costs time
  // only at binding, while UpdateBounds gains from the shorter list.
  m_boundsNodes.clear();
  for (const std::vector<SceneNode*>& bones : m_boneNodes) {
    for (const SceneNode* bone : bones) {
      if (bone && std::find(m_boundsNodes.begin(), m_boundsNodes.end(), bone) == m_boundsNodes.end()) {
        m_boundsNodes.push_back(bone);
      }
    }
  }
  m_boundsNodes.shrink_to_fit();
}

void SkinnedMeshInstance::CreateSkinnedItems() {
  const int count = m_data ? m_data->GetSubMeshCount() : 0;
  // Slots stay parallel to the sub-meshes; one left null below is skipped when rendering.
  m_items.assign(static_cast<size_t>(count), nullptr);
  for (int i = 0; i < count; ++i) {
    SubMesh* sub = m_data->GetSubMesh(i);
    VertexData* source = sub->m_vertexData;
    if (!source) continue;  // no driver: nothing to draw with
    RenderItem* item = CreateRenderItem();
    VertexData* data = ::CreateVertexData(kVertexClient, kVertexClient, kVertexBuffer, kVertexBuffer, kVertexBuffer);
    if (!item || !data) {
      // Either of the two may be null here, and deleting null does nothing, so whichever was
      // created is released.
      delete item;
      delete data;
      continue;
    }
    data->source = source;
    // Positions and normals are added to the source's flags because this data receives its own
    // skinned ones.
    data->formatFlags = source->formatFlags | kVertexPositions | kVertexNormals;
    data->vertexCount = source->vertexCount;
    data->elementCount = source->elementCount;
    data->primitiveType = source->primitiveType;
    data->Commit();
    item->SetVertexData(data);
    // Skinned positions are already in world space.
    item->SetWorldMatrix(nullptr);
    item->SetMaterial(GetMaterial(i));
    item->Register();
    m_items[static_cast<size_t>(i)] = item;
  }
}

// Points the sub-mesh at this instance's world matrices and skins at once. The sub-mesh is shared
// by every instance of the same data, so the pointers must be set before each run and two
// instances must not skin it at the same time. World matrices are read as they stand, so nodes
// need updating beforehand.
void SkinnedMeshInstance::Skin(int subMesh) {
  SkinnedSubMesh* sub = static_cast<SkinnedSubMesh*>(m_data ? m_data->GetSubMesh(subMesh) : nullptr);
  RenderItem* item = GetRenderItem(subMesh);
  if (!sub || !item || !item->GetVertexData()) return;
  const size_t i = static_cast<size_t>(subMesh);
  SceneNode* reference = i < m_referenceNodes.size() ? m_referenceNodes[i] : nullptr;
  sub->m_referenceMatrix = reference ? reference->GetWorldMatrix().m : nullptr;
  const std::vector<SceneNode*>& bones = m_boneNodes[i];
  sub->m_boneMatrices.resize(sub->m_bones.size(), nullptr);
  for (size_t j = 0; j < bones.size() && j < sub->m_boneMatrices.size(); ++j) {
    sub->m_boneMatrices[j] = bones[j] ? bones[j]->GetWorldMatrix().m : nullptr;
  }
  VertexData* data = item->GetVertexData();
  float* positions = data->LockPositions();
  float* normals = data->LockNormals();
  // A null position buffer gives a count of 0, which makes the sub-mesh return at once. Otherwise
  // the smaller count bounds the writes: 120 vertices against room for 100 leaves the last 20
  // unwritten.
  sub->Skin(positions, normals, positions ? std::min(sub->m_vertexCount, data->vertexCount) : 0);
  data->ClearLockMarks();
}

const float* SkinnedMeshInstance::GetPositions(int subMesh) const {
  RenderItem* item = GetRenderItem(subMesh);
  return (item && item->GetVertexData()) ? item->GetVertexData()->GetPositions() : nullptr;
}

const float* SkinnedMeshInstance::GetNormals(int subMesh) const {
  RenderItem* item = GetRenderItem(subMesh);
  return (item && item->GetVertexData()) ? item->GetVertexData()->GetNormals() : nullptr;
}

void SkinnedMeshInstance::Render() {
  StaticModel* model = m_lodSet ? m_lodSet->m_model : nullptr;
  // Only a model crossing the frustum's edge gets the finer test on the bones' sphere. Without a
  // camera the test is skipped and the mesh is drawn.
  if (model && model->GetCullResult() == kCullCrossing) {
    UpdateBounds();
    Scene* scene = Scene::Current ? Scene::Current : model->GetScene();
    Camera* camera = scene ? scene->GetCamera() : nullptr;
    if (camera) {
      const Vector3 centre(m_centre[0], m_centre[1], m_centre[2]);
      for (const Plane& plane : camera->GetFrustum().planes) {
        // Positive distances lie outside, so one plane is enough to reject: at radius 2, a
        // distance of 3 skips the mesh and 1.5 keeps it. Returning here saves the skinning and
        // leaves the previous pose in the vertex data.
        if (plane.Distance(centre) > m_radius) return;
      }
    }
  }
  SceneNode* node = Node();
  RenderDriver* driver = GetRenderDriver();
  for (size_t i = 0; i < m_items.size(); ++i) {
    RenderItem* item = m_items[i];
    if (!item) continue;
    Skin(static_cast<int>(i));
    // The item has no world matrix, so the node's translation is handed over separately.
    if (node) item->SetPosition(&node->GetWorldMatrix().m[12]);
    item->Invalidate();
    if (driver) driver->QueueRenderItem(item);
  }
}

// Boxes the bones' world translations, then derives the enclosing sphere; vertices play no part.
// With no bones the box keeps its earlier values and the sphere is computed from those.
void SkinnedMeshInstance::UpdateBounds() {
#if defined(__SSE__)
  // Lane a is axis a; minps and maxps keep their second operand unless the first is strictly
  // beyond it, as the scalar comparisons below do, so ties and NaNs resolve alike.
  if (!m_boundsNodes.empty()) {
    const SceneNode* const* bone = m_boundsNodes.data();
    const SceneNode* const* end = bone + m_boundsNodes.size();
    // Loads elements 12 to 15, which stays inside the matrix. The first bone seeds both corners,
    // so no sentinel values are needed.
    __m128 least = _mm_loadu_ps(&(*bone)->GetWorldMatrix().m[12]);
    __m128 most = least;
    while (++bone != end) {
      const __m128 w = _mm_loadu_ps(&(*bone)->GetWorldMatrix().m[12]);
      // The new position must be the first operand: a NaN in it then leaves the running corner as
      // it was.
      least = _mm_min_ps(w, least);
      most = _mm_max_ps(w, most);
    }
    StoreBoxLanes(least, most, m_boxMin, m_boxMax);
  }
#else
  bool first = true;
  for (const SceneNode* bone : m_boundsNodes) {
    const float* w = &bone->GetWorldMatrix().m[12];
    for (int a = 0; a < 3; ++a) {
      if (first || w[a] < m_boxMin[a]) m_boxMin[a] = w[a];
      if (first || w[a] > m_boxMax[a]) m_boxMax[a] = w[a];
    }
    first = false;
  }
#endif
  float q = 0.0f;
  for (int a = 0; a < 3; ++a) {
    m_centre[a] = (m_boxMin[a] + m_boxMax[a]) * 0.5f;
    const float d = m_boxMax[a] - m_boxMin[a];
    q += d * d;
  }
  // A quarter of the squared diagonal is the square of half the diagonal. Sides 2, 4 and 4 give q
  // = 36, then 9, so a radius of about 3.
  m_radius = ApproxSqrt(0.25f * q);
}
