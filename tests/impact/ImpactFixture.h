// Shared set-up of the impact tests: a bundle with a model pack (an effect model "Spark" whose
// root "Bone" carries a "DummyE_Spark" dummy, and a plain "Flash") and an animation pack (a
// 200 ms one-shot on "Bone"), the three effect managers emptied after each test, and level files
// of light, emitter and impact records read through the real level reader and factory.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/PackArchive.h"
#include "game/application/KindRegistration.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/characters/ImpactDef.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelObject.h"
#include "game/level/LightMgr.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/ParticleMgr.h"
#include "host/Paths.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/ModelCache.h"
#include "support/ModelPacks.h"
#include "support/TempDir.h"
#include "tests/anim/AnimFixtures.h"
#include "tools/bake/writers/LevelWriter.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace impact_test {

using bake::LevelType::kBlock;
using bake::LevelType::kBool;
using bake::LevelType::kColor;
using bake::LevelType::kFloat;
using bake::LevelType::kInt;
using bake::LevelType::kRotation;
using bake::LevelType::kVec2;
using bake::LevelType::kVec3;
using bake::LevelValue::Bool;
using bake::LevelValue::Color;
using bake::LevelValue::Float;
using bake::LevelValue::Int;
using bake::LevelValue::Rotation;
using bake::LevelValue::Vec3;

// These indices follow the order of the Add calls in SetUp, so a model or animation added before
// an existing one shifts them.
constexpr int32_t kSparkModel = 1;  // pack indices (entry 0 is the name table)
constexpr int32_t kFlashModel = 2;
constexpr int32_t kOnceAnimation = 1;

// A property of a test record: key, type, value bytes; a nested record's fields instead of bytes.
struct Field {
  std::string key;
  int32_t type = 0;
  std::string bytes;
  // Used only when type is kBlock; Encode then ignores bytes.
  std::vector<Field> nested;
};

inline Field Value(const std::string& key, int32_t type, const std::string& bytes) { return {key, type, bytes, {}}; }
inline Field Block(const std::string& key, std::vector<Field> fields) { return {key, kBlock, "", std::move(fields)}; }

// Builds a level file of records (type, id, fields). Each record gets a class of its own fields
// (records of one type must list the same keys); nested blocks get classes of their own.
class LevelBuilder {
 public:
  // The first record of a type fixes its class; later ones only append values. Values are stored
  // by position without their keys, so a later record that lists the same fields in another order
  // would fill the wrong properties.
  void Add(int32_t type, int32_t id, const std::vector<Field>& fields) {
    bake::LevelWriterRecord record;
    record.id = id;
    record.classId = type;
    if (!m_classes.count(type)) m_classes[type] = MakeClass(type, fields);
    for (const Field& f : fields) record.values.push_back(Encode(f));
    m_records.push_back(record);
  }
  // Writes the collected classes and records to bytes and reads these back through file. A write
  // error is a non-fatal test failure, so the caller has to act on the false.
  bool Build(LevelDataFile& file) {
    bake::LevelWriter writer;
    // Only the classes of whole records are added here; a nested class is handed over through the
    // pointer that MakeClass gave to its block property.
    for (auto& [type, c] : m_classes) writer.AddClass(*c);
    for (auto& r : m_records) writer.AddRecord(r);
    std::string bytes, error;
    if (!writer.Build(bytes, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    return file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

 private:
  // Calls NestedClass for block fields, which calls back here, so an inner class is complete
  // before the outer one refers to it.
  std::shared_ptr<bake::LevelWriterClass> MakeClass(int32_t id, const std::vector<Field>& fields) {
    auto c = std::make_shared<bake::LevelWriterClass>();
    c->id = id;
    c->name = "Class" + std::to_string(id);
    for (const Field& f : fields) {
      c->Add(f.key, f.type, f.type == kBlock ? NestedClass(f) : nullptr);
    }
    return c;
  }
  // Blocks share a class by key alone, across record types: the Position of a light and of an
  // emitter is one class. A key must therefore stand for the same fields everywhere in one
  // builder.
  std::shared_ptr<bake::LevelWriterClass> NestedClass(const Field& f) {
    auto found = m_nested.find(f.key);
    if (found != m_nested.end()) return found->second;
    // The id is taken before the recursion, so an outer block has a lower id than the blocks
    // inside it. With a light record added first, Position gets 9000 and Params 9001.
    auto c = MakeClass(m_nextNestedId++, f.nested);
    m_nested[f.key] = c;
    return c;
  }
  // A plain field is already bytes. A block becomes an inner record of its nested class, its
  // fields encoded in the order MakeClass listed them, and is embedded as one value.
  std::string Encode(const Field& f) {
    if (f.type != kBlock) return f.bytes;
    bake::LevelWriterRecord inner;
    inner.classId = NestedClass(f)->id;
    for (const Field& n : f.nested) inner.values.push_back(Encode(n));
    return bake::LevelValue::Embedded(&inner);
  }

  std::map<int32_t, std::shared_ptr<bake::LevelWriterClass>> m_classes;
  std::map<std::string, std::shared_ptr<bake::LevelWriterClass>> m_nested;
  std::vector<bake::LevelWriterRecord> m_records;
  // Record classes use the record type as their id, so types have to stay below 9000 to keep clear
  // of the nested ids.
  int32_t m_nextNestedId = 9000;
};

// The fields inside a placement block. Callers wrap them in a block that is itself called
// Position, so the vector sits at Position within Position.
inline std::vector<Field> Placement(float x, float y, float z) {
  return {Value("Position", kVec3, Vec3(x, y, z)), Value("Rotation", kRotation, Rotation(0, 0, 0, 1)),
          Value("Scale", kVec3, Vec3(1, 1, 1))};
}

// A light record with its "Params" block.
inline std::vector<Field> LightFields(bool isTemplate, int32_t fadeIn, int32_t fadeOut, uint32_t diffuse,
                                      float intensity) {
  return {Value("IsTemplate", kBool, Bool(isTemplate)), Block("Position", Placement(0, 0, 0)),
          Block("Params", {Value("Type", kInt, Int(0)), Value("Constant_Attenuation", kFloat, Float(0.1f)),
                           Value("Linear_Attenuation", kFloat, Float(0.02f)),
                           Value("Quadratic_Attenuation", kFloat, Float(0.5f)), Value("Radius", kFloat, Float(50)),
                           Value("Diffuse_Color", kColor, Color(diffuse)),
                           Value("Diffuse_Intensity", kFloat, Float(intensity)),
                           Value("FadeInTime", kInt, Int(fadeIn)), Value("FadeOutTime", kInt, Int(fadeOut))})};
}

// An emitter record with one particle kind.
inline std::vector<Field> EmitterFields(bool isTemplate, int32_t numParticles, float distribution, int32_t kinds,
                                        float p1, float p2, float p3) {
  std::vector<Field> particle = {Value("LifeTime", kFloat, Float(500)), Value("Size", kFloat, Float(2)),
                                 Value("Alpha", kFloat, Float(100))};
  // The three particle blocks and percentages are written whatever kinds says, because all records
  // of the type share one class. Only particleList changes with kinds.
  return {Value("IsTemplate", kBool, Bool(isTemplate)),
          Block("Position", Placement(0, 0, 0)),
          Value("NumParticles", kInt, Int(numParticles)),
          Value("DistributionTime", kFloat, Float(distribution)),
          Value("particleList", kInt, Int(kinds)),
          Value("EmmiterSize", kVec3, Vec3(2, 2, 2)),
          Block("Particle1", particle),
          Block("Particle2", particle),
          Block("Particle3", particle),
          Value("Percent1", kFloat, Float(p1)),
          Value("Percent2", kFloat, Float(p2)),
          Value("Percent3", kFloat, Float(p3))};
}

inline std::vector<Field> ImpactFields(int32_t model, int32_t material, int32_t emitterId, int32_t lightId) {
  return {Block("ImpactModel", {Value("Model", kInt, Int(model)), Value("Animation", kInt, Int(kOnceAnimation))}),
          Value("ImpactMaterial", kInt, Int(material)), Value("ImpactEmmiter", kInt, Int(emitterId)),
          Value("ImpactLight", kInt, Int(lightId))};
}

// A global rather than a member, because the clock lambda in SetUp captures nothing. Time stands
// still until a test writes a new value.
inline int32_t s_fakeNow = 0;

// A test fills a LevelBuilder, passes it to LoadLevel and then works on global managers and lists,
// which outlive the fixture object and so have to be emptied in TearDown.
class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bundle = ss_test::TempDir("impact");
    host::SetBundleDir(m_bundle);
    bake::ModelRecord spark;
    bake::NodeRecord root;
    root.name = "Bone";
    bake::NodeRecord dummy;
    dummy.name = "DummyE_Spark";
    dummy.dummy = true;
    // Index 0 is the root in spark.nodes below, so the dummy hangs on Bone at the offset 1, 2, 3.
    dummy.parentIndex = 0;
    dummy.position[0] = 1;
    dummy.position[1] = 2;
    dummy.position[2] = 3;
    spark.nodes = {root, dummy};
    bake::ModelRecord flash;
    flash.nodes = {root};
    bake::PackWriter models;
    models.Add("Spark", bake::BuildModel(spark));
    models.Add("Flash", bake::BuildModel(flash));
    ASSERT_TRUE(models.WriteTo(m_bundle + "/models"));
    bake::PackWriter anims;
    anims.Add("Once", anim_test::MovingJoint({0, 200}, {0, 0, 0, 5, 0, 0}));
    ASSERT_TRUE(anims.WriteTo(m_bundle + "/anims"));
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
    s_fakeNow = 0;
    DinamicModelMgr::SetTimeSource([] { return s_fakeNow; });
    RegisterLevelKinds();
  }
  void TearDown() override {
    UnregisterLevelKinds();
    // Teardown order of a level: managers first, then the objects and tables.
    LightMgr::Destroy();
    DinamicModelMgr::Destroy();
    EmmiterMgr::Destroy();
    ParticleMgr::Destroy();
    DeleteLevelObjects();
    ObjectTable<ImpactDef>::DestroyInstance();
    DinamicModelMgr::SetTimeSource(nullptr);
    // The pack is a member that dies with the fixture, so the cache is emptied and lets go of it
    // while it still exists.
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
  }

  // Reads the level, creates its objects, starts them and links the definitions.
  void LoadLevel(LevelBuilder& level) {
    // A failed assertion returns from this helper only; the calling test goes on unless it checks
    // for the failure itself.
    ASSERT_TRUE(level.Build(m_file));
    LevelFactoryContext context;
    LevelObjectFactory::Run(m_file, context);
    // Starting and linking wait until the factory has gone through the whole file, so a record may
    // refer to one that comes after it.
    for (LevelObject* object : LevelObjectList) object->Start();
    LinkLevelDefinitions();
  }
  static ImpactDef* Impact(int32_t id) {
    return ObjectTable<ImpactDef>::Get() ? ObjectTable<ImpactDef>::Get()->Find(id) : nullptr;
  }

  std::string m_bundle;
  PackArchive m_models;
  PackArchive m_anims;
  LevelDataFile m_file;
};

}  // namespace impact_test
