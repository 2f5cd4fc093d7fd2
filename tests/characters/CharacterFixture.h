// The base of the character tests that load models and animations: writes the two packs into the
// scratch bundle, opens them for the model and animation caches, and empties the caches again.
#pragma once
#include <gtest/gtest.h>

#include "core/PackArchive.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "sound/SoundFixture.h"
#include "tools/bake/writers/PackWriter.h"

namespace characters_test {

class PackedModelsTest : public sound_test::SoundMgrFixture {
 protected:
  void InstallPacks(bake::PackWriter& models, bake::PackWriter& anims) {
    ASSERT_TRUE(models.WriteTo(m_dir + "/models"));
    ASSERT_TRUE(anims.WriteTo(m_dir + "/anims"));
    ASSERT_TRUE(m_models.Open(InternedString("models")));
    ASSERT_TRUE(m_anims.Open(InternedString("anims")));
    ModelCache::Reset();
    AnimatedModel::RegisterMakers();
    ModelCache::SetPack(&m_models);
    AnimationCache::SetPack(&m_anims);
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
