// Shared set-up of the model-object tests: a bundle whose model pack holds "Walker" (a root
// "Root" with a joint "Bone", a plain node "Arm" 2 units up, two "Position_Dummy" dummies 5 units
// either side, a hand dummy and an emitter dummy named in lower case) and "Crate" (a bare root),
// whose animation pack holds two takes of "Bone" (200 and 400 ms); the level kinds registered, and
// levels read from the level source through the real reader and factory.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/PackArchive.h"
#include "game/application/KindRegistration.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelObject.h"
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

namespace objects_test {

constexpr int32_t kWalker = 1;  // pack indices (entry 0 is the name table)
constexpr int32_t kCrate = 2;
constexpr int32_t kShortMove = 1;
constexpr int32_t kLongMove = 2;

inline bake::NodeRecord Node(const char* name, bool dummy, int16_t parent, float x, float y, float z) {
  bake::NodeRecord node;
  node.name = name;
  node.dummy = dummy;
  node.parentIndex = parent;
  node.position[0] = x;
  node.position[1] = y;
  node.position[2] = z;
  return node;
}

class ModelObjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bundle = ss_test::TempDir("objects");
    host::SetBundleDir(m_bundle);
    bake::ModelRecord walker;
    walker.nodes = {Node("Root", false, -1, 0, 0, 0),
                    Node("Position_Dummy01", true, 0, 5, 0, 0),
                    Node("Bone", false, 0, 0, 0, 0),
                    Node("Arm", false, 0, 0, 0, 2),
                    Node("Position_Dummy02", true, 0, -5, 0, 0),
                    Node("dummy_hand_r07", true, 3, 0, 1, 0),
                    Node("dummye_smoke", true, 0, 0, 0, 1)};
    bake::ModelRecord crate;
    crate.nodes = {Node("Root", false, -1, 0, 0, 0)};
    bake::PackWriter models;
    models.Add("Walker", bake::BuildModel(walker));
    models.Add("Crate", bake::BuildModel(crate));
    ASSERT_TRUE(models.WriteTo(m_bundle + "/models"));
    bake::PackWriter anims;
    anims.Add("Short", anim_test::MovingJoint({0, 200}, {0, 0, 0, 0, 0, 0}));
    anims.Add("Long", anim_test::MovingJoint({0, 400}, {0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(anims.WriteTo(m_bundle + "/anims"));
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
    RegisterLevelKinds();
  }
  void TearDown() override {
    UnregisterLevelKinds();
    EmmiterMgr::Destroy();
    DeleteLevelObjects();
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
  }

  // Reads the level source into the file, creates its objects and starts them.
  void LoadLevel(const char* source, LevelDataFile& file) {
    std::string bytes, error;
    ASSERT_TRUE(bake::BuildLevelFromSource(source, bytes, error)) << error;
    ASSERT_TRUE(file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    LevelFactoryContext context;
    LevelObjectFactory::Run(file, context);
    for (LevelObject* object : LevelObjectList) {
      if (object) object->Start();
    }
  }

  std::string m_bundle;
  PackArchive m_models;
  PackArchive m_anims;
};

}  // namespace objects_test
