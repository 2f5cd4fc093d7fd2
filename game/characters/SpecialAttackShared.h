// What the special attacks share (defined in SpecialAttack.cpp): the characters round the hero,
// the CUSTOM_ event of the hero's special state, body radii and model bounds, and the projectiles
// the attacks own.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"

class Character;
class InternedString;
class LevelNode;
class ModelInstance;
class ProjectileDef;

namespace special_attacks {

// The heroes and NPCs (record types 86 and 88) within the radius of the character's probe point,
// never the character itself.
void CharactersInRadius(Character& around, float radius, std::vector<Character*>& out);
// Whether the character's current state has a CUSTOM_ event in this step's animation window.
bool CustomEventInStep(Character* character);
// The bounding radius of the character's body collider; 0 without one.
float BodyRadius(const Character& character);
// The centre of the character's engine model's bounding box; its position without a model.
Vector3 BoundsCentre(Character& character);
// v turned by a world rotation the way a character's local (0, -1, 0) becomes its forward.
Vector3 TurnByWorldRotation(const Quaternion& q, const Vector3& v);
// The world position and rotation of the first dummy of the character's group; the character's
// own position and rotation when its model has no such dummy.
void DummyPlace(Character& character, int32_t group, Vector3& position, Quaternion& rotation);
// The model's root node scaled by s on each axis.
void ScaleModel(ModelInstance* model, const Vector3& s);
// The projectile attack of the record's nested record under the key; null when absent.
std::unique_ptr<ProjectileDef> LoadProjectile(const LevelNode& record, const InternedString& key);

}  // namespace special_attacks
