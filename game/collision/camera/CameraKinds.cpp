// Registration of the camera's level kinds and the lifetime of their tables.
#include "game/collision/camera/CameraKinds.h"

#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/collision/camera/CameraOrientationArea.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/level/CameraData.h"
#include "game/level/CameraShakeDef.h"
#include "game/level/ModelCameraArea.h"

namespace {
// Fresh tables for every level: a table left from the last level would hand out its items.
void PrepareCameraTables() {
  DestroyCameraLevelTables();
  ObjectTable<CameraShakeDef>::GetOrCreate();
  ObjectTable<CameraOrientationArea>::GetOrCreate();
  ObjectTable<ModelCameraArea>::GetOrCreate();
}
}  // namespace

void RegisterCameraKinds() {
  LevelObjectFactory::RegisterPrepareStep(&PrepareCameraTables);
  CameraData::RegisterLevelKind();
  CameraConfigData::RegisterLevelKind();
  CameraTarget::RegisterLevelKind();
  CameraShakeDef::RegisterLevelKind();
  CameraOrientationArea::RegisterLevelKind();
  ModelCameraArea::RegisterLevelKind();
}

void DestroyCameraLevelTables() {
  ObjectTable<CameraShakeDef>::DestroyInstance();
  ObjectTable<CameraOrientationArea>::DestroyInstance();
  ObjectTable<ModelCameraArea>::DestroyInstance();
}
