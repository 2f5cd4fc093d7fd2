// Demo step "world": the pieces that make the demo levels read as a place, painted and shaped
// by the baker from seeded noise (tools/bake/writers/WorldWriter.h). Its textures join
// "gameTextures" after the model textures and its models join "models" after the skinned
// characters, so the entries before them keep their indices; assets/demo/models/world.txt lists
// both with the indices the levels use. `bake dump model` and `bake dump pvr` show them.
#include <cmath>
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

constexpr uint32_t kFormatRgb565 = 19;

struct WorldTexture {
  const char* name;
  uint32_t size;
  uint32_t format;
};

// In pack order after the model textures crate, floor and marker (entries 1 to 3), which are
// painted afresh in their places: a wooden crate, a tiled floor and a rune stone for the checkered
// ones.
const WorldTexture kTextures[] = {
    {"crate", 64, kFormatRgb565},      {"floor", 128, kFormatRgb565},      {"marker", 64, kFormatRgb565},
    {"grass", 128, kFormatRgb565},     {"stone", 128, kFormatRgb565},      {"sky", 128, kFormatRgb565},
    {"blob", 64, kFormatRgb565},     {"rock", 128, kFormatRgb565},       {"metal", 64, kFormatRgb565},
    {"wood", 64, kFormatRgb565},       {"hero_atlas", 128, kFormatRgb565}, {"grunt_atlas", 128, kFormatRgb565},
};

// Turns a shape built along z to lie along +y (a quarter turn about x).
void AlongY(SubMeshRecord* sub) {
  for (size_t i = 0; i + 2 < sub->positions.size(); i += 3) {
    const float y = sub->positions[i + 1], ny = sub->normals[i + 1];
    sub->positions[i + 1] = sub->positions[i + 2], sub->positions[i + 2] = -y;
    sub->normals[i + 1] = sub->normals[i + 2], sub->normals[i + 2] = -ny;
  }
}

// The weapons lie along +y from the hand that holds them, as the demo's post does.
// A sword's blade (with its point and cross guard) and its wooden grip, from the grip along +y:
// from y = -0.12 at the pommel to 1.15 at the point.
std::vector<SubMeshRecord> SwordPieces() {
  const float full[4] = {0, 0, 1, 1};
  SubMeshRecord blade = MakeBox(0, 0.6f, 0, 0.045f, 0.5f, 0.012f, 1, "sword_blade", {"metal"});
  AppendSubMesh(&blade, MakeBox(0, 1.12f, 0, 0.028f, 0.03f, 0.01f, 1, "sword_blade", {"metal"}));
  AppendSubMesh(&blade, MakeBox(0, 0.08f, 0, 0.15f, 0.025f, 0.03f, 1, "sword_blade", {"metal"}));
  SubMeshRecord grip = MakePrism(0, 0, -0.12f, 0.06f, 0.028f, 0.028f, 1.0f, 6, full, "sword_grip", {"wood"});
  AlongY(&grip);
  return {blade, grip};
}

// "DummyT_01" at the tip and "Dummy_Hand_R" at the grip are the points its swing sweeps.
ModelRecord MakeSword() {
  ModelRecord model = SingleMesh(SwordPieces());
  model.nodes.push_back(MakeNode("DummyT_01", 0, 0, 1.15f, 0, true));
  model.nodes.push_back(MakeNode("Dummy_Hand_R", 0, 0, 0, 0, true));
  return model;
}

// The same sword standing point up (+y turned to +z), leaning 25 degrees toward +x, with the
// middle of its length at the origin, for the weapon screen: turning about the upright axis
// through its pivot it stays in place while its point sweeps round.
ModelRecord MakeSwordOnDisplay() {
  const float middle = (1.15f - 0.12f) * 0.5f, lean = 0.4363323f;
  const float c = std::cos(lean), s = std::sin(lean);
  std::vector<SubMeshRecord> pieces = SwordPieces();
  for (SubMeshRecord& sub : pieces) {
    for (size_t i = 0; i + 2 < sub.positions.size(); i += 3) {
      float* p = &sub.positions[i];
      float* n = &sub.normals[i];
      const float px = p[0], py = -p[2], pz = p[1] - middle;
      const float nx = n[0], ny = -n[2], nz = n[1];
      p[0] = px * c + pz * s, p[1] = py, p[2] = pz * c - px * s;
      n[0] = nx * c + nz * s, n[1] = ny, n[2] = nz * c - nx * s;
    }
  }
  return SingleMesh(pieces);
}

// A knotted club, thick at its head; its first grab point, a unit along it, is where the blow
// lands (as on the post it replaced).
ModelRecord MakeClub() {
  const float full[4] = {0, 0, 1, 1};
  SubMeshRecord club = MakePrism(0, 0, -0.15f, 1.1f, 0.05f, 0.05f, 2.2f, 7, full, "club", {"wood"});
  AppendSubMesh(&club, MakePrism(0, 0, 1.1f, 1.3f, 0.11f, 0.11f, 0.5f, 7, full, "club", {"wood"}));
  AlongY(&club);
  ModelRecord model = SingleMesh({club});
  // The blow lands on the striking side of the head, 0.3 off the shaft, where the post's grab
  // point sat: on the shaft itself it stays inside the owner's reach and never meets a body.
  model.nodes.push_back(MakeNode("Grab_Dummy1", 0, 0.3f, 1.0f, 0, true));
  model.nodes.push_back(MakeNode("DummyT_01", 0, 0, 1.25f, 0, true));
  return model;
}

// A pine: a wooden trunk and three cones of needles.
ModelRecord MakeTree() {
  const float full[4] = {0, 0, 1, 1};
  SubMeshRecord trunk = MakePrism(0, 0, 0, 2.0f, 0.22f, 0.22f, 0.7f, 7, full, "tree_trunk", {"wood"});
  SubMeshRecord crown = MakePrism(0, 0, 1.4f, 3.6f, 1.6f, 1.6f, 0.0f, 9, full, "tree_crown", {"grass"});
  AppendSubMesh(&crown, MakePrism(0, 0, 2.8f, 4.8f, 1.25f, 1.25f, 0.0f, 9, full, "tree_crown", {"grass"}));
  AppendSubMesh(&crown, MakePrism(0, 0, 4.0f, 5.8f, 0.9f, 0.9f, 0.0f, 9, full, "tree_crown", {"grass"}));
  return SingleMesh({trunk, crown});
}

// A rough boulder: two squashed prisms.
ModelRecord MakeBoulder() {
  const float full[4] = {0, 0, 1, 1};
  SubMeshRecord rock = MakePrism(0, 0, -0.3f, 0.7f, 1.0f, 0.8f, 0.55f, 7, full, "boulder", {"rock"});
  AppendSubMesh(&rock, MakePrism(0.3f, 0.1f, 0.6f, 1.0f, 0.5f, 0.45f, 0.4f, 6, full, "boulder", {"rock"}));
  return SingleMesh({rock});
}

std::vector<std::pair<std::string, ModelRecord>> WorldModels() {
  std::vector<std::pair<std::string, ModelRecord>> models;
  models.emplace_back("Terrain", SingleMesh({MakeHeightField(48, 64, 4, DemoGroundHeight, "ground", {"grass"})}));
  models.emplace_back("SkyDome", SingleMesh({MakeDome(150, 40, 24, 8, "sky", {"sky"})}));
  // A wall section 8 long, 1 thick and 3 high standing on its base; "NoGrab" so it is not a ledge.
  models.emplace_back("StoneWall", SingleMesh({MakeTiledBox(0, 0, 1.5f, 4, 0.5f, 1.5f, 2, "NoGrab_wall", {"stone"})}));
  // A block to climb: its top is walkable and its top edges are ledges (2.2 high).
  models.emplace_back("LedgeBlock", SingleMesh({MakeTiledBox(0, 0, 1.1f, 2, 2, 1.1f, 2, "Walk_ledge", {"stone"})}));
  // A rock face the hero may walk up (6 high, 8 wide, 1 thick).
  models.emplace_back("WallWalkFace",
                      SingleMesh({MakeTiledBox(0, 0, 3, 0.5f, 4, 3, 3, "SpiderWalk_rock", {"rock"})}));
  models.emplace_back("BlobShadow", SingleMesh({MakeDisc(1.0f, 16, "blob", {"blob"})}));
  models.emplace_back("Sword", MakeSword());
  models.emplace_back("Club", MakeClub());
  models.emplace_back("Pine", MakeTree());
  models.emplace_back("Boulder", MakeBoulder());
  // The hills' collision mesh: the ground on a coarser grid (3 units), without the flat field
  // (level 1's floor box is that), so a level loads it quickly.
  SubMeshRecord hills = MakeHeightField(48, 32, 4, DemoGroundHeight, "Walk_hills", {});
  DropTrianglesAtHeight(&hills, 0.0f);
  models.emplace_back("HillsCollision", SingleMesh({hills}));
  return models;
}

bool DemoWorld(const std::string&, const std::string& bundle) {
  std::vector<std::pair<std::string, std::string>> textures, textures2x, models;
  for (const WorldTexture& t : kTextures) {
    std::string one = ImagePvr(PaintDemoTexture(t.name, t.size), t.format);
    std::string two = ImagePvr(PaintDemoTexture(t.name, t.size * 2), t.format);
    if (one.empty() || two.empty()) {
      std::fprintf(stderr, "bake demo: the world texture '%s' could not be built\n", t.name);
      return false;
    }
    textures.emplace_back(t.name, std::move(one));
    textures2x.emplace_back(t.name, std::move(two));
  }
  for (const auto& model : WorldModels()) models.emplace_back(model.first, BuildModel(model.second));
  if (!AddToPack(bundle, "gameTextures", textures) || !AddToPack(bundle, "gameTextures@2x", textures2x) ||
      !AddToPack(bundle, "models", models) || !AddToPack(bundle, "models@2x", models)) {
    std::fprintf(stderr, "bake demo: cannot add the world to the model and texture packs\n");
    return false;
  }
  return true;
}

// After the skinned characters (33) and before anything that could add models of its own.
Registrar worldStep(41, "world", DemoWorld);

// The weapon screen's models join "models" after the claw's (45), keeping every earlier index.
bool DemoWeaponDisplays(const std::string&, const std::string& bundle) {
  return AddToModelPacks(bundle, {{"SwordOnDisplay", BuildModel(MakeSwordOnDisplay())}}, "the weapon screen's sword");
}
Registrar displaysStep(46, "weapon displays", DemoWeaponDisplays);

}  // namespace
}  // namespace bake
