// The effect managers behind impacts: dynamic-light fades and lifetimes, light definitions read
// from level records, the effect-model pool's slots, and runtime emitters with their objects.
#include <gtest/gtest.h>

#include "game/level/ModelBlock.h"
#include "game/level/ModelInstance.h"
#include "game/level/ParticleEmitter.h"
#include "scene/AnimatedModel.h"
#include "tests/impact/ImpactFixture.h"

namespace impact_test {
namespace {

// ---- Dynamic lights --------------------------------------------------------------------------

DynamicLight* NewLight(int32_t fadeIn, int32_t fadeOut, int32_t lifetime) {
  DynamicLight* light = new DynamicLight();
  // The four channels differ, so a test can tell from the diffuse value that each one is scaled by
  // itself.
  LightParams params;
  params.m_diffuse = 0xFF804020u;
  light->SetParams(params);
  light->m_fadeInTime = fadeIn;
  light->m_fadeOutTime = fadeOut;
  light->m_lifetime = lifetime;
  return light;
}

class LightTest : public ::testing::Test {
 protected:
  // Destroying the manager drops its lights and slots, so the next test again counts its indices
  // from 0.
  void TearDown() override { LightMgr::Destroy(); }
  static uint32_t Diffuse(DynamicLight* light) { return light->GetEngineLight()->Params().m_diffuse; }
};

TEST_F(LightTest, FadeInReachesFullColourAndFadeOutZeroGoesDarkAtOnce) {
  DynamicLight* light = NewLight(500, 0, 0);
  // The light is forced dark without a fade first, so the fade-in that follows starts from
  // nothing.
  light->SwitchWithTime(false, 0);
  EXPECT_FALSE(light->GetEngineLight()->IsActive());
  light->Switch(true);
  light->Step(40);
  EXPECT_TRUE(light->GetEngineLight()->IsActive());
  // 40 / 500 is 0.08, and fractions are cut off: 0xFF gives 20.4, so 0x14; 0x80 gives 10.24, so
  // 0x0A; 0x20 gives 2.56, so 0x02.
  EXPECT_EQ(Diffuse(light), 0x140A0502u);  // 40 / 500 of each channel, alpha included
  // Twelve more steps bring the total to 520 ms, 20 ms past the fade, so the check below also
  // shows that the colour stops at its full value.
  for (int t = 40; t < 500; t += 40) light->Step(40);
  EXPECT_EQ(Diffuse(light), 0xFF804020u);
  // With a fade-out time of 0 the engine light goes inactive inside Switch itself; no Step is
  // needed.
  light->Switch(false);
  EXPECT_FALSE(light->GetEngineLight()->IsActive());
  // This light was never added to the manager, so the test has to delete it.
  delete light;
}

TEST_F(LightTest, TimedLightFadesOutAndIsDeletedOnlyAfterItWasShown) {
  LightMgr* mgr = LightMgr::Get();
  // From here on the manager deletes the light; the test keeps a bare pointer, which stays valid
  // just as long as the slot is filled.
  const int32_t index = mgr->Add(NewLight(0, 400, 1000));
  DynamicLight* light = mgr->GetLight(index);
  int32_t steps = 0;
  // The lifetime runs out after 25 updates of 40 ms. Expiry starts the fade-out and does not yet
  // remove the light, so reading the pointer here is fine.
  while (!light->m_expired) {
    mgr->Update(40);
    ++steps;
  }
  EXPECT_EQ(steps, 25);  // lit for 1000 ms
  for (int i = 0; i < 10; ++i) mgr->Update(40);  // the 400 ms fade-out runs out
  EXPECT_EQ(Diffuse(light) & 0x00FFFFFFu, 0u);
  EXPECT_EQ(mgr->GetLight(index), light) << "never rendered: kept";
  // Render marks the light as shown, and the next Update may then delete it. Without this call the
  // expired, dark light would keep its slot.
  mgr->Render();
  mgr->Update(40);
  EXPECT_EQ(mgr->GetLight(index), nullptr);
}

TEST_F(LightTest, StepLifetimeReleaseAndSlotReuse) {
  LightMgr* mgr = LightMgr::Get();
  // A negative lifetime counts updates instead of milliseconds, so -3 means three updates. A
  // lifetime of 0 sets no end, and that light stays until it is released.
  const int32_t a = mgr->Add(NewLight(0, 0, -3));
  const int32_t b = mgr->Add(NewLight(0, 0, 0));
  const int32_t c = mgr->Add(NewLight(1000, 0, 0));
  mgr->GetLight(c)->Switch(true);
  // All three lights must have been rendered once, or the manager would keep them past their end
  // and the checks for an empty slot would fail.
  mgr->Render();
  mgr->Update(40);
  mgr->Update(40);
  EXPECT_NE(mgr->GetLight(a), nullptr);
  mgr->Update(40);
  EXPECT_EQ(mgr->GetLight(a), nullptr);  // three steps
  // Releasing a light that fades in turns the fade round from the complementary fraction.
  DynamicLight* fading = mgr->GetLight(c);
  // Three updates have taken this light 120 ms into its 1000 ms fade-in, so it is still far from
  // full colour when it is released.
  const uint32_t before = Diffuse(fading);
  mgr->Release(c);
  mgr->Update(40);
  // The low byte is the blue channel, whose full value is 0x20. Lying strictly between 0 and that,
  // it shows a fade under way, neither a jump to dark nor one to full.
  EXPECT_GT(Diffuse(fading) & 0xFF, 0u);
  EXPECT_LT(Diffuse(fading) & 0xFF, 0x20u);
  EXPECT_NE(Diffuse(fading), before);
  while (mgr->GetLight(c)) mgr->Update(40);
  // The second light has no fade-out, so one update after its release is enough to remove it. The
  // indices -1 and 99 name no slot and are ignored.
  mgr->Release(b);
  mgr->Release(-1);
  mgr->Release(99);
  mgr->Update(40);
  EXPECT_EQ(mgr->GetLight(b), nullptr);
  EXPECT_EQ(mgr->Add(NewLight(0, 0, 0)), 0);  // the lowest free slot
  // Slots 0 to 2 are all empty by now, yet the count stays at 3: emptied slots are kept for reuse
  // and the list does not shrink.
  EXPECT_EQ(mgr->GetSlotCount(), 3);
}

class LightObjectTest : public EffectTest {};

TEST_F(LightObjectTest, ParamsRecordAndTheShiningRule) {
  LevelBuilder level;
  // The first record is an ordinary light with a 200 ms fade-in and half brightness; the second is
  // a template with double brightness.
  level.Add(54, 1, LightFields(false, 200, 0, 0xFF808080u, 0.5f));
  level.Add(54, 2, LightFields(true, 0, 0, 0xFF808080u, 2.0f));
  LoadLevel(level);
  auto* light = static_cast<LevelLight*>(GetLevelObjectById(1));
  auto* model = static_cast<LevelLight*>(GetLevelObjectById(2));
  ASSERT_NE(light, nullptr);
  const LightParams& p = light->GetDefinition()->m_params;
  EXPECT_FLOAT_EQ(p.m_constantAttenuation, 1.0f);
  EXPECT_FLOAT_EQ(p.m_linearAttenuation, 0.02f);
  EXPECT_FLOAT_EQ(p.m_quadraticAttenuation, 0.05f);
  // Half of 0xFF is 127.5, cut to 0x7F, and half of 0x80 is 0x40. Alpha is scaled along with the
  // colours.
  EXPECT_EQ(p.m_diffuse, 0x7F404040u);
  // Doubling 0x80 gives 256, one more than a channel holds, so each channel is limited to 0xFF
  // instead of wrapping to 0.
  EXPECT_EQ(model->GetDefinition()->m_params.m_diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(p.m_kind, 0);
  EXPECT_FLOAT_EQ(p.m_range, 50.0f);

  // An ordinary light joins the manager; a template never shines.
  ASSERT_NE(LightMgr::Peek(), nullptr);
  EXPECT_EQ(LightMgr::Peek()->GetLight(0), light->GetLight());
  EXPECT_EQ(LightMgr::Peek()->GetLight(1), nullptr);
  EXPECT_EQ(light->GetLight()->GetEngineLight()->GetQueueType(), 0);
  // Enabling a template has no effect: it stays disabled and its own engine light stays dark.
  model->SetEnabled(true);
  EXPECT_FALSE(model->IsEnabled());
  EXPECT_FALSE(model->GetLight()->GetEngineLight()->IsActive());

  // Hiding the cell switches the light off, and showing it again starts the fade-in anew, with the
  // full 200 ms left.
  light->SetHiddenByCell(true);
  EXPECT_FALSE(light->GetLight()->IsOn());
  light->SetHiddenByCell(false);
  EXPECT_TRUE(light->GetLight()->IsOn());
  EXPECT_EQ(light->GetLight()->m_fadeLeft, 200);

  // A template shines through its copies. This one is placed at the given point with a lifetime of
  // 80 ms and gets its own slot in the manager.
  const int32_t copy = model->SpawnCopy(Vector3(1, 2, 3), 80);
  ASSERT_GE(copy, 0);
  DynamicLight* spawned = LightMgr::Peek()->GetLight(copy);
  EXPECT_TRUE(spawned->GetEngineLight()->IsActive());
  EXPECT_EQ(spawned->GetEngineLight()->GetPosition(), Vector3(1, 2, 3));
  // Two updates of 40 ms use up the 80 ms, and with no fade-out the copy can go at once, provided
  // it was rendered first.
  LightMgr::Peek()->Render();
  LightMgr::Peek()->Update(40);
  LightMgr::Peek()->Update(40);
  EXPECT_EQ(LightMgr::Peek()->GetLight(copy), nullptr);
}

// ---- Effect-model pool -----------------------------------------------------------------------

class ModelPoolTest : public EffectTest {
 protected:
  static ModelBlock Block(int32_t model, int32_t animation, bool loop) {
    ModelBlock b;
    b.m_modelId = model;
    b.m_animationId = animation;
    b.m_loop = loop;
    return b;
  }
};

TEST_F(ModelPoolTest, StoppedSlotsAreReusedOldestFirstWithoutLoadingAgain) {
  DinamicModelMgr* pool = DinamicModelMgr::Get();
  const ModelBlock spark = Block(kSparkModel, 0, false);
  // The fake clock gives the two slots different start times, 100 and 200, so that one of them
  // counts as older.
  s_fakeNow = 100;
  const int32_t a = pool->Spawn(spark, Vector3(), Quaternion(), -1, false);
  s_fakeNow = 200;
  const int32_t b = pool->Spawn(spark, Vector3(), Quaternion(), -1, false);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  // The newer slot is stopped first, so getting the older one back below shows that the order of
  // the Stop calls does not decide.
  pool->Stop(b);
  pool->Stop(a);
  EXPECT_EQ(pool->GetModel(a), nullptr);
  const int reads = ModelCache::PrototypeReadCount();
  const size_t instances = ModelCache::InstanceCount();
  s_fakeNow = 300;
  EXPECT_EQ(pool->Spawn(spark, Vector3(), Quaternion(), -1, false), a);
  // Unchanged counters prove that the stopped slot's instance was taken over: no model was read
  // and no instance was added.
  EXPECT_EQ(ModelCache::PrototypeReadCount(), reads);
  EXPECT_EQ(ModelCache::InstanceCount(), instances);
  // Without a model nothing is touched; out-of-pool indices give nothing.
  EXPECT_EQ(pool->Spawn(Block(0, 0, false), Vector3(), Quaternion(), -1, true), -1);
  EXPECT_EQ(pool->GetModel(-1), nullptr);
  EXPECT_EQ(pool->GetModel(60), nullptr);
  pool->Stop(-1);
}

TEST_F(ModelPoolTest, AFullPoolRefusesAndAnUnknownModelTakesNoSlot) {
  DinamicModelMgr* pool = DinamicModelMgr::Get();
  for (int i = 0; i < DinamicModelMgr::kSlotCount; ++i) {
    // An empty pool hands out its slots in order, so the returned index must equal the loop
    // counter.
    ASSERT_EQ(pool->Spawn(Block(kFlashModel, 0, false), Vector3(), Quaternion(), -1, false), i);
  }
  EXPECT_EQ(pool->Spawn(Block(kSparkModel, 0, false), Vector3(), Quaternion(), -1, false), -1);
  // A refused spawn also resets the last slot to -1, so it does not go on naming the slot of an
  // earlier success.
  EXPECT_EQ(pool->GetLastSlot(), -1);
  pool->Stop(7);
  // Slot 7 is free, so this failure comes from the unknown model. The next spawn still gets slot
  // 7, which shows that the failed one did not take it.
  EXPECT_EQ(pool->Spawn(Block(77, 0, false), Vector3(), Quaternion(), -1, false), -1);
  EXPECT_EQ(pool->Spawn(Block(kFlashModel, 0, false), Vector3(), Quaternion(), -1, false), 7);
}

TEST_F(ModelPoolTest, AutoStopFreesAOneShotButNotALoop) {
  DinamicModelMgr* pool = DinamicModelMgr::Get();
  // Both spawns use the same animation and ask for auto-stop; they differ in the loop flag alone,
  // so that flag must explain the different outcome.
  const int32_t once = pool->Spawn(Block(kSparkModel, kOnceAnimation, false), Vector3(), Quaternion(), -1, true);
  const int32_t loop = pool->Spawn(Block(kSparkModel, kOnceAnimation, true), Vector3(), Quaternion(), -1, true);
  ASSERT_GE(once, 0);
  ASSERT_GE(loop, 0);
  ASSERT_NE(pool->GetModel(once)->GetAnimation(), nullptr);
  for (int i = 0; i < 10; ++i) pool->Update(40);  // 400 ms of a 200 ms animation
  EXPECT_EQ(pool->GetModel(once), nullptr);
  EXPECT_NE(pool->GetModel(loop), nullptr);
  // A looping model has no end for auto-stop to notice, so its owner has to stop it by index.
  pool->Stop(loop);
  EXPECT_EQ(pool->GetModel(loop), nullptr);
}

TEST_F(ModelPoolTest, PreloadLeavesAHiddenInactiveSlotThatTheFirstSpawnUses) {
  DinamicModelMgr* pool = DinamicModelMgr::Get();
  // Preloading loads the model into a free slot but leaves it inactive and hidden, so a later
  // spawn of that model finds it ready and has just to show it.
  pool->Preload(Block(kFlashModel, 0, false));
  pool->Preload(Block(kSparkModel, 0, false));
  EXPECT_EQ(pool->GetSlot(0).modelId, kFlashModel);
  EXPECT_EQ(pool->GetSlot(1).modelId, kSparkModel);
  EXPECT_FALSE(pool->GetSlot(0).active);
  EXPECT_FALSE(pool->GetSlot(0).instance->IsVisible());
  EXPECT_EQ(pool->Spawn(Block(kFlashModel, 0, false), Vector3(), Quaternion(), -1, true), 0);
  EXPECT_TRUE(pool->GetModel(0)->IsVisible());
}

// ---- Runtime emitters ------------------------------------------------------------------------

class EmitterTest : public EffectTest {
 protected:
  ParticleEmitterObject* Load(int32_t numParticles, float distribution, int32_t kinds, float p1, float p2,
                              float p3, bool isTemplate = true) {
    // The level holds a single emitter record with id 5. The returned object belongs to that level
    // and must not be used after TearDown.
    LevelBuilder level;
    level.Add(92, 5, EmitterFields(isTemplate, numParticles, distribution, kinds, p1, p2, p3));
    LoadLevel(level);
    return static_cast<ParticleEmitterObject*>(GetLevelObjectById(5));
  }
};

TEST_F(EmitterTest, RecordValues) {
  struct Row {
    int32_t numParticles, kinds;
    float p1, p2, p3;
    int32_t count;
    float percents[3];
  };
  // A particle number of 1 stays 1; others are divided by 4 and cut, so 2 gives 0 and 7 gives 1.
  // Shares are scaled so that the first "kinds" of them add up to 100: 30 and 30 become 50 and 50,
  // while with one kind 25 and 75 become 100 and 300. Shares that add up to 0 stay 0.
  const Row rows[] = {
      {1, 2, 30, 30, 0, 1, {50, 50, 0}},
      {2, 3, 0, 0, 0, 0, {0, 0, 0}},
      {7, 1, 25, 75, 0, 1, {100, 300, 0}},
      {40, 3, 20, 20, 60, 10, {20, 20, 60}},
  };
  for (const Row& r : rows) {
    ParticleEmitterObject* object = Load(r.numParticles, 100, r.kinds, r.p1, r.p2, r.p3);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetKeys().size(), 1u);
    EXPECT_EQ(object->GetKeys()[0].count, r.count) << r.numParticles;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(object->GetPercent(i), r.percents[i]) << r.numParticles;
    EXPECT_EQ(object->GetDefinition(0)->m_keys[0].alpha, 255.0f);
    EXPECT_EQ(object->GetDefinition(0)->m_template.life, 500);
    // Each row needs a fresh level, so the fixture is torn down and set up by hand. It ends on
    // SetUp because the framework calls TearDown once more after the test.
    TearDown();
    SetUp();
  }
}

TEST_F(EmitterTest, TemplatesOnlySpawnAndEveryCloneHasItsOwnIndex) {
  ParticleEmitterObject* object = Load(40, 100, 1, 100, 0, 0);
  EXPECT_EQ(EmmiterMgr::Peek(), nullptr) << "a template is not registered";
  const int32_t a = object->Spawn(Vector3(1, 0, 0), 0);
  const int32_t b = object->SpawnOriented(Vector3(2, 0, 0), Quaternion(0, 0, 1, 0), -2);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  ParticleEmitter* clone = EmmiterMgr::Peek()->GetEmitter(b);
  EXPECT_EQ(clone->GetRotation(), Quaternion(0, 0, 1, 0));
  // The box reaches one unit to each side of the emitter and moves with the clone: 2 - 1 gives the
  // 1 in x.
  EXPECT_EQ(clone->GetBoxMin(), Vector3(1, -1, -1));
  EXPECT_TRUE(clone->IsEmitting());
  // Emission belongs to the clone; the template it was copied from has no live particles.
  EXPECT_EQ(object->GetTemplate()->GetLiveParticles(), 0);

  ParticleEmitterObject* placed = nullptr;
  TearDown();
  SetUp();
  placed = Load(40, 100, 1, 100, 0, 0, false);
  ASSERT_NE(EmmiterMgr::Peek(), nullptr);
  // A placed emitter is registered itself, not as a clone, so the manager's slot 0 holds the very
  // object the level record owns.
  EXPECT_EQ(EmmiterMgr::Peek()->GetEmitter(0), placed->GetTemplate());
  placed->SetEmitterHidden(true);
  EXPECT_FALSE(placed->GetTemplate()->IsEmitting());
  placed->SetEmitterHidden(false);
  EXPECT_TRUE(placed->GetTemplate()->IsEmitting());
}

TEST_F(EmitterTest, BurstEmitsOneOfEachKindThenTheCloneIsDeletedWithItsLastParticle) {
  ParticleEmitterObject* object = Load(12, 0, 3, 30, 30, 40);  // 12 / 4 = 3 particles
  // A loop value of -1 means one pass. With a distribution time of 0 the whole pass is emitted in
  // the first update.
  const int32_t index = object->Spawn(Vector3(), -1);
  EmmiterMgr* mgr = EmmiterMgr::Peek();
  ParticleEmitter* clone = mgr->GetEmitter(index);
  mgr->Update(40);
  // The emitter is finished but still exists: its three live particles keep the manager from
  // deleting it.
  EXPECT_TRUE(clone->IsFinished());
  EXPECT_EQ(clone->GetLiveParticles(), 3);
  ParticleMgr* pool = ParticleMgr::Peek();
  ASSERT_NE(pool, nullptr);
  int kinds[3] = {0, 0, 0};
  // The highest used index is inclusive, and free slots may lie below it, so each slot's active
  // flag is checked.
  for (int32_t i = 0; i <= pool->GetHighestUsed(); ++i) {
    if (pool->At(i).active) ++kinds[pool->At(i).type];
  }
  EXPECT_EQ(kinds[0], 1);
  EXPECT_EQ(kinds[1], 1);
  EXPECT_EQ(kinds[2], 1);
  // Thirteen steps make 520 ms, just past the particles' 500 ms life. Particles are updated before
  // emitters, so a clone's last particle is already gone when the manager looks at it.
  for (int t = 0; t < 500; t += 40) {
    pool->Update(40);
    mgr->Update(40);
  }
  EXPECT_EQ(mgr->GetEmitter(index), nullptr);
  EXPECT_EQ(pool->CountActive(), 0);
}

TEST_F(EmitterTest, PassesFinishAndStopLoopingSparesEndlessEmitters) {
  ParticleEmitterObject* object = Load(0, 100, 1, 100, 0, 0);
  EmitterKey key;
  key.distributionTime = 100.0f;
  std::vector<EmitterKey> twenty(20, key);  // 20 keys: 1024 ms a pass
  ParticleEmitter* passes = object->GetTemplate()->Clone();
  passes->SetKeys(20, twenty.data());
  // A negative counter is a number of passes: two of 1024 ms end at 2048 ms, which steps of 8 ms
  // hit exactly.
  passes->m_loopCounter = -2;
  int32_t elapsed = 0;
  // The limit of 5000 ms turns an emitter that never finishes into a failed check instead of a
  // hanging test.
  while (!passes->IsFinished() && elapsed < 5000) {
    passes->Update(8);
    elapsed += 8;
  }
  EXPECT_EQ(elapsed, 2048);
  delete passes;

  EmmiterMgr* mgr = EmmiterMgr::Get();
  // The second argument picks the kind of run: 0 is endless, a positive value is a time in
  // milliseconds and a negative one a number of passes.
  const int32_t endless = object->Spawn(Vector3(), 0);
  const int32_t timed = object->Spawn(Vector3(), 5000);
  const int32_t counted = object->Spawn(Vector3(), -4);
  // StopLooping finishes the timed and the counted emitter but leaves their slots filled; the next
  // Update removes them, as they have no live particles to wait for.
  mgr->StopLooping();
  EXPECT_FALSE(mgr->GetEmitter(endless)->IsFinished());
  mgr->Update(40);
  EXPECT_EQ(mgr->GetEmitter(timed), nullptr);
  EXPECT_EQ(mgr->GetEmitter(counted), nullptr);
  EXPECT_NE(mgr->GetEmitter(endless), nullptr);
  EXPECT_EQ(object->Spawn(Vector3(), 0), timed);  // the lowest free slot
}

TEST_F(EmitterTest, QualityLevelsAndDistanceThinning) {
  // Rows are the quality option and columns the emitter classes 1, 2 and 4; an option outside the
  // table gives level 0.
  const int32_t table[4][3] = {{2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {2, 2, 0}};
  const int32_t classes[3] = {1, 2, 4};
  for (int option = 0; option < 4; ++option) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(ParticleEmitter::QualityLevelFor(option, classes[c]), table[option][c]);
  }
  EXPECT_EQ(ParticleEmitter::QualityLevelFor(9, 1), 0);

  ParticleEmitterObject* object = Load(0, 100, 1, 100, 0, 0);
  ParticleEmitter* e = object->GetTemplate();
  e->SetEmitting(true);
  e->UpdateLod(Vector3(30, 0, 0));  // 900 - 12 below 1600
  EXPECT_EQ(e->GetLodLevel(), 0);
  // The distance is used squared: 3588 / 900 is 3.98, cut to level 3.
  e->UpdateLod(Vector3(60, 0, 0));  // (3600 - 12) / 900
  EXPECT_EQ(e->GetLodLevel(), 3);
  // This close, distance alone would give level 0, so the result of 1 shows that the quality level
  // is the lower bound.
  e->m_qualityLevel = 1;
  e->UpdateLod(Vector3(10, 0, 0));
  EXPECT_EQ(e->GetLodLevel(), 1);
}

}  // namespace
}  // namespace impact_test
