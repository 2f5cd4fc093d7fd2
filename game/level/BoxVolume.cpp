// Box volumes: loading, bounds and the containment test.
#include "game/level/BoxVolume.h"

#include <algorithm>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/level/LevelNode.h"

// Turns level records into oriented boxes and answers which of them holds a point. The creator
// fills a box from its record and hands it to the table; the link step later computes its bounds
// from centre and size, and containment queries read those bounds together with the placement's
// rotation. Before the link step a box still has its default bounds of -1 to 1, so queries belong
// after it.
void BoxVolume::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    BoxVolume* box = new (std::nothrow) BoxVolume();
    if (!box) {
      Log("box volume %d: out of memory", record.m_id);
      return nullptr;
    }
    box->Load(record);
    // A box the table does not accept is deleted at once, since nothing else holds a pointer to
    // it.
    if (!ObjectTable<BoxVolume>::GetOrCreate()->Add(box, record.m_id)) delete box;
    return nullptr;
  });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kBoxVolume, &BoxVolume::LinkAll);
}

void BoxVolume::LinkAll() {
  ObjectTable<BoxVolume>* table = ObjectTable<BoxVolume>::Get();
  if (!table) return;
  for (BoxVolume* box : table->Items()) {
    if (box) box->ComputeBounds();
  }
}

BoxVolume* BoxVolume::FindContaining(const Vector3& point) {
  ObjectTable<BoxVolume>* table = ObjectTable<BoxVolume>::Get();
  if (!table) return nullptr;
  for (BoxVolume* box : table->Items()) {
    if (box && box->Contains(point)) return box;
  }
  return nullptr;
}

void BoxVolume::Load(const LevelNode& record) {
  static const InternedString kPosition("Position"), kCollision("CollisionData");
  record.LoadBlock(kPosition, m_placement);
  record.LoadBlock(kCollision, m_box);
}

void BoxVolume::ComputeBounds() {
  m_placement.Start();
  const Vector3& centre = m_placement.m_position;
  const float centres[3] = {centre.x, centre.y, centre.z};
  const float sizes[3] = {m_box.m_size.x, m_box.m_size.y, m_box.m_size.z};
  float low[3], high[3];
  for (int axis = 0; axis < 3; ++axis) {
    const float a = centres[axis] - sizes[axis] * 0.5f;
    const float b = centres[axis] + sizes[axis] * 0.5f;
    // A negative size swaps the two ends: centre 5 and size -4 give a = 7 and b = 3, stored as 3
    // to 7. Contains needs the lower end first, or it would reject every point.
    low[axis] = std::min(a, b);
    high[axis] = std::max(a, b);
  }
  m_minimum = Vector3(low[0], low[1], low[2]);
  m_maximum = Vector3(high[0], high[1], high[2]);
}

bool BoxVolume::Contains(const Vector3& point) const {
  const Vector3 m((m_minimum.x + m_maximum.x) * 0.5f, (m_minimum.y + m_maximum.y) * 0.5f,
                  (m_minimum.z + m_maximum.z) * 0.5f);
  const Vector3 v = point - m;
  const Quaternion& r = m_placement.m_rotation;
  const Vector3 q(r.x, r.y, r.z);
  // Turned by the inverse of the box rotation.
  const Vector3 a = v.Cross(q);
  // Quaternion rotation in cross-product form, which needs a unit quaternion. Taking v x q instead
  // of q x v flips the sign of the w term and so inverts the turn: for a box turned 90 degrees
  // about z, the offset (1, 0, 0) becomes (0, -1, 0).
  const Vector3 local = v + a * (2.0f * r.w) + a.Cross(q) * 2.0f;
  const Vector3 p = local + m;
  return p.x >= m_minimum.x && p.x <= m_maximum.x && p.y >= m_minimum.y && p.y <= m_maximum.y &&
         p.z >= m_minimum.z && p.z <= m_maximum.z;
}
