// Sub-mesh loading: bounded reads of the vertex streams and indices, the vertex data made
// through the driver, and the release of CPU copies once the driver holds the streams.
#include "scene/SubMesh.h"

#include <algorithm>

#include "core/EngineHooks.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "render/RenderDriver.h"
#include "render/VertexData.h"
#include "scene/MeshData.h"
#include "core/BoundedReader.h"

uint8_t SubMesh::KeepSourceData = 0;

namespace {
std::map<SubMesh*, int>& PendingRelease() {
  static std::map<SubMesh*, int> pending;
  return pending;
}
}  // namespace

SubMesh::~SubMesh() {
  // A queued sub-mesh that dies first must not be released later.
  PendingRelease().erase(this);
  delete m_vertexData;
}

int32_t SubMesh::VertexDataFlags(uint32_t format) {
  int32_t flags = 0;
  if (format & kMeshPositions) flags |= kVertexPositions;
  if (format & kMeshNormals) flags |= kVertexNormals;
  if (format & kMeshColors) flags |= kVertexColors;
  if (format & kMeshUV0) flags |= kVertexUV0;
  if (format & kMeshUV1) flags |= kVertexUV0 << 1;
  return flags;
}

bool SubMesh::DriverCopiesStreams() {
  RenderDriver* driver = GetRenderDriver();
  return driver && driver->GetName() == InternedString(kGLES2DriverName);
}

int SubMesh::Load(Stream& stream) {
  BoundedReader in(stream);
  uint32_t version = in.U32();
  if (!in.Ok()) {
    Log("sub-mesh: record too short for its version word");
    return -1;
  }
  if (version != kVersion) {
    Log("sub-mesh: record version %u, expected %u; left empty", version, kVersion);
    return 0;
  }
  return LoadBody(stream);
}

bool SubMesh::ReadStreams(BoundedReader& in, uint32_t format, bool skinned) {
  const size_t n = static_cast<size_t>(m_vertexCount);
  if (!skinned && (format & kMeshPositions)) m_positions.assign(n * 12, 0);
  if (!skinned && (format & kMeshNormals)) m_normals.assign(n * 12, 0);
  if (format & kMeshColors) m_colors.assign(n * 4, 0);
  m_uvSets.clear();
  if (format & kMeshUV0) m_uvSets.resize((format & kMeshUV1) ? 2 : 1, std::vector<uint8_t>(n * 8, 0));
  in.Bytes(m_positions.data(), static_cast<int64_t>(m_positions.size()));
  in.Bytes(m_normals.data(), static_cast<int64_t>(m_normals.size()));
  in.Bytes(m_colors.data(), static_cast<int64_t>(m_colors.size()));
  for (std::vector<uint8_t>& uv : m_uvSets) in.Bytes(uv.data(), static_cast<int64_t>(uv.size()));
  return in.Ok();
}

int SubMesh::LoadBody(Stream& stream) {
  BoundedReader in(stream);
  const uint32_t format = m_owner ? m_owner->m_format : 0;
  const bool skinned = m_owner && m_owner->m_skinned;
  if ((format & kMeshUV1) && !(format & kMeshUV0)) {
    Log("sub-mesh: format 0x%X has uv set 1 without uv set 0", format);
    return -1;
  }
  m_vertexCount = in.U16();
  // Every stream must fit in what is left before its blocks are allocated.
  const int64_t perVertex = ((!skinned && (format & kMeshPositions)) ? 12 : 0) +
                            ((!skinned && (format & kMeshNormals)) ? 12 : 0) + ((format & kMeshColors) ? 4 : 0) +
                            ((format & kMeshUV0) ? 8 : 0) + ((format & kMeshUV0) && (format & kMeshUV1) ? 8 : 0);
  if (!in.Ok() || perVertex * m_vertexCount > in.Remaining()) {
    Log("sub-mesh: record cut short in its vertex streams");
    m_vertexCount = 0;
    return -1;
  }
  if (!ReadStreams(in, format, skinned)) {
    Log("sub-mesh: record cut short in its vertex streams");
    return -1;
  }
  m_indexCount = in.U16();
  if (!in.Ok() || static_cast<int64_t>(m_indexCount) * 2 > in.Remaining()) {
    Log("sub-mesh: record cut short in its indices");
    m_indexCount = 0;
    return -1;
  }
  // One read for the whole array, then each index from its two little-endian bytes.
  m_indexStore.assign(static_cast<size_t>(m_indexCount), 0);
  if (in.Bytes(m_indexStore.data(), static_cast<int64_t>(m_indexCount) * 2)) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(m_indexStore.data());
    for (size_t i = 0; i < m_indexStore.size(); ++i) {
      m_indexStore[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
  } else {
    std::fill(m_indexStore.begin(), m_indexStore.end(), static_cast<uint16_t>(0));
  }
  m_indices = m_indexStore.empty() ? nullptr : m_indexStore.data();
  m_triangleCount = static_cast<uint16_t>(m_indexCount / 3);
  for (int32_t i = 0; i < m_indexCount && in.Ok(); ++i) {
    if (m_indexStore[static_cast<size_t>(i)] >= m_vertexCount) {
      Log("sub-mesh: index %d names vertex %u of %d", i, m_indexStore[static_cast<size_t>(i)], m_vertexCount);
      return -1;
    }
  }
  m_materialName = in.String();
  uint16_t textureCount = in.U16();
  for (uint32_t j = 0; j < textureCount && in.Ok(); ++j) m_textureNames.push_back(in.String());
  if (!in.Ok()) {
    Log("sub-mesh: record cut short in its material or texture names");
    return -1;
  }
  // A skinned sub-mesh's own LoadBody reads its skinning block after this.
  CreateVertexData(format, skinned);
  if ((EngineHooks::DeviceClass() & 4) && KeepSourceData == 0) ReleaseSourceData();
  return 0;
}

void SubMesh::CreateVertexData(uint32_t format, bool skinned) {
  delete m_vertexData;
  m_vertexData = ::CreateVertexData(skinned ? kVertexClient : kVertexBuffer, skinned ? kVertexClient : kVertexBuffer,
                                    kVertexBuffer, kVertexBuffer, kVertexBuffer);
  if (!m_vertexData) return;  // no driver (tools, fuzzing): the streams stay on the CPU only
  VertexData* v = m_vertexData;
  v->formatFlags = VertexDataFlags(format);
  v->vertexCount = m_vertexCount;
  if (format & kMeshPositions) {
    v->SetPositions(m_positions.size() >= 12 ? reinterpret_cast<float*>(m_positions.data()) : nullptr);
  }
  if (format & kMeshNormals) {
    v->SetNormals(m_normals.size() >= 12 ? reinterpret_cast<float*>(m_normals.data()) : nullptr);
  }
  if (format & kMeshColors) {
    v->SetColors(m_colors.size() >= 4 ? reinterpret_cast<uint32_t*>(m_colors.data()) : nullptr);
  }
  for (size_t s = 0; s < m_uvSets.size(); ++s) {
    v->SetUVs(static_cast<int>(s), m_uvSets[s].size() >= 8 ? reinterpret_cast<float*>(m_uvSets[s].data()) : nullptr);
  }
  v->elementCount = m_indexCount;
  v->primitiveType = kPrimitiveTriangles;
  v->SetIndices(m_indices);
  v->Commit();
}

void SubMesh::ReleaseSourceData() {
  // Only a driver that copied the streams at Commit lets them go; the OpenGL ES 1.1 back end
  // keeps drawing from these very blocks.
  if (!m_vertexData || !DriverCopiesStreams()) return;
  m_sourceReleased = true;
  // The vertex data forgets the freed blocks so that it never points at them; its streams live
  // on in its buffer, which is what it draws from and what it reports as present.
  VertexData* v = m_vertexData;
  if (v->normalsMode == kVertexBuffer && !m_normals.empty()) {
    v->SetNormals(nullptr);
    std::vector<uint8_t>().swap(m_normals);
  }
  if (v->colorsMode == kVertexBuffer && !m_colors.empty()) {
    v->SetColors(nullptr);
    std::vector<uint8_t>().swap(m_colors);
  }
  if (v->uvMode == kVertexBuffer && !m_uvSets.empty()) {
    for (size_t s = 0; s < m_uvSets.size(); ++s) v->SetUVs(static_cast<int>(s), nullptr);
    std::vector<std::vector<uint8_t>>().swap(m_uvSets);
  }
  if (v->positionsMode == kVertexBuffer && !m_positions.empty()) {
    v->SetPositions(nullptr);
    std::vector<uint8_t>().swap(m_positions);
  }
  // The vertex data keeps pointing at the index storage (a non-null pointer tells the back end
  // to draw indexed), so only the sub-mesh forgets it.
  if (v->indicesMode == kVertexBuffer) m_indices = nullptr;
}

void SubMesh::QueueSourceRelease(SubMesh* subMesh) {
  if (subMesh) ++PendingRelease()[subMesh];
}

void SubMesh::ReleaseQueuedSourceData() {
  std::map<SubMesh*, int> pending;
  pending.swap(PendingRelease());
  for (auto& entry : pending) entry.first->ReleaseSourceData();
}

size_t SubMesh::QueuedSourceReleaseCount() { return PendingRelease().size(); }
