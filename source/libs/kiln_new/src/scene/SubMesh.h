// SubMesh: one material's share of a MeshData: its vertex streams and 16-bit triangle-list
// indices as read from the model data stream, the vertex data made from them through the
// render driver, and its material and texture names. The CPU copies ("source data") are kept
// only while something needs them: the collision builder reads positions and indices.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/InternedString.h"

class MeshData;
class BoundedReader;
class Stream;
class VertexData;

// Vertex format flags of the mesh data stream.
enum MeshFormatFlags : uint32_t {
  kMeshPositions = 0x01,
  kMeshNormals = 0x04,
  kMeshColors = 0x10,
  kMeshUV0 = 0x20,
  kMeshUV1 = 0x40,
};

class SubMesh {
 public:
  static constexpr uint32_t kVersion = 100;

  explicit SubMesh(MeshData* owner) : m_owner(owner) {}
  virtual ~SubMesh();
  SubMesh(const SubMesh&) = delete;
  SubMesh& operator=(const SubMesh&) = delete;

  // Reads a sub-mesh record. A record of another version is left empty (0, nothing more is
  // read); -1 when the record is cut short or an index names a vertex past the vertex count.
  virtual int Load(Stream& stream);
  virtual int LoadBody(Stream& stream);
  // Frees the CPU copies of the streams the driver keeps in its own buffers.
  void ReleaseSourceData();

  // Adds the sub-mesh to the pending-release set (its count goes up by one).
  static void QueueSourceRelease(SubMesh* subMesh);
  // ReleaseSourceData on every queued sub-mesh, then empties the set.
  static void ReleaseQueuedSourceData();
  static size_t QueuedSourceReleaseCount();
  // The vertex data flags (1 positions, 2 normals, 4 colours, 8 << i uv set i) of a format.
  static int32_t VertexDataFlags(uint32_t format);
  // True when the running driver copied buffer-mode streams into its own buffers at Commit, so
  // that the CPU copies may go (the OpenGL ES 1.1 back end draws from them).
  static bool DriverCopiesStreams();

  // Set around model loads whose geometry will be read on the CPU: loading sub-meshes keep
  // their copies even on devices that drop them at once.
  static uint8_t KeepSourceData;

  MeshData* m_owner = nullptr;
  int32_t m_vertexCount = 0;
  int32_t m_indexCount = 0;
  // The index array while the sub-mesh holds it; null after ReleaseSourceData.
  uint16_t* m_indices = nullptr;
  uint16_t m_triangleCount = 0;
  std::vector<uint8_t> m_positions;
  std::vector<uint8_t> m_normals;
  std::vector<uint8_t> m_colors;
  std::vector<std::vector<uint8_t>> m_uvSets;
  InternedString m_materialName;
  std::vector<InternedString> m_textureNames;
  VertexData* m_vertexData = nullptr;
  // Set once ReleaseSourceData has let the CPU copies go.
  bool m_sourceReleased = false;

 private:
  bool ReadStreams(BoundedReader& in, uint32_t format, bool skinned);
  void CreateVertexData(uint32_t format, bool skinned);

  // Storage of the indices; kept after release because the vertex data still points at it.
  std::vector<uint16_t> m_indexStore;
};
