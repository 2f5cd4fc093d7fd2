// Skinning on the CPU. A SkinnedSubMesh is a sub-mesh whose positions and normals come from its
// skinning block: vertices bound rigidly to one reference node, and per bone a list of weighted
// influences stored in the bone's local space, pre-multiplied by their weight. A
// SkinnedMeshInstance binds those node indices to its model's nodes and, every frame it draws,
// skins each sub-mesh into a vertex data of its own that shares the sub-mesh's colours, uv sets
// and indices. Its bounds are the box of its bones' world positions.
#pragma once
#include <cstdint>
#include <vector>

#include "scene/MeshInstance.h"
#include "scene/SubMesh.h"

class SceneNode;

struct BoneInfluences {
  uint16_t nodeIndex = 0;
  std::vector<uint16_t> vertices;
  std::vector<float> positions;  // 3 per influence, times its weight
  std::vector<float> normals;    // 3 per influence, times its weight; empty without normals
  std::vector<float> weights;
};

class SkinnedSubMesh : public SubMesh {
 public:
  explicit SkinnedSubMesh(MeshData* owner) : SubMesh(owner) {}

  // The base body, then the skinning block. -1 when the block is cut short or names a vertex
  // outside the sub-mesh (the reason is logged).
  int LoadBody(Stream& stream) override;
  // Writes n positions (and normals when the format has them) from the reference and bone
  // matrices, which must be set (a null matrix skips its vertices). The bone matrices are
  // cleared after use.
  void Skin(float* positions, float* normals, int n);

  bool HasNormals() const;

  uint16_t m_referenceNode = 0;
  std::vector<uint16_t> m_rigidVertices;
  std::vector<float> m_rigidPositions;  // 3 per rigid vertex, in the reference node's space
  std::vector<float> m_rigidNormals;
  std::vector<BoneInfluences> m_bones;
  const float* m_referenceMatrix = nullptr;
  std::vector<const float*> m_boneMatrices;
};

class SkinnedMeshInstance : public MeshInstance {
 public:
  SkinnedMeshInstance(MeshLodSet* lodSet, MeshData* data);
  ~SkinnedMeshInstance() override;

  MeshInstance* Clone(MeshLodSet* lodSet) const override;
  // The pose of the last Render, or null.
  const float* GetPositions(int subMesh) const override;
  const float* GetNormals(int subMesh) const override;
  void Render() override;
  void UpdateBounds() override;

  // Resolves the sub-meshes' node indices against the model (outside ones stay null, logged).
  void BindBones();
  void CreateSkinnedItems();
  // Skins sub-mesh i into its vertex data.
  void Skin(int subMesh);

 private:
  std::vector<SceneNode*> m_referenceNodes;
  std::vector<std::vector<SceneNode*>> m_boneNodes;
  // Every bone node of every sub-mesh once, in the order of its first appearance: a node seen
  // again cannot move the box, so the bounds walk one short list.
  std::vector<const SceneNode*> m_boundsNodes;
};
