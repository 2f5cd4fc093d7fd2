// MaterialMgr: the level's material definitions (record type 37) in the order the factory made
// them. The loader starts them one per loading frame, the level update steps them, and model
// instances, particles and other users find a material's first layer by its object id.
#pragma once
#include <cstdint>
#include <vector>

class MaterialDef;
class MaterialLayerState;

class MaterialMgr {
 public:
  // The manager, created empty on first use.
  static MaterialMgr* Get();
  static MaterialMgr* GetInstance() { return Get(); }
  // The manager when it exists; null otherwise.
  static MaterialMgr* Peek();
  // Frees the array and the manager (the materials belong to the level's object list).
  static void Destroy();

  void Add(MaterialDef* material);
  int32_t GetCount() const { return static_cast<int32_t>(m_materials.size()); }
  MaterialDef* GetAt(int32_t index) const;
  // Starts up to n materials from the cursor, skipping empty entries without counting them;
  // each one taken advances the cursor and the progress count. True once the cursor is at the end.
  bool InitSome(int32_t& cursor, int32_t& done, int32_t n);
  // The first layer of the first material with that id, its textures bound once; null for a
  // negative or unknown id.
  MaterialLayerState* GetMaterial(int32_t id);
  // Rewinds the animations of the first material with that id; nothing for a negative id.
  void ResetMaterialAnim(int32_t id);
  void Update(int32_t dtMs);
  int32_t GetStartedCount() const { return m_started; }
  // The first material with that id; null for a negative or unknown id.
  MaterialDef* Find(int32_t id) const;

 private:

  std::vector<MaterialDef*> m_materials;  // owned through the level object list
  int32_t m_started = 0;
  static inline MaterialMgr* s_instance = nullptr;
};
