// The movement controller's character lists.
#include "game/collision/movement/MovementController.h"

#include "game/level/LevelObject.h"

namespace {
const std::vector<LevelObject*>* s_characters = nullptr;
std::vector<LevelObject*> s_active;
}  // namespace

namespace MovementController {

void SetCharacterList(const std::vector<LevelObject*>* characters) { s_characters = characters; }

void CollectActiveCharacters() {
  s_active.clear();
  if (!s_characters) return;
  for (LevelObject* character : *s_characters) {
    if (character && character->IsEnabled()) s_active.push_back(character);
  }
}

const std::vector<LevelObject*>& GetActiveList() { return s_active; }

void ClearActiveList() {
  s_active.clear();
  s_characters = nullptr;
}

}  // namespace MovementController
