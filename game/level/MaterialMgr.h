// MaterialMgr: the level's material definitions (record type 37) by id, started one per loading
// step. This holds the list of definition objects, the one-at-a-time start the loader counts in
// its progress, and the per-step update; the definitions' layers and engine materials arrive
// with the material issue, so GetMaterial finds none yet.
#pragma once
#include <cstdint>
#include <vector>

class LevelObject;
class Material;

class MaterialMgr {
 public:
  static MaterialMgr* Get();
  static MaterialMgr* Peek();
  static void Destroy();

  void Add(LevelObject* definition);
  int32_t GetCount() const { return static_cast<int32_t>(m_definitions.size()); }
  // Starts up to `count` definitions from the cursor, advancing it and the done counter for
  // each; true once every definition is started.
  bool InitSome(int32_t& cursor, int32_t& done, int32_t count);
  // The engine material of the first layer of the definition with that id; null when none.
  Material* GetMaterial(int32_t id) const;
  void Update(int32_t dtMs);
  int32_t GetStartedCount() const { return m_started; }

 private:
  std::vector<LevelObject*> m_definitions;  // owned through the level object list
  int32_t m_started = 0;
  static inline MaterialMgr* s_instance = nullptr;
};
