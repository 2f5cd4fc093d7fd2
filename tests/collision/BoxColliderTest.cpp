// The collider base's setters and dirty thresholds, and the box: bounds, kinds and ledge edges,
// ray casts, face crossings, sphere containment, box-box overlap and game materials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/level/LevelNode.h"

namespace {

TEST(Collider, SetPositionRotationAndSizeThresholds) {
  BoxCollider box(0, 1);
  // Cleared by hand before a setter is tried, so that the check sees the bits of that one call.
  box.m_dirty = 0;
  // A shift of 4e-5 on all three axes leaves the box unmarked, while 1e-4 on one axis marks it:
  // the threshold lies between the two.
  box.SetPosition(Vector3(4e-5f, 4e-5f, 4e-5f));
  EXPECT_EQ(box.m_dirty, 0u);
  box.SetPosition(Vector3(0, 1e-4f, 0));
  EXPECT_EQ(box.m_dirty, Collider::kDirtyPosition);
  box.m_dirty = 0;
  Quaternion q = box.m_rotation;
  uint32_t bits;
  // Rotation has no tolerance, unlike position and size: the smallest possible change of w marks
  // the box, and setting the same value again does not. The float's bits are reached through
  // memcpy because reading it through an integer pointer would be undefined behaviour.
  std::memcpy(&bits, &q.w, 4);
  bits ^= 1;  // the last bit of one component
  std::memcpy(&q.w, &bits, 4);
  box.SetRotation(q);
  EXPECT_EQ(box.m_dirty, Collider::kDirtyRotation);
  box.m_dirty = 0;
  box.SetRotation(q);
  EXPECT_EQ(box.m_dirty, 0u);
  // A zero component is refused unless allowed; a change within 5e-5 is none.
  box.SetSize(Vector3(1, 0, 1), false);
  EXPECT_EQ(box.m_dirty, 0u);
  EXPECT_EQ(box.m_size, Vector3());
  box.SetSize(Vector3(1, 2, 3), false);
  EXPECT_EQ(box.m_dirty, Collider::kDirtySize);
  // The half extents follow within SetSize itself, with no CommitUpdate in between.
  EXPECT_EQ(box.m_halfExtents, Vector3(0.5f, 1, 1.5f));
  box.m_dirty = 0;
  box.SetSize(Vector3(1.00004f, 2, 3), false);
  EXPECT_EQ(box.m_dirty, 0u);
  box.SetSize(Vector3(1, 0, 3), true);
  EXPECT_EQ(box.m_dirty, Collider::kDirtySize);
}

TEST(BoxCollider, BoundsOfATwoUnitCube) {
  BoxCollider box(0, 1, Vector3(), Quaternion(), Vector3(2, 2, 2));
  const Vector3* c = box.GetCorners();
  // Corner 0 is the minimum corner and corner 6 the maximum one. The half extents are 1 on each
  // axis, so the squared radius is 1 + 1 + 1 = 3.
  EXPECT_EQ(c[0], Vector3(-1, -1, -1));
  EXPECT_EQ(c[6], Vector3(1, 1, 1));
  EXPECT_EQ(box.m_worldBoxMin, Vector3(-1, -1, -1));
  EXPECT_EQ(box.m_worldBoxMax, Vector3(1, 1, 1));
  EXPECT_FLOAT_EQ(box.m_radius, std::sqrt(3.0f));
  EXPECT_FLOAT_EQ(box.m_radiusSquared, 3.0f);
  EXPECT_EQ(box.m_worldSphereCentre, Vector3());
  EXPECT_EQ(box.m_dirty, 0u);
  // Moved and turned a quarter about z: the world box follows, the radius does not change.
  box.SetPosition(Vector3(10, 0, 0));
  box.SetSize(Vector3(2, 4, 2), false);
  // The turn lays the long y side along x. Half extents of 1, 2 and 1 then span x from 8 to 12 and
  // y from -1 to 1, and the squared radius is 1 + 4 + 1 = 6.
  box.SetRotation(Quaternion(0, 0, 0.70710677f, 0.70710677f));
  // The setters mark what changed; the world box and the radius are read after this call has
  // brought them up to date.
  box.CommitUpdate();
  EXPECT_NEAR(box.m_worldBoxMin.x, 8.0f, 1e-5f);
  EXPECT_NEAR(box.m_worldBoxMax.x, 12.0f, 1e-5f);
  EXPECT_NEAR(box.m_worldBoxMax.y, 1.0f, 1e-5f);
  EXPECT_EQ(box.m_worldSphereCentre, Vector3(10, 0, 0));
  EXPECT_FLOAT_EQ(box.m_radiusSquared, 6.0f);
  // A box made with a zero size keeps size 0.
  BoxCollider flat(0, 1, Vector3(), Quaternion(), Vector3(1, 0, 1));
  EXPECT_EQ(flat.m_size, Vector3());
  EXPECT_EQ(flat.m_halfExtents, Vector3());
}

// The world box against the corner-by-corner transform, to the bit, for turns unit and not,
// sizes with zero and negative parts, and far positions.
TEST(BoxCollider, WorldBoxIsTheCornersTransformedOneByOne) {
  // The seed is fixed, so a failing round comes up again under the same number on the next run.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // Comparing the bits tells -0.0 from 0.0, which == on floats treats as equal. The text form lets
  // a failed check print the three values.
  auto bits = [](const Vector3& v) {
    uint32_t b[3];
    std::memcpy(b, &v, sizeof(b));
    return std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]);
  };
  for (int round = 0; round < 2000; ++round) {
    Quaternion q(unit(rng), unit(rng), unit(rng), unit(rng));
    // Even rounds use a unit quaternion, odd ones keep the raw random values.
    if (round % 2 == 0) {
      const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      q = Quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
    }
    // Done after the scaling, so these rounds also bring in a signed zero and a turn that is in
    // general not of unit length.
    if (round % 7 == 0) q = Quaternion(-0.0f, 0.0f, q.z, q.w);
    const float reach = round % 5 == 0 ? 5000.0f : 20.0f;
    const Vector3 at(unit(rng) * reach, unit(rng) * reach, unit(rng) * reach);
    Vector3 size(unit(rng) * 4.0f, unit(rng) * 4.0f, unit(rng) * 4.0f);
    if (round % 3 == 0) size.y = 0.0f;
    BoxCollider box(0, 1, at, q, size);
    // The constructor refuses a size with a zero component and keeps size 0, so the size is set
    // again with zeros allowed. Without this the rounds with a flat y would test an empty box.
    box.SetSize(size, true);
    box.CommitUpdate();
    const Vector3 &a = box.m_localBoxMin, &b = box.m_localBoxMax;
    Vector3 lo, hi;
    for (int i = 0; i < 8; ++i) {
      // The three low bits of i choose the maximum on x, y and z. For i = 5 the corner is b.x,
      // a.y, b.z.
      const Vector3 corner((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z);
      const Vector3 w = LocalToWorld(box.m_position, box.m_rotation, corner);
      // The first corner starts both bounds. On equal values std::min and std::max return their
      // first argument, so when 0.0 meets -0.0 the earlier corner's sign stays, which matters to
      // the bit comparison.
      lo = i == 0 ? w : Vector3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
      hi = i == 0 ? w : Vector3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
    }
    ASSERT_EQ(bits(box.m_worldBoxMin), bits(lo)) << "round " << round;
    ASSERT_EQ(bits(box.m_worldBoxMax), bits(hi)) << "round " << round;
  }
}

TEST(BoxCollider, KindsAndLedgeEdges) {
  struct Row {
    // flags go into the constructor, after is what the box and its triangles then hold.
    uint32_t flags, after;
    bool edges;
    uint32_t edgeClass;
  };
  // Flags of 0 are stored as 1. The rows with 0x20 or 0x80 have no edges, and with 0x41 the bit
  // 0x40 decides the edge class over the 1.
  const Row rows[] = {{0, 1, true, 2}, {1, 1, true, 2}, {0x20, 0x20, false, 0}, {0x40, 0x40, true, 0x40},
                      {0x400, 0x400, true, 0x400}, {0x80, 0x80, false, 0}, {0xA0, 0xA0, false, 0}, {0x41, 0x41, true, 0x40}};
  for (const Row& r : rows) {
    BoxCollider box(0, r.flags, Vector3(), Quaternion(), Vector3(1, 1, 1));
    EXPECT_EQ(box.m_surfaceFlags, r.after) << r.flags;
    ASSERT_EQ(box.m_hasEdges != 0, r.edges) << r.flags;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(box.GetTriangles()[i].m_flags, r.after);
    if (!r.edges) continue;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(box.GetEdges()[i].m_class, r.edgeClass);
  }
  // The top edges run counter-clockwise seen from above; their direction is top x side.
  BoxCollider box(0, 1, Vector3(), Quaternion(), Vector3(1, 1, 1));
  for (int i = 0; i < 4; ++i) {
    const CollisionEdge& e = box.GetEdges()[i];
    const Vector3 want = e.m_top->m_normal->Cross(*e.m_side->m_normal);
    // Both vectors have length 1, so a dot product of 1 means the same direction; an edge running
    // the other way would give -1.
    EXPECT_NEAR(e.m_direction.Dot(want), 1.0f, 1e-6f) << i;
    EXPECT_FLOAT_EQ(e.m_length, 1.0f);
    EXPECT_EQ(e.m_top->m_normal->z, 1.0f);
  }
  // Every face normal points out of the box and every triangle winds round it.
  for (int i = 0; i < 12; ++i) {
    const CollisionTriangle& t = box.GetTriangles()[i];
    const Vector3 n = (*t.m_p1 - *t.m_p0).Cross(*t.m_p2 - *t.m_p0);
    EXPECT_GT(n.Dot(*t.m_normal), 0.0f) << i;
    // The box is centred on the origin, so a corner of a face has a positive dot product with the
    // normal exactly when that normal points outward.
    EXPECT_GT(t.m_p0->Dot(*t.m_normal), 0.0f) << i;
  }
  // A shapeless box has no geometry.
  BoxCollider none(1, 1, Vector3(), Quaternion(), Vector3(1, 1, 1));
  EXPECT_EQ(none.GetTriangles(), nullptr);
  EXPECT_EQ(none.GetEdges(), nullptr);
}

TEST(BoxCollider, RayHitsTheTopFaceFromAboveAndNothingFromInside) {
  BoxCollider box(0, 1, Vector3(), Quaternion(), Vector3(1, 1, 1));
  CollisionQuery q;
  // The top face lies at z = 0.5, so the ray meets it after 3.0 of its length of 10.
  q.m_centre = Vector3(0, 0, 3.5f);
  q.m_direction = Vector3(0, 0, -1);
  q.m_length = 10;
  Vector3 hit;
  CollisionHitDetail detail;
  ASSERT_TRUE(box.RayCast(q, hit, detail, 0xFFFF));
  EXPECT_NEAR((hit - q.m_centre).Length(), 3.0f, 1e-5f);
  EXPECT_EQ(detail.m_normal, Vector3(0, 0, 1));
  EXPECT_EQ(detail.m_collider, &box);
  EXPECT_EQ(detail.m_view.m_p0, &detail.m_p0);
  // m_view holds pointers to members of its own detail. A plain member-by-member copy would go on
  // pointing into the source, so the copy has to aim them at itself.
  const CollisionHitDetail copy = detail;
  EXPECT_EQ(copy.m_view.m_normal, &copy.m_normal);
  // From the centre the ray can meet the bottom face from behind only, and that is not a hit.
  q.m_centre = Vector3(0, 0, 0);
  EXPECT_FALSE(box.RayCast(q, hit, detail, 0xFFFF));
  // Turned and moved, the hit follows into the world.
  BoxCollider turned(0, 1, Vector3(5, 0, 0), Quaternion(0.38268343f, 0, 0, 0.9238795f), Vector3(1, 1, 1));
  q.m_centre = Vector3(5, 0, 5);
  ASSERT_TRUE(turned.RayCast(q, hit, detail, 0xFFFF));
  EXPECT_NEAR(hit.z, std::sqrt(0.5f), 1e-5f);
}

TEST(BoxCollider, SegmentCrossesFrontFaceOnlyInward) {
  BoxCollider box(0, 1, Vector3(), Quaternion(), Vector3(2, 2, 2));
  // Face 1 lies at y = -1 and face 3 at y = 1. The way from y = -3 to 0 enters through face 1, and
  // the same way back leaves through it, which does not count.
  EXPECT_TRUE(box.SegmentCrossesFace(1, Vector3(0, -3, 0), Vector3(0, 0, 0)));
  EXPECT_FALSE(box.SegmentCrossesFace(1, Vector3(0, 0, 0), Vector3(0, -3, 0)));
  EXPECT_FALSE(box.SegmentCrossesFace(3, Vector3(0, -3, 0), Vector3(0, 0, 0)));
  EXPECT_TRUE(box.SegmentCrossesFace(3, Vector3(0, 3, 0), Vector3(0, 0, 0)));
  // This segment is 4e-5 long and stays at y = -3, so it does not reach the face.
  EXPECT_FALSE(box.SegmentCrossesFace(1, Vector3(0, -3, 0), Vector3(0, -3, 4e-5f)));
}

TEST(BoxCollider, ContainsSphere) {
  BoxCollider box(0, 1, Vector3(1, 1, 1), Quaternion(), Vector3(2, 2, 2));
  EXPECT_TRUE(box.ContainsSphere(Vector3(1, 1, 1), 0.0f, 0));
  // The sphere need not fit into the box: with its centre inside, a radius of 100 counts as well.
  EXPECT_TRUE(box.ContainsSphere(Vector3(1, 1, 1), 100.0f, 0));
  // The box reaches up to z = 2. This sphere ends at 2.75 and misses it, while the next one comes
  // down to 1.95.
  EXPECT_FALSE(box.ContainsSphere(Vector3(1, 1, 3), 0.25f, 0));
  EXPECT_TRUE(box.ContainsSphere(Vector3(1, 1, 2.2f), 0.25f, 0));  // reaches a face's edge
}

TEST(BoxCollider, BoxesOverlapAndReportTheFacingTriangle) {
  BoxCollider a(0, 1, Vector3(), Quaternion(), Vector3(2, 2, 2));
  // a ends at x = 1 and b begins at 0.9, so they overlap by 0.1. The later positions 2.0 and 2.1
  // make them touch and then leave a gap of 0.1.
  BoxCollider b(0, 0x80, Vector3(1.9f, 0, 0), Quaternion(), Vector3(2, 2, 2));
  CollisionTriangle* facing = nullptr;
  ASSERT_TRUE(b.Overlap(nullptr, &a, &facing, 0xFFFF));
  ASSERT_NE(facing, nullptr);
  EXPECT_EQ(*facing->m_normal, Vector3(1, 0, 0));  // a's +x face looks at b
  b.SetPosition(Vector3(2.0f, 0, 0));
  b.CommitUpdate();
  EXPECT_TRUE(a.Intersects(&b, nullptr, 0xFFFF));  // face to face
  b.SetPosition(Vector3(2.1f, 0, 0));
  b.CommitUpdate();
  EXPECT_FALSE(a.Intersects(&b, nullptr, 0xFFFF));
  // Above a's corner: no face's projection holds it, the nearest perimeter wins.
  b.SetPosition(Vector3(1.5f, 1.5f, 1.5f));
  b.CommitUpdate();
  CollisionTriangle* corner = BoxCollider::FacingTriangle(a, b);
  ASSERT_NE(corner, nullptr);
  // The +x, +y and +z faces are equally near this corner, so the test accepts whichever is chosen.
  // Their normals give 1 here and those of the opposite faces -1.
  EXPECT_GT(corner->m_normal->Dot(Vector3(1, 1, 1)), 0.0f);
  BoxCollider shapeless(1, 1, Vector3(), Quaternion(), Vector3(2, 2, 2));
  EXPECT_FALSE(a.Intersects(&shapeless, nullptr, 0xFFFF));
}

TEST(BoxCollider, GameMaterialFromTheFirstId) {
  // 0x9 holds the bits 1 and 8, the two that find a material below. 0x100 is not among the box's
  // flags and gives -1 even with ids set.
  BoxCollider box(0, 0x9, Vector3(), Quaternion(), Vector3(1, 1, 1));
  EXPECT_EQ(box.GetGameMaterial(1), -1);
  IdList ids;
  ids.count = 2;
  ids.ids = {14, 15};
  box.SetGameMaterials(&ids);
  EXPECT_EQ(box.GetGameMaterial(1), 14);
  EXPECT_EQ(box.GetGameMaterial(8), 14);
  EXPECT_EQ(box.GetGameMaterial(0x100), -1);
  IdList empty;
  // An empty list has to replace the earlier one, so the 14 found before gives way to -1.
  box.SetGameMaterials(&empty);
  EXPECT_EQ(box.GetGameMaterial(1), -1);
}

}  // namespace
