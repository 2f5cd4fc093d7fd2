// MeshData: the shared geometry of a mesh: its vertex format, a local bounding box and one
// sub-mesh per material. Made and owned by the mesh registry; mesh instances count their uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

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

  int32_t m_refCount = 0;
  bool m_skinned = false;
  uint32_t m_format = 0;
  std::vector<SubMesh*> m_subMeshes;
  float m_boxMin[3] = {-1.0f, -1.0f, -1.0f};
  float m_boxMax[3] = {1.0f, 1.0f, 1.0f};
};
