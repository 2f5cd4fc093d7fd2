// MeshInstance: one drawable use of a MeshData by one level of one LOD set: a material per
// sub-mesh resolved through the model, one render item per sub-mesh, and a world box and
// sphere that follow the LOD set's node. "World change counter" is the node's world stamp.
#pragma once
#include <cstdint>
#include <vector>

class Material;
class MeshData;
class MeshLodSet;
class RenderItem;
class SceneNode;

class MeshInstance {
 public:
  // Takes a reference on the mesh data, resolves the materials and, for static data, makes
  // and registers the render items.
  MeshInstance(MeshLodSet* lodSet, MeshData* data);
  virtual ~MeshInstance();
  MeshInstance(const MeshInstance&) = delete;
  MeshInstance& operator=(const MeshInstance&) = delete;

  // A new instance of the same mesh data for that LOD set (materials resolved again there).
  virtual MeshInstance* Clone(MeshLodSet* lodSet) const;
  // 0 for a sub-mesh index outside the mesh.
  virtual int GetVertexCount(int subMesh) const;
  // The CPU position or normal block, or null when it holds no vertex (or is released).
  virtual const float* GetPositions(int subMesh) const;
  virtual const float* GetNormals(int subMesh) const;
  virtual void Update() {}
  virtual void Render();
  virtual void PostRender() {}
  virtual void UpdateBounds();
  virtual void UnregisterItems();

  void CreateRenderItems();
  void QueueSubMesh(int subMesh, SceneNode* node);

  MeshData* GetMeshData() const { return m_data; }
  MeshLodSet* GetLodSet() const { return m_lodSet; }
  Material* GetMaterial(int subMesh) const;
  RenderItem* GetRenderItem(int subMesh) const;
  const float* GetBoxMin() const { return m_boxMin; }
  const float* GetBoxMax() const { return m_boxMax; }
  const float* GetCentre() const { return m_centre; }
  float GetRadius() const { return m_radius; }
  int32_t m_drawnLevel = 0;

 protected:
  SceneNode* Node() const;
  void ResolveMaterials();

  MeshLodSet* m_lodSet = nullptr;
  MeshData* m_data = nullptr;
  std::vector<Material*> m_materials;
  uint32_t m_boundsCounter = 71;
  // The box is computed at least once whatever the counter's start value happens to match.
  bool m_boundsValid = false;
  float m_boxMin[3] = {-1.0f, -1.0f, -1.0f};
  float m_boxMax[3] = {1.0f, 1.0f, 1.0f};
  float m_radius = 0.0f;
  float m_centre[3] = {0.0f, 0.0f, 0.0f};
  std::vector<uint32_t> m_itemCounters;
  std::vector<RenderItem*> m_items;
};
