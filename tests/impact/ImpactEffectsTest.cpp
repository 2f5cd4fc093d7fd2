// Impact effects: what a spawn creates and records, the two switches, spawning at a model's
// dummy, and impact definitions read and linked through the real level file and factory.
#include <gtest/gtest.h>

#include <cmath>

#include "game/application/ImpactEffects.h"
#include "game/level/ModelInstance.h"
#include "game/level/ParticleEmitter.h"
#include "scene/StaticModel.h"
#include "tests/impact/ImpactFixture.h"

namespace impact_test {
namespace {

constexpr int32_t kLight = 10, kQuickLight = 11, kEmitter = 20;
// One impact has all three parts, one just a model, one just a light, and the last names its
// emitter and light the wrong way round.
constexpr int32_t kFull = 30, kModelOnly = 31, kLightOnly = 32, kWrongKind = 33;

class ImpactTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    LevelBuilder level;
    // The fade-in of 300 ms matters later: a spawned impact light takes it as its lifetime. The
    // quick light has none, for the case where that value would be 0.
    level.Add(54, kLight, LightFields(true, 300, 100, 0xFF808080u, 2.0f));
    level.Add(54, kQuickLight, LightFields(true, 0, 0, 0xFFFFFFFFu, 1.0f));
    level.Add(92, kEmitter, EmitterFields(true, 12, 0.0f, 3, 30, 30, 40));
    level.Add(155, kFull, ImpactFields(kSparkModel, -1, kEmitter, kLight));
    level.Add(155, kModelOnly, ImpactFields(kFlashModel, 4, -1, -1));
    level.Add(155, kLightOnly, ImpactFields(0, -1, -1, kQuickLight));
    // Both ids exist in the level but belong to objects of the other kind, so linking has to check
    // the kind and not just find the id.
    level.Add(155, kWrongKind, ImpactFields(0, -1, kLight, kEmitter));
    LoadLevel(level);
  }
  // The record is copied out, so a test can hold on to one result and compare it after further
  // spawns.
  static ImpactSpawnResult Last() {
    ImpactSpawnResult r;
    GetLastImpactSpawn(r);
    return r;
  }
  // An absent part is a null pointer together with an index of -1; 0 would be a valid slot.
  static void ExpectNoParts(const ImpactSpawnResult& r) {
    EXPECT_EQ(r.model, nullptr);
    EXPECT_EQ(r.modelSlot, -1);
    EXPECT_EQ(r.emitter.Get(), nullptr);
    EXPECT_EQ(r.emitterIndex, -1);
    EXPECT_EQ(r.light, nullptr);
    EXPECT_EQ(r.lightIndex, -1);
  }
  static void ExpectSame(const ImpactSpawnResult& a, const ImpactSpawnResult& b) {
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.modelSlot, b.modelSlot);
    EXPECT_EQ(a.emitter.Get(), b.emitter.Get());
    EXPECT_EQ(a.emitterIndex, b.emitterIndex);
    EXPECT_EQ(a.light, b.light);
    EXPECT_EQ(a.lightIndex, b.lightIndex);
  }
};

TEST_F(ImpactTest, LinkResolvesObjectsOfTheRightKindAndPreloadsTheModel) {
  ImpactDef* full = Impact(kFull);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->m_model.m_modelId, kSparkModel);
  EXPECT_EQ(full->m_model.m_animationId, kOnceAnimation);
  EXPECT_EQ(static_cast<LevelObject*>(full->m_emitter), GetLevelObjectById(kEmitter));
  EXPECT_EQ(static_cast<LevelObject*>(full->m_light), GetLevelObjectById(kLight));
  EXPECT_EQ(full->m_node, nullptr);
  EXPECT_EQ(Impact(kModelOnly)->m_material, 4);
  EXPECT_EQ(Impact(kModelOnly)->m_emitter, nullptr);
  // An id naming an object of another kind gives none.
  EXPECT_EQ(Impact(kWrongKind)->m_emitter, nullptr);
  EXPECT_EQ(Impact(kWrongKind)->m_light, nullptr);

  // Both models sit loaded in free slots, hidden.
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  ASSERT_NE(models, nullptr);
  // Two of the four impacts have a model. The other two have model id 0 and preload nothing, so
  // exactly two slots should match.
  int loaded = 0;
  for (int i = 0; i < DinamicModelMgr::kSlotCount; ++i) {
    const DinamicModelMgr::Slot& s = models->GetSlot(i);
    if (s.modelId == kSparkModel || s.modelId == kFlashModel) {
      ++loaded;
      EXPECT_FALSE(s.active);
      EXPECT_FALSE(s.instance->IsVisible());
    }
  }
  EXPECT_EQ(loaded, 2);
  EXPECT_EQ(ModelCache::PrototypeReadCount() > 0, true);
}

TEST_F(ImpactTest, AFullSpawnFillsAllSixFieldsAtThePoint) {
  const Vector3 at(5, 6, 7);
  const Quaternion turn(0, 0, 0.70710677f, 0.70710677f);
  // The count is taken after linking has preloaded the model, so any further read would come from
  // the spawn itself.
  const int reads = ModelCache::PrototypeReadCount();
  // The last argument asks for the model part, and the returned value is that model's slot in the
  // pool.
  const int32_t slot = ImpactDef::Spawn(Impact(kFull), at, turn, true);
  ASSERT_GE(slot, 0);
  const ImpactSpawnResult r = Last();
  EXPECT_EQ(r.modelSlot, slot);
  ASSERT_NE(r.model, nullptr);
  EXPECT_EQ(r.model, DinamicModelMgr::Peek()->GetModel(slot));
  EXPECT_EQ(r.model->GetPosition(), at);
  EXPECT_EQ(r.model->GetRotation(), turn);
  EXPECT_EQ(r.model->GetAnimationId(), kOnceAnimation);
  // The preloaded slot is reused: no second read of the model.
  EXPECT_EQ(ModelCache::PrototypeReadCount(), reads);
  // Nobody stops an impact's model by hand, so its slot has to be freed by auto-stop when the
  // animation ends.
  EXPECT_TRUE(DinamicModelMgr::Peek()->GetSlot(slot).autoStop);

  ASSERT_NE(r.emitter.Get(), nullptr);
  EXPECT_EQ(r.emitter.Get(), EmmiterMgr::Peek()->GetEmitter(r.emitterIndex));
  EXPECT_EQ(r.emitter.Get()->m_sizeScale, 1.0f);
  EXPECT_EQ(r.emitter.Get()->GetPosition(), at);
  EXPECT_EQ(r.emitter.Get()->GetRotation(), turn);
  // The emitter plays one pass and is deleted when finished, so the spawner need not release it.
  EXPECT_TRUE(r.emitter.Get()->m_deleteWhenFinished);
  EXPECT_EQ(r.emitter.Get()->m_loopCounter, -1);
  // The spawn works on a clone; moving the template itself would disturb other impacts that share
  // it.
  EXPECT_NE(r.emitter.Get(), static_cast<ParticleEmitterObject*>(GetLevelObjectById(kEmitter))->GetTemplate());

  ASSERT_NE(r.light, nullptr);
  EXPECT_EQ(r.light, LightMgr::Peek()->GetLight(r.lightIndex));
  EXPECT_EQ(r.light->m_lifetime, 300);  // the light's fade-in time
  EXPECT_EQ(r.light->GetEngineLight()->GetPosition(), at);
  EXPECT_EQ(r.light->GetEngineLight()->GetRotation(), turn);
  EXPECT_EQ(r.light->GetEngineLight()->GetQueueType(), 2);
  EXPECT_EQ(r.light->TemplateParams().m_diffuse, 0xFFFFFFFFu);  // 0x80 channels times 2, limited
}

TEST_F(ImpactTest, ALightWithoutFadeInLivesOneStep) {
  // The return value speaks for the model alone: -1 here does not mean that nothing appeared, as
  // the light shows.
  EXPECT_EQ(ImpactDef::Spawn(Impact(kLightOnly), Vector3(), Quaternion(), true), -1);  // no model
  const ImpactSpawnResult r = Last();
  ASSERT_NE(r.light, nullptr);
  // The lifetime is normally the fade-in time, but a lifetime of 0 would keep the light lit
  // without end, so -1, one update, is used instead.
  EXPECT_EQ(r.light->m_lifetime, -1);
  EXPECT_EQ(r.emitter.Get(), nullptr);
  EXPECT_EQ(r.model, nullptr);
  // The light must be rendered once before the update that ends it, or the manager would keep it.
  LightMgr::Peek()->Render();
  LightMgr::Peek()->Update(40);
  EXPECT_EQ(LightMgr::Peek()->GetLight(r.lightIndex), nullptr);
}

TEST_F(ImpactTest, SwitchOffKeepsThePreviousRecord) {
  ASSERT_GE(ImpactDef::Spawn(Impact(kFull), Vector3(1, 1, 1), Quaternion(), true), 0);
  const ImpactSpawnResult before = Last();
  const int32_t emitters = EmmiterMgr::Peek()->GetSlotCount();
  // While spawning is off, both spawn calls return -1 before they touch the record, so it still
  // describes the earlier impact.
  ToggleImpactSpawns();
  EXPECT_FALSE(AreImpactSpawnsOn());
  EXPECT_EQ(ImpactDef::Spawn(Impact(kFull), Vector3(2, 2, 2), Quaternion(), true), -1);
  EXPECT_EQ(ImpactDef::SpawnAtDummy(Impact(kFull), nullptr), -1);
  // The switch is shared by the whole program and would stay off for later tests if it were not
  // toggled back.
  ToggleImpactSpawns();
  EXPECT_TRUE(AreImpactSpawnsOn());
  ExpectSame(Last(), before);
  EXPECT_EQ(EmmiterMgr::Peek()->GetSlotCount(), emitters);
}

TEST_F(ImpactTest, ModelOnlyImpactWithoutModelSpawnsNothingAndRecordsNoParts) {
  // A full spawn fills the record first, so the empty record below must have been cleared by the
  // failing call.
  ASSERT_GE(ImpactDef::Spawn(Impact(kFull), Vector3(), Quaternion(), true), 0);
  // This impact has nothing but a model, and the last argument declines it. Unlike a spawn with
  // the switch off, the call still clears the record, and so does a null impact.
  EXPECT_EQ(ImpactDef::Spawn(Impact(kModelOnly), Vector3(), Quaternion(), false), -1);
  ExpectNoParts(Last());
  EXPECT_EQ(ImpactDef::Spawn(nullptr, Vector3(), Quaternion(), true), -1);
  ExpectNoParts(Last());

  const int32_t slot = ImpactDef::Spawn(Impact(kModelOnly), Vector3(), Quaternion(), true);
  ASSERT_GE(slot, 0);
  const ImpactSpawnResult r = Last();
  EXPECT_EQ(r.modelSlot, slot);
  EXPECT_EQ(r.model->GetMaterialId(), 4);
  EXPECT_EQ(r.emitter.Get(), nullptr);
  EXPECT_EQ(r.light, nullptr);
}

TEST_F(ImpactTest, SpawnAtDummyWithoutRecordLeavesTheRecord) {
  ASSERT_GE(ImpactDef::Spawn(Impact(kFull), Vector3(3, 3, 3), Quaternion(), true), 0);
  const ImpactSpawnResult before = Last();
  EXPECT_EQ(ImpactDef::SpawnAtDummy(Impact(kFull), nullptr), -1);
  // A dummy record without a node has no transform to spawn at. Like a null record, it ends the
  // call before the last result is touched.
  DummyRecord nodeless;
  EXPECT_EQ(ImpactDef::SpawnAtDummy(Impact(kFull), &nodeless), -1);
  ExpectSame(Last(), before);
}

TEST_F(ImpactTest, SpawnAtDummyUsesTheNodesWorldTransformAndClearsCacheBitZero) {
  StaticModel* carrier = ModelCache::Load(InternedString("Spark"));
  ASSERT_NE(carrier, nullptr);
  ASSERT_EQ(carrier->GetDummies().size(), 1u);
  carrier->GetNode(0)->SetPosition(10, 0, 0);
  carrier->GetNode(0)->SetRotation(0, 0, 0.70710677f, 0.70710677f);  // 90 degrees about z
  // The world matrices are computed here from the root's position and turn; the spawn reads them
  // and does not compute them again.
  carrier->GetNode(0)->UpdateTree();
  DummyRecord* dummy = carrier->GetDummies()[0];
  // All bits are set beforehand, so 0xFE afterwards shows that bit 0 was cleared and the other
  // seven were left alone.
  dummy->cacheFlags = 0xFF;
  // Moved after the last update: the spawn takes the world matrix as it stands.
  carrier->GetNode(0)->SetPosition(99, 99, 99);

  const int32_t slot = ImpactDef::SpawnAtDummy(Impact(kFull), dummy);
  ASSERT_GE(slot, 0);
  const ImpactSpawnResult r = Last();
  const Vector3 p = r.model->GetPosition();
  EXPECT_EQ(p, dummy->node->GetWorldPosition());
  EXPECT_NEAR(p.x, 12.0f, 1e-5f);  // (1, 2, 3) turned to (2, -1, 3), plus (10, 0, 0)
  EXPECT_NEAR(p.y, -1.0f, 1e-5f);
  EXPECT_NEAR(p.z, 3.0f, 1e-5f);
  const Quaternion q = r.model->GetRotation();
  // A quaternion and its negative describe the same turn, so the sizes are compared without their
  // signs.
  EXPECT_NEAR(std::fabs(q.z), 0.70710677f, 1e-5f);
  EXPECT_NEAR(std::fabs(q.w), 0.70710677f, 1e-5f);
  // The spawn also stores the rotation it worked out in the dummy record, with the same values it
  // gave the model.
  EXPECT_EQ(dummy->worldRotation[2], q.z);
  EXPECT_EQ(dummy->worldRotation[3], q.w);
  EXPECT_EQ(dummy->cacheFlags, 0xFE);
  EXPECT_EQ(r.emitter.Get()->GetPosition(), p);
  // The test loaded this carrier itself, apart from the pool's models, so it has to release it.
  ModelCache::Release(carrier);
}

TEST_F(ImpactTest, HitImpactSwitchIsSeparate) {
  EXPECT_TRUE(AreHitImpactEffectsOn());
  // The toggle returns a pointer to the switch's byte, so the new state can be read straight from
  // the result.
  uint8_t* hit = ToggleImpactEffects();
  EXPECT_EQ(*hit, 0);
  // A direct spawn still works while the hit-impact switch is off; that switch stops character
  // hits and not this call.
  EXPECT_GE(ImpactDef::Spawn(Impact(kFull), Vector3(), Quaternion(), true), 0);
  // The second toggle both checks the way back and leaves the switch on for the tests that follow.
  EXPECT_EQ(*ToggleImpactEffects(), 1);
}

}  // namespace
}  // namespace impact_test
