// Particle definitions and emitter objects sample their animation tables into keys 50 ms apart;
// runtime emitters thin their emission by distance and quality level, emit bursts, and stop at
// the pool's 1000 particles. Level records go through the real level reader and factory.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Stream.h"
#include "game/level/ParticleEmitter.h"
#include "tests/impact/ImpactFixture.h"

namespace effects_test {
namespace {

using namespace impact_test;
using bake::LevelType::kTable;

// A float or vec track table of one track with the given keys (time, value bytes).
std::string Table(int32_t length, const std::string& track, int32_t type,
                  const std::vector<std::pair<int32_t, std::string>>& keys) {
  bake::LevelWriterTable table;
  table.length = length;
  table.tracks.push_back({track, type});
  for (const auto& [time, bytes] : keys) {
    bake::LevelWriterKey key;
    key.time = time;
    key.values.push_back({0, 0, bytes});
    table.keys.push_back(key);
  }
  return bake::LevelValue::Table(table);
}

// The fields with each of `extra` replacing the field of its key, or appended.
std::vector<Field> With(std::vector<Field> fields, const std::vector<Field>& extra) {
  for (const Field& f : extra) {
    auto same = std::find_if(fields.begin(), fields.end(), [&](const Field& g) { return g.key == f.key; });
    if (same != fields.end()) *same = f;
    else fields.push_back(f);
  }
  return fields;
}

class KeysTest : public EffectTest {
 protected:
  // An emitter template (id 5) of one particle kind out of three equal definitions; `record`
  // replaces or adds record fields, `particle` definition fields.
  ParticleEmitterObject* Load(const std::vector<Field>& record, const std::vector<Field>& particle) {
    const std::vector<Field> def = With({Value("LifeTime", kFloat, Float(500))}, particle);
    const std::vector<Field> fields =
        With({Value("IsTemplate", kBool, Bool(true)), Block("Position", Placement(0, 0, 0)),
              Value("particleList", kInt, Int(1)), Value("Percent1", kFloat, Float(100)),
              Value("EmmiterSize", kVec3, Vec3(2, 2, 2)), Block("Particle1", def), Block("Particle2", def),
              Block("Particle3", def)},
             record);
    LevelBuilder level;
    level.Add(92, 5, fields);
    LoadLevel(level);
    return static_cast<ParticleEmitterObject*>(GetLevelObjectById(5));
  }
};

TEST_F(KeysTest, ParticleKeysHoldTheAnimatedValuesAfterEachFiftyMilliseconds) {
  // Size animated 0 -> 100 over 1000 ms; alpha static; the texture rectangle's position animated
  // over 100 ms while its size stays static.
  ParticleEmitterObject* object = Load(
      {}, {Value("Alpha", kFloat, Float(40)), Value("Size", kFloat, Float(7)),
           Value("particleAnimation", kTable,
                 Table(1000, "Particle3/Size", kFloat, {{0, Float(0)}, {1000, Float(100)}})),
           Value("TextureSize", bake::LevelType::kVec2, bake::LevelValue::Vec2(0.5f, 0.5f)),
           Value("particleAnimTexture", kTable,
                 Table(100, "particle1/TEXTUREPOSITION", bake::LevelType::kVec2,
                       {{0, bake::LevelValue::Vec2(0, 0)}, {100, bake::LevelValue::Vec2(0.5f, 0.25f)}}))});
  ASSERT_NE(object, nullptr);
  const ParticleDef* def = object->GetDefinition(0);
  ASSERT_EQ(def->m_keys.size(), 20u);
  for (size_t k = 0; k < 20; ++k) {
    EXPECT_FLOAT_EQ(def->m_keys[k].size, 5.0f * static_cast<float>(k + 1)) << k;
    EXPECT_EQ(def->m_keys[k].alpha, 102.0f) << k;  // 40 x 2.55, truncated
  }
  ASSERT_EQ(def->m_textureKeys.size(), 2u);
  EXPECT_FLOAT_EQ(def->m_textureKeys[0].u, 0.25f);
  EXPECT_FLOAT_EQ(def->m_textureKeys[0].v, 0.125f);
  EXPECT_FLOAT_EQ(def->m_textureKeys[1].u, 0.5f);
  EXPECT_FLOAT_EQ(def->m_textureKeys[1].w, 0.5f);
  EXPECT_FLOAT_EQ(def->m_textureKeys[1].h, 0.5f);
  EXPECT_EQ(object->GetKeys().size(), 1u) << "no emission animation: one key";
}

TEST_F(KeysTest, ShortMissingOrOverlongAnimationsAndTheDefaultAlpha) {
  ParticleEmitterObject* object =
      Load({Value("emmisorAnimation", kTable,
                  Table(40, "DistributionTime", kFloat, {{0, Float(10)}, {40, Float(20)}}))},
           {Value("Size", kFloat, Float(3))});
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetKeys().size(), 1u);
  // One 50 ms advance runs past the end: the last value stays.
  EXPECT_FLOAT_EQ(object->GetKeys()[0].distributionTime, 20.0f);
  ASSERT_EQ(object->GetDefinition(0)->m_keys.size(), 1u);
  EXPECT_EQ(object->GetDefinition(0)->m_keys[0].alpha, 2.0f);
  EXPECT_EQ(object->GetDefinition(0)->m_textureKeys.size(), 1u);

  // A table claiming weeks of animation is sampled for ten minutes only.
  TearDown();
  SetUp();
  object = Load({}, {Value("particleAnimation", kTable,
                           Table(2000000000, "Particle1/Size", kFloat, {{0, Float(1)}, {100, Float(2)}}))});
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetDefinition(0)->m_keys.size(), 12000u);
  EXPECT_FLOAT_EQ(object->GetDefinition(0)->m_keys.back().size, 2.0f);
}

TEST_F(KeysTest, NumParticlesIsQuarteredFromTwoUpStaticAndAnimated) {
  struct Row {
    int32_t value, count;
  };
  const Row rows[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {7, 1}, {8, 2}, {40, 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    // The animated table holds the value at every key; the static key is overwritten by it.
    ParticleEmitterObject* object =
        Load({Value("NumParticles", kInt, Int(r.value)), Value("DistributionTime", kFloat, Float(100)),
              Value("emmisorAnimation", kTable,
                    Table(100, "numparticles", kInt, {{0, Int(r.value)}, {100, Int(r.value)}}))},
             {});
    ASSERT_EQ(object->GetKeys().size(), 2u);
    EXPECT_EQ(object->GetKeys()[0].count, r.count);
    EXPECT_EQ(object->GetKeys()[1].count, r.count);
    TearDown();
    SetUp();
    object = Load({Value("NumParticles", kInt, Int(r.value))}, {});
    EXPECT_EQ(object->GetKeys()[0].count, r.count);
    TearDown();
    SetUp();
  }
}

TEST_F(KeysTest, EmissionKeysFollowTheirTracksAndUnknownTracksAreIgnored) {
  bake::LevelWriterTable table;
  table.length = 200;
  table.tracks = {{"NumParticles", kInt}, {"InitialAngle", kFloat}, {"direction", bake::LevelType::kVec3},
                  {"Unknown/Thing", kFloat}};
  for (int32_t t : {0, 200}) {
    bake::LevelWriterKey key;
    key.time = t;
    key.values = {{0, 0, Int(t / 5)}, {1, 0, Float(90)}, {2, 0, Vec3(0, 0, static_cast<float>(t))},
                  {3, 0, Float(1)}};
    table.keys.push_back(key);
  }
  ParticleEmitterObject* object =
      Load({Value("InitialAngle", kFloat, Float(90)), Value("emmisorAnimation", kTable, bake::LevelValue::Table(table))},
           {});
  ASSERT_EQ(object->GetKeys().size(), 4u);
  const int32_t counts[4] = {2, 5, 7, 10};  // 10, 20, 30, 40 quartered
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(object->GetKeys()[k].count, counts[k]) << k;
    EXPECT_FLOAT_EQ(object->GetKeys()[k].direction.z, 50.0f * static_cast<float>(k + 1)) << k;
    EXPECT_FLOAT_EQ(object->GetKeys()[k].initialAngle, 90.0f * 0.017452778f) << k;
  }
}

// ---- Emission ----------------------------------------------------------------------------------

class EmissionTest : public KeysTest {
 protected:
  // A clone of a template whose one key emits `count` particles per 100 ms (0: a burst).
  ParticleEmitter* Emitter(int32_t numParticles, float distribution, int32_t kinds = 1) {
    std::vector<Field> particle = {Value("Size", kFloat, Float(1))};
    m_object = Load({Value("NumParticles", kInt, Int(numParticles)),
                     Value("DistributionTime", kFloat, Float(distribution)), Value("particleList", kInt, Int(kinds))},
                    particle);
    return m_object ? EmmiterMgr::Get()->GetEmitter(m_object->Spawn(Vector3(), 0)) : nullptr;
  }
  ParticleEmitterObject* m_object = nullptr;
};

TEST_F(EmissionTest, LodLevelsThinTheCountAtBothQualityLevels) {
  // "NumParticles" 16: four particles per 100 ms at full level.
  struct Row {
    int32_t quality;
    float distance;
    int32_t lod, emitted;
  };
  const Row rows[] = {
      {0, 30, 0, 4},   // 900 - 12 below 1600
      {0, 50, 2, 1},   // (2500 - 12) / 900 = 2: 4 / 3
      {0, 60, 3, 1},   // 3588 / 900 = 3: 4 / 4
      {0, 70, 5, 0},   // 4888 / 900 = 5: 4 / 6
      {1, 10, 1, 2},   // near, but reduced devices at least halve
      {1, 30, 4, 0},   // 888 / 225 = 3, plus 1: 4 / 5
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.distance);
    ParticleEmitter* e = Emitter(16, 100);
    ASSERT_NE(e, nullptr);
    e->m_qualityLevel = r.quality;
    e->UpdateLod(Vector3(r.distance, 0, 0));
    EXPECT_EQ(e->GetLodLevel(), r.lod);
    e->Update(100);
    EXPECT_EQ(e->GetLiveParticles(), r.emitted);
    TearDown();
    SetUp();
  }
}

TEST_F(EmissionTest, BurstsEmitTheirCountOnceAndFinish) {
  ParticleEmitter* e = Emitter(20, 0, 3);  // 5 particles at once, of randomly chosen kinds
  ASSERT_NE(e, nullptr);
  e->Update(40);
  EXPECT_TRUE(e->IsFinished());
  EXPECT_EQ(e->GetLiveParticles(), 5);
  e->Update(40);
  EXPECT_EQ(e->GetLiveParticles(), 5) << "a finished burst emits nothing more";
}

TEST_F(EmissionTest, QualityLevelTwoNeverEmitsNorFinishes) {
  ParticleEmitter* e = Emitter(16, 100);
  ASSERT_NE(e, nullptr);
  e->m_qualityLevel = 2;
  e->m_loopCounter = 100;
  for (int i = 0; i < 10; ++i) e->Update(40);
  EXPECT_EQ(e->GetLiveParticles(), 0);
  EXPECT_FALSE(e->IsFinished());
}

TEST_F(EmissionTest, ThePoolHoldsAThousandAndEmissionResumesWhenParticlesDie) {
  ParticleEmitter* first = Emitter(8000, 0);  // a burst of 2000
  ASSERT_NE(first, nullptr);
  first->Update(40);
  ParticleMgr* pool = ParticleMgr::Peek();
  EXPECT_EQ(pool->CountActive(), 1000);
  EXPECT_EQ(first->GetLiveParticles(), 1000);
  ParticleEmitter* second = EmmiterMgr::Get()->GetEmitter(m_object->Spawn(Vector3(), 0));
  second->Update(40);
  EXPECT_EQ(second->GetLiveParticles(), 0) << "the 1001st particle is not created";
  for (int t = 0; t < 520; t += 40) pool->Update(40);
  EXPECT_EQ(pool->CountActive(), 0);
  ParticleEmitter* third = EmmiterMgr::Get()->GetEmitter(m_object->Spawn(Vector3(), 0));
  third->Update(40);
  EXPECT_EQ(third->GetLiveParticles(), 1000);
}

TEST_F(EmissionTest, APlacedEmitterRunsForTheLevelAndACheckpointRestoresItsSwitch) {
  ParticleEmitterObject* object =
      Load({Value("IsTemplate", kBool, Bool(false)), Value("NumParticles", kInt, Int(16)),
            Value("DistributionTime", kFloat, Float(100))},
           {});
  ASSERT_NE(object, nullptr);
  ParticleEmitter* e = object->GetTemplate();
  ASSERT_EQ(EmmiterMgr::Peek()->GetEmitter(0), e);
  EXPECT_TRUE(e->IsEmitting());
  object->Update(40);  // a free placement stays where it is
  EXPECT_EQ(object->GetEmitterPosition(), Vector3(0, 0, 0));
  // Hidden by a visibility cell through its model component, as the render pass does: the next
  // step stops emission; its particles keep flying.
  EmmiterMgr::Peek()->Update(100);
  const int32_t live = e->GetLiveParticles();
  EXPECT_EQ(live, 4);
  object->GetModelInstance().SetHiddenByCell(true);
  object->Update(40);
  EXPECT_FALSE(e->IsEmitting());
  EmmiterMgr::Peek()->Update(100);
  EXPECT_EQ(e->GetLiveParticles(), live);
  object->GetModelInstance().SetHiddenByCell(false);
  object->Update(40);

  // Disabled, saved, enabled, restored: the emitter stops again.
  object->SetEnabled(false);
  EXPECT_FALSE(e->IsEmitting());
  MemoryStream stream;
  stream.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(object->SaveState(stream));
  object->SetEnabled(true);
  EXPECT_TRUE(e->IsEmitting());
  stream.Seek(0, kSeekSet);
  ASSERT_TRUE(object->LoadState(stream));
  EXPECT_FALSE(e->IsEmitting());
}

}  // namespace
}  // namespace effects_test
