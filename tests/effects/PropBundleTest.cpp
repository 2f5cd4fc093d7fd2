// Prop bundles: a PropDef record names a model, a template emitter and a light; props made from
// it show, hide, move and are removed together, their parts advanced by their managers and by the
// prop (twice a step); a prop's burst emitter that ended is the emitter manager's. Also the light manager's two owner rules and the effect-model pool's range.
#include <gtest/gtest.h>

#include "game/level/ModelInstance.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/PropDef.h"
#include "game/level/PropInstance.h"
#include "game/level/PropMgr.h"
#include "scene/AnimatedModel.h"
#include "tests/impact/ImpactFixture.h"

namespace effects_test {
namespace {

using namespace impact_test;

constexpr int32_t kEmitter = 5, kLight = 6, kFullProp = 7, kModelOnlyProp = 8, kBurst = 9, kBurstProp = 10;

std::vector<Field> PropFields(int32_t model, int32_t emitterId, int32_t lightId) {
  return {Block("PropModel", {Value("Model", kInt, Int(model)), Value("Animation", kInt, Int(kOnceAnimation)),
                              Value("Loop", kBool, Bool(false))}),
          Value("PropMaterial", kInt, Int(-1)), Value("PropEmmiter", kInt, Int(emitterId)),
          Value("PropLight", kInt, Int(lightId))};
}

class PropTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    LevelBuilder level;
    level.Add(92, kEmitter, EmitterFields(true, 16, 100, 1, 100, 0, 0));
    level.Add(54, kLight, LightFields(true, 400, 200, 0xFFFFFFFFu, 1.0f));
    level.Add(PropDef::kRecordType, kFullProp, PropFields(kFlashModel, kEmitter, kLight));
    level.Add(PropDef::kRecordType, kModelOnlyProp, PropFields(kSparkModel, 0, 999));
    // A one-shot emitter: one burst of particles, then finished.
    level.Add(92, kBurst, EmitterFields(true, 16, 0, 1, 100, 0, 0));
    level.Add(PropDef::kRecordType, kBurstProp, PropFields(kSparkModel, kBurst, 0));
    LoadLevel(level);
  }
  void TearDown() override {
    PropMgr::Destroy();
    ObjectTable<PropDef>::DestroyInstance();
    EffectTest::TearDown();
  }
  static PropDef* Def(int32_t id) { return ObjectTable<PropDef>::Get() ? ObjectTable<PropDef>::Get()->Find(id) : nullptr; }
  // One 40 ms level step of the managers that hold a prop's parts, then the props.
  static void Step() {
    LightMgr::Peek()->Render();
    LightMgr::Peek()->Update(40);
    DinamicModelMgr::Peek()->Update(40);
    PropMgr::Get()->Update(40);
  }
};

TEST_F(PropTest, ADefinitionLinksItsPartsAndPreloadsItsModel) {
  PropDef* full = Def(kFullProp);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->m_emitter, GetLevelObjectById(kEmitter));
  EXPECT_EQ(full->m_light, GetLevelObjectById(kLight));
  EXPECT_EQ(full->m_model.m_modelId, kFlashModel);
  PropDef* bare = Def(kModelOnlyProp);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->m_emitter, nullptr) << "id 0 names no object";
  EXPECT_EQ(bare->m_light, nullptr);
  // Preloaded: hidden, inactive slots that hold the two models.
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(models->GetSlot(0).modelId, kFlashModel);
  EXPECT_EQ(models->GetSlot(1).modelId, kSparkModel);
  EXPECT_FALSE(models->GetSlot(0).active);
}

TEST_F(PropTest, APropShowsHidesMovesAndIsRemovedWithAllItsParts) {
  const Quaternion turn(0, 0, 0.7071068f, 0.7071068f);
  PropInstance* prop = PropMgr::Get()->Add(*Def(kFullProp), Vector3(1, 2, 3), turn);
  ASSERT_NE(prop, nullptr);
  EXPECT_TRUE(prop->IsShown());
  // The model: the preloaded slot, shown where the prop stands.
  ASSERT_NE(prop->GetModel(), nullptr);
  EXPECT_EQ(prop->GetModelSlot(), 0);
  EXPECT_EQ(DinamicModelMgr::Peek()->GetModel(0), prop->GetModel());
  EXPECT_TRUE(prop->GetModel()->IsDrawable());
  EXPECT_TRUE(prop->GetModel()->GetModel()->IsVisible());
  EXPECT_EQ(prop->GetModel()->GetPosition(), Vector3(1, 2, 3));
  // The emitter: a clone of the template, endless, emitting, turned by the rotation.
  ParticleEmitter* emitter = prop->GetEmitter();
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(EmmiterMgr::Peek()->GetEmitter(prop->GetEmitterIndex()), emitter);
  EXPECT_NE(emitter, static_cast<ParticleEmitterObject*>(GetLevelObjectById(kEmitter))->GetTemplate());
  EXPECT_TRUE(emitter->IsEmitting());
  EXPECT_EQ(emitter->m_loopCounter, 0);
  EXPECT_EQ(emitter->GetRotation(), turn);
  // The light: a clone in the light manager, switched on with its fade-in.
  DynamicLight* light = prop->GetLight();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(LightMgr::Peek()->GetLight(prop->GetLightIndex()), light);
  EXPECT_TRUE(light->IsOn());

  // Both the managers and the prop advance the parts: the 400 ms fade-in is over after 200 ms and
  // the model's animation runs 80 ms a step.
  Step();
  EXPECT_EQ(prop->GetModel()->GetModel()->m_time, 80);
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_EQ(light->m_fadeLeft, 0);
  EXPECT_EQ(light->GetEngineLight()->Params().m_diffuse, 0xFFFFFFFFu);

  prop->Hide();
  EXPECT_FALSE(prop->IsShown());
  EXPECT_FALSE(emitter->IsEmitting());
  EXPECT_FALSE(prop->GetModel()->IsVisible());
  EXPECT_FALSE(light->IsOn());
  prop->Show();
  EXPECT_TRUE(emitter->IsEmitting());
  EXPECT_TRUE(prop->GetModel()->IsVisible());
  EXPECT_TRUE(light->IsOn());

  prop->SetPosition(Vector3(-4, 0, 1));
  EXPECT_EQ(emitter->GetPosition(), Vector3(-4, 0, 1));
  EXPECT_EQ(emitter->GetBoxMin(), Vector3(-5, -1, 0));
  EXPECT_EQ(prop->GetModel()->GetPosition(), Vector3(-4, 0, 1));
  EXPECT_EQ(light->GetEngineLight()->GetPosition(), Vector3(-4, 0, 1));

  EmmiterMgr::Peek()->Update(100);
  ASSERT_GT(ParticleMgr::Peek()->CountActive(), 0);
  const int32_t emitterIndex = prop->GetEmitterIndex(), lightIndex = prop->GetLightIndex();
  PropMgr::Get()->Remove(prop);
  EXPECT_EQ(PropMgr::Get()->GetCount(), 0);
  EXPECT_EQ(EmmiterMgr::Peek()->GetEmitter(emitterIndex), nullptr);
  EXPECT_EQ(ParticleMgr::Peek()->CountActive(), 0) << "its particles vanish at once";
  EXPECT_EQ(DinamicModelMgr::Peek()->GetModel(0), nullptr);
  EXPECT_EQ(LightMgr::Peek()->GetLight(lightIndex), nullptr) << "deleted without a fade";

  // The freed model slot is taken again by the next prop of that model.
  PropInstance* again = PropMgr::Get()->Add(*Def(kFullProp), Vector3(), Quaternion());
  EXPECT_EQ(again->GetModelSlot(), 0);
  PropInstance stranger;
  PropMgr::Get()->Remove(&stranger);
  EXPECT_EQ(PropMgr::Get()->GetCount(), 1) << "a prop not in the list changes nothing";
}

TEST_F(PropTest, AModelOnlyPropTogglesOnlyItsModelAndPartsWithoutASlotStayEmpty) {
  PropInstance* prop = PropMgr::Get()->Add(*Def(kModelOnlyProp), Vector3(), Quaternion());
  ASSERT_NE(prop->GetModel(), nullptr);
  EXPECT_EQ(prop->GetEmitter(), nullptr);
  EXPECT_EQ(prop->GetLight(), nullptr);
  prop->Hide();
  EXPECT_FALSE(prop->GetModel()->IsVisible());
  prop->Show();
  EXPECT_TRUE(prop->GetModel()->IsVisible());

  // Every slot taken: a full prop still gets its emitter and light.
  for (int i = 0; i < DinamicModelMgr::kSlotCount; ++i) DinamicModelMgr::Peek()->GetSlot(i).active = true;
  PropInstance* full = PropMgr::Get()->Add(*Def(kFullProp), Vector3(), Quaternion());
  EXPECT_EQ(full->GetModel(), nullptr);
  EXPECT_EQ(full->GetModelSlot(), -1);
  EXPECT_NE(full->GetEmitter(), nullptr);
  EXPECT_NE(full->GetLight(), nullptr);
  for (int i = 0; i < DinamicModelMgr::kSlotCount; ++i) DinamicModelMgr::Peek()->GetSlot(i).active = false;
}

TEST_F(PropTest, APropWhoseBurstEndedNeverReachesTheDeletedEmitterNorItsSlotsNextOwner) {
  PropInstance* prop = PropMgr::Get()->Add(*Def(kBurstProp), Vector3(), Quaternion());
  const int32_t slot = prop->GetEmitterIndex();
  ASSERT_NE(prop->GetEmitter(), nullptr);
  // The burst, then its particles' 500 ms: the manager deletes the finished copy.
  for (int i = 0; i < 20 && EmmiterMgr::Peek()->GetEmitter(slot); ++i) {
    EmmiterMgr::Peek()->Update(40);
    ParticleMgr::Peek()->Update(40);
    PropMgr::Get()->Update(40);
  }
  ASSERT_EQ(EmmiterMgr::Peek()->GetEmitter(slot), nullptr);
  EXPECT_EQ(prop->GetEmitter(), nullptr);
  prop->Hide();
  prop->SetPosition(Vector3(3, 0, 0));
  PropMgr::Get()->Update(40);

  // A new effect takes the slot: the old prop does not steer, step or remove it.
  PropInstance* full = PropMgr::Get()->Add(*Def(kFullProp), Vector3(7, 0, 0), Quaternion());
  ASSERT_EQ(full->GetEmitterIndex(), slot);
  EXPECT_EQ(prop->GetEmitter(), nullptr);
  prop->Show();
  prop->SetPosition(Vector3(-3, 0, 0));
  EXPECT_TRUE(full->GetEmitter()->IsEmitting());
  EXPECT_EQ(full->GetEmitter()->GetPosition(), Vector3(7, 0, 0));
  PropMgr::Get()->Remove(prop);
  EXPECT_EQ(EmmiterMgr::Peek()->GetEmitter(slot), full->GetEmitter());
}

TEST_F(PropTest, PropsLeftAtLevelEndDoNotReachTheDestroyedManagers) {
  PropMgr::Get()->Add(*Def(kFullProp), Vector3(), Quaternion());
  PropMgr::Get()->Add(*Def(kModelOnlyProp), Vector3(), Quaternion());
  // The gameplay state's order: the effect managers first, the prop manager last.
  LightMgr::Destroy();
  DinamicModelMgr::Destroy();
  EmmiterMgr::Destroy();
  ParticleMgr::Destroy();
  PropMgr::Destroy();
  EXPECT_EQ(PropMgr::Peek(), nullptr);
}

// ---- Owners of lights and the effect-model pool's range ------------------------------------------

TEST_F(PropTest, ListedLightsStayTheirOwnersAndOwnedLightsAreDeleted) {
  LightMgr* lights = LightMgr::Get();
  auto kept = std::make_unique<DynamicLight>();
  const int32_t listed = lights->AddListed(kept.get());
  const int32_t owned = lights->Add(new DynamicLight());
  EXPECT_EQ(lights->GetLight(listed), kept.get());
  // An expired listed light leaves the list once shown, and stays alive.
  lights->Release(listed);
  lights->Render();
  lights->Update(40);
  EXPECT_EQ(lights->GetLight(listed), nullptr);
  kept->m_expired = false;
  EXPECT_EQ(lights->AddListed(kept.get()), listed) << "the lowest free slot";
  lights->Remove(kept.get());
  EXPECT_EQ(lights->GetLight(listed), nullptr);
  // Listed again, then the manager is destroyed with it: the owner's light survives, the owned one
  // goes (the sanitizer sees a double or missing delete).
  lights->AddListed(kept.get());
  EXPECT_NE(lights->GetLight(owned), nullptr);
  LightMgr::Destroy();
  kept->Step(40);
}

TEST_F(PropTest, EffectModelIndicesOutsideThePoolGiveNoModel) {
  DinamicModelMgr* models = DinamicModelMgr::Get();
  for (int32_t slot : {-1, DinamicModelMgr::kSlotCount, 1000}) {
    EXPECT_EQ(models->GetModel(slot), nullptr) << slot;
    models->Stop(slot);
  }
  const int32_t spawned = models->Spawn(Def(kFullProp)->m_model, Vector3(), Quaternion(), -1, true);
  ASSERT_GE(spawned, 0);
  EXPECT_NE(models->GetModel(spawned), nullptr);
  models->Stop(spawned);
  EXPECT_EQ(models->GetModel(spawned), nullptr);
}

}  // namespace
}  // namespace effects_test
