// Ledge edges and contacts. A CollisionEdge is a convex edge between a walkable top face and a
// steep side face, running counter-clockwise round the top seen from above, linked to its
// neighbours of the same collider. A CollisionContact is a world-space copy of one edge with
// its two faces, as the contact search returns it; its views point at its own copies.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/collision/collision/CollisionTriangle.h"

class Collider;
class CollisionQuery;

class CollisionEdge {
 public:
  // The class of an edge absorbed by a merge, or of an edge that is no ledge.
  static constexpr uint32_t kNoEdge = 0x8000;

  virtual ~CollisionEdge() = default;

  // direction and length from start to end (direction 0 for a zero length).
  void RecomputeDirection();

  uint32_t m_stamp = 0;
  const Vector3* m_start = nullptr;
  const Vector3* m_end = nullptr;
  Vector3 m_direction;
  float m_length = 0.0f;
  const CollisionTriangle* m_top = nullptr;
  const CollisionTriangle* m_side = nullptr;
  uint32_t m_class = 0;
  CollisionEdge* m_previous = nullptr;
  CollisionEdge* m_next = nullptr;
  float m_dotWithNext = 0.0f;
};

// 0x8000 when either face has NoGrab; else 0x40 for a NoClimb top, 2 for a Walk top, 0x400 for
// a WalkOnlyMC top; else 0x8000.
uint32_t EdgeClass(uint32_t topFlags, uint32_t sideFlags);
// Whether the edge a-b between the two faces is a ledge: grabbable kinds, at least 0.5 long,
// convex, and normals between 60 and 120 degrees apart.
bool IsGrabbableEdge(const Vector3& a, const Vector3& b, const CollisionTriangle& top, const CollisionTriangle& side);

class CollisionContact {
 public:
  CollisionContact() { Repoint(); }
  CollisionContact(const CollisionContact& other) { *this = other; }
  CollisionContact& operator=(const CollisionContact& other);

  // Items from the collider's transform and its edge; the views re-pointed at this contact.
  void Fill(const Collider& collider, const CollisionEdge& edge);

  Vector3 m_start;
  Vector3 m_end;
  Vector3 m_topThird;
  Vector3 m_sideThird;
  Vector3 m_topNormal;
  Vector3 m_sideNormal;
  CollisionEdge m_edgeView;
  CollisionTriangle m_topView;
  CollisionTriangle m_sideView;
  Collider* m_collider = nullptr;
  const CollisionEdge* m_sourceEdge = nullptr;
  Vector3 m_nearestPoint;
  float m_distanceSquared = 0.0f;

 private:
  void Repoint();
};

// One edge tested against a contact query in the collider's frame (p the query centre, a and
// b its top and side axes). The mesh allows 0.0001 of slack on the axis ranges and needs the
// nearest point at least the margin from both ends; the box allows no slack and only bounds
// the margin from the start. A qualifying edge with a side dot above best fills the contact.
bool TestContactEdge(const Collider& collider, const CollisionEdge& edge, const CollisionQuery& query,
                     const Vector3& p, const Vector3& a, const Vector3& b, bool meshRules, float& best,
                     CollisionContact& contact);
