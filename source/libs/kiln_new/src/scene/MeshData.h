// MeshData: the shared geometry of a mesh: its vertex format, a local bounding box and one
// sub-mesh per material. Made and owned by the mesh registry; mesh instances count their uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class MeshInstance;
class MeshLodSet;
class Stream;
class SubMesh;

class MeshData {
 public:
  static constexpr uint32_t kVersion = 100;

  MeshData() = default;
  virtual ~MeshData();
  MeshData(const MeshData&) = delete;
  MeshData& operator=(const MeshData&) = delete;

  // Reads a mesh data record. Another version leaves it empty and answers 0; -1 when the
  // record is cut short or a sub-mesh is refused (the reason is logged).
  virtual int Load(Stream& stream);
  virtual int LoadBody(Stream& stream);

  int GetSubMeshCount() const { return static_cast<int>(m_subMeshes.size()); }
  SubMesh* GetSubMesh(int i) const {
    return (i >= 0 && i < GetSubMeshCount()) ? m_subMeshes[static_cast<size_t>(i)] : nullptr;
  }

  // Makers of the skinned classes (the skinning module sets them). Until both are set, skinned
  // mesh data is refused: its sub-mesh records carry a block only they can read.
  using SkinnedSubMeshMaker = SubMesh* (*)(MeshData* owner);
  using SkinnedInstanceMaker = MeshInstance* (*)(MeshLodSet* lodSet, MeshData* data);
  static void SetSkinnedMakers(SkinnedSubMeshMaker subMesh, SkinnedInstanceMaker instance);
  static SkinnedSubMeshMaker s_skinnedSubMeshMaker;
  static SkinnedInstanceMaker s_skinnedInstanceMaker;

  int32_t m_refCount = 0;
  bool m_skinned = false;
  uint32_t m_format = 0;
  std::vector<SubMesh*> m_subMeshes;
  float m_boxMin[3] = {-1.0f, -1.0f, -1.0f};
  float m_boxMax[3] = {1.0f, 1.0f, 1.0f};
};
