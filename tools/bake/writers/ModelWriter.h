// Writes model data streams: the version word, the node list (NodeWriter's records), then the
// LOD sets, each naming its node and holding level records of mesh data with sub-meshes,
// their vertex streams chosen by the mesh's format flags, indices, material and texture names.
// All little-endian. Also small shape builders (box, floor) for the demo and for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/NodeWriter.h"

namespace bake {

struct SubMeshRecord {
  uint32_t version = 100;
  // Written as given (tests write counts that disagree with the streams on purpose).
  uint16_t vertexCount = 0;
  std::vector<float> positions;  // 3 per vertex, written when the format has 0x01
  std::vector<float> normals;    // 3 per vertex, 0x04
  std::vector<uint32_t> colors;  // 1 per vertex, 0x10
  std::vector<float> uv0;        // 2 per vertex, 0x20
  std::vector<float> uv1;        // 2 per vertex, 0x40
  std::vector<uint16_t> indices;
  std::string material;
  std::vector<std::string> textures;
};

struct MeshDataRecord {
  uint32_t version = 100;
  bool skinned = false;
  uint32_t format = 0x01 | 0x20;
  float boxMin[3] = {-1, -1, -1};
  float boxMax[3] = {1, 1, 1};
  std::vector<SubMeshRecord> subMeshes;
};

struct LodLevelRecord {
  uint8_t level = 1;  // 1-3 a level, anything else a record for every empty level
  MeshDataRecord mesh;
};

struct LodSetRecord {
  uint32_t version = 100;
  uint32_t nodeIndex = 0;
  std::vector<LodLevelRecord> levels;
};

struct ModelRecord {
  uint32_t version = 100;
  std::vector<NodeRecord> nodes;
  std::vector<LodSetRecord> lodSets;
};

// Appends one sub-mesh record; the streams written are those the format names. Missing
// values are written as zeros so that the record keeps the size its vertex count implies.
void WriteSubMesh(ByteWriter& out, const SubMeshRecord& sub, uint32_t format);
void WriteMeshData(ByteWriter& out, const MeshDataRecord& mesh);
void WriteLodSet(ByteWriter& out, const LodSetRecord& set);
// The whole model data stream.
std::string BuildModel(const ModelRecord& model);

// Sets the box of the mesh to the bounds of its sub-meshes' positions.
void FitBox(MeshDataRecord* mesh);
// A node at (x, y, z) under `parent` (-1 for the root).
NodeRecord MakeNode(const char* name, int16_t parent, float x, float y, float z, bool dummy = false);
// Gives `node` one mesh for every distance (LOD level 0) made of `sub`.
void AddMesh(ModelRecord* model, uint32_t node, SubMeshRecord sub);
// A root node carrying one mesh of these sub-meshes for every distance.
ModelRecord SingleMesh(std::vector<SubMeshRecord> subMeshes);
// A box of half extents (hx, hy, hz) round (cx, cy, cz): 24 vertices, 36 indices, each face
// mapped to the whole texture repeated `repeat` times, normals outward.
SubMeshRecord MakeBox(float cx, float cy, float cz, float hx, float hy, float hz, float repeat,
                      const std::string& material, const std::vector<std::string>& textures);
// A floor in the x-z plane at height y, half extents hx by hz, facing +y.
SubMeshRecord MakeFloor(float y, float hx, float hz, float repeat, const std::string& material,
                        const std::vector<std::string>& textures);

// The readable demo source (assets/demo/models/models.txt), one statement a line, '#' comments:
//   texture NAME FORMAT WIDTH HEIGHT checker CELLS ARGB1 ARGB2   (FORMAT: rgba8888 rgb565
//                                                                 rgba4444 rgba5551 rgb888)
//   model NAME                                   starts a model
//   node NAME PARENT X Y Z [dummy]               PARENT is a node of this model or "-"
//   box NODE LEVEL MATERIAL TEXTURE HX HY HZ [REPEAT]
//   floor NODE LEVEL MATERIAL TEXTURE HX HZ [REPEAT]
// Meshes hung on one node at one level share one mesh data (a sub-mesh each).
struct TextureSource {
  std::string name;
  uint32_t format = 18;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t cells = 1;
  uint32_t argb[2] = {0xFFFFFFFFu, 0xFF000000u};
};
struct ModelSource {
  std::vector<std::pair<std::string, ModelRecord>> models;
  std::vector<TextureSource> textures;
};
// False with "line N: reason" on the first bad statement.
bool ParseModelSource(const std::string& text, ModelSource* out, std::string* error);
// The texture as a PVR file with a full mip chain, `scale` times its size (2 for "@2x").
std::string BuildTexturePvr(const TextureSource& texture, uint32_t scale);

}  // namespace bake
