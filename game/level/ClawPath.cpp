// Claw path records, their link pass and the nearest-path search.
#include "game/level/ClawPath.h"

#include <new>

#include "core/InternedString.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/level/LevelNode.h"
#include "game/level/LevelObject.h"
#include "game/level/Path.h"
#include "game/level/PathCurve.h"

// Ties a point object and a curve together in two passes and searches the results by distance. The
// factory callback creates and loads an entry and puts it in the table; the link step then
// resolves the object ids through the record kept by Load, so that record must live until linking
// is done. FindNearest considers only entries for which both ids were resolved. The destructor
// frees nothing, as the pointers are not owned.
ClawPath::~ClawPath() {
  m_clawPoint = nullptr;
  m_path = nullptr;
  m_record = nullptr;
}

void ClawPath::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    ClawPath* path = new (std::nothrow) ClawPath();
    if (!path) return nullptr;
    path->Load(&record);
    // When the table refuses the entry nobody else holds it, so it is deleted here. The callback
    // returns null either way, because a ClawPath is not a LevelObject.
    if (!ObjectTable<ClawPath>::GetOrCreate()->Add(path, -1)) delete path;
    return nullptr;
  });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kClawPath, &ClawPath::LinkAll);
}

void ClawPath::Load(LevelNode* record) {
  m_record = record;
  if (!record) return;
  static const InternedString kTime("ClawTime");
  record->GetPropertyInt(kTime, m_clawTime);
}

void ClawPath::Link() {
  if (!m_record) return;
  static const InternedString kPoint("ClawPoint"), kPath("ClawPath");
  int32_t pointId = -1, pathId = -1;
  m_record->GetPropertyInt(kPoint, pointId);
  m_record->GetPropertyInt(kPath, pathId);
  LevelObject* point = pointId >= 0 ? GetLevelObjectById(pointId) : nullptr;
  m_clawPoint = point && point->HasPlacement() ? point : nullptr;
  LevelObject* path = pathId >= 0 ? GetLevelObjectById(pathId) : nullptr;
  // The class id is checked before the static_cast; an object of another kind leaves the curve
  // null, and FindNearest then passes over this entry.
  m_path = path && path->GetClassId() == Path::kRecordType ? static_cast<Path*>(path)->GetCurve() : nullptr;
}

void ClawPath::LinkAll() {
  ObjectTable<ClawPath>* table = ObjectTable<ClawPath>::Get();
  if (!table) return;
  for (ClawPath* path : table->Items()) {
    if (path) path->Link();
  }
}

ClawPath* ClawPath::FindNearest(const float (&position)[3]) {
  ObjectTable<ClawPath>* table = ObjectTable<ClawPath>::Get();
  if (!table) return nullptr;
  ClawPath* nearest = nullptr;
  // Compared with squared distances, so a curve starting 100000 units away or farther is not
  // found. Distances of 3 and 4 compare as 9 and 16; on a tie the earlier entry stays.
  float best = 1e10f;
  const Vector3 p(position[0], position[1], position[2]);
  for (ClawPath* path : table->Items()) {
    if (!path || !path->m_clawPoint || !path->m_path || path->m_path->GetPointCount() < 1) continue;
    const float d = (path->m_path->GetPoint(0).position - p).LengthSquared();
    if (d < best) {
      best = d;
      nearest = path;
    }
  }
  return nearest;
}
