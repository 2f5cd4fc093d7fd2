// Builds the demo's skinned characters from shaped pieces, each wholly on one bone.
#include "tools/bake/writers/SkinnedCharacterWriter.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bake/writers/WorldWriter.h"

namespace bake {
namespace {

enum Node : uint16_t {
  kRoot, kHips, kSpine, kHead, kArmL, kArmR, kLegL, kLegR, kHandR, kTarget, kFeet, kGrab, kFinal, kMove,
  kRide, kFatality, kCamFatality, kClawR, kClawL, kNodeCount
};

}  // namespace

SkinnedModelRecord MakeSkinnedCharacter(const CharacterShape& shape) {
  const float h = 1.0f;
  const float g = shape.girth;
  SkinnedModelRecord model;
  model.nodes.resize(kNodeCount);
  auto place = [&model](Node n, const char* name, Node parent, float x, float y, float z, bool dummy) {
    NodeRecord& node = model.nodes[n];
    node.name = name;
    node.parentIndex = n == kRoot ? -1 : static_cast<int16_t>(parent);
    node.position[0] = x, node.position[1] = y, node.position[2] = z;
    node.dummy = dummy;
  };
  place(kRoot, "Root", kRoot, 0, 0, 0, false);
  place(kHips, "Hips", kRoot, 0, 0, 1.0f * h, false);
  place(kSpine, "Spine", kHips, 0, 0, 0.15f * h, false);
  place(kHead, "Head", kSpine, 0, 0, 0.65f * h, false);
  // The front is -y and z is up, so the character's right is -x: seen from behind, the sword
  // hand is on the right.
  place(kArmL, "Arm_L", kSpine, 0.4f, 0, 0.55f, false);
  place(kArmR, "Arm_R", kSpine, -0.4f, 0, 0.55f, false);
  place(kLegL, "Leg_L", kHips, 0.13f, 0, 0, false);
  place(kLegR, "Leg_R", kHips, -0.13f, 0, 0, false);
  place(kHandR, "Dummy_Hand_R", kArmR, 0, 0, -0.65f * h, true);
  place(kTarget, "Dummy_ProjectileTarget", kSpine, 0, 0, 0.35f * h, true);
  // What ledges and walls are found with: the feet, the hands reaching up in front (the front is
  // -y) and the end of a move, at the feet while no move carries it.
  place(kFeet, "Position_Dummy", kRoot, 0, 0, 0, true);
  place(kGrab, "Grab_Dummy", kRoot, 0, -0.4f, 1.8f * h, true);
  place(kFinal, "FinalPosition_Dummy", kRoot, 0, 0, 0, true);
  // The root motion: only the climbs key it, so every other animation leaves the hero in place.
  place(kMove, "Movement_Dummy", kRoot, 0, 0, 0, true);
  // The claws of a claw move hang at the wrists, where their chains start.
  place(kClawR, "Dummy_Claw_R", kArmR, -0.07f, 0, -0.6f * h, true);
  place(kClawL, "Dummy_Claw_L", kArmL, 0.07f, 0, -0.6f * h, true);
  // A rider sits on the shoulders behind the head, his hips on them; the finishing move puts the
  // hero 1.3 in front, and its camera looks at the chest.
  place(kRide, "Dummy_Ride", kSpine, 0, 0.12f, -0.37f, true);
  place(kFatality, "Dummy_Fatality", kRoot, 0, -1.3f, 0, true);
  place(kCamFatality, "Dummy_CamFatality", kRoot, 0, 0, 1.2f * h, true);
  // Warts grow on the back and the shoulders (of an NPC that has them); parasites cling to the
  // back, left and right of the spine (the back is +y).
  const struct { const char* name; float x, y, z; } pests[] = {
      {"DummyWart_01", 0, 0.17f, 0.3f}, {"DummyWart_02", -0.3f, 0.08f, 0.55f}, {"DummyWart_03", 0.3f, 0.08f, 0.55f},
      {"Dummy_Parasite01", -0.17f, 0.25f, -0.3f}, {"Dummy_Parasite02", 0.17f, 0.25f, -0.3f}};
  for (const auto& d : pests) {
    model.nodes.emplace_back();
    model.nodes.back().name = d.name, model.nodes.back().parentIndex = kSpine, model.nodes.back().dummy = true;
    model.nodes.back().position[0] = d.x, model.nodes.back().position[1] = d.y, model.nodes.back().position[2] = d.z;
  }

  // The body's pieces, each in its bone's space and wholly weighted to it: tapered prisms for
  // the trunk, the limbs and the head, boxes for hands, feet and shoulder plates. Each piece
  // takes its colour from a region of the atlas (CharacterShape's texture): columns skin,
  // cloth, leather, metal over a row of plain ones and a row of face, hair, trousers, trim.
  static const float kSkin[4] = {0.0f, 0.0f, 0.25f, 0.5f}, kCloth[4] = {0.25f, 0.0f, 0.5f, 0.5f},
                     kLeather[4] = {0.5f, 0.0f, 0.75f, 0.5f}, kMetal[4] = {0.75f, 0.0f, 1.0f, 0.5f},
                     kFace[4] = {0.0f, 0.5f, 0.25f, 1.0f}, kHair[4] = {0.25f, 0.5f, 0.5f, 1.0f},
                     kTrousers[4] = {0.5f, 0.5f, 0.75f, 1.0f};
  const std::vector<std::string> textures = {shape.texture};
  const std::string& m = shape.material;
  auto prism = [&](float z0, float z1, float rx, float ry, float taper, int sides, const float* uv) {
    return MakePrism(0, 0, z0 * h, z1 * h, rx, ry, taper, sides, uv, m, textures);
  };
  auto box = [&](float x, float y, float z, float hx, float hy, float hz, const float* uv) {
    return MakeAtlasBox(x, y, z * h, hx, hy, hz, uv, m, textures);
  };
  struct Piece {
    uint16_t node;
    SubMeshRecord mesh;
  };
  std::vector<Piece> pieces = {
      {kHips, prism(-0.14f, 0.08f, 0.2f * g, 0.13f * g, 1.05f, 8, kTrousers)},
      {kHips, prism(0.04f, 0.14f, 0.215f * g, 0.145f * g, 1.0f, 8, kLeather)},
      {kSpine, prism(0.0f, 0.52f, 0.2f * g, 0.14f * g, 1.25f, 8, kCloth)},
      {kSpine, box(-0.34f * g, 0, 0.5f, 0.11f, 0.11f, 0.06f, kMetal)},
      {kSpine, box(0.34f * g, 0, 0.5f, 0.11f, 0.11f, 0.06f, kMetal)},
      {kSpine, prism(0.5f, 0.67f, 0.06f, 0.06f, 1.0f, 6, kSkin)},
      {kHead, prism(0.0f, 0.3f, 0.12f * g, 0.13f * g, 0.85f, 8, kFace)},
      {kHead, prism(0.22f, 0.36f, 0.13f * g, 0.14f * g, 0.55f, 8, kHair)},
      {kArmL, prism(-0.36f, 0.02f, 0.075f, 0.075f, 1.15f, 6, kCloth)},
      {kArmL, prism(-0.6f, -0.36f, 0.058f, 0.058f, 1.2f, 6, kSkin)},
      {kArmL, box(0, 0, -0.64f, 0.05f, 0.06f, 0.05f, kLeather)},
      {kArmR, prism(-0.36f, 0.02f, 0.075f, 0.075f, 1.15f, 6, kCloth)},
      {kArmR, prism(-0.6f, -0.36f, 0.058f, 0.058f, 1.2f, 6, kSkin)},
      {kArmR, box(0, 0, -0.64f, 0.05f, 0.06f, 0.05f, kLeather)},
      {kLegL, prism(-0.5f, 0.0f, 0.09f, 0.095f, 1.15f, 6, kTrousers)},
      {kLegL, prism(-0.94f, -0.5f, 0.075f, 0.08f, 1.2f, 6, kLeather)},
      {kLegL, box(0, 0.05f, -0.97f, 0.075f, 0.13f, 0.03f, kLeather)},
      {kLegR, prism(-0.5f, 0.0f, 0.09f, 0.095f, 1.15f, 6, kTrousers)},
      {kLegR, prism(-0.94f, -0.5f, 0.075f, 0.08f, 1.2f, 6, kLeather)},
      {kLegR, box(0, 0.05f, -0.97f, 0.075f, 0.13f, 0.03f, kLeather)},
  };
  SkinnedSubMeshRecord sub;
  sub.base.material = shape.material;
  sub.base.textures = {shape.texture};
  sub.referenceNode = kRoot;
  for (const Piece& piece : pieces) {
    const SubMeshRecord& part = piece.mesh;
    const uint16_t first = sub.base.vertexCount;
    SkinBoneRecord* bone = nullptr;
    for (SkinBoneRecord& b : sub.bones) bone = b.nodeIndex == piece.node ? &b : bone;
    if (!bone) {
      sub.bones.emplace_back();
      bone = &sub.bones.back();
      bone->nodeIndex = piece.node;
    }
    // The shapes are made facing +y (a prism's u 0.5, where the face is painted, and the toes of
    // the feet); a half turn about z puts them at the character's front, -y.
    for (uint16_t v = 0; v < part.vertexCount; ++v) {
      SkinInfluence k;
      k.vertex = static_cast<uint16_t>(first + v);
      std::copy_n(&part.positions[v * 3u], 3, k.position);
      std::copy_n(&part.normals[v * 3u], 3, k.normal);
      k.position[0] = -k.position[0], k.position[1] = -k.position[1];
      k.normal[0] = -k.normal[0], k.normal[1] = -k.normal[1];
      bone->influences.push_back(k);
    }
    for (uint16_t i : part.indices) sub.base.indices.push_back(static_cast<uint16_t>(first + i));
    sub.base.uv0.insert(sub.base.uv0.end(), part.uv0.begin(), part.uv0.end());
    sub.base.vertexCount = static_cast<uint16_t>(first + part.vertexCount);
  }
  SkinnedMeshRecord mesh;
  const float halfWidth = 0.4f * g * h;
  mesh.boxMin[0] = -halfWidth, mesh.boxMin[1] = -halfWidth, mesh.boxMin[2] = 0.0f;
  mesh.boxMax[0] = halfWidth, mesh.boxMax[1] = halfWidth, mesh.boxMax[2] = 2.1f * h;
  mesh.subMeshes.push_back(sub);
  model.skinnedSets.emplace_back(static_cast<uint32_t>(kRoot), mesh);
  return model;
}

}  // namespace bake
