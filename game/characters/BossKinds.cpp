// The level factory's boss rows: record type 215, one creator per "BossType".
#include <new>

#include "game/application/LevelObjectFactory.h"
#include "game/characters/Boss.h"
#include "game/characters/ColossusBoss.h"
#include "game/characters/InvulnerableBoss.h"
#include "game/characters/ManticoreBoss.h"
#include "game/characters/SeleneBoss.h"
#include "game/level/LevelNode.h"

namespace {

// Builds bosses for the level factory and ties each variant to its creator. A creator allocates
// the boss, loads it from the record and only then marks its state machine, since the id to mark
// comes from that load. A failed allocation returns null before anything is loaded or counted.
// Registration and removal cover the same variants.
template <typename T>
LevelObject* CreateBoss(LevelNode& record, LevelFactoryContext& context) {
  T* boss = new (std::nothrow) T();
  if (!boss) return nullptr;
  boss->LoadWithLibrary(&record, context.library);
  boss->MarkStateMachineUsed(context.library);
  return boss;
}

// Set up as the level's NPCs are before their load.
LevelObject* CreateInvulnerableBoss(LevelNode& record, LevelFactoryContext& context) {
  InvulnerableBoss* boss = new (std::nothrow) InvulnerableBoss();
  if (!boss) return nullptr;
  // Gravity and probe height are set before the load, so these calls cannot overwrite anything the
  // load sets.
  boss->SetGravityDirection(nullptr);
  boss->SetGravityStrength(1.0f);
  boss->SetProbeHeight(1.0f);
  boss->LoadWithLibrary(&record, context.library);
  boss->MarkStateMachineUsed(context.library);
  Npc::CountSpawnedCharacter();
  return boss;
}

}  // namespace

void RegisterBossKinds() {
  LevelObjectFactory::RegisterKind(Boss::kRecordType, Boss::kPlainVariant, &CreateBoss<Boss>);
  LevelObjectFactory::RegisterKind(Boss::kRecordType, Boss::kManticore, &CreateBoss<ManticoreBoss>);
  LevelObjectFactory::RegisterKind(Boss::kRecordType, Boss::kSelene, &CreateBoss<SeleneBoss>);
  LevelObjectFactory::RegisterKind(Boss::kRecordType, Boss::kColossus, &CreateBoss<ColossusBoss>);
  LevelObjectFactory::RegisterKind(Boss::kRecordType, Boss::kInvulnerable, &CreateInvulnerableBoss);
}

void UnregisterBossKinds() {
  // Relies on the variants being consecutive, from -1 for the plain boss to 3. A new variant
  // outside that range would stay registered.
  for (int32_t variant = Boss::kPlainVariant; variant <= Boss::kInvulnerable; ++variant)
    LevelObjectFactory::UnregisterKind(Boss::kRecordType, variant);
}
