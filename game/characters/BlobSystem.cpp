// The blob's membership and springs.
#include "game/characters/BlobSystem.h"

#include <new>

#include "game/characters/AIBlackboard.h"
#include "game/characters/CharacterProxy.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/characters/NpcBrain.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/NPCSpawnMgr.h"

namespace {
// Keeps the list of NPCs near the hero and the springs between them. Update rebuilds the list
// first, then links close neighbours by their index in that list, and finally removes breakable
// links that have grown too long. The list is cleared each time, but the blackboards remember
// membership and node, which lets an NPC keep its springs from step to step. Init supplies the
// hero and the characters; without a hero the list stays empty.
constexpr float kNeighbourDistanceSq = 25.0f;
constexpr float kNeighbourSlack = 5.0f;
constexpr float kHeroStrength = 10.0f;
constexpr float kProxyDistance = 6.0f;
constexpr float kProxyStrength = 4.0f;

// Half the diagonal of the collision box: a 2 x 2 x 1 box has a diagonal of 3 and so a radius of
// 1.5.
float BodyRadius(const Character& c) { return 0.5f * c.m_collisionSize.Length(); }

float DistanceSq(const Vector3& a, const Vector3& b) {
  const Vector3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

Vector3 PositionOf(const Character* c) {
  Vector3 p;
  if (c) c->GetCharacterPosition(p);
  return p;
}
}  // namespace

// Creates the system on first use and returns null if the allocation fails. Peek never creates
// one, and after Destroy the next call here starts a new system that needs Init again.
BlobSystem* BlobSystem::Get() {
  if (!s_instance) s_instance = new (std::nothrow) BlobSystem();
  return s_instance;
}

BlobSystem* BlobSystem::Peek() { return s_instance; }

void BlobSystem::Destroy() {
  if (s_instance) s_instance->Shutdown();
  delete s_instance;
  s_instance = nullptr;
}

BlobSystem::BlobSystem() {
  m_members.reserve(kMaxMembers);
  m_graph.Init();
}

void BlobSystem::Init(MainCharacter* hero, const std::vector<LevelObject*>& characters) {
  m_hero = hero;
  m_characters = characters;
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  m_characterCount = spawns && spawns->IsInitialised() ? spawns->GetCharacterCountAtInit()
                                                      : static_cast<int32_t>(characters.size());
  // The spawn manager's count may exceed the list passed in, so it is capped: 12 against a list of
  // 10 becomes 10.
  if (m_characterCount > static_cast<int32_t>(characters.size())) m_characterCount = static_cast<int32_t>(characters.size());
  m_joinRadiusSq = kJoinRadiusSq;
  m_leaveRadiusSq = kLeaveRadiusSq;
  CameraMgr* camera = CameraMgr::PeekInstance();
  m_cameraProxy = camera ? camera->GetCameraProxy() : nullptr;
  m_graph.Init();
  m_members.clear();
  m_initialised = true;
}

void BlobSystem::Update(int32_t dtMs) {
  (void)dtMs;
  RebuildMembership();
  LinkNeighbours();
  DropLongLinks();
}

void BlobSystem::Shutdown() {
  // The characters may be gone already: their blackboards forget their nodes when they find no
  // blob system.
  m_graph.Destroy();
  m_hero = nullptr;
  m_cameraProxy = nullptr;
  m_characters.clear();
  m_members.clear();
  m_initialised = false;
}

// Level characters come first and pooled NPCs after them, and memberIndex follows that order. An
// index therefore holds only until the next rebuild.
void BlobSystem::RebuildMembership() {
  m_members.clear();
  if (!m_hero) return;
  if (!m_graph.IsInitialised()) m_graph.Init();
  float hero[3];
  m_hero->GetPosition(hero);
  for (int32_t i = 0; i < m_characterCount && i < static_cast<int32_t>(m_characters.size()); ++i)
    UpdateMember(m_characters[static_cast<size_t>(i)], hero);
  if (NPCSpawnMgr* spawns = NPCSpawnMgr::Peek()) {
    NpcPool& pool = spawns->GetNpcPool();
    for (int32_t i = pool.GetLowest(); i >= 0 && i <= pool.GetHighest(); ++i) {
      if (pool.IsUsed(i)) UpdateMember(pool.Item(i), hero);
    }
  }
}

// Joining and leaving use different distances so that an NPC near the edge does not flicker in and
// out. At 45 units the squared distance is 2025: a current member stays because that is below
// 2500, but a newcomer is refused because it is not below 1600.
void BlobSystem::UpdateMember(LevelObject* object, const float (&hero)[3]) {
  if (!object) return;
  // This cast is unchecked, so the lists may hold only characters. The kind test that follows is
  // what permits the later cast to Npc.
  Character* c = static_cast<Character*>(object);
  // Bosses and other characters without a brain have no blackboard to fill.
  if (c->GetKind() != Character::kKindNpc || !c->IsEnabled() || c->m_dead) return;
  Npc* npc = static_cast<Npc*>(c);
  AIBlackboard* b = npc->GetBlackboard();
  if (!b) return;
  float p[3];
  object->GetPosition(p);
  const float dx = p[0] - hero[0], dy = p[1] - hero[1], dz = p[2] - hero[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  if (b->inBlob) {
    if (d2 < m_leaveRadiusSq && m_members.size() < kMaxMembers) {
      // The index is taken before the push, so it equals the position the blackboard is about to
      // get.
      b->memberIndex = static_cast<int32_t>(m_members.size());
      m_members.push_back(b);
    } else {
      // The node is released while the blackboard still points to it; ClearMembership then drops
      // the pointer.
      b->ReleaseNode();
      b->ClearMembership();
    }
    return;
  }
  if (d2 >= m_joinRadiusSq || m_graph.GetFreeMembers() < 1) return;
  CrowdMember* node = m_graph.AddMember();
  if (!node) return;
  b->memberIndex = static_cast<int32_t>(m_members.size());
  m_members.push_back(b);
  b->node = node;
  b->inBlob = true;
  const WeaponSets& sets = npc->GetWeaponSets();
  // The hero spring uses the middle of the weapons' preferred range: a range of 4 to 10 gives 7,
  // with 4 as the minimum. Its outer distance of 50 is the root of the squared leave radius.
  const float maxRange = sets.GetPreferredRangeMax(), minRange = sets.GetPreferredRangeMin();
  const float leave = 50.0f;
  m_graph.Link(node, nullptr, (maxRange + minRange) * 0.5f, minRange, leave, kHeroStrength, npc, m_hero, 0);
  m_graph.Link(node, nullptr, kProxyDistance, 0.0f, kProxyDistance, kProxyStrength, npc, m_cameraProxy, 0);
}

// Visits each pair once by pairing a member only with later ones: three members give 0-1, 0-2 and
// 1-2. Pairs that already share a link are skipped, otherwise every step would add another spring
// between the same two NPCs.
void BlobSystem::LinkNeighbours() {
  const size_t count = m_members.size();
  for (size_t i = 0; i < count; ++i) {
    AIBlackboard* a = m_members[i];
    // The marks belong to the current member alone, so they are cleared before its links are
    // walked.
    for (size_t k = 0; k < count; ++k) m_linked[k] = 0;
    for (CrowdNode* n = a->node ? a->node->nodes : nullptr; n; n = n->next) {
      const CrowdLink* link = n->link;
      if (!link || !link->a || !link->b) continue;
      // Links to the hero or the camera's proxy are no neighbour links, and the cast to Npc below
      // needs both ends to be NPCs.
      if (link->a->GetKind() != Character::kKindNpc || link->b->GetKind() != Character::kKindNpc) continue;
      // The member may be at either end of the link, so the other end is whichever is not its
      // owner.
      Character* other = link->a == a->owner ? link->b : link->a;
      AIBlackboard* ob = static_cast<Npc*>(other)->GetBlackboard();
      if (ob && ob->memberIndex >= 0 && static_cast<size_t>(ob->memberIndex) < count) m_linked[ob->memberIndex] = 1;
    }
    const Vector3 pa = PositionOf(a->owner);
    for (size_t j = i + 1; j < count; ++j) {
      if (m_linked[j]) continue;
      AIBlackboard* b = m_members[j];
      if (DistanceSq(pa, PositionOf(b->owner)) >= kNeighbourDistanceSq) continue;
      // Without a free link no further pair can be joined, so the whole pass ends; the next step
      // tries again.
      if (m_graph.GetFreeLinks() < 1) return;
      // Two NPCs of radius 1.5 get a distance of 8. The slack equals the 5 units within which
      // neighbours are linked, so the spring's length exceeds that distance by both radii.
      const float r = BodyRadius(*a->owner) + BodyRadius(*b->owner) + kNeighbourSlack;
      m_graph.Link(a->node, b->node, r, 0.0f, r, 1.0f, a->owner, b->owner, 1);
    }
  }
}

void BlobSystem::DropLongLinks() {
  CrowdLink* link = m_graph.GetActiveLinks();
  while (link) {
    // The successor is read first because Unlink takes the current link out of the list being
    // walked.
    CrowdLink* next = link->next;
    if (link->flag && link->a && link->b && DistanceSq(PositionOf(link->a), PositionOf(link->b)) >= link->sq[2]) {
      m_graph.Unlink(link->node);
    }
    link = next;
  }
}
