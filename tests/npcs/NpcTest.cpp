// The NPC itself: health scaled by difficulty, the reaction attack after repeated hits, the wart
// timeline and its burst into a pooled NPC (waiting while the pool is full), and parasites taking
// the nearest free point of their host.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "game/application/Achievements.h"
#include "game/characters/CharacterShadows.h"
#include "game/characters/HitComputation.h"
#include "game/characters/AIBlackboard.h"
#include "game/level/BoxVolume.h"
#include "core/Stream.h"
#include "game/level/DinamicModelMgr.h"
#include "scene/AnimatedModel.h"
#include "tests/npcs/NpcFixture.h"

namespace npcs_test {
namespace {

class NpcBehaviourTest : public NpcTest {
 protected:
  void SetUp() override {
    NpcTest::SetUp();
    LoadDefinitions(NpcRecord(10, 1, "  EnableReactionAttack true\n  ReactionAttackNumHits 3\n  ReactionAttackTime 1000\n") +
                    NpcRecord(20, 1, "  EnableWarts true\n  WartNpc 21\n  WartModel { id 0\n    Model 1\n  }\n") + NpcRecord(21, 1) +
                    NpcRecord(22, 1));
    MakeHero(Vector3(0, 30, 0));
    Box(Vector3(0, 0, -0.5f), Vector3(100, 100, 1));
    Build();
  }
  void TearDown() override {
    DinamicModelMgr::Destroy();
    NpcTest::TearDown();
  }
  // An NPC standing on the floor.
  ProbeNpc* Stand(int32_t def, const Vector3& at, int32_t model = 1) {
    Def(def)->m_model.m_modelId = model;
    ProbeNpc* npc = MakeNpc(def, at);
    if (AnimatedModel* m = npc->GetModelInstance().GetModel()) m->UpdateDummyOffsets();
    npc->GetMovementController().DropToGround();
    return npc;
  }
};

TEST_F(NpcBehaviourTest, HealthIsScaledByTheDifficultysNpcHpMod) {
  for (const auto& c : {std::pair<int32_t, float>{0, 50.0f}, {1, 100.0f}, {2, 100.0f}}) {
    g_difficulty = c.first;  // rows: 0.5, 1; no third row gives the neutral 1
    ProbeNpc* npc = MakeNpc(10, Vector3());
    EXPECT_FLOAT_EQ(npc->m_health, c.second) << c.first;
    EXPECT_FLOAT_EQ(npc->GetMaxHealth(), 100.0f);
  }
}

TEST_F(NpcBehaviourTest, ThreeHitsWithinTheReactionTimeAnswerWithTheReactionAttack) {
  ProbeNpc* npc = Stand(10, Vector3(0, 0, 0));
  ASSERT_TRUE(npc->GetMovementController().IsGrounded());
  for (int i = 0; i < 3; ++i) {
    npc->CountHurt(g_hero, 1.0f);
    for (int s = 0; s < 10; ++s) npc->Update(40);  // 400 ms apart
  }
  EXPECT_TRUE(npc->Took(Npc::kLabelReaction));
  EXPECT_EQ(npc->GetReactionCount(), 0);
  npc->m_labels.clear();
  for (int i = 0; i < 3; ++i) {
    npc->CountHurt(g_hero, 1.0f);
    for (int s = 0; s < 26; ++s) npc->Update(40);  // 1040 ms apart: each hit starts a new series
  }
  EXPECT_FALSE(npc->Took(Npc::kLabelReaction));
}

TEST_F(NpcBehaviourTest, WartsShakeThenBurstIntoAPooledNpcAndWaitForAFreeOne) {
  NPCSpawnMgr* spawns = NPCSpawnMgr::Get();
  ProbeNpc* npc = Stand(20, Vector3(0, 0, 0), 2);
  npc->AddWart();
  npc->AddWart();
  npc->AddWart();  // the model has two wart points
  EXPECT_EQ(npc->GetWartCount(), 2);
  npc->SetWartTimer(1560);
  npc->Update(40);
  EXPECT_TRUE(npc->Took(Npc::kLabelWartShake));
  // No free pool NPC: the burst waits and tries again next step.
  std::vector<int32_t> taken;
  for (int32_t slot; (slot = spawns->GetNpcPool().Take()) >= 0;) taken.push_back(slot);
  npc->SetWartTimer(2000);
  npc->Update(40);
  EXPECT_EQ(npc->GetWartCount(), 2);
  EXPECT_EQ(npc->GetWartTimer(), 2040);
  spawns->GetNpcPool().Free(taken.back());
  npc->SetWartTimer(2000);
  npc->Update(40);
  EXPECT_EQ(npc->GetWartTimer(), 1740);
  EXPECT_EQ(npc->GetWartCount(), 1);
  Npc* born = spawns->GetNpcPool().Item(taken.back());
  EXPECT_TRUE(spawns->GetNpcPool().IsUsed(taken.back()));
  EXPECT_TRUE(born->IsSpawnedFromWart());
  EXPECT_EQ(born->GetDefinition(), Def(21));
  ASSERT_EQ(spawns->GetReleaseQueue().size(), 1u);
  // Launched along the wart's facing in an arc of 1000 ms over 4 units that peaks 2 units up.
  const MotionState& launch = born->GetMotionState();
  EXPECT_EQ(launch.m_impulseTimeLeft, 1000);
  EXPECT_FLOAT_EQ(launch.m_verticalSpeed, 8.0f);
  EXPECT_FLOAT_EQ(launch.m_verticalAcceleration, -16.0f);
  EXPECT_FLOAT_EQ(launch.m_verticalSpeed * launch.m_verticalSpeed / (-2.0f * launch.m_verticalAcceleration), 2.0f);
  // Once the wart NPC is disabled the manager gives it back to the pool.
  born->SetEnabled(false);
  spawns->Update(40);
  EXPECT_FALSE(spawns->GetNpcPool().IsUsed(taken.back()));
}

TEST_F(NpcBehaviourTest, ParasitesTakeTheNearestFreePointAndDieWhenHurt) {
  ProbeNpc* host = Stand(22, Vector3(0, 0, 0), 2);
  ProbeNpc* first = Stand(21, Vector3(-1.5f, 0, 1));
  ProbeNpc* second = Stand(21, Vector3(-1.5f, 0, 1));
  ProbeNpc* third = Stand(21, Vector3(-1.5f, 0, 1));
  ASSERT_TRUE(first->AttachAsParasite(host, 20.0f, 5.0f));
  EXPECT_EQ(first->GetHostDummy(), 1);  // "Dummy_Parasite2" at x -2 is nearer
  EXPECT_TRUE(first->Took(Npc::kLabelParasite));
  EXPECT_FALSE(first->GetBrain()->IsEnabled());
  ASSERT_TRUE(second->AttachAsParasite(host, 20.0f, 5.0f));
  EXPECT_EQ(second->GetHostDummy(), 0);
  EXPECT_FALSE(third->AttachAsParasite(host, 20.0f, 5.0f));  // no free point
  EXPECT_EQ(third->GetHost(), nullptr);
  EXPECT_EQ(Npc::GetHostSlows().size(), 2u);
  ASSERT_EQ(host->m_parasites.size(), 2u);  // the host drains and slows by its own list
  EXPECT_EQ(host->m_parasites[0].source, first);
  EXPECT_FLOAT_EQ(host->m_parasites[0].speedReduction, 20.0f);
  first->Update(40);  // it rides its point
  Vector3 p;
  first->GetCharacterPosition(p);
  EXPECT_NEAR(p.x, -2.0f, 1e-4f);
  first->CountHurt(g_hero, 1.0f);
  EXPECT_EQ(first->GetHost(), nullptr);
  EXPECT_TRUE(first->m_dead);
  EXPECT_EQ(Npc::GetHostSlows().size(), 1u);
  ASSERT_EQ(host->m_parasites.size(), 1u);
  EXPECT_EQ(host->m_parasites[0].source, second);
  ASSERT_TRUE(third->AttachAsParasite(host, 20.0f, 5.0f));  // the freed point is taken again
  EXPECT_EQ(third->GetHostDummy(), 1);

  // The host's death is a character's death too: its body stops colliding and its parasites
  // let go.
  host->Die(0);
  EXPECT_TRUE(host->m_dead);
  EXPECT_TRUE(host->m_parasites.empty());
  EXPECT_EQ(second->GetHost(), nullptr);
  EXPECT_EQ(third->GetHost(), nullptr);
  if (BoxCollider* body = host->GetMovementController().GetBodyCollider()) EXPECT_EQ(body->m_active, 0);
}

TEST_F(NpcBehaviourTest, TheStepRunsTheModelObjectsEffectsAndMovesOnceFrostHasSlowedIt) {
  ProbeNpc* npc = Stand(20, Vector3(0, 0, 0));
  SceneNode* root = npc->GetModelInstance().GetModel()->GetNode(0);
  // Hit effects whose emitters are gone give their slots back.
  for (int32_t i = 0; i < ModelObject::kEffectCapacity; ++i) npc->AttachEffect(1000 + i, root);
  npc->Update(40);
  EXPECT_EQ(npc->GetEffectCount(), 0);
  Vector3 at;
  npc->GetCharacterPosition(at);
  npc->StartMove(at, at + Vector3(1, 0, 0), 200, 0, 0);
  for (int i = 0; i < 6; ++i) npc->Update(40);
  EXPECT_EQ(npc->GetMoveMode(), ModelObject::kMoveNone);

  // Frost slows the NPC's whole step: its wart timer grows by half the step.
  Def(20)->m_affectedByFrost = true;
  npc->m_frostTime = 1000;
  npc->m_frostFactor = 0.5f;
  npc->SetWartTimer(0);
  npc->Update(100);
  EXPECT_EQ(npc->m_frostTime, 900);
  EXPECT_EQ(npc->GetWartTimer(), 50);
  // A stunned NPC skips the model object's step.
  npc->m_stunTime = 500;
  npc->AttachEffect(2000, root);
  npc->Update(40);
  EXPECT_EQ(npc->GetEffectCount(), 1);
}

TEST_F(NpcBehaviourTest, ACheckpointLoadRevivesADeadNpcWithItsBodyColliding) {
  ProbeNpc* npc = Stand(22, Vector3(0, 0, 0));
  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(npc->SaveState(out));
  npc->TakeHit(g_hero, 1000.0f, true);
  ASSERT_TRUE(npc->m_dead);
  BoxCollider* body = npc->GetMovementController().GetBodyCollider();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->m_active, 0);
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, out.Tell(), out.Data());
  ASSERT_TRUE(npc->LoadState(in));
  EXPECT_FALSE(npc->m_dead);
  EXPECT_EQ(body->m_active, 1);
  EXPECT_FLOAT_EQ(npc->m_health, npc->GetMaxHealth());
  EXPECT_TRUE(npc->Took(Npc::kLabelAlive));
}

// The definition makes the NPC: model, body, health, shadows and drops from its keys, team 1
// with team 0 as friends, and its script hooks run as the NPC starts, lives and is hurt.
class DefinedNpcTest : public NpcTest {
 protected:
  void SetUp() override {
    NpcTest::SetUp();
    LoadDefinitions(NpcRecord(30, 1,
                              "  ShadowModel 1\n  ShadowScale 2 3 1\n  FShadowModel 1\n  FShadowScale 4 4 1\n"
                              "  Orbs [\n    { id 0\n      Type 7\n      Quantity 3\n    }\n"
                              "    { id 1\n      Type 8\n      Quantity 1\n    }\n  ]\n"
                              "  EnableOnInitScript true\n  EnableOnHurtScript true\n  EnableWhileIsScript true\n"
                              "  OnInit \"function N30_OnInit() inits = (inits or 0) + 1 end\"\n"
                              "  OnHurt \"function N30_OnHurt() hurts = (hurts or 0) + 1 end\"\n"
                              "  WhileIs \"function N30_WhileIs() whiles = (whiles or 0) + 1 end\"\n"));
    MakeHero(Vector3(0, 30, 0));
    Box(Vector3(0, 0, -0.5f), Vector3(100, 100, 1));
    Build();
  }
  void TearDown() override {
    ClearAchievements();
    NpcTest::TearDown();
  }
  double Global(const char* name) {
    lua_State* L = m_scripts.GetState();
    lua_getglobal(L, name);
    const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    return value;
  }
};

TEST_F(DefinedNpcTest, TheDefinitionGivesBodyHealthShadowsDropsTeamsAndHooks) {
  ProbeNpc* npc = MakeNpc(30, Vector3());
  EXPECT_EQ(npc->GetDefinition(), Def(30));
  EXPECT_NE(npc->GetModelInstance().GetModel(), nullptr);  // "Model" 1
  EXPECT_EQ(npc->m_collisionSize, Vector3(0.8f, 0.8f, 2.0f));
  EXPECT_FLOAT_EQ(npc->GetMaxHealth(), 100.0f);
  EXPECT_FLOAT_EQ(npc->GetNpcDef().m_turnSpeed, 3.0f);  // 171.9 degrees a second
  EXPECT_EQ(npc->m_team, 1);
  EXPECT_TRUE(npc->IsFriendOf(g_hero));  // team 0 is every NPC's friend
  ASSERT_EQ(npc->GetDrops().size(), 2u);
  EXPECT_EQ(npc->GetDrops()[0].type, 7);
  EXPECT_EQ(npc->GetDrops()[0].quantity, 3);
  EXPECT_EQ(npc->GetDrops()[1].type, 8);
  const CharacterShadows& shadows = npc->GetShadows();
  EXPECT_TRUE(shadows.IsEnabled(0));
  EXPECT_EQ(shadows.GetScale(0), Vector3(2, 3, 1));
  EXPECT_FALSE(shadows.IsEnabled(1));  // shown only while it may be finished
  EXPECT_EQ(shadows.GetScale(1), Vector3(4, 4, 1));

  npc->Update(40);
  npc->Update(40);
  EXPECT_EQ(Global("inits"), 1.0);
  EXPECT_EQ(Global("whiles"), 2.0);
  npc->CountHurt(g_hero, 1.0f);
  EXPECT_EQ(Global("hurts"), 1.0);
}

TEST_F(DefinedNpcTest, AKilledNpcsShadowsHideAndStayHiddenWhereItLies) {
  ProbeNpc* npc = MakeNpc(30, Vector3());
  npc->GetMovementController().DropToGround();
  ModelInstance* shadow = npc->GetShadows().GetInstance(0);
  ASSERT_NE(shadow, nullptr);
  for (int i = 0; i < 3; ++i) npc->Update(40);
  ASSERT_TRUE(shadow->IsVisible()) << "the living NPC's shadow shows on the floor";
  npc->TakeHit(g_hero, 1000.0f, true);
  ASSERT_TRUE(npc->m_dead);
  EXPECT_FALSE(shadow->IsVisible());
  // The movement still finds the floor under the body in the steps that follow.
  for (int i = 0; i < 5; ++i) npc->Update(40);
  EXPECT_FALSE(shadow->IsVisible()) << "the body's shadow stays hidden";
  EXPECT_FALSE(npc->GetShadows().IsEnabled(1)) << "no finishing-move ring either";
}

TEST_F(DefinedNpcTest, KillsAreCountedByTheirSourceWithTheDefinitionsId) {
  auto* any = new AchievementDef();  // the achievement list owns it
  any->type = 1;
  any->counter = 10;
  any->npcDef = 30;
  any->specialAttack = -1;
  any->startLevelIndex = -1;
  auto* ridden = new AchievementDef();
  ridden->type = 2;
  ridden->counter = 10;
  ridden->npcDef = -1;
  ridden->specialAttack = -1;
  ridden->startLevelIndex = -1;
  struct Case {
    int32_t kind;
    int32_t anyProgress, riddenProgress;
  };
  // No recorded source counts nothing; the hero's blow counts; riding damage counts as no attacker.
  for (const Case& c : {Case{-1, 0, 0}, Case{0, 1, 0}, Case{1, 2, 1}}) {
    ProbeNpc* npc = MakeNpc(30, Vector3());
    g_killKind = c.kind;
    npc->TakeHit(nullptr, 1000.0f, true);
    g_killKind = -1;
    EXPECT_TRUE(npc->m_dead) << c.kind;
    EXPECT_EQ(any->progress, c.anyProgress) << c.kind;
    EXPECT_EQ(ridden->progress, c.riddenProgress) << c.kind;
  }
}

// A flying NPC keeps to the first box volume that held it and its springs lift it towards its
// flying height over the hero.
TEST_F(NpcTest, AFlyingNpcStaysInItsBoxAndClimbsToItsFlyingHeight) {
  LoadDefinitions(R"(struct 1000 PlacementData
  vec3 Position
end
struct 1206 VolumeSize
  vec3 Size
end
class 235 BoxVolume
  block Position PlacementData
  block CollisionData VolumeSize
end
object 40 BoxVolume "Sky"
  Position { id 0
    Position 0 0 5
  }
  CollisionData { id 0
    Size 10 10 10
  }
end
)" + NpcRecord(31, 1, "  Flying true\n  FlyingDistance 4\n") + NpcRecord(32, 1));
  for (int32_t i = 0; i < m_level->File().GetObjectCount(); ++i) {
    LevelNode* node = m_level->File().GetObjectNode(i);
    if (node->m_classId != BoxVolume::kRecordType) continue;
    auto* box = new BoxVolume();
    box->Load(*node);
    ObjectTable<BoxVolume>::GetOrCreate()->Add(box, node->m_id);
  }
  BoxVolume::LinkAll();
  MakeHero(Vector3(0, 3, 0));
  ProbeNpc* flyer = MakeNpc(31, Vector3());
  flyer->SetSpawnPosition(Vector3(1, 0, 2));
  ProbeNpc* walker = MakeNpc(32, Vector3());
  EXPECT_TRUE(flyer->IsFlying());
  EXPECT_EQ(flyer->GetMovementController().GetMode(), MovementController::kModeFlying);
  EXPECT_EQ(flyer->GetFlyingArea(), ObjectTable<BoxVolume>::Get()->Find(40));
  EXPECT_EQ(walker->GetMovementController().GetMode(), MovementController::kModeGround);
  EXPECT_EQ(walker->GetFlyingArea(), nullptr);

  flyer->Update(40);
  Vector3 inside;
  flyer->GetCharacterPosition(inside);
  flyer->GetModelInstance().SetPosition(Vector3(20, 0, 2));  // out of the box
  flyer->Update(40);
  Vector3 back;
  flyer->GetCharacterPosition(back);
  EXPECT_LT((back - inside).Length(), 0.5f);

  std::vector<LevelObject*> list = {flyer};
  BlobSystem::Get()->Init(g_hero, list);
  BlobSystem::Get()->Update(40);
  AIBlackboard* b = flyer->GetBlackboard();
  ASSERT_TRUE(b->inBlob);
  b->ComputeDesiredDirection();
  EXPECT_GT(b->desiredDirection.z, 0.0f);  // below 0 + 4 over the hero
  ObjectTable<BoxVolume>::DestroyInstance();
}

}  // namespace
}  // namespace npcs_test
