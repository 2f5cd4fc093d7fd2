// The crowd grouping: the link pool's capacities and list surgery, blob membership by distance,
// neighbour springs made once and snapped when stretched, steering that never overshoots, and the
// blob shadows' height scale, offset and turn to the ground.
#include <gtest/gtest.h>

#include <cmath>

#include "game/characters/AIBlackboard.h"
#include "game/characters/CharacterShadows.h"
#include "game/characters/CrowdLinkPool.h"
#include "tests/npcs/NpcFixture.h"

namespace npcs_test {
namespace {

TEST(CrowdLinkPool, TheTwoHundredFirstLinkIsRefusedAndFreedRecordsAreReusedFirst) {
  CrowdLinkPool pool;
  pool.Init();
  CrowdMember* a = pool.AddMember();
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < CrowdLinkPool::kLinkCapacity; ++i)
    ASSERT_NE(pool.Link(a, nullptr, 1, 0, 2, 1, nullptr, nullptr, 0), nullptr) << i;
  EXPECT_EQ(pool.Link(a, nullptr, 1, 0, 2, 1, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(pool.GetFreeLinks(), 0);
  // The most recently made link is at the head; unlinking it gives it back on top of the stack.
  CrowdLink* head = pool.GetActiveLinks();
  pool.Unlink(a->nodes);
  EXPECT_EQ(pool.GetFreeLinks(), 1);
  EXPECT_EQ(pool.Link(a, nullptr, 3, 0, 4, 1, nullptr, nullptr, 0), head);
  EXPECT_FLOAT_EQ(head->sq[2], 16.0f);
  pool.Clear();
  EXPECT_EQ(pool.GetFreeLinks(), CrowdLinkPool::kLinkCapacity);
  EXPECT_EQ(pool.GetFreeNodes(), CrowdLinkPool::kNodeCapacity);
  EXPECT_EQ(pool.GetFreeMembers(), CrowdLinkPool::kMemberCapacity);
}

TEST(CrowdLinkPool, UnlinkingRemovesBothEndsAndExhaustedNodesUndoTheLink) {
  CrowdLinkPool pool;
  pool.Init();
  CrowdMember* a = pool.AddMember();
  CrowdMember* b = pool.AddMember();
  CrowdMember* c = pool.AddMember();
  pool.Link(a, b, 5, 0, 5, 1, nullptr, nullptr, 1);
  pool.Link(a, c, 6, 0, 6, 1, nullptr, nullptr, 1);
  pool.Link(b, c, 7, 0, 7, 1, nullptr, nullptr, 1);
  pool.UnlinkAll(a);
  EXPECT_EQ(a->nodes, nullptr);
  ASSERT_NE(b->nodes, nullptr);
  EXPECT_EQ(b->nodes->next, nullptr);  // only the b-c link is left on b and c
  EXPECT_EQ(c->nodes->link, b->nodes->link);
  EXPECT_EQ(pool.GetFreeNodes(), CrowdLinkPool::kNodeCapacity - 2);
  // 398 ends left: 199 two-ended links fit, the 200th link has no link record left.
  int made = 0;
  while (pool.Link(b, c, 1, 0, 1, 1, nullptr, nullptr, 1)) ++made;
  EXPECT_EQ(made, CrowdLinkPool::kLinkCapacity - 1);
  pool.Clear();
  // Two ends per link: with 399 links' worth of ends gone, a two-ended link is undone whole.
  CrowdMember* d = pool.AddMember();
  CrowdMember* e = pool.AddMember();
  for (int i = 0; i < CrowdLinkPool::kNodeCapacity - 1; ++i) pool.Link(d, nullptr, 1, 0, 1, 1, nullptr, nullptr, 0);
  EXPECT_EQ(pool.GetFreeLinks(), 0);
  pool.Clear();
  for (int i = 0; i < CrowdLinkPool::kLinkCapacity - 1; ++i) pool.Link(d, e, 1, 0, 1, 1, nullptr, nullptr, 1);
  pool.Link(d, nullptr, 1, 0, 1, 1, nullptr, nullptr, 0);  // ends: 398 + 1 = 399 used, one left
  EXPECT_EQ(pool.GetFreeNodes(), 1);
  EXPECT_EQ(pool.GetFreeLinks(), 0);
  pool.Unlink(d->nodes);  // frees the one-ended link: 2 ends, 1 link free
  EXPECT_EQ(pool.GetFreeNodes(), 2);
  pool.Link(e, nullptr, 1, 0, 1, 1, nullptr, nullptr, 0);  // one end left, one link none
  EXPECT_EQ(pool.Link(d, e, 1, 0, 1, 1, nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(pool.GetFreeNodes(), 1);
}

class BlobTest : public NpcTest {
 protected:
  void SetUp() override {
    NpcTest::SetUp();
    // Its one attack reaches exactly 4: a hero link with no room between its lengths.
    LoadDefinitions(
        "object 30 WeaponDef \"Fists\"\n  AttackPool [\n    { id 0\n      AttackRange 4\n"
        "      AttackRangeMin 4\n    }\n  ]\nend\n" +
        NpcRecord(10, 1, "  Weapons [\n    { id 0\n      Weapon 30\n    }\n  ]\n"));
    MakeHero(Vector3(0, 0, 0));
  }
  void Init() {
    m_list.clear();
    for (auto& npc : m_npcs) m_list.push_back(npc.get());
    m_list.push_back(m_plain.get());
    BlobSystem::Get()->Init(g_hero, m_list);
  }
  std::vector<LevelObject*> m_list;
  std::unique_ptr<Character> m_plain = std::make_unique<Character>();
};

TEST_F(BlobTest, MembershipFollowsTheJoinAndLeaveDistancesAndOnlyNpcsTakePart) {
  ProbeNpc* near = MakeNpc(10, Vector3(30, 0, 0));
  ProbeNpc* far = MakeNpc(10, Vector3(45, 0, 0));
  Init();
  BlobSystem* blob = BlobSystem::Get();
  blob->Update(40);
  EXPECT_TRUE(near->GetBlackboard()->inBlob);
  EXPECT_FALSE(far->GetBlackboard()->inBlob);
  EXPECT_EQ(blob->GetMemberCount(), 1);  // the plain character never joins
  near->GetModelInstance().SetPosition(Vector3(45, 0, 0));
  blob->Update(40);
  EXPECT_TRUE(near->GetBlackboard()->inBlob);
  near->GetModelInstance().SetPosition(Vector3(51, 0, 0));
  blob->Update(40);
  EXPECT_FALSE(near->GetBlackboard()->inBlob);
  EXPECT_EQ(near->GetBlackboard()->memberIndex, -1);
  EXPECT_EQ(blob->GetGraph().GetActiveLinks(), nullptr);
  EXPECT_EQ(blob->GetGraph().GetFreeMembers(), CrowdLinkPool::kMemberCapacity);
}

TEST_F(BlobTest, NeighboursAreLinkedOnceAndTheLinkSnapsWhenStretched) {
  ProbeNpc* a = MakeNpc(10, Vector3(10, 0, 0));
  ProbeNpc* b = MakeNpc(10, Vector3(14, 0, 0));
  Init();
  BlobSystem* blob = BlobSystem::Get();
  auto neighbourLinks = [blob] {
    int n = 0;
    for (CrowdLink* l = blob->GetGraph().GetActiveLinks(); l; l = l->next) n += l->flag;
    return n;
  };
  blob->Update(40);
  EXPECT_EQ(neighbourLinks(), 1);
  blob->Update(40);
  EXPECT_EQ(neighbourLinks(), 1);
  // Radius of the 0.8 x 0.8 x 2 body: half its diagonal; the link holds up to both plus 5.
  const float r = 0.5f * Vector3(0.8f, 0.8f, 2.0f).Length();
  b->GetModelInstance().SetPosition(Vector3(10 + 2 * r + 4.9f, 0, 0));
  blob->Update(40);
  EXPECT_EQ(neighbourLinks(), 1);
  b->GetModelInstance().SetPosition(Vector3(10 + 2 * r + 5.1f, 0, 0));
  blob->Update(40);
  EXPECT_EQ(neighbourLinks(), 0);
  EXPECT_TRUE(a->GetBlackboard()->inBlob);
}

TEST_F(BlobTest, AHeroSpringWithoutRoomIsSkippedAndTheDirectionStaysFinite) {
  // Minimum and maximum attack range are both 4: the hero spring's rest equals its minimum.
  ProbeNpc* npc = MakeNpc(10, Vector3(3, 0, 0));
  Init();
  BlobSystem::Get()->Update(40);
  AIBlackboard* b = npc->GetBlackboard();
  ASSERT_TRUE(b->inBlob);
  b->ComputeDesiredDirection();
  EXPECT_TRUE(std::isfinite(b->desiredDirection.x) && std::isfinite(b->desiredDirection.y));
  EXPECT_EQ(b->desiredDirection.z, 0.0f);
}

TEST_F(BlobTest, SteeringTurnsAtTheTurnSpeedAndStopsOnTheDesiredDirection) {
  ProbeNpc* npc = MakeNpc(10, Vector3(3, 0, 0));  // TurnSpeed 3 rad/s
  AIBlackboard& b = npc->GetBrain()->GetBlackboard();
  b.desiredDirection = Vector3(0, 1, 0);
  b.SteerTowardsDesired(40);
  EXPECT_EQ(b.moveDirection.y, 1.0f);  // a zero direction takes the desired one at once
  b.moveDirection = Vector3(1, 0, 0);
  b.SteerTowardsDesired(100);  // 0.3 rad towards +y
  EXPECT_NEAR(b.moveDirection.x, std::cos(0.3f), 1e-5f);
  EXPECT_NEAR(b.moveDirection.y, std::sin(0.3f), 1e-5f);
  for (int i = 0; i < 10; ++i) b.SteerTowardsDesired(100);  // would pass +y: stops on it
  EXPECT_FLOAT_EQ(b.moveDirection.x, 0.0f);
  EXPECT_FLOAT_EQ(b.moveDirection.y, 1.0f);
  b.moveDirection = Vector3(1, 0, 0);
  b.desiredDirection = Vector3(0, -1, 0);
  b.SteerTowardsDesired(100);  // the other way round
  EXPECT_NEAR(b.moveDirection.y, -std::sin(0.3f), 1e-5f);
}

TEST_F(NpcTest, ShadowsShrinkWithHeightAndSitAboveTheGround) {
  CharacterShadows shadows;
  shadows.Allocate(2);
  shadows.m_show = true;
  shadows.SetShadow(0, 1, 0, Vector3(2, 2, 2), true, true);
  shadows.SetShadow(1, 0, 0, Vector3(1, 1, 1), false, true);  // no model: stays disabled
  EXPECT_TRUE(shadows.IsEnabled(0));
  EXPECT_FALSE(shadows.IsEnabled(1));
  const struct {
    float height;
    float scale;
  } cases[] = {{0.0f, 2.0f}, {2.0f, 1.5f}, {1.0f, 2.0f * 15.0f / 16.0f}, {3.0f, 1.0f}, {4.0f, 1.0f}, {10.0f, 1.0f}};
  for (const auto& c : cases) {
    const Vector3 character(5, 5, c.height);
    shadows.Place(Vector3(5, 5, 0), &character);
    EXPECT_NEAR(shadows.GetAppliedScale(0).x, c.scale, 1e-5f) << c.height;
  }
  shadows.Place(Vector3(1, 2, 3), nullptr);
  EXPECT_FLOAT_EQ(shadows.GetAppliedScale(0).x, 2.0f);
  EXPECT_FLOAT_EQ(shadows.GetGroundPoint().z, 3.15f);
  shadows.Update(40);
  EXPECT_FLOAT_EQ(shadows.GetInstance(0)->GetPosition().z, 3.15f);
  shadows.SetGroundNormal(Vector3(0, 0, 1));
  shadows.m_visible = false;  // hidden shadows are not moved
  shadows.Place(Vector3(9, 9, 9), nullptr);
  EXPECT_FLOAT_EQ(shadows.GetGroundPoint().x, 1.0f);
}

TEST_F(NpcTest, ShadowsTurnToEveryNewGroundAndKeepTheirScaleOnTheNode) {
  // The rotation a fresh set of shadows makes of a normal.
  auto rotationFor = [](const Vector3& n) {
    CharacterShadows fresh;
    fresh.SetGroundNormal(n);
    return fresh.GetRotation();
  };
  auto expectRotation = [](const Quaternion& a, const Quaternion& b) {
    EXPECT_TRUE(a == b) << a.x << " " << a.y << " " << a.z << " " << a.w << " against " << b.x << " " << b.y << " " << b.z << " " << b.w;
  };
  const Vector3 flat(0, 0, 1), slope(0.6f, 0.0f, 0.8f), other(0.0f, -0.6f, 0.8f);
  ASSERT_FALSE(rotationFor(slope) == Quaternion());
  CharacterShadows shadows;
  shadows.Allocate(1);
  shadows.m_show = true;
  shadows.SetShadow(0, 1, 0, Vector3(2, 2, 2), true, true);
  for (const Vector3& n : {slope, flat, slope, slope, other}) {
    shadows.SetGroundNormal(n);
    expectRotation(shadows.GetRotation(), rotationFor(n));
  }
  shadows.m_visible = false;  // hidden shadows keep their rotation
  shadows.SetGroundNormal(flat);
  expectRotation(shadows.GetRotation(), rotationFor(other));
  shadows.m_visible = true;
  for (const Vector3& n : {flat, slope}) {
    shadows.SetGroundNormal(n);
    expectRotation(shadows.GetRotation(), rotationFor(n));
  }
  // Allocating again starts from no rotation: the same ground as before turns them again.
  shadows.Allocate(1);
  shadows.m_show = true;
  shadows.SetShadow(0, 1, 0, Vector3(2, 2, 2), true, true);
  expectRotation(shadows.GetRotation(), Quaternion());
  shadows.SetGroundNormal(slope);
  expectRotation(shadows.GetRotation(), rotationFor(slope));

  // The node keeps the placed scale even when something else set it in between.
  const Vector3 feet(3, 4, 0);
  shadows.Place(feet, &feet);
  SceneNode* root = shadows.GetInstance(0)->GetModel()->GetNode(0);
  EXPECT_FLOAT_EQ(root->GetScale().x, 2.0f);
  root->SetScale(Vector3(1, 1, 1));  // as a model taken again from the cache comes
  shadows.Place(feet, &feet);
  EXPECT_FLOAT_EQ(root->GetScale().x, 2.0f);
  EXPECT_FLOAT_EQ(root->GetScale().z, 2.0f);
}

}  // namespace
}  // namespace npcs_test
