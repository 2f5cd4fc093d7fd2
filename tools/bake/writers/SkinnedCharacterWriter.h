// The demo's skinned characters: a skeleton of hips, spine, head, two arms and two legs, a weapon
// hand dummy and a projectile target. Each bone carries shaped pieces (trunk, belt, shoulder
// plates, neck, head and hair, upper and lower limbs, hands, feet) weighted wholly to it and
// coloured from regions of an atlas texture (WorldWriter's "hero_atlas", "grunt_atlas"). The
// hero and the demo NPC differ in their proportions and their texture.
#pragma once
#include <string>

#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace bake {

struct CharacterShape {
  float girth = 1.0f;    // scales the widths of the trunk and the head
  std::string material;  // one material for the whole body
  std::string texture;
};

// Node order: Root, Hips, Spine, Head, Arm_L, Arm_R, Leg_L, Leg_R, Dummy_Hand_R,
// Dummy_ProjectileTarget. z is up; the hips stand 1.0 above the root. The joints keep one place
// for every shape, the one the demo's animations (assets/demo/anims/char_*.anim) hold them at.
SkinnedModelRecord MakeSkinnedCharacter(const CharacterShape& shape);

}  // namespace bake
