// Camera shake definitions: reading them and starting them.
#include "game/level/CameraShakeDef.h"

#include <new>

#include "core/InternedString.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/LevelNode.h"

// Reads camera shake settings from level records and plays them on request. The creator loads each
// definition into a table under its record id and returns null, so no level object is made; Find
// fetches a definition by that id, and Start passes its values to the camera manager.
void CameraShakeDef::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    CameraShakeDef* shake = new (std::nothrow) CameraShakeDef();
    if (!shake) return nullptr;
    shake->Load(&record);
    // The table did not take the definition, so it is freed here, where the last pointer to it
    // ends.
    if (!ObjectTable<CameraShakeDef>::GetOrCreate()->Add(shake, record.m_id)) delete shake;
    return nullptr;
  });
}

CameraShakeDef* CameraShakeDef::Find(int32_t id) {
  ObjectTable<CameraShakeDef>* table = ObjectTable<CameraShakeDef>::Get();
  return table ? table->Find(id) : nullptr;
}

void CameraShakeDef::Load(const LevelNode* record) {
  if (!record) return;
  static const InternedString kTotal("totalTime"), kPosTime("posTime"), kPosOffset("posOffset"),
      kNegOffset("negOffset"), kLoops("numLoops"), kScale("loopScale"), kMode("ShakeMode");
  record->GetPropertyInt(kTotal, m_totalTime);
  record->GetPropertyInt(kPosTime, m_posTime);
  record->GetPropertyFloat(kPosOffset, m_posOffset);
  record->GetPropertyFloat(kNegOffset, m_negOffset);
  record->GetPropertyInt(kLoops, m_numLoops);
  record->GetPropertyFloat(kScale, m_loopScale);
  record->GetPropertyInt(kMode, m_shakeMode);
}

void CameraShakeDef::Start() const {
  // The values go by position, and int and float convert into each other silently, so a swapped
  // pair could still compile.
  CameraMgr::GetInstance()->StartShake(m_totalTime, m_posTime, m_posOffset, m_negOffset, m_numLoops, m_loopScale,
                                       m_shakeMode);
}
