// LevelCollision: the static colliders a level's collision geometry asks for, made as the
// level's collision objects make theirs (a mesh from a model, or a box, placed and scaled by
// the placement, built and registered with the collision world), owned here until the level
// ends. The level loader adds the level's collision models, then calls Build once in the stage
// after the level objects have started; Clear takes them out of the world and frees them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/InternedString.h"
#include "core/Math3D.h"

class BoxCollider;
class Collider;
class CollisionMesh;
class StaticModel;
struct IdList;

class LevelCollision {
 public:
  LevelCollision() = default;
  ~LevelCollision();
  LevelCollision(const LevelCollision&) = delete;
  LevelCollision& operator=(const LevelCollision&) = delete;

  // A mesh of the model's collidable sub-meshes (forced kind unless 0, game materials from
  // the id list, which must outlive the mesh), placed and scaled; null (logged) for a null
  // model. The model is only read.
  CollisionMesh* AddModel(StaticModel* model, uint32_t forcedFlags, const IdList* materials, const Vector3& position,
                          const Quaternion& rotation, const Vector3& scale);
  // The same for a model of the model pack, loaded and released again; null (logged) when the
  // pack has no such model.
  CollisionMesh* AddModelByName(const InternedString& name, uint32_t forcedFlags, const IdList* materials,
                                const Vector3& position, const Quaternion& rotation, const Vector3& scale);
  // The same for the model at that index of the model pack (a collision block's "Model").
  CollisionMesh* AddModelByIndex(int32_t index, uint32_t forcedFlags, const IdList* materials, const Vector3& position,
                                 const Quaternion& rotation, const Vector3& scale);
  // A box of size x scale; null (logged) when that size is too small to collide with.
  BoxCollider* AddBox(const Vector3& size, uint32_t forcedFlags, const IdList* materials, const Vector3& position,
                      const Quaternion& rotation, const Vector3& scale);
  // CollisionWorld::Build on the world these colliders were registered with.
  void Build();
  // Removes every collider from the world and frees it.
  void Clear();

  size_t GetColliderCount() const { return m_colliders.size(); }
  Collider* GetCollider(size_t i) const { return i < m_colliders.size() ? m_colliders[i].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<Collider>> m_colliders;
};
