// The hero's level kind.
#include "game/characters/MainCharacter.h"

#include <new>

#include "game/application/GameplayState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelNode.h"

void MainCharacter::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    MainCharacter* hero = new (std::nothrow) MainCharacter();
    if (!hero) return nullptr;
    g_hero = hero;
    hero->Load(&record);
    hero->SetGravityDirection(nullptr);
    hero->SetGravityStrength(1.0f);
    hero->SetProbeHeight(1.0f);
    return hero;
  });
}
