// The flat walk the collision world's queries must agree with: every mover in joining order,
// then the static leaf, each tested against the query's masks and ignore list.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "CollisionFixtures.h"
#include "core/Random.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"

namespace collision_test {

class FlatWorld {
 public:
  std::vector<Collider*> dynamic;  // joining order
  std::vector<Collider*> statics;  // registration order (one leaf)

  static bool Passes(const Collider* c, const CollisionQuery& q, const std::vector<Collider*>& ignored) {
    if (std::find(ignored.begin(), ignored.end(), c) != ignored.end()) return false;
    return c->m_active && (q.m_typeMask & c->m_type) && (q.m_surfaceMask & c->m_surfaceFlags);
  }
  static bool Within(const Vector3& a, const Vector3& b, float reach) {
    return std::fabs(a.x - b.x) < reach && std::fabs(a.y - b.y) < reach && std::fabs(a.z - b.z) < reach;
  }
  std::vector<Collider*> Order() const {
    std::vector<Collider*> all = dynamic;
    all.insert(all.end(), statics.begin(), statics.end());
    return all;
  }

  std::vector<Collider*> Sphere(const CollisionQuery& q) const {
    std::vector<Collider*> out;
    const bool stop = q.m_flags & CollisionQuery::kStopAtFirst;
    for (int part = 0; part < 2; ++part) {
      for (Collider* c : part ? statics : dynamic) {
        if (!Passes(c, q, q.m_ignore)) continue;
        const float reach = c->m_radius + q.m_radius;
        if (!Within(c->m_worldSphereCentre, q.m_centre, reach) ||
            (c->m_worldSphereCentre - q.m_centre).LengthSquared() >= reach * reach)
          continue;
        out.push_back(c);
        if (stop) return out;
      }
    }
    return out;
  }

  std::vector<CollisionCandidate> Overlap(CollisionQuery& q) const {
    std::vector<CollisionCandidate> out;
    Collider* s = q.m_queryCollider;
    const bool stop = q.m_flags & CollisionQuery::kStopAtFirst;
    for (Collider* k : Order()) {
      if (k == s || !Passes(k, q, q.m_ignore)) continue;
      if (!Within(s->m_worldSphereCentre, k->m_worldSphereCentre, s->m_radius + k->m_radius)) continue;
      CollisionTriangle* detail = nullptr;
      if (!s->Overlap(nullptr, k, (q.m_flags & CollisionQuery::kReportDetail) ? &detail : nullptr, q.m_surfaceMask))
        continue;
      out.push_back(CollisionCandidate{k, detail});
      if (stop) return out;
    }
    return out;
  }

  // The nearest hit; each part keeps its running hit, as the world's walks do.
  bool Ray(CollisionQuery& q, CollisionResult& out) const {
    out.m_nearest = nullptr;
    out.m_nearestDistanceSquared = 999999.0f;
    for (int part = 0; part < 2; ++part) {
      Vector3 hit;
      CollisionHitDetail detail;
      for (Collider* c : part ? statics : dynamic) {
        if (!Passes(c, q, q.m_ignore)) continue;
        q.m_stamp = CollisionWorld::NextStamp();
        if (!c->RayCast(q, hit, detail, q.m_surfaceMask)) continue;
        const float d2 = (hit - q.m_centre).LengthSquared();
        if (d2 >= out.m_nearestDistanceSquared) continue;
        out.m_nearestDistanceSquared = d2;
        out.m_nearest = c;
        out.m_hitPoint = hit;
        out.m_hitDetail = detail;
      }
    }
    return out.m_nearest != nullptr;
  }

  std::vector<Collider*> Contacts(const CollisionQuery& q) const {
    std::vector<Collider*> out;
    for (Collider* c : Order()) {
      if (!Passes(c, q, q.m_ignore)) continue;
      CollisionContact contact;
      if (c->CollectContact(q, contact)) out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // After a query: each ignored mover that was on is off while it runs and joins again at its
  // end, the last of the list first; one listed twice joins where it was first listed.
  void AfterQuery(const std::vector<Collider*>& ignored, const std::vector<uint8_t>& wasOn) {
    for (Collider* c : ignored) {
      auto it = std::find(dynamic.begin(), dynamic.end(), c);
      if (it != dynamic.end()) dynamic.erase(it);
    }
    for (size_t i = ignored.size(); i-- > 0;) {
      const bool first = std::find(ignored.begin(), ignored.end(), ignored[i]) == ignored.begin() + static_cast<std::ptrdiff_t>(i);
      if (first && wasOn[i] && !ignored[i]->m_static) dynamic.push_back(ignored[i]);
    }
  }
};

// What the random scenes stand on: a wide floor box and a block wall of the material, added to
// the world and listed as the flat walk's statics. The block serves for platforms too.
struct FlatScene {
  FlatScene(CollisionWorld* world, const char* wallMaterial) {
    floor = std::make_unique<BoxCollider>(0, 1, Vector3(0, 0, -1), Quaternion(), Vector3(400, 400, 2));
    block.Box(Vector3(-2, -2, -0.5f), Vector3(2, 2, 0.5f));
    wall = MakeMesh(block, wallMaterial, Vector3(5, 5, 1));
    world->AddCollider(floor.get());
    world->AddCollider(wall.get());
    flat.statics = {floor.get(), wall.get()};
  }
  std::unique_ptr<BoxCollider> floor;
  Soup block;
  std::unique_ptr<CollisionMesh> wall;
  FlatWorld flat;
};

// A random spot within +-spread on x and y, 0 to 3 up.
inline Vector3 RandomPlace(float spread) {
  return Vector3(Random::RangeFloat(-spread, spread), Random::RangeFloat(-spread, spread), Random::RangeFloat(0, 3));
}

}  // namespace collision_test
