// Test helper: the bundle's "models" and "anims" packs opened and handed to the model and
// animation caches, as the game's loading does. Header only: it calls the engine, which the test
// programs link and the support library does not.
#pragma once
#include <gtest/gtest.h>

#include "core/InternedString.h"
#include "core/PackArchive.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"

inline ::testing::AssertionResult InstallModelPacks(PackArchive& models, PackArchive& anims) {
  if (!models.Open(InternedString("models"))) return ::testing::AssertionFailure() << "cannot open the models pack";
  if (!anims.Open(InternedString("anims"))) return ::testing::AssertionFailure() << "cannot open the anims pack";
  ModelCache::Reset();
  AnimatedModel::RegisterMakers();
  ModelCache::SetPack(&models);
  AnimationCache::SetPack(&anims);
  return ::testing::AssertionSuccess();
}

// Empties both caches and forgets the packs again.
inline void ReleaseModelPacks() {
  AnimationCache::Clear();
  AnimationCache::SetPack(nullptr);
  ModelCache::Clear();
  ModelCache::Reset();
  ModelCache::SetPack(nullptr);
  MeshRegistry::Clear();
}
