// Mesh data records: version, skinned flag, format, box and the sub-mesh records.
#include "scene/MeshData.h"

#include "core/Platform.h"
#include "core/Stream.h"
#include "core/BoundedReader.h"
#include "scene/SubMesh.h"

// Reads the shared geometry of a mesh from a stream, with two static maker hooks standing in for
// the skinned classes. Load checks the version and passes the rest of the record to LoadBody,
// which creates and loads the sub-meshes in stream order. The destructor deletes them.
MeshData::SkinnedSubMeshMaker MeshData::s_skinnedSubMeshMaker = nullptr;
MeshData::SkinnedInstanceMaker MeshData::s_skinnedInstanceMaker = nullptr;

void MeshData::SetSkinnedMakers(SkinnedSubMeshMaker subMesh, SkinnedInstanceMaker instance) {
  s_skinnedSubMeshMaker = subMesh;
  s_skinnedInstanceMaker = instance;
}

MeshData::~MeshData() {
  for (SubMesh* s : m_subMeshes) delete s;
}

int MeshData::Load(Stream& stream) {
  BoundedReader in(stream);
  uint32_t version = in.U32();
  if (!in.Ok()) {
    Log("mesh data: record too short for its version word");
    return -1;
  }
  if (version != kVersion) {
    Log("mesh data: record version %u, expected %u; left empty", version, kVersion);
    return 0;
  }
  return LoadBody(stream);
}

int MeshData::LoadBody(Stream& stream) {
  BoundedReader in(stream);
  m_skinned = in.U8() != 0;
  m_format = in.U32();
  for (float& f : m_boxMin) f = in.F32();
  for (float& f : m_boxMax) f = in.F32();
  uint16_t count = in.U16();
  if (!in.Ok()) {
    Log("mesh data: record cut short before its sub-meshes");
    return -1;
  }
  // Both makers are checked before any sub-mesh is made: the loop below calls the first without a
  // test, and MeshLodSet::LoadBody does the same with the second.
  if (m_skinned && (!s_skinnedSubMeshMaker || !s_skinnedInstanceMaker)) {
    Log("mesh data: skinned meshes are not supported without the skinning module");
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SubMesh* sub = m_skinned ? s_skinnedSubMeshMaker(this) : new SubMesh(this);
    // Listed before it loads, so that a refused sub-mesh is still deleted with its owner.
    m_subMeshes.push_back(sub);
    if (sub->Load(stream) < 0) {
      Log("mesh data: sub-mesh %u of %u refused", i, static_cast<uint32_t>(count));
      return -1;
    }
  }
  return 0;
}
