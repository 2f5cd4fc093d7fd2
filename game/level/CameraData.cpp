// Camera data level objects: their records and their link.
#include "game/level/CameraData.h"

#include <new>

#include "core/InternedString.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelNode.h"

// Creates the two kinds of level object that carry camera settings and fills them from nested
// records. Each creator loads its object and returns it, or returns null when memory runs out;
// Start then switches off per-step updates. The lookups go through the level's object lists and
// hand out pointers to the loaded objects.
void CameraData::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    CameraData* data = new (std::nothrow) CameraData();
    if (data) data->Load(&record);
    return data;
  });
}

CameraData* CameraData::Find(int32_t id) {
  LevelObject* object = GetLevelObjectById(id);
  // Ids are shared by all kinds of level object, so the class id is checked before the cast; an id
  // of another kind gives null.
  return object && object->GetClassId() == kRecordType ? static_cast<CameraData*>(object) : nullptr;
}

CameraData* CameraData::First() { return static_cast<CameraData*>(GetLevelObjectByType(kRecordType, 0)); }

void CameraData::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!record) return;
  static const InternedString kCameraData("CameraData");
  record->LoadBlock(kCameraData, m_config);
}

void CameraData::Start() {
  static const InternedString kCameraData("CameraData");
  // Uses the same block name as Load, so the link step reads the record the camera was loaded
  // from.
  if (m_record) m_record->LinkBlock(kCameraData, m_config);
  m_wantsUpdate = false;
}

void CameraConfigData::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    CameraConfigData* data = new (std::nothrow) CameraConfigData();
    if (data) data->Load(&record);
    return data;
  });
}

void CameraConfigData::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!record) return;
  static const InternedString kConfigData("CameraConfigData");
  record->LoadBlock(kConfigData, m_offsets);
}

void CameraConfigData::Start() {
  LevelObject::Start();
  // Cleared after the base start, so this value stands whatever the base start sets.
  m_wantsUpdate = false;
}
