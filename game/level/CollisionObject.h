// CollisionObject (record type 67): invisible collision geometry placed in a level, a box or a
// triangle mesh taken from a model, registered with the collision world as a static collider.
// Its placement may bind it to an object or a path, which carry the collider along; a collider
// that was ever moved is tested as a dynamic one from then on.
#pragma once
#include <cstdint>
#include <memory>

#include "core/Math3D.h"
#include "game/level/LevelObject.h"

class Collider;
class CollisionBlock;
class PlacementBlock;
struct IdList;

class CollisionObject : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 67;
  // A box whose size is this short (squared) or shorter builds no collider.
  static constexpr float kMinBoxSizeSquared = 0.001f;

  CollisionObject();
  ~CollisionObject() override;

  static void RegisterLevelKind();

  // "Position", the collision block (own record, then "CollisionData1" for a box or
  // "CollisionData2" for a mesh), the game materials and "minDevice".
  void Load(LevelNode* record) override;
  // Builds and registers the collider; an unsupported object is disabled instead.
  void Start() override;
  void SetEnabled(bool enabled) override;
  // Carries the collider along with a bound or path-running placement.
  void Update(int32_t dtMs) override;
  bool SaveState(Stream& out) override;
  bool LoadState(Stream& in) override;
  LevelObject* GetParent() const override;
  bool HasPlacement() const override { return true; }

  // Move or turn the collider; it leaves the static tree for good.
  virtual void SetPosition(const Vector3& position);
  virtual void SetRotation(const Quaternion& rotation);
  // The collider's transform; the origin and the identity when unsupported or without one.
  virtual Vector3 GetColliderPosition() const;
  virtual Quaternion GetRotation() const;

  Collider* GetCollider() const { return m_collider.get(); }
  PlacementBlock* GetPlacement() const { return m_placement.get(); }
  CollisionBlock* GetCollisionBlock() const { return m_block.get(); }
  const IdList* GetGameMaterials() const { return m_gameMaterials.get(); }
  bool IsSupported() const { return m_supported; }

 private:
  void Register(Collider* collider, const Vector3& size);

  std::unique_ptr<PlacementBlock> m_placement;
  std::unique_ptr<CollisionBlock> m_block;
  std::unique_ptr<Collider> m_collider;
  std::unique_ptr<IdList> m_gameMaterials;
  bool m_supported = true;
};
