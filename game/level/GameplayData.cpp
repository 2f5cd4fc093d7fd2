// The gameplay data singleton and its record.
#include "game/level/GameplayData.h"

#include <new>

#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelNode.h"

GameplayData* GameplayData::Get() {
  if (!s_instance) s_instance = new (std::nothrow) GameplayData();
  return s_instance;
}

GameplayData* GameplayData::Peek() { return s_instance; }

void GameplayData::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

void GameplayData::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    if (GameplayData* data = Get()) data->Load(record);
    return nullptr;
  });
}

void GameplayData::Load(const LevelNode& record) {
  static const InternedString kBlood("BloodMaterial");
  m_recordId = record.m_id;
  m_bloodMaterial = -1;
  record.GetPropertyInt(kBlood, m_bloodMaterial);
}
