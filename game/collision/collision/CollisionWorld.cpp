// The collision world's lifetime and build.
#include "game/collision/collision/CollisionWorld.h"

#include <new>

#include "game/application/LevelLists.h"
#include "game/level/LevelObject.h"

namespace {
constexpr int32_t kCollisionObjectType = 67;
}  // namespace

CollisionWorld* CollisionWorld::GetInstance() {
  if (!s_instance) s_instance = new (std::nothrow) CollisionWorld();
  return s_instance;
}

CollisionWorld* CollisionWorld::PeekInstance() { return s_instance; }

void CollisionWorld::DestroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

void CollisionWorld::Build() {
  m_objectCount = 0;
  for (LevelObject* object : LevelObjectList) {
    if (object && object->GetClassId() == kCollisionObjectType) ++m_objectCount;
  }
  m_built = true;
}
