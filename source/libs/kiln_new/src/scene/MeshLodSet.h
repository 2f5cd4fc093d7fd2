// MeshLodSet: the levels of detail hung on one node of a model. Slots 1 to 3 are the levels
// drawn (1 nearest); slot 0 holds a level-0 record only while loading, which then fills the
// empty slots. Several slots may share one instance.
#pragma once
#include <cstdint>

class MeshInstance;
class SceneNode;
class StaticModel;
class Stream;

class MeshLodSet {
 public:
  static constexpr uint32_t kVersion = 100;
  static constexpr int kSlotCount = 4;

  explicit MeshLodSet(StaticModel* model) : m_model(model) {}
  virtual ~MeshLodSet();
  MeshLodSet(const MeshLodSet&) = delete;
  MeshLodSet& operator=(const MeshLodSet&) = delete;

  // Reads a LOD set record: 0 when read (another version leaves it empty), -1 when the record
  // is cut short, names a node outside the model or holds a refused mesh (logged).
  virtual int Load(Stream& stream);
  virtual int LoadBody(Stream& stream);
  virtual void UnregisterAll();
  // Unregisters the render items of the instance in slot level (0 to 3).
  virtual void UnregisterLevel(int level);
  // Fills this set (of a clone) from the prototype's set: the clone's node of the same index,
  // and a clone of every slot's instance.
  void CopyFrom(const MeshLodSet& prototype);

  // The instance drawn at the model's current LOD level, or null.
  MeshInstance* PickLevel(int* levelOut) const;
  void UpdateLevel();
  void RenderLevel();
  void PostRenderLevel();

  MeshInstance* GetLevel(int slot) const { return (slot >= 0 && slot < kSlotCount) ? m_levels[slot] : nullptr; }

  StaticModel* m_model = nullptr;
  SceneNode* m_node = nullptr;
  int32_t m_highestLevel = 1;
  MeshInstance* m_levels[kSlotCount] = {nullptr, nullptr, nullptr, nullptr};

 private:
  void SetHighestLevel();
};
