// Demo step "pests": the pieces of level 3's pest corner, shaped by the baker: the wart that grows
// on an NPC's "DummyWart_" dummies, and the leech, a small creature on the demo characters'
// skeleton that clings to the hero's "Dummy_Parasite" dummies. They join "models" (and
// "models@2x") after the creatures' (assets/demo/models/world.txt lists them).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/bake/Command.h"
#include "tools/bake/commands/BundlePacks.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"
#include "tools/bake/writers/WorldWriter.h"

namespace bake {
namespace {

// A knobbly bulb of rock about 0.3 across, sitting on its root: a wide base, a swollen middle and
// a pointed cap, each a prism on the one node.
ModelRecord MakeWart() {
  const float full[4] = {0, 0, 1, 1};
  const std::vector<std::string> textures = {"rock"};
  SubMeshRecord bulb = MakePrism(0, 0, -0.05f, 0.08f, 0.12f, 0.12f, 1.3f, 7, full, "wart", textures);
  AppendSubMesh(&bulb, MakePrism(0, 0, 0.08f, 0.2f, 0.155f, 0.155f, 0.55f, 7, full, "wart", textures));
  AppendSubMesh(&bulb, MakePrism(0, 0, 0.2f, 0.3f, 0.085f, 0.085f, 0.1f, 7, full, "wart", textures));
  return SingleMesh({bulb});
}

// The leech: the demo characters' skeleton, stocky, under half their height. The animations set
// the joints' places, so the scale sits on a node of its own between the root and the hips that
// no animation keys; every node from the hips on moves one place down the list.
SkinnedModelRecord MakeLeech() {
  CharacterShape shape;
  shape.girth = 1.5f;
  shape.material = "leech_skin";
  shape.texture = "grunt_atlas";
  SkinnedModelRecord model = MakeSkinnedCharacter(shape);
  constexpr uint16_t kBody = 1;
  for (NodeRecord& node : model.nodes) {
    if (node.parentIndex >= kBody) ++node.parentIndex;
  }
  for (auto& set : model.skinnedSets) {
    for (SkinnedSubMeshRecord& sub : set.second.subMeshes) {
      if (sub.referenceNode >= kBody) ++sub.referenceNode;
      for (SkinBoneRecord& bone : sub.bones) {
        if (bone.nodeIndex >= kBody) ++bone.nodeIndex;
      }
    }
    for (int k = 0; k < 3; ++k) set.second.boxMax[k] *= 0.45f, set.second.boxMin[k] *= 0.45f;
  }
  NodeRecord body;
  body.name = "LeechBody";
  body.parentIndex = 0;
  for (float& s : body.scale) s = 0.45f;
  model.nodes.insert(model.nodes.begin() + kBody, body);
  model.nodes[kBody + 1].parentIndex = kBody;  // the hips
  return model;
}

bool DemoPests(const std::string&, const std::string& bundle) {
  std::vector<std::pair<std::string, std::string>> models;
  models.emplace_back("Wart", BuildModel(MakeWart()));
  models.emplace_back("leech_skinned", BuildSkinnedModel(MakeLeech()));
  return AddToModelPacks(bundle, models, "the pests");
}

}  // namespace

// After the creatures (43), whose models come before these.
Registrar pestsStep(44, "pests", DemoPests);

}  // namespace bake
