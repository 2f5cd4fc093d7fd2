// Level collision models and boxes made, registered, built and freed.
#include "game/collision/collision/LevelCollision.h"

#include "core/Platform.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionWorld.h"
#include "scene/ModelCache.h"
#include "scene/StaticModel.h"
#include "scene/SubMesh.h"

namespace {
// Turns a model or a box size into a placed static collider, registers it with the collision world
// and keeps ownership in m_colliders. The two model pack variants load a model, hand it to
// AddModel and release it again, while AddBox follows the same create, place, build and register
// steps by itself. The world is given raw pointers, so a collider has to leave the world before it
// is freed, which is what Clear does and the destructor relies on.
Vector3 Scaled(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
}  // namespace

LevelCollision::~LevelCollision() { Clear(); }

CollisionMesh* LevelCollision::AddModel(StaticModel* model, uint32_t forcedFlags, const IdList* materials,
                                        const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
  if (!model) {
    Log("LevelCollision: no model for a collision mesh");
    return nullptr;
  }
  auto mesh = std::make_unique<CollisionMesh>(forcedFlags, model);
  mesh->SetGameMaterials(materials);
  mesh->SetPosition(position);
  mesh->SetRotation(rotation);
  mesh->SetSize(scale, false);
  // Flags, materials and placement are all set before this call, and the mesh reaches the world
  // already built.
  mesh->Build();
  CollisionMesh* raw = mesh.get();
  // Without a world the mesh is still built, stored and returned, just not registered.
  if (CollisionWorld* world = CollisionWorld::GetInstance()) world->AddCollider(raw);
  m_colliders.push_back(std::move(mesh));
  return raw;
}

CollisionMesh* LevelCollision::AddModelByName(const InternedString& name, uint32_t forcedFlags, const IdList* materials,
                                              const Vector3& position, const Quaternion& rotation,
                                              const Vector3& scale) {
  // The build reads positions and indices on the CPU: devices that drop them after upload
  // must keep them for this load (they go at the end of level loading).
  SubMesh::KeepSourceData = 1;
  // The keep flag is raised for this load alone and set back to 0 straight after, before the
  // failure check can return.
  StaticModel* model = ModelCache::Load(name);
  SubMesh::KeepSourceData = 0;
  if (!model) {
    Log("LevelCollision: model \"%s\" is not in the model pack", name.c_str());
    return nullptr;
  }
  CollisionMesh* mesh = AddModel(model, forcedFlags, materials, position, rotation, scale);
  // Released after AddModel, because the mesh is built from the model inside that call.
  ModelCache::Release(model);
  return mesh;
}

CollisionMesh* LevelCollision::AddModelByIndex(int32_t index, uint32_t forcedFlags, const IdList* materials,
                                               const Vector3& position, const Quaternion& rotation,
                                               const Vector3& scale) {
  SubMesh::KeepSourceData = 1;
  // Indices start at 1; zero and negative values skip the load and end in the logged failure
  // below.
  StaticModel* model = index >= 1 ? ModelCache::LoadByIndex(index) : nullptr;
  SubMesh::KeepSourceData = 0;
  if (!model) {
    Log("LevelCollision: no model %d in the model pack", index);
    return nullptr;
  }
  CollisionMesh* mesh = AddModel(model, forcedFlags, materials, position, rotation, scale);
  ModelCache::Release(model);
  return mesh;
}

BoxCollider* LevelCollision::AddBox(const Vector3& size, uint32_t forcedFlags, const IdList* materials,
                                    const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
  // The limit is on the squared length: (0.02, 0.02, 0.01) gives 0.0009 and is refused, while a
  // flat (1, 1, 0) gives 2 and passes.
  if (size.LengthSquared() <= 0.001f) {
    Log("LevelCollision: box size (%g %g %g) is too small to collide", size.x, size.y, size.z);
    return nullptr;
  }
  auto box = std::make_unique<BoxCollider>(0u, forcedFlags);
  box->SetGameMaterials(materials);
  box->SetPosition(position);
  box->SetRotation(rotation);
  // Scale is multiplied into the size per axis: (2, 1, 3) with scale (1, 2, 0.5) becomes (2, 2,
  // 1.5).
  box->SetSize(Scaled(size, scale), false);
  box->Build();
  BoxCollider* raw = box.get();
  if (CollisionWorld* world = CollisionWorld::GetInstance()) world->AddCollider(raw);
  m_colliders.push_back(std::move(box));
  return raw;
}

void LevelCollision::Build() {
  if (CollisionWorld* world = CollisionWorld::GetInstance()) world->Build();
}

void LevelCollision::Clear() {
  // The world may have ended before the level's colliders.
  CollisionWorld* world = CollisionWorld::Peek();
  for (std::unique_ptr<Collider>& c : m_colliders) {
    // Colliders that were never registered, or that belong to another world, are not removed here,
    // just freed below.
    if (world && c->m_world == world) world->RemoveCollider(c.get());
  }
  m_colliders.clear();
}
