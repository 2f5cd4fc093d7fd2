// Debug drawing of boxes and meshes through the render driver: triangle sides in the colour
// of their kind, face normals, and ledge edges with their faces' normals and direction arrows.
// Lines are given in the collider's frame after its matrix is set as the world matrix.
#include "game/application/DebugDraw.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "render/RenderDriver.h"

namespace {

constexpr uint32_t kNormalColour = 0xFFFF00FFu;
constexpr uint32_t kSideColour = 0xFFFF0000u;
constexpr uint32_t kTopColour = 0xFF00FF00u;
constexpr uint32_t kArrowColour = 0xFFFFFFFFu;

// With no debug camera nothing counts as too far, so everything is drawn. Squared lengths are
// compared, which saves a root: a limit of 10 is held against 100, and a point exactly at the
// limit still draws.
bool TooFar(const Vector3& worldPoint, float maxDistance) {
  Vector3 camera;
  if (!GetDebugCameraPosition(camera)) return false;
  return (worldPoint - camera).LengthSquared() > maxDistance * maxDistance;
}

// The matrix stays set on the driver after this returns, so later Line calls can pass the
// collider's own vertices untransformed. Call it before the first line of each collider.
void SetColliderMatrix(RenderDriver* driver, const Collider& c) {
  float m[16];
  ColliderMatrix(c, m);
  driver->SetMatrix(kMatrixWorld, m);
}

void Line(RenderDriver* driver, const Vector3& a, const Vector3& b, uint32_t colour) {
  const float from[3] = {a.x, a.y, a.z};
  const float to[3] = {b.x, b.y, b.z};
  driver->DrawLine3D(from, to, colour);
}

// The edge, its faces' normals from a mark point and a two-line arrow of its direction.
void DrawEdge(RenderDriver* driver, const CollisionEdge& e, size_t position) {
  const Vector3& s = *e.m_start;
  const Vector3& t = *e.m_end;
  Line(driver, s, t, SurfaceFlags::DebugColor(e.m_class));
  // Odd positions in the list mark the middle and even ones two thirds of the way along, so
  // neighbours in the list differ. On an edge from x = 0 to x = 3 the marks are at 1.5 and 2.
  const Vector3 mark = (position & 1) ? (s + t) * 0.5f : (s + t * 2.0f) * (1.0f / 3.0f);
  Line(driver, mark, mark + *e.m_side->m_normal * 3.0f, kSideColour);
  Line(driver, mark, mark + *e.m_top->m_normal * 3.0f, kTopColour);
  // The direction has unit length, so the arrow's tip is one unit from the start whatever the
  // edge's length, and the tails begin a third of a unit along, 0.2 above and below in the
  // collider's z. An edge from the origin along x gets its tip at (1, 0, 0) and tails at (0.33, 0,
  // ±0.2).
  const Vector3 tip = s + e.m_direction;
  const Vector3 back = s + e.m_direction * (1.0f / 3.0f);
  Line(driver, tip, back + Vector3(0.0f, 0.0f, 0.2f), kArrowColour);
  Line(driver, tip, back - Vector3(0.0f, 0.0f, 0.2f), kArrowColour);
}

}  // namespace

// The distance is judged once for the whole box, from its position. The matrix is set before the
// test for missing geometry, so even a box with no triangles changes the driver's world matrix.
void BoxCollider::DebugDraw(bool, bool triangles, bool normals, bool edges, float maxDistance) {
  RenderDriver* driver = GetDebugDrawDriver();
  if (!driver || TooFar(m_position, maxDistance)) return;
  SetColliderMatrix(driver, *this);
  if (m_shapeless || !m_triangles) return;
  if (triangles) {
    // One colour serves the whole box: it comes from the collider's flags, not from those of the
    // single triangles.
    const uint32_t colour = SurfaceFlags::DebugColor(m_surfaceFlags);
    for (int i = 0; i < kTriangleCount; ++i) {
      const CollisionTriangle& t = m_triangles[i];
      Line(driver, *t.m_p0, *t.m_p1, colour);
      Line(driver, *t.m_p1, *t.m_p2, colour);
      Line(driver, *t.m_p2, *t.m_p0, colour);
    }
  }
  if (normals) {
    for (int face = 0; face < 6; ++face) {
      // Triangles lie in pairs, two to a face, so the even indices 0 to 10 give one normal a face.
      // It starts at the centroid of that first triangle, which is off the middle of the face.
      const CollisionTriangle& t = m_triangles[face * 2];
      const Vector3 c = (*t.m_p0 + *t.m_p1 + *t.m_p2) * (1.0f / 3.0f);
      DrawWorldLine(c, c + *t.m_normal * 3.0f, kNormalColour, false);
    }
  }
  if (edges && m_hasEdges && m_edges) {
    for (int i = 0; i < kEdgeCount; ++i) DrawEdge(driver, m_edges[i], static_cast<size_t>(i));
  }
}

namespace {

// Goes down the whole tree and draws only childless nodes that have items. Inner nodes are not
// tested for distance, so a far parent can still lead to a near leaf. An item listed in several
// leaves is drawn once for each of them.
template <typename Item, typename DrawLeaf>
void WalkLeaves(const CollisionOctree<Item>& node, const Collider& c, float maxDistance, DrawLeaf draw) {
  if (node.m_items && node.m_children.empty()) {
    // Node centres are in the collider's frame and the camera is in the world, so the centre is
    // transformed first. The return ends this leaf only; its siblings are still visited.
    if (TooFar(LocalToWorld(c.m_position, c.m_rotation, node.m_centre), maxDistance)) return;
    draw(*node.m_items);
  }
  for (const CollisionOctree<Item>* child : node.m_children) WalkLeaves(*child, c, maxDistance, draw);
}

}  // namespace

// Unlike the box, a mesh is culled leaf by leaf, so the near part of a large mesh shows even when
// its position is far off.
void CollisionMesh::DebugDraw(bool, bool triangles, bool normals, bool edges, float maxDistance) {
  RenderDriver* driver = GetDebugDrawDriver();
  if (!driver || !m_active) return;
  if (triangles || normals) {
    WalkLeaves(m_triangleRoot, *this, maxDistance, [&](const std::vector<CollisionTriangle*>& items) {
      // Set inside the callback, so a mesh whose leaves are all too far never touches the driver's
      // matrix.
      SetColliderMatrix(driver, *this);
      for (const CollisionTriangle* t : items) {
        // Moves the sides a little off the surface along the normal; without it they would lie
        // exactly in the plane of the triangle they outline.
        const Vector3 lift = *t->m_normal * 0.01f;
        if (triangles) {
          const uint32_t colour = SurfaceFlags::DebugColor(t->m_flags);
          Line(driver, *t->m_p0 + lift, *t->m_p1 + lift, colour);
          Line(driver, *t->m_p1 + lift, *t->m_p2 + lift, colour);
          Line(driver, *t->m_p2 + lift, *t->m_p0 + lift, colour);
        }
        if (normals) {
          const Vector3 c = (*t->m_p0 + *t->m_p1 + *t->m_p2) * (1.0f / 3.0f);
          DrawWorldLine(c, c + *t->m_normal * 5.0f, kNormalColour, false);
        }
      }
    });
  }
  if (edges) {
    WalkLeaves(m_edgeRoot, *this, maxDistance, [&](const std::vector<CollisionEdge*>& items) {
      SetColliderMatrix(driver, *this);
      for (size_t i = 0; i < items.size(); ++i) {
        const CollisionEdge& e = *items[i];
        DrawEdge(driver, e, i);
        // Spheres show the links: a small one at the start for a previous edge, one twice as wide
        // at the end for a next edge. Where two linked edges meet, the different sizes and colours
        // keep both visible.
        if (e.m_previous) DrawDebugSphere(LocalToWorld(m_position, m_rotation, *e.m_start), 0.05f, kNormalColour, 8);
        if (e.m_next) DrawDebugSphere(LocalToWorld(m_position, m_rotation, *e.m_end), 0.1f, kSideColour, 8);
      }
    });
  }
}
