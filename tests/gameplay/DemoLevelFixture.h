// Test fixture: the demo bundle as `bake demo` makes it (models, animations, state machines,
// levels...), copied into the test's bundle folder, with the model and animation packs installed,
// for the demo's levels run through the gameplay state.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "support/DemoBundle.h"
#include "support/ModelPacks.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {

class DemoLevelTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    ASSERT_FALSE(ss_test::DemoBundle().empty()) << "bake demo failed";
    SetPrintSink([](const char*, bool) {});
    std::filesystem::copy(ss_test::DemoBundle(), m_bundle, std::filesystem::copy_options::recursive |
                                                                std::filesystem::copy_options::overwrite_existing);
    TextureLibrary::SetNoLoad(true);
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
  }
  void TearDown() override {
    GameplayTest::TearDown();
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    MeshRegistry::Clear();
    TextureLibrary::SetNoLoad(false);
    SetPrintSink(nullptr);
  }
  PackArchive m_models;
  PackArchive m_anims;
};

}  // namespace gameplay_test
