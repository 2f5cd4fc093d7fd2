// A character hit's impact: between the contact and the body, particles stuck to the victim's
// node nearest to the contact (while it has a free effect slot), a light and an effect model,
// and nothing at all while the hit-impact switch is off.
#include <gtest/gtest.h>

#include <memory>

#include "game/characters/Character.h"
#include "game/level/ParticleEmitter.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"
#include "tests/impact/ImpactFixture.h"

namespace impact_test {
namespace {

constexpr int32_t kLight = 10, kEmitter = 20, kFull = 30;

class Victim : public Character {
 public:
  using ModelObject::UpdateEffects;
};

class HitImpactTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    LevelBuilder level;
    level.Add(54, kLight, LightFields(true, 300, 100, 0xFF808080u, 2.0f));
    level.Add(92, kEmitter, EmitterFields(true, 12, 0.0f, 3, 30, 30, 40));
    level.Add(155, kFull, ImpactFields(kSparkModel, -1, kEmitter, kLight));
    LoadLevel(level);
    // The victim wears the spark model: its root at its feet, a dummy 1, 2, 3 off it.
    ASSERT_TRUE(m_victim.GetModelInstance().LoadModel(kSparkModel));
    Place(Vector3(10.0f, 0.0f, 0.0f));
  }
  void TearDown() override {
    m_victimOwned.reset();
    EffectTest::TearDown();
  }
  void Place(const Vector3& at) {
    m_victim.GetModelInstance().SetPosition(at);
    // The dummy (node 1) and its parent follow, as the model's drawing would make them.
    if (StaticModel* model = m_victim.GetModelInstance().GetModel())
      if (SceneNode* dummy = model->GetNode(1)) dummy->UpdateWorldTransformRecursive();
  }
  static int32_t LightCount() {
    int32_t n = 0;
    LightMgr* lights = LightMgr::Get();
    for (int32_t i = 0; i < lights->GetSlotCount(); ++i) n += lights->GetLight(i) ? 1 : 0;
    return n;
  }
  static int32_t ModelCount() {
    int32_t n = 0;
    DinamicModelMgr* models = DinamicModelMgr::Get();
    for (int32_t i = 0; i < 64; ++i) n += models->GetModel(i) ? 1 : 0;
    return n;
  }

  std::unique_ptr<Victim> m_victimOwned = std::make_unique<Victim>();
  Victim& m_victim = *m_victimOwned;
};

TEST_F(HitImpactTest, ParticlesStickToTheNodeNearestTheContactAndFollowTheVictim) {
  const Vector3 contact(11.0f, 2.0f, 3.2f);
  const Quaternion turn(0, 0, 0.70710677f, 0.70710677f);
  const int32_t lights = LightCount(), models = ModelCount();
  SpawnHitImpactEffects(&m_victim, Impact(kFull), contact, turn);
  ASSERT_EQ(m_victim.GetEffectCount(), 1);
  ParticleEmitter* emitter = EmmiterMgr::Peek()->GetEmitter(m_victim.GetEffectEmitter(0));
  ASSERT_NE(emitter, nullptr);
  // Halfway between the contact and the victim's target point (its feet).
  const Vector3 middle(10.5f, 1.0f, 1.6f);
  EXPECT_NEAR(emitter->GetPosition().x, middle.x, 1e-5f);
  EXPECT_NEAR(emitter->GetPosition().y, middle.y, 1e-5f);
  EXPECT_NEAR(emitter->GetPosition().z, middle.z, 1e-5f);
  EXPECT_EQ(emitter->m_forceScale, 1.0f);
  EXPECT_EQ(LightCount(), lights + 1);
  EXPECT_EQ(ModelCount(), models + 1);

  // Knocked away, the victim carries the particles on its dummy.
  Place(Vector3(20.0f, 0.0f, 0.0f));
  m_victim.UpdateEffects();
  EXPECT_NEAR(emitter->GetPosition().x, 21.0f, 1e-5f);
  EXPECT_NEAR(emitter->GetPosition().y, 2.0f, 1e-5f);
  EXPECT_NEAR(emitter->GetPosition().z, 3.0f, 1e-5f);
}

TEST_F(HitImpactTest, AFullVictimGetsNoParticlesAndTheSwitchStopsEverything) {
  SceneNode* root = m_victim.GetModelInstance().GetModel()->GetNode(0);
  for (int32_t i = 0; i < ModelObject::kEffectCapacity; ++i) m_victim.AttachEffect(1000 + i, root);
  const int32_t lights = LightCount(), models = ModelCount();
  SpawnHitImpactEffects(&m_victim, Impact(kFull), Vector3(10.0f, 0.0f, 1.0f), Quaternion());
  EXPECT_EQ(m_victim.GetEffectCount(), ModelObject::kEffectCapacity);
  EXPECT_EQ(LightCount(), lights + 1);  // light and model still appear
  EXPECT_EQ(ModelCount(), models + 1);

  Character other;
  ToggleImpactEffects();
  SpawnHitImpactEffects(&other, Impact(kFull), Vector3(), Quaternion());
  SpawnHitImpactEffects(&m_victim, Impact(kFull), Vector3(), Quaternion());
  ToggleImpactEffects();
  EXPECT_EQ(other.GetEffectCount(), 0);
  EXPECT_EQ(LightCount(), lights + 1);
  EXPECT_EQ(ModelCount(), models + 1);
  SpawnHitImpactEffects(&other, nullptr, Vector3(), Quaternion());  // no impact: nothing
  EXPECT_EQ(ModelCount(), models + 1);
}

}  // namespace
}  // namespace impact_test
