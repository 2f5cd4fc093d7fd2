// Collider: the abstract shape the collision world stores and queries. It carries a rigid
// transform and a size, caches its bounding box and sphere in local and world space, and
// offers ray, overlap, ledge-contact and debug-draw operations. Shapes: BoxCollider (type 2)
// and CollisionMesh (type 4). The owner builds it, registers it with the world, moves it
// (SetPosition/SetRotation/SetSize, then CommitUpdate) and removes it before freeing it.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/collision/collision/SurfaceFlags.h"

class CollisionContact;
class CollisionHitDetail;
class CollisionQuery;
class CollisionTriangle;
class CollisionWorld;
struct IdList;

class Collider {
 public:
  static constexpr uint32_t kTypeNone = 0;
  static constexpr uint32_t kTypeBox = 2;
  static constexpr uint32_t kTypeMesh = 4;
  static constexpr uint32_t kDirtyPosition = 1;
  static constexpr uint32_t kDirtyRotation = 2;
  static constexpr uint32_t kDirtySize = 4;
  static constexpr uint32_t kDirtyAll = 0xFFFF;
  // Position and size changes below this on every axis are ignored.
  static constexpr float kEpsilon = 5e-5f;

  Collider() = default;
  virtual ~Collider() = default;
  Collider(const Collider&) = delete;
  Collider& operator=(const Collider&) = delete;

  virtual void Build() {}
  // The reserved flag has no effect.
  virtual void DebugDraw(bool reserved, bool triangles, bool normals, bool edges, float maxDistance);
  virtual void SetPosition(const Vector3& position);
  virtual void SetRotation(const Quaternion& rotation);
  // Without allowZero a size with a component within 5e-5 of 0 is refused.
  virtual void SetSize(const Vector3& size, bool allowZero);
  virtual void Update() {}
  // The nearest hit of the query's ray into hit and detail; false when none.
  virtual bool RayCast(CollisionQuery& query, Vector3& hit, CollisionHitDetail& detail, uint32_t surfaceMask);
  // Whether this collider overlaps the other; out (when given) gets the triangle concerned.
  virtual bool Overlap(CollisionQuery* query, Collider* other, CollisionTriangle** out, uint32_t surfaceMask) = 0;
  virtual bool Intersects(Collider* other, CollisionTriangle** out, uint32_t surfaceMask);
  virtual bool ContainsSphere(const Vector3& point, float radiusSquared, uint32_t surfaceMask);
  virtual bool SegmentCrossesFace(int32_t face, const Vector3& from, const Vector3& to);
  // Fills the contact with this collider's best ledge for the query; true when the contact now
  // names an edge and the collider is active.
  virtual bool CollectContact(const CollisionQuery& query, CollisionContact& contact) = 0;
  // The game material of a surface kind, -1 when none.
  virtual int32_t GetGameMaterial(uint32_t surfaceFlag) const = 0;
  virtual void SetGameMaterials(const IdList* ids) = 0;
  virtual void CommitUpdate() {}

  // After the owner switched the active flag: joins or leaves the world's dynamic list (only
  // non-static colliders that have a world).
  void UpdateWorldMembership();
  // Turns a static collider into a dynamic one before its owner moves it.
  void RemoveFromStaticTree();
  // The world box from the local box's eight corners after the transform.
  void ComputeWorldBox();

  // How many times a collider that ordinary queries see (a kind but elastic and death) may have
  // changed place, turn, size, shape, active flag or listing: a query asked again with the count
  // unchanged meets the same world (the movement's repeated queries rely on it).
  static uint64_t ChangeCount() { return s_changes; }
  void NoteChange() const {
    if (m_surfaceFlags & SurfaceFlags::kDefaultQueryMask) ++s_changes;
  }
  // Kinds or geometry rebuilt: counted whatever the kind was.
  static void NoteAnyChange() { ++s_changes; }

  // What every query reads of every collider it passes comes first, so that one or two cache
  // lines hold it: the stamp, flags, kinds, bounding sphere and list bookkeeping.
  uint32_t m_stamp = 0;
  uint8_t m_active = 1;
  uint8_t m_static = 1;
  // While a query ignores it: how many ignore scopes hold it and its own active flag.
  uint8_t m_ignoreDepth = 0;
  uint8_t m_ignoreSaved = 0;
  uint32_t m_type = kTypeNone;
  uint32_t m_surfaceFlags = 0;
  Vector3 m_worldSphereCentre;
  float m_radius = 0.0f;
  float m_radiusSquared = 0.0f;
  // The world's moving-collider bookkeeping: the place in its dynamic list (-1: not listed),
  // when it joined the list (the list's order), the grid cells it sits in and its slot in the
  // grid's tables. The grid keeps a copy of a listed collider's kinds (m_type, and
  // m_surfaceFlags once a box has them): change them only while it is not listed.
  int32_t m_dynamicSlot = -1;
  CollisionWorld* m_world = nullptr;
  uint64_t m_dynamicOrder = 0;
  uint8_t m_ignoreInPlace = 0;  // ignored while staying listed
  uint8_t m_gridEverywhere = 0;
  int32_t m_gridX0 = 0, m_gridY0 = 0, m_gridX1 = -1, m_gridY1 = -1;
  int32_t m_gridId = -1;
  void* m_owner = nullptr;
  Vector3 m_position;
  Quaternion m_rotation;
  Vector3 m_size;
  uint32_t m_dirty = kDirtyAll;
  Vector3 m_localSphereCentre;
  Vector3 m_localBoxMin = Vector3(-1.0f, -1.0f, -1.0f);
  Vector3 m_localBoxMax = Vector3(1.0f, 1.0f, 1.0f);
  Vector3 m_worldBoxMin = Vector3(-1.0f, -1.0f, -1.0f);
  Vector3 m_worldBoxMax = Vector3(1.0f, 1.0f, 1.0f);

 private:
  static inline uint64_t s_changes = 0;
};

// The collider's rotation and position as a render matrix (row-vector convention, translation
// in 12-14) that places local points exactly as LocalToWorld does.
void ColliderMatrix(const Collider& collider, float* out16);
// The position of the scene camera that debug drawing measures distances from; false when
// there is none (everything is drawn then).
bool GetDebugCameraPosition(Vector3& out);
