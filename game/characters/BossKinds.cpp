// The level factory's boss rows: record type 215, one creator per "BossType".
#include <new>

#include "game/application/LevelObjectFactory.h"
#include "game/characters/Boss.h"
#include "game/characters/ManticoreBoss.h"
#include "game/characters/SeleneBoss.h"
#include "game/level/LevelNode.h"

namespace {

template <typename T>
LevelObject* CreateBoss(LevelNode& record, LevelFactoryContext& context) {
  T* boss = new (std::nothrow) T();
  if (!boss) return nullptr;
  boss->LoadWithLibrary(&record, context.library);
  boss->MarkStateMachineUsed(context.library);
  return boss;
}

}  // namespace

void RegisterBossKinds() {
  LevelObjectFactory::RegisterKind(Boss::kRecordType, Boss::kPlainVariant, &CreateBoss<Boss>);
  LevelObjectFactory::RegisterKind(Boss::kRecordType, Boss::kManticore, &CreateBoss<ManticoreBoss>);
  LevelObjectFactory::RegisterKind(Boss::kRecordType, Boss::kSelene, &CreateBoss<SeleneBoss>);
}

void UnregisterBossKinds() {
  for (int32_t variant = Boss::kPlainVariant; variant <= Boss::kInvulnerable; ++variant)
    LevelObjectFactory::UnregisterKind(Boss::kRecordType, variant);
}
