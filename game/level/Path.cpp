// Loading a path record and building its curve in the world frame.
#include "game/level/Path.h"

#include <cstring>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelObjectFactory.h"
#include "game/level/LevelNode.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"

// Turns a waypoint record into world-space curve points in two stages. Load reads the rows, the
// placement and the settings and makes an empty curve; Start later sends each row's point through
// the placement matrix and samples the result. Points go in only at Start, because the placement
// may first have to be moved to what it hangs on.
Path::Path() = default;
Path::~Path() = default;

void Path::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    Path* path = new (std::nothrow) Path();
    if (path) path->Load(&record);
    return path;
  });
}

void Path::Load(LevelNode* record) {
  LevelObject::Load(record);
  static const InternedString kWaypoints("WaypointData"), kGlobal("GlobalPosition"), kSpeed("PathSpeed"),
      kClosed("Closed");
  // Made on the first Load only, so a second Load reuses the block and does not attach it twice.
  if (!m_placement) {
    m_placement.reset(new (std::nothrow) PlacementBlock());
    if (!m_placement) {
      Log("path %d: out of memory for its placement", m_id);
      return;
    }
    AttachBlock(m_placement.get());
  }
  m_started = false;
  if (!record) return;
  record->GetTypedTable(kWaypoints, m_waypoints);
  record->LoadBlock(kGlobal, *m_placement);
  record->GetPropertyFloat(kSpeed, m_pathSpeed);
  record->GetPropertyBool(kClosed, m_closed);
  if (m_waypoints.GetKeyCount() >= 1) {
    // A fresh curve drops the points of an earlier Load; a pointer taken from GetCurve before that
    // is no longer valid.
    m_curve.reset(new (std::nothrow) PathCurve());
    if (m_curve) m_curve->ResetRun();
    else Log("path %d: out of memory for its curve", m_id);
  } else {
    m_curve.reset();
  }
}

void Path::Start() {
  m_wantsUpdate = false;
  // PlacementBlock::Start also calls this directly, so a second call must not add the points
  // again.
  if (m_started) return;
  LevelObject::Start();
  // A path hung on an object or another path takes its place once; it does not follow later.
  if (m_placement && m_placement->m_attachType != PlacementBlock::kFree) m_placement->UpdatePosition(0);
  if (m_curve) {
    Matrix4 world;
    if (m_placement) m_placement->BuildMatrix(world);
    m_curve->ResetRun();
    for (const PropertyAnimationKey& row : m_waypoints.m_keys) {
      for (const PropertyAnimationKeyValue& value : row.values) {
        if (value.track < 0 || value.track >= m_waypoints.GetTrackCount()) continue;
        const PropertyAnimationTrack& track = m_waypoints.m_tracks[static_cast<size_t>(value.track)];
        if (CompareNoCase(track.name, "Position") != 0) continue;
        // A row whose "Position" is not a vector adds no point.
        if ((track.type != 64 && track.type != 32) || value.value.size() < 12) break;
        float p[3];
        std::memcpy(p, value.value.data(), sizeof p);
        m_curve->AddPoint(MatrixTransformPoint(world.m, Vector3(p[0], p[1], p[2])));
        break;
      }
    }
    // The speed doubles as the sample spacing: at 2, a segment 10 long gets 10 / 2 = 5 samples.
    m_curve->m_sampleSpacing = m_pathSpeed;
    m_curve->m_closed = m_closed;
    m_curve->Build();
  }
  m_started = true;
}

bool Path::SetProperty(PropertyAnimationTrack& track, const void* value) {
  (void)track;
  (void)value;
  return false;
}
