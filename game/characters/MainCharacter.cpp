// The hero's level kind.
#include "game/characters/MainCharacter.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"

#include "game/application/GameplayState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/characters/CharacterDef.h"
#include "game/level/LevelNode.h"

void MainCharacter::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    MainCharacter* hero = new (std::nothrow) MainCharacter();
    if (!hero) return nullptr;
    g_hero = hero;
    static const InternedString kMCDef("MCDef");
    record.GetPropertyInt(kMCDef, hero->m_definitionId);
    // The body comes from the definition when the record names one, else from its own "Model".
    if (hero->m_definitionId >= 0) hero->LoadWithLibrary(&record, context.library);
    else hero->Load(&record);
    hero->SetGravityDirection(nullptr);
    hero->SetGravityStrength(1.0f);
    hero->SetProbeHeight(1.0f);
    return hero;
  });
}

void MainCharacter::ResolveDefinition() {
  if (m_definitionId < 0) return;
  ObjectTable<CharacterDef>* defs = ObjectTable<CharacterDef>::Get();
  CharacterDef* def = defs ? defs->Find(m_definitionId) : nullptr;
  if (!def || def->GetDefinitionKind() != 2) {
    Log("hero: no MCDef %d", m_definitionId);
    return;
  }
  def->m_inUse = true;
  SetDefinition(def);
}

void MainCharacter::Start() {
  ResolveDefinition();
  Character::Start();
}
