// The exact shape tests against the plain tests they must agree with, on random boxes, rays
// and meshes placed to graze each other: a box against a box gives what the oriented-box test
// gives (and the same facing triangle), a ray into a box hits what a walk of its twelve
// triangles hits, and a box against a mesh finds a triangle exactly when one of the mesh's
// triangles overlaps it. Near the origin and far from it, upright and turned any way.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/Random.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionQuery.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::MakeMesh;
using collision_test::Soup;

// Builds a unit quaternion from an axis and an angle of up to 3.2 radians either way, a little
// over half a turn, so the whole circle is covered. The vector part is the axis times the sine of
// half the angle and w is the cosine: an upright turn of 1 radian gives about (0, 0, 0.479,
// 0.878). Upright turns draw one random number, the others four.
Quaternion Turn(bool upright) {
  Vector3 axis = upright ? Vector3(0, 0, 1)
                         : Vector3(Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1));
  // An axis shorter than 0.01 has no dependable direction and could even be zero, so it is
  // replaced before Normalize divides by its length.
  if (axis.LengthSquared() < 1e-4f) axis = Vector3(0, 0, 1);
  axis.Normalize();
  const float half = Random::RangeFloat(-3.2f, 3.2f) * 0.5f;
  const float s = std::sin(half);
  return Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

// These are full edge lengths, so the half extents run from 0.15 to 1.5.
Vector3 Size() { return Vector3(Random::RangeFloat(0.3f, 3), Random::RangeFloat(0.3f, 3), Random::RangeFloat(0.3f, 3)); }

struct Where {
  const char* name;
  Vector3 origin;
};
// The second place makes rounding matter: around 900, neighbouring floats are about 0.00006 apart,
// some five hundred times coarser than near 1. The name goes into the failure messages.
const Where kPlaces[] = {{"near the origin", Vector3()}, {"far out", Vector3(700, -900, 40)}};

TEST(NarrowPhaseTest, BoxesOverlapExactlyWhenTheOrientedBoxTestSaysSo) {
  for (const Where& where : kPlaces) {
    // Seeding again for each place repeats the same shapes and offsets, so the two runs differ
    // just by the origin.
    Random::Seed(21);
    int overlaps = 0, apart = 0;
    for (int i = 0; i < 8000; ++i) {
      const bool upright = i % 2 == 0;
      BoxCollider a(0, 0x80, where.origin, Turn(upright), Size());
      // Round about touching distance, so that many pairs graze.
      Vector3 dir(Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1));
      if (dir.LengthSquared() < 1e-4f) dir = Vector3(1, 0, 0);
      dir.Normalize();
      const Vector3 sizeB = Size();
      // Takes 0.4 to 0.9 of the summed half diagonals. Two unit cubes sum to 1.73, so their
      // centres would lie 0.69 to 1.56 apart, on both sides of the distance of 1 at which aligned
      // faces meet.
      const float touch = (a.m_halfExtents.Length() + (sizeB * 0.5f).Length()) * Random::RangeFloat(0.4f, 0.9f);
      BoxCollider b(0, 1, where.origin + dir * touch, Turn(upright), sizeB);
      CollisionTriangle* got = nullptr;
      const bool overlap = a.Overlap(nullptr, &b, &got, 0xFFFF);
      // The box passed to Overlap goes first and the box it is called on second, here and in
      // FacingTriangle below; keep both in the same order.
      const bool want = OrientedBoxesOverlap(b.GetOrientedBox(), a.GetOrientedBox());
      ASSERT_EQ(overlap, want) << where.name << ", pair " << i;
      if (want) EXPECT_EQ(got, BoxCollider::FacingTriangle(b, a)) << where.name << ", pair " << i;
      overlaps += want;
      apart += !want;
    }
    // Neither answer may become rare: without these floors, a change to the random ranges could
    // leave the comparison with nearly all pairs on one side.
    EXPECT_GT(overlaps, 1500) << where.name;
    EXPECT_GT(apart, 1500) << where.name;
  }
}

// The ray into a box as a plain walk of its triangles does it, nearest first.
bool TriangleWalk(BoxCollider& box, const Vector3& o, const Vector3& d, float length, Vector3& hit,
                  const CollisionTriangle*& hitTriangle) {
  // The box's triangles are tested in its own space, so the ray is moved there. The direction is
  // turned without being shifted, and since a rotation keeps lengths, the ray's length needs no
  // conversion.
  const Vector3 lo = WorldToLocal(box.m_position, box.m_rotation, o);
  const Vector3 ld = WorldToLocalDir(box.m_rotation, d);
  const Vector3 end = lo + ld * length;
  // This is a squared distance, a limit of about 1000 units; the longest ray in these tests is 60.
  float best = 999999.0f;
  bool any = false;
  for (int i = 0; i < BoxCollider::kTriangleCount; ++i) {
    Vector3 p;
    if (!box.GetTriangles()[i].IntersectRay(lo, ld, end, p)) continue;
    const float d2 = (p - lo).LengthSquared();
    // On a tie the lower triangle index stays. That matters where a ray meets the edge shared by
    // two triangles, because the test compares the triangle as well as the point.
    if (d2 >= best) continue;
    best = d2;
    hitTriangle = &box.GetTriangles()[i];
    hit = LocalToWorld(box.m_position, box.m_rotation, p);
    any = true;
  }
  // When nothing is hit, hit and hitTriangle are left as the caller set them.
  return any;
}

TEST(NarrowPhaseTest, ARayHitsWhatTheBoxTrianglesHit) {
  for (const Where& where : kPlaces) {
    Random::Seed(22);
    int hits = 0, misses = 0;
    for (int i = 0; i < 8000; ++i) {
      BoxCollider box(0, 1, where.origin, Turn(i % 3 != 0), Size());
      CollisionQuery q;
      const Vector3 h = box.m_halfExtents;
      // Starts round the box (some inside it); downward probes short and long, slanted rays,
      // and rays along a face.
      q.m_centre = where.origin + Vector3(Random::RangeFloat(-2.5f, 2.5f) * h.x, Random::RangeFloat(-2.5f, 2.5f) * h.y,
                                          Random::RangeFloat(-1, 4) * h.z);
      switch (i % 4) {
        case 0:
          q.m_direction = Vector3(0, 0, -1);
          // The bracket is the height of the start above the level h.z below the box centre. With
          // h.z = 1 and a start 3 above the centre it is 4, giving lengths from 0.45 to 4.05, so
          // some probes stop short of the box. The added 0.05 keeps the length positive when the
          // start is at that lowest level.
          q.m_length = Random::RangeFloat(0.1f, 1.0f) * (q.m_centre.z - where.origin.z + h.z) + 0.05f;
          break;
        case 1:
          q.m_direction = Vector3(0, 0, -1);
          q.m_length = Random::RangeFloat(2, 60);
          break;
        case 2:
          q.m_direction = Vector3(Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1));
          if (q.m_direction.LengthSquared() < 1e-4f) q.m_direction = Vector3(0, 1, 0);
          q.m_direction.Normalize();
          q.m_length = Random::RangeFloat(0.1f, 8);
          break;
        default: {
          // Along the box's own x axis, on (or just off) one of its faces.
          const Vector3 onFace(Random::RangeFloat(-1.5f, 1.5f) * h.x, (i % 8 == 3 ? 1.0f : 1.0001f) * h.y,
                               Random::RangeFloat(-0.9f, 0.9f) * h.z);
          q.m_centre = LocalToWorld(box.m_position, box.m_rotation, onFace);
          q.m_direction = LocalToWorldDir(box.m_rotation, Vector3(1, 0, 0));
          q.m_length = Random::RangeFloat(0.5f, 5);
          break;
        }
      }
      Vector3 got, want;
      CollisionHitDetail detail;
      const CollisionTriangle* wantTriangle = nullptr;
      const bool hit = box.RayCast(q, got, detail, 0xFFFF);
      // Finds the point of the ray's segment nearest the bounding sphere's centre, with t clamped
      // to 0 and the length, and asks whether it lies in the sphere. This treats t as a distance,
      // which holds because each case above gives a unit direction.
      const bool reach = [&] {
        const Vector3 c = box.m_worldSphereCentre;
        const float t = std::fmin(std::fmax(q.m_direction.Dot(c - q.m_centre), 0.0f), q.m_length);
        return (q.m_centre + q.m_direction * t - c).LengthSquared() <= box.m_radiusSquared;
      }();
      // A ray that fails the sphere test never reaches the walk, so want and wantTriangle mean
      // something just when wantHit is true; misses therefore leave the loop before the
      // comparisons below.
      const bool wantHit = reach && TriangleWalk(box, q.m_centre, q.m_direction, q.m_length, want, wantTriangle);
      ASSERT_EQ(hit, wantHit) << where.name << ", ray " << i;
      if (!wantHit) {
        ++misses;
        continue;
      }
      ++hits;
      EXPECT_EQ(detail.m_triangle, wantTriangle) << where.name << ", ray " << i;
      // The coordinates are compared exactly, without a tolerance, so the ray test must arrive at
      // the same floats as the walk, not merely close ones.
      EXPECT_EQ(got.x, want.x) << where.name << ", ray " << i;
      EXPECT_EQ(got.y, want.y) << where.name << ", ray " << i;
      EXPECT_EQ(got.z, want.z) << where.name << ", ray " << i;
    }
    EXPECT_GT(hits, 500) << where.name;
    EXPECT_GT(misses, 1500) << where.name;
  }
}

// A bumpy ground of 20 x 20 quads over 40 x 40 with a few blocks on it.
Soup Ground() {
  Soup s;
  constexpr int kCells = 20;
  auto height = [](float x, float y) { return 0.4f * std::sin(x / 3.0f) * std::cos(y / 4.0f); };
  for (int y = 0; y <= kCells; ++y)
    for (int x = 0; x <= kCells; ++x) s.Vertex(x * 2.0f - 20.0f, y * 2.0f - 20.0f, height(x * 2.0f - 20.0f, y * 2.0f - 20.0f));
  for (int y = 0; y < kCells; ++y)
    for (int x = 0; x < kCells; ++x) {
      // Vertices are stored row by row, 21 to a row. For x = 3, y = 2 the first corner is 45 and
      // the quad is 45, 46, 67, 66, counter-clockwise from above, so the ground faces up.
      const uint16_t a = static_cast<uint16_t>(y * (kCells + 1) + x);
      s.Quad(a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + kCells + 2), static_cast<uint16_t>(a + kCells + 1));
    }
  // A fixed seed gives the same blocks on each call. It also resets the shared generator, which is
  // why the test using this mesh seeds again before drawing its boxes.
  Random::Seed(5);
  for (int i = 0; i < 12; ++i) {
    const Vector3 c(Random::RangeFloat(-16, 16), Random::RangeFloat(-16, 16), 0.0f);
    s.TurnedBox(c, Vector3(Random::RangeFloat(0.5f, 2), Random::RangeFloat(0.5f, 2), Random::RangeFloat(0.5f, 2)),
                Random::RangeFloat(0, 3));
  }
  return s;
}

TEST(NarrowPhaseTest, ABoxOverlapsAMeshExactlyWhenOneOfItsTrianglesOverlapsIt) {
  const Soup ground = Ground();
  struct MeshCase {
    const char* name;
    Vector3 position;
    Quaternion rotation;
  };
  const MeshCase cases[] = {{"level mesh", Vector3(), Quaternion()},
                            {"turned mesh far out", Vector3(600, 300, -20), Quaternion(0.1f, 0.05f, 0.3f, 0.9474f)}};
  for (const MeshCase& mc : cases) {
    Quaternion turn = mc.rotation;
    // The rounded components of the turned case have a length of about 1.00003, so they are scaled
    // to a unit quaternion before the mesh uses them.
    const float n = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z + turn.w * turn.w);
    turn = Quaternion(turn.x / n, turn.y / n, turn.z / n, turn.w / n);
    auto mesh = MakeMesh(ground, "Walk", mc.position, turn);
    Random::Seed(23);
    int overlaps = 0, apart = 0;
    for (int i = 0; i < 1000; ++i) {
      // Positions are drawn in mesh space, inside the ground's 20-unit half width and around its
      // bumps of at most 0.4, so the turned, distant mesh is probed at the same spots as the level
      // one.
      const Vector3 local(Random::RangeFloat(-19, 19), Random::RangeFloat(-19, 19), Random::RangeFloat(-1.5f, 2.5f));
      BoxCollider box(0, 0x80, LocalToWorld(mesh->m_position, mesh->m_rotation, local), Turn(i % 2 == 0),
                      Size() * 0.6f);
      box.m_stamp = CollisionWorld::NextStamp();  // the triangles' once-per-query mark
      CollisionTriangle* got = nullptr;
      const bool overlap = mesh->Overlap(nullptr, &box, &got, 0xFFFF);
      std::vector<const CollisionTriangle*> overlapping;
      const Vector3 at = WorldToLocal(mesh->m_position, mesh->m_rotation, box.m_position);
      // The box edges are at most 1.8, so the radius stays below 1.6 and this below 2.6: the far <
      // 5 condition under it holds for each box here. The skip asks that all three corners be over
      // 20 units away, far more than the small triangles and the box can span.
      const float far = box.m_radius + 1.0f;
      for (const CollisionTriangle* t : mesh->GetTriangles()) {
        Vector3 p[3] = {*t->m_p0, *t->m_p1, *t->m_p2};
        // (Triangles plainly out of reach are skipped to keep the test quick.)
        if ((p[0] - at).LengthSquared() > 400.0f && (p[1] - at).LengthSquared() > 400.0f &&
            (p[2] - at).LengthSquared() > 400.0f && far < 5.0f)
          continue;
        // Each corner goes from mesh space through the world into the box's own space, where the
        // box is axis-aligned and its local minimum and maximum describe it fully.
        for (Vector3& v : p)
          v = WorldToLocal(box.m_position, box.m_rotation, LocalToWorld(mesh->m_position, mesh->m_rotation, v));
        if (TriangleBoxOverlap(p[0], p[1], p[2], box.m_localBoxMin, box.m_localBoxMax)) overlapping.push_back(t);
      }
      ASSERT_EQ(overlap, !overlapping.empty()) << mc.name << ", box " << i;
      if (overlap) {
        // Several triangles can overlap the box at once, so the one reported has to be among them
        // but need not be a particular one.
        EXPECT_NE(std::find(overlapping.begin(), overlapping.end(), got), overlapping.end()) << mc.name << ", box " << i;
        ++overlaps;
      } else {
        ++apart;
      }
    }
    // Both outcomes must be well represented among the 1000 boxes, or the agreement checked above
    // would say little.
    EXPECT_GT(overlaps, 200) << mc.name;
    EXPECT_GT(apart, 200) << mc.name;
  }
}

}  // namespace
