// The blackboard's spring sum and steering.
#include "game/characters/AIBlackboard.h"

#include <cmath>

#include "game/characters/BlobSystem.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"

namespace {
// Works out where an NPC should move within its crowd and turns its move direction that way. Each
// link of its crowd node acts as a spring that pulls towards or pushes away from the character at
// the other end, and the normalised sum becomes the desired direction. Steering then turns the
// move direction towards it at the NPC's turn speed, so the sum can be refreshed less often than
// the steering runs. Bind must come first, since without an owner no direction is computed.
constexpr float kSameDirection = 5e-05f;

// The quarter turn about z: rows (0, 1, 0), (-1, 0, 0), (0, 0, 1).
Vector3 Side(const Vector3& v) { return Vector3(-v.y, v.x, v.z); }
}  // namespace

void AIBlackboard::Bind(Npc* npc) {
  owner = npc;
  // Kept so that ReleaseNode can tell whether the live blob system is still the one this node
  // belongs to.
  blobSystem = BlobSystem::Get();
}

void AIBlackboard::ReleaseNode() {
  if (!node) return;
  // A blob system shut down at level end took its graph with it.
  BlobSystem* blob = BlobSystem::Peek();
  if (blob && blob == blobSystem && blob->GetGraph().IsInitialised()) {
    blob->GetGraph().UnlinkAll(node);
    blob->GetGraph().RemoveMember(node, true);
  }
  // Dropped in either case, so a second call does nothing.
  node = nullptr;
}

void AIBlackboard::ComputeDesiredDirection() {
  if (!owner) return;
  Vector3 p;
  owner->GetCharacterPosition(p);
  const bool flying = owner->IsFlying();
  float sumX = 0.0f, sumY = 0.0f;
  for (CrowdNode* n = node ? node->nodes : nullptr; n; n = n->next) {
    const CrowdLink* link = n->link;
    if (!link) continue;
    Character* o = link->a;
    if (!o || o->GetClassId() == MainCharacter::kRecordType || o == owner) o = link->b;
    if (!o) continue;
    const bool hero = o->GetKind() == Character::kKindHero;
    const bool otherFlying = o->GetKind() == Character::kKindNpc && static_cast<Npc*>(o)->IsFlying();
    // Flyers and walkers ignore each other, but the hero counts for both.
    if (!hero && otherFlying != flying) continue;
    Vector3 q;
    o->GetCharacterPosition(q);
    const float rest = link->dist[0], minimum = link->dist[1], maximum = link->dist[2];
    float v = (p - q).Length();
    // Clamping caps the pull at the link's weight. With rest 4, minimum 2 and maximum 8, a
    // distance of 10 counts as 8 and pulls with 4/4 of the weight, while 3 pushes with 1/2.
    v = v < minimum ? minimum : (v > maximum ? maximum : v);
    Vector3 direction;
    float amount, range;
    if (v > rest) {
      direction = q - p;
      amount = v - rest;
      range = maximum - rest;
    } else {
      direction = p - q;
      amount = rest - v;
      range = rest - minimum;
    }
    // A spring with no room between its lengths has no pull to give (and would divide 0 by 0).
    if (!(range > 0.0f)) continue;
    const float length = direction.Length();
    if (length > 0.0f) direction = direction * (1.0f / length);
    const float k = link->weight * amount / range;
    sumX += direction.x * k;
    sumY += direction.y * k;
  }
  const float planar = std::sqrt(sumX * sumX + sumY * sumY);
  // Springs that cancel out leave a zero direction.
  if (planar > 0.0f) {
    sumX /= planar;
    sumY /= planar;
  }
  if (!flying) {
    desiredDirection = Vector3(sumX, sumY, 0.0f);
    return;
  }
  Vector3 hero;
  if (MainCharacter* h = blobSystem ? blobSystem->GetHero() : nullptr) h->GetCharacterPosition(hero);
  const float l = (hero - p).Length();
  // The planar part is scaled by the distance to the hero, so a far flyer climbs gently: distance
  // 10 and 2 of missing height give about (0.98, 0, 0.20) along x.
  Vector3 d(sumX * l, sumY * l, hero.z + owner->GetFlyingDistance() - p.z);
  const float length = d.Length();
  desiredDirection = length > 0.0f ? d * (1.0f / length) : d;
}

void AIBlackboard::SteerTowardsDesired(int32_t dtMs) {
  const Vector3 diff = moveDirection - desiredDirection;
  if (std::fabs(diff.x) <= kSameDirection && std::fabs(diff.y) <= kSameDirection && std::fabs(diff.z) <= kSameDirection)
    return;
  // A zero vector cannot be turned, so the first direction is taken over whole.
  if (moveDirection.x == 0.0f && moveDirection.y == 0.0f && moveDirection.z == 0.0f) {
    moveDirection = desiredDirection;
    return;
  }
  float s = owner ? owner->GetNpcDef().m_turnSpeed : 0.0f;
  const float before = Side(moveDirection).Dot(desiredDirection);
  if (before < 0.0f) s = -s;
  const float angle = s * static_cast<float>(dtMs) * 0.001f;
  const float c = std::cos(angle), sn = std::sin(angle);
  // Row vector times rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1).
  Vector3 turned(moveDirection.x * c - moveDirection.y * sn, moveDirection.x * sn + moveDirection.y * c, 0.0f);
  const float after = Side(turned).Dot(desiredDirection);
  // A change of side means the step went past the goal, so it lands on it exactly: a 0.1 rad step
  // towards a goal 0.05 rad away would otherwise swing back and forth.
  if ((before < 0.0f) != (after < 0.0f)) {
    turned.x = desiredDirection.x;
    turned.y = desiredDirection.y;
  }
  // Height is not turned gradually but taken over at once.
  turned.z = desiredDirection.z;
  moveDirection = turned;
}
