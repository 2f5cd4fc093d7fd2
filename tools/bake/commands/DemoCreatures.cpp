// Demo step "creatures": the bosses' own pieces that the demo's boss levels need, shaped by the
// baker: the Manticore's tail and Selene's body. Their models join "models" (and "models@2x")
// after the world's, so the entries before them keep their indices (assets/demo/models/world.txt
// lists them); the tail's animations are assets/demo/anims/tail_*.anim. `bake dump model` shows
// them.
#include <cmath>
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

// A tapering segment of the tail from `a` to `b` (in its node's frame): a prism built along z and
// turned onto the line between them.
SubMeshRecord Segment(const float a[3], const float b[3], float radius, float taper) {
  const float full[4] = {0, 0, 1, 1};
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  SubMeshRecord sub = MakePrism(0, 0, 0, length, radius, radius, taper, 7, full, "manticore_tail", {"rock"});
  // The basis that takes z onto the segment's direction, x kept horizontal.
  float w[3] = {d[0] / length, d[1] / length, d[2] / length};
  float u[3] = {w[1], -w[0], 0.0f};
  float ul = std::sqrt(u[0] * u[0] + u[1] * u[1]);
  if (ul < 1e-4f) u[0] = 1.0f, u[1] = 0.0f, ul = 1.0f;
  u[0] /= ul, u[1] /= ul;
  const float v[3] = {w[1] * u[2] - w[2] * u[1], w[2] * u[0] - w[0] * u[2], w[0] * u[1] - w[1] * u[0]};
  auto turn = [&](float* p, bool point) {
    const float x = p[0], y = p[1], z = p[2];
    for (int k = 0; k < 3; ++k) p[k] = u[k] * x + v[k] * y + w[k] * z + (point ? a[k] : 0.0f);
  };
  for (size_t i = 0; i + 2 < sub.positions.size(); i += 3) turn(&sub.positions[i], true);
  for (size_t i = 0; i + 2 < sub.normals.size(); i += 3) turn(&sub.normals[i], false);
  return sub;
}

// The Manticore's tail, its sting at the origin on the ground and its body arching back along -y
// to the boss. Joints (the tail_*.anim animations turn them): "Tail_Base" at the boss's end,
// "Tail_Mid" on the arch, "Tail_Tip" over the sting. Dummies: "Position_Dummy01" on the ground
// beside the sting, where the hero climbs on; "Dummy_Ride01" on top of the arch, where he rides.
ModelRecord MakeTail() {
  ModelRecord model;
  model.nodes.push_back(MakeNode("Root", -1, 0, 0, 0));
  model.nodes.push_back(MakeNode("Tail_Base", 0, 0, -4.5f, 0));
  model.nodes.push_back(MakeNode("Tail_Mid", 1, 0, 1.5f, 3.0f));
  model.nodes.push_back(MakeNode("Tail_Tip", 2, 0, 2.2f, 0.3f));
  model.nodes.push_back(MakeNode("Position_Dummy01", 0, 0, -1.5f, 0, true));
  model.nodes.push_back(MakeNode("Dummy_Ride01", 2, 0, 0.4f, 0.7f, true));
  const float origin[3] = {0, 0, 0};
  const float mid[3] = {0, 1.5f, 3.0f};
  const float tip[3] = {0, 2.2f, 0.3f};
  const float sting[3] = {0, 0.8f, -3.3f};
  AddMesh(&model, 1, Segment(origin, mid, 0.55f, 0.75f));
  AddMesh(&model, 2, Segment(origin, tip, 0.42f, 0.7f));
  SubMeshRecord spike = Segment(origin, sting, 0.3f, 0.05f);
  AppendSubMesh(&spike, Segment(origin, sting, 0.38f, 0.6f));
  AddMesh(&model, 3, spike);
  return model;
}

// Selene: the demo characters' skeleton, slender, with the "FinalPosition_Dummy01" at its feet
// that her air attacks bring onto the point of the screen they strike.
SkinnedModelRecord MakeSelene() {
  CharacterShape shape;
  shape.girth = 0.85f;
  shape.material = "selene_skin";
  shape.texture = "hero_atlas";
  SkinnedModelRecord model = MakeSkinnedCharacter(shape);
  model.nodes.push_back(MakeNode("FinalPosition_Dummy01", 0, 0, 0, 0, true));
  return model;
}

bool DemoCreatures(const std::string&, const std::string& bundle) {
  std::vector<std::pair<std::string, std::string>> models;
  models.emplace_back("ManticoreTail", BuildModel(MakeTail()));
  models.emplace_back("selene_skinned", BuildSkinnedModel(MakeSelene()));
  return AddToModelPacks(bundle, models, "the creatures");
}

// After the world (41), whose models come first.
Registrar creaturesStep(43, "creatures", DemoCreatures);

}  // namespace
}  // namespace bake
