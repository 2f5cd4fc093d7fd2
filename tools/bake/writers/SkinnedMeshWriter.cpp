// Skinned mesh records and the demo arm.
#include "tools/bake/writers/SkinnedMeshWriter.h"

#include <algorithm>

namespace bake {

// Serializes models with skinned meshes and builds a small two-bone arm in the same records.
// BuildSkinnedModel writes the nodes, the static sets and then the skinned sets, going down
// through WriteSkinnedMeshData to WriteSkinnedSubMesh. The mesh's format word is passed along and
// decides whether normals are written, so it has to be the same one the mesh header states. A
// submesh whose version is not 100 ends after its base part, with no skinning block.
void WriteSkinnedSubMesh(ByteWriter& out, const SkinnedSubMeshRecord& sub, uint32_t format) {
  // Positions and normals of a skinned mesh come from the skinning block only.
  WriteSubMesh(out, sub.base, format & ~(0x01u | 0x04u));
  if (sub.base.version != 100) return;
  out.U16(sub.referenceNode);
  out.U16(static_cast<uint32_t>(sub.rigidVertices.size()));
  const size_t r = sub.rigidVertices.size();
  for (uint16_t v : sub.rigidVertices) out.U16(v);
  if (r > 0 && (format & 0x01)) {
    // Missing floats are filled with zeros so that the block is always three per rigid vertex: 2
    // vertices with only 3 floats given write those 3 and then three zeros.
    for (size_t i = 0; i < r * 3; ++i) out.F32(i < sub.rigidPositions.size() ? sub.rigidPositions[i] : 0.0f);
  }
  if (r > 0 && (format & 0x04)) {
    for (size_t i = 0; i < r * 3; ++i) out.F32(i < sub.rigidNormals.size() ? sub.rigidNormals[i] : 0.0f);
  }
  out.U16(static_cast<uint32_t>(sub.bones.size()));
  for (const SkinBoneRecord& bone : sub.bones) {
    out.U16(bone.nodeIndex);
    // An override of 0 or more changes only the stated count; the loop below still writes the
    // influences that are really there.
    out.U16(bone.countOverride >= 0 ? static_cast<uint32_t>(bone.countOverride)
                                    : static_cast<uint32_t>(bone.influences.size()));
    for (const SkinInfluence& k : bone.influences) {
      out.U16(k.vertex);
      for (float f : k.position) out.F32(f);
      if (format & 0x04) {
        for (float f : k.normal) out.F32(f);
      }
      out.F32(k.weight);
    }
  }
}

void WriteSkinnedMeshData(ByteWriter& out, const SkinnedMeshRecord& mesh) {
  out.U32(100);
  out.U8(1);
  out.U32(mesh.format);
  for (float f : mesh.boxMin) out.F32(f);
  for (float f : mesh.boxMax) out.F32(f);
  out.U16(static_cast<uint32_t>(mesh.subMeshes.size()));
  for (const SkinnedSubMeshRecord& sub : mesh.subMeshes) WriteSkinnedSubMesh(out, sub, mesh.format);
}

std::string BuildSkinnedModel(const SkinnedModelRecord& model) {
  ByteWriter out;
  out.U32(100);
  out.U16(static_cast<uint32_t>(model.nodes.size()));
  for (const NodeRecord& node : model.nodes) WriteNode(out, node);
  // One count covers both kinds of set, so the static and skinned loops below must together write
  // exactly this many.
  out.U16(static_cast<uint32_t>(model.staticSets.size() + model.skinnedSets.size()));
  for (const LodSetRecord& set : model.staticSets) WriteLodSet(out, set);
  for (const auto& set : model.skinnedSets) {
    out.U32(100);
    out.U32(set.first);
    out.U16(1);
    out.U8(1);
    WriteSkinnedMeshData(out, set.second);
  }
  return out.AsString();
}

SkinnedModelRecord MakeSkinnedArm(const std::string& material, int rows) {
  // At least two segments put a row between the ends. With one, the only weighted row would be at
  // y 4, wholly on the lower bone, and the upper bone would have no influences.
  rows = std::max(2, rows);
  SkinnedModelRecord model;
  model.nodes.resize(4);
  model.nodes[0].name = "Arm_Root";
  model.nodes[1].name = "Arm_Upper";
  model.nodes[1].parentIndex = 0;
  model.nodes[2].name = "Arm_Lower";
  model.nodes[2].parentIndex = 1;
  // Positions are relative to the parent: the lower bone starts at y 2 and the hand, 2 further on,
  // at y 4, the end of the strip.
  model.nodes[2].position[1] = 2.0f;
  model.nodes[3].name = "Hand_Dummy";
  model.nodes[3].parentIndex = 2;
  model.nodes[3].position[1] = 2.0f;
  model.nodes[3].dummy = true;

  SkinnedSubMeshRecord sub;
  const int vertexCount = (rows + 1) * 2;
  sub.base.vertexCount = static_cast<uint16_t>(vertexCount);
  sub.base.material = material;
  SkinBoneRecord upper;
  upper.nodeIndex = 1;
  SkinBoneRecord lower;
  lower.nodeIndex = 2;
  for (int row = 0; row <= rows; ++row) {
    const float y = 4.0f * static_cast<float>(row) / static_cast<float>(rows);
    const float v = static_cast<float>(row) / static_cast<float>(rows);
    for (int side = 0; side < 2; ++side) {
      const float x = side == 0 ? -0.5f : 0.5f;
      const uint16_t index = static_cast<uint16_t>(row * 2 + side);
      sub.base.uv0.insert(sub.base.uv0.end(), {static_cast<float>(side), v});
      // The first row goes into the rigid list and skips the weighting, so no vertex is in both
      // the rigid list and a bone's influences.
      if (row == 0) {
        sub.rigidVertices.push_back(index);
        sub.rigidPositions.insert(sub.rigidPositions.end(), {x, y, 0.0f});
        sub.rigidNormals.insert(sub.rigidNormals.end(), {0.0f, 0.0f, 1.0f});
        continue;
      }
      // Weight to the lower bone rises from 0 at y 1.5 to 1 at y 2.5.
      const float wLower = std::min(1.0f, std::max(0.0f, y - 1.5f));
      // Zero weights are left out and the rest add up to 1. With 8 rows, row 3 (y 1.5) is on the
      // upper bone alone, row 4 (y 2) is split 0.5 and 0.5, and row 5 (y 2.5) is on the lower bone
      // alone.
      if (wLower < 1.0f) {
        SkinInfluence k;
        k.vertex = index;
        k.position[0] = x;
        k.position[1] = y;
        k.weight = 1.0f - wLower;
        upper.influences.push_back(k);
      }
      if (wLower > 0.0f) {
        SkinInfluence k;
        k.vertex = index;
        k.position[0] = x;
        // Influence positions are in the bone's own space, and the lower bone's origin is at y 2,
        // so a vertex at y 2.5 is stored as 0.5.
        k.position[1] = y - 2.0f;
        k.weight = wLower;
        lower.influences.push_back(k);
      }
    }
  }
  for (int row = 0; row < rows; ++row) {
    // Two triangles per segment, wound counter-clockwise seen from +z, the side the rigid normals
    // face.
    const uint16_t a = static_cast<uint16_t>(row * 2);
    sub.base.indices.insert(sub.base.indices.end(), {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3), a,
                                                     static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2)});
  }
  // The bones are copied into the submesh, so they are added only after the loop has filled their
  // influences.
  sub.bones.push_back(upper);
  sub.bones.push_back(lower);
  SkinnedMeshRecord mesh;
  mesh.boxMin[0] = -0.5f, mesh.boxMin[1] = 0.0f, mesh.boxMin[2] = 0.0f;
  mesh.boxMax[0] = 0.5f, mesh.boxMax[1] = 4.0f, mesh.boxMax[2] = 0.0f;
  mesh.subMeshes.push_back(sub);
  model.skinnedSets.emplace_back(0u, mesh);
  return model;
}

}  // namespace bake
