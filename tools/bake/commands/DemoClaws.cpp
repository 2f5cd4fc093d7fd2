// Demo step "claws": the pieces of the hero's claw move, shaped by the baker: a chain link and a
// grappling claw. They join "models" (and "models@2x") after the pests', so the entries
// before them keep their indices (assets/demo/models/world.txt lists them). A laid-out link is
// turned so that its -y axis runs to the next joint and is stretched along y to reach it; a
// thrown claw is turned so that its -y axis points where it flies. `bake dump model` shows them.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/bake/Command.h"
#include "tools/bake/commands/BundlePacks.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/WorldWriter.h"

namespace bake {
namespace {

// A link one unit long from the origin along -y: two side bars and the two ends of an oval.
ModelRecord MakeChainLink() {
  SubMeshRecord link = MakeBox(0.045f, -0.5f, 0, 0.012f, 0.5f, 0.012f, 1, "chain_link", {"metal"});
  AppendSubMesh(&link, MakeBox(-0.045f, -0.5f, 0, 0.012f, 0.5f, 0.012f, 1, "chain_link", {"metal"}));
  AppendSubMesh(&link, MakeBox(0, -0.02f, 0, 0.057f, 0.02f, 0.012f, 1, "chain_link", {"metal"}));
  AppendSubMesh(&link, MakeBox(0, -0.98f, 0, 0.057f, 0.02f, 0.012f, 1, "chain_link", {"metal"}));
  return SingleMesh({link});
}

// A claw: a stem along -y from the wrist and three hooked prongs spread round its head.
// "DummyT_01" at the head is where its glow sits and what a claw weapon's collision names.
ModelRecord MakeClaw() {
  SubMeshRecord claw = MakeBox(0, -0.14f, 0, 0.03f, 0.14f, 0.03f, 1, "claw", {"metal"});
  AppendSubMesh(&claw, MakeBox(0, -0.29f, 0, 0.12f, 0.02f, 0.02f, 1, "claw", {"metal"}));
  AppendSubMesh(&claw, MakeBox(0.11f, -0.37f, 0, 0.015f, 0.08f, 0.015f, 1, "claw", {"metal"}));
  AppendSubMesh(&claw, MakeBox(-0.11f, -0.37f, 0, 0.015f, 0.08f, 0.015f, 1, "claw", {"metal"}));
  AppendSubMesh(&claw, MakeBox(0, -0.37f, 0.11f, 0.015f, 0.08f, 0.015f, 1, "claw", {"metal"}));
  AppendSubMesh(&claw, MakeBox(0, -0.29f, 0, 0.02f, 0.02f, 0.12f, 1, "claw", {"metal"}));
  ModelRecord model = SingleMesh({claw});
  model.nodes.push_back(MakeNode("DummyT_01", 0, 0, -0.3f, 0, true));
  return model;
}

bool DemoClaws(const std::string&, const std::string& bundle) {
  std::vector<std::pair<std::string, std::string>> models;
  models.emplace_back("ChainLink", BuildModel(MakeChainLink()));
  models.emplace_back("Claw", BuildModel(MakeClaw()));
  return AddToModelPacks(bundle, models, "the claw and its chain");
}

// After the pests (44), whose models come first.
Registrar clawsStep(45, "claws", DemoClaws);

}  // namespace
}  // namespace bake
