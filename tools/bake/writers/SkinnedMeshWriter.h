// Writes skinned meshes into model data streams: a mesh data record with its skinned flag set,
// whose sub-mesh records leave out positions and normals and end with a skinning block (the
// reference node and its rigid vertices, then per bone its node and weighted influences). Also
// builds the demo's skinned arm: a strip bent by two bones, with a hand dummy.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/ModelWriter.h"

namespace bake {

struct SkinInfluence {
  uint16_t vertex = 0;
  float position[3] = {0, 0, 0};  // in the bone's space, not yet weighted
  float normal[3] = {0, 0, 1};
  float weight = 1.0f;
};

struct SkinBoneRecord {
  uint16_t nodeIndex = 0;
  std::vector<SkinInfluence> influences;
  // Written in place of the real influence count when >= 0 (tests).
  int32_t countOverride = -1;
};

struct SkinnedSubMeshRecord {
  // Vertex count, colours, uv sets, indices, material and textures; its positions and normals
  // are not written.
  SubMeshRecord base;
  uint16_t referenceNode = 0;
  std::vector<uint16_t> rigidVertices;
  std::vector<float> rigidPositions;  // 3 per rigid vertex, written when the format has 0x01
  std::vector<float> rigidNormals;    // 3 per rigid vertex, written when the format has 0x04
  std::vector<SkinBoneRecord> bones;
};

struct SkinnedMeshRecord {
  uint32_t format = 0x01 | 0x04 | 0x20;
  float boxMin[3] = {-1, -1, -1};
  float boxMax[3] = {1, 1, 1};
  std::vector<SkinnedSubMeshRecord> subMeshes;
};

struct SkinnedModelRecord {
  std::vector<NodeRecord> nodes;
  std::vector<LodSetRecord> staticSets;
  // (node index, mesh) per skinned LOD set, each with one level-1 record.
  std::vector<std::pair<uint32_t, SkinnedMeshRecord>> skinnedSets;
};

void WriteSkinnedSubMesh(ByteWriter& out, const SkinnedSubMeshRecord& sub, uint32_t format);
void WriteSkinnedMeshData(ByteWriter& out, const SkinnedMeshRecord& mesh);
// The whole model data stream: nodes, the static LOD sets, then the skinned ones.
std::string BuildSkinnedModel(const SkinnedModelRecord& model);

// The demo arm: nodes Arm_Root, Arm_Upper, Arm_Lower (2 up the upper) and Hand_Dummy (2 up the
// lower); a strip 1 wide and 4 high in `rows` + 1 rows, the bottom row rigid to the root, the
// rest weighted to the two bones with a linear blend across the elbow. Material `material`.
SkinnedModelRecord MakeSkinnedArm(const std::string& material, int rows = 8);

}  // namespace bake
