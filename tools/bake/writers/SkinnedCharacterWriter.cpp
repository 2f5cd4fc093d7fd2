// Builds the demo's skinned characters from one box per bone.
#include "tools/bake/writers/SkinnedCharacterWriter.h"

#include <algorithm>
#include <cstdint>

namespace bake {
namespace {

enum Node : uint16_t { kRoot, kHips, kSpine, kHead, kArmL, kArmR, kLegL, kLegR, kHandR, kTarget, kNodeCount };

struct BonePart {
  uint16_t node;
  float center[3];  // in the bone's space
  float half[3];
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
  place(kArmL, "Arm_L", kSpine, -0.4f, 0, 0.55f, false);
  place(kArmR, "Arm_R", kSpine, 0.4f, 0, 0.55f, false);
  place(kLegL, "Leg_L", kHips, -0.13f, 0, 0, false);
  place(kLegR, "Leg_R", kHips, 0.13f, 0, 0, false);
  place(kHandR, "Dummy_Hand_R", kArmR, 0, 0, -0.65f * h, true);
  place(kTarget, "Dummy_ProjectileTarget", kSpine, 0, 0, 0.35f * h, true);

  const BonePart parts[] = {
      {kHips, {0, 0, 0}, {0.22f * g * h, 0.13f * g * h, 0.12f * h}},
      {kSpine, {0, 0, 0.3f * h}, {0.25f * g * h, 0.15f * g * h, 0.28f * h}},  // under the shoulders
      {kHead, {0, 0, 0.16f * h}, {0.14f * g * h, 0.14f * g * h, 0.16f * h}},
      {kArmL, {0, 0, -0.32f * h}, {0.07f * h, 0.07f * h, 0.32f * h}},
      {kArmR, {0, 0, -0.32f * h}, {0.07f * h, 0.07f * h, 0.32f * h}},
      {kLegL, {0, 0, -0.5f * h}, {0.09f * h, 0.09f * h, 0.5f * h}},
      {kLegR, {0, 0, -0.5f * h}, {0.09f * h, 0.09f * h, 0.5f * h}},
  };
  SkinnedSubMeshRecord sub;
  sub.base.material = shape.material;
  sub.base.textures = {shape.texture};
  sub.referenceNode = kRoot;
  for (const BonePart& part : parts) {
    const SubMeshRecord box = MakeBox(part.center[0], part.center[1], part.center[2], part.half[0], part.half[1],
                                      part.half[2], 1.0f, shape.material, {shape.texture});
    const uint16_t first = sub.base.vertexCount;
    SkinBoneRecord bone;
    bone.nodeIndex = part.node;
    for (uint16_t v = 0; v < box.vertexCount; ++v) {
      SkinInfluence k;
      k.vertex = static_cast<uint16_t>(first + v);
      std::copy_n(&box.positions[v * 3u], 3, k.position);
      std::copy_n(&box.normals[v * 3u], 3, k.normal);
      bone.influences.push_back(k);
    }
    for (uint16_t i : box.indices) sub.base.indices.push_back(static_cast<uint16_t>(first + i));
    sub.base.uv0.insert(sub.base.uv0.end(), box.uv0.begin(), box.uv0.end());
    sub.base.vertexCount = static_cast<uint16_t>(first + box.vertexCount);
    sub.bones.push_back(bone);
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
