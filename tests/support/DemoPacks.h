// Test helper: the demo's readable sources (assets/demo) and the packs the baker makes of them:
// the models of models.txt (with the skinned arm, hero and grunt after them, as `bake demo`
// orders them) and the animations in name order. Header only, like ModelPacks.h.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"

namespace demo_packs {

// A file of the source tree, relative to its root; empty when it cannot be read.
inline std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The demo's animation sources in pack order (name order), as the baker lists them.
inline std::vector<std::string> AnimNames() {
  std::vector<std::string> names;
  const std::string dir = std::string(SS_SOURCE_DIR) + "/assets/demo/anims";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".anim") == 0) names.push_back(name.substr(0, name.size() - 5));
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The "models" pack of the demo; `bytesOf` names one model whose bytes go to `bytes`.
inline ::testing::AssertionResult DemoModels(bake::PackWriter& pack, bool skinned, const std::string& bytesOf = "",
                                             std::string* bytes = nullptr) {
  bake::ModelSource source;
  std::string error;
  if (!bake::ParseModelSource(ReadSource("assets/demo/models/models.txt"), &source, &error))
    return ::testing::AssertionFailure() << error;
  for (const auto& model : source.models) {
    const std::string built = bake::BuildModel(model.second);
    pack.Add(model.first, built);
    if (bytes && model.first == bytesOf) *bytes = built;
  }
  if (skinned) {
    bake::CharacterShape hero, grunt;
    pack.Add("arm_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedArm("arm_skin")));
    pack.Add("hero_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(hero)));
    pack.Add("grunt_skinned", bake::BuildSkinnedModel(bake::MakeSkinnedCharacter(grunt)));
  }
  return ::testing::AssertionSuccess();
}

// The "anims" pack of the demo.
inline ::testing::AssertionResult DemoAnims(bake::PackWriter& pack) {
  for (const std::string& name : AnimNames()) {
    bake::AnimRecord anim;
    std::string error;
    if (!bake::ParseAnimSource(ReadSource("assets/demo/anims/" + name + ".anim"), &anim, &error))
      return ::testing::AssertionFailure() << name << ": " << error;
    pack.Add(name, bake::BuildAnimation(anim));
  }
  return ::testing::AssertionSuccess();
}

}  // namespace demo_packs
