// Camera placements of the level.
#include "game/level/CameraData.h"

#include <new>

#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"
#include "scene/Camera.h"

CameraData::~CameraData() { delete m_placement; }

void CameraData::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    CameraData* data = new (std::nothrow) CameraData();
    if (data) data->Load(&record);
    return data;
  });
}

CameraData* CameraData::Find(int32_t id) {
  LevelObject* object = GetLevelObjectById(id);
  return object && object->GetClassId() == kRecordType ? static_cast<CameraData*>(object) : nullptr;
}

CameraData* CameraData::First() { return static_cast<CameraData*>(GetLevelObjectByType(kRecordType, 0)); }

void CameraData::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!m_placement) m_placement = new (std::nothrow) PlacementBlock();
  if (!record) return;
  static const InternedString kPosition("Position"), kFov("FOV");
  if (m_placement) record->LoadBlock(kPosition, *m_placement);
  record->GetPropertyFloat(kFov, m_fieldOfView);
}

void CameraData::GetPosition(float (&out)[3]) const {
  const Vector3 p = m_placement ? m_placement->m_position : Vector3();
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

void CameraData::PlaceCamera(Camera* camera) const {
  if (!camera || !m_placement) return;
  camera->SetPosition(m_placement->m_position);
  camera->SetRotation(m_placement->m_rotation);
  if (m_fieldOfView > 0.0f) camera->SetFieldOfView(m_fieldOfView * 3.14159265f / 180.0f);
}
