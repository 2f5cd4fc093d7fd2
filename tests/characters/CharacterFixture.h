// The base of the character tests that load models and animations: writes the two packs into the
// scratch bundle, opens them for the model and animation caches, and empties the caches again.
#pragma once
#include <gtest/gtest.h>

#include "core/PackArchive.h"
#include "game/characters/StateMachineLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "sound/SoundFixture.h"
#include "states/StatesFixture.h"
#include "support/ModelPacks.h"
#include "anim/AnimFixtures.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace characters_test {

class PackedModelsTest : public sound_test::SoundMgrFixture {
 protected:
  void InstallPacks(bake::PackWriter& models, bake::PackWriter& anims) {
    ASSERT_TRUE(models.WriteTo(m_dir + "/models"));
    ASSERT_TRUE(anims.WriteTo(m_dir + "/anims"));
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
  }
  // The machine source compiled into the bundle's "states_game", read, and reloaded keeping the
  // machine of that id.
  void LoadMachines(StateMachineLibrary& library, const char* source, int32_t keep) {
    ASSERT_TRUE(Write(m_dir + "/states_game", states_test::Compile(source)));
    ASSERT_TRUE(library.Read("states_game", 0));
    library.MarkUsed(keep);
    ASSERT_TRUE(library.Reload("states_game"));
  }
  // Model 1 "Body" of these nodes, animation 1 "Step" (1000 ms, still), and the machine source
  // with the machine of that id kept.
  void InstallBodyAndMachine(const std::vector<bake::NodeRecord>& nodes, StateMachineLibrary& library,
                             const char* machine, int32_t keep) {
    bake::ModelRecord model;
    model.nodes = nodes;
    bake::PackWriter models;
    models.Add("Body", bake::BuildModel(model));
    bake::PackWriter anims;
    anims.Add("Step", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 0, 0, 0}));
    InstallPacks(models, anims);
    if (::testing::Test::HasFatalFailure()) return;
    LoadMachines(library, machine, keep);
  }
  void TearDown() override {
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
    MeshRegistry::Clear();
    SoundMgrFixture::TearDown();
  }

  PackArchive m_models;
  PackArchive m_anims;
};

}  // namespace characters_test
