// MovementController: moves the level's characters. This holds the character list it walks and
// the per-step list of active characters (enabled ones) that the movement integration and the
// collision checks use; the integration itself arrives with the movement subsystem.
#pragma once
#include <vector>

class LevelObject;

namespace MovementController {
// The list the active set is collected from (not owned; null forgets it).
void SetCharacterList(const std::vector<LevelObject*>* characters);
// The enabled characters of the list, for this step.
void CollectActiveCharacters();
const std::vector<LevelObject*>& GetActiveList();
void ClearActiveList();
}  // namespace MovementController
