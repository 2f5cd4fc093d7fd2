// CollisionWorld: the level's static collision geometry in one searchable structure, built once
// the objects have started. This holds the singleton's lifetime and the build over the level's
// collision objects (record type 67); the geometry and the queries arrive with the collision
// subsystem.
#pragma once
#include <cstdint>

class CollisionWorld {
 public:
  static CollisionWorld* GetInstance();
  static CollisionWorld* PeekInstance();
  static void DestroyInstance();

  // Gathers the collision objects of the level object list.
  void Build();
  bool IsBuilt() const { return m_built; }
  int32_t GetObjectCount() const { return m_objectCount; }

 private:
  bool m_built = false;
  int32_t m_objectCount = 0;
  static inline CollisionWorld* s_instance = nullptr;
};
