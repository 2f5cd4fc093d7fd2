// Camera orientation areas: the quad from the placement, the rig and the slide onto the border.
#include "game/collision/camera/CameraOrientationArea.h"

#include <cmath>
#include <new>

#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/level/CameraRig.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelCameraArea.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"

namespace {

// Turns a placement record into a flat quad and keeps a camera's eye within it. The creator loads
// the record and hands the area to the level table; the link step later binds the static target to
// the quad's rig. ConstrainCamera then asks the rig for an eye, tests it against two triangles
// and, when it is outside, slides it along the edge picked by FindNearestEdge. The tests work in
// plan, and the height is set last.
constexpr float kThreeHalfPi = 4.712389f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPerpendicular = 5e-5f;
// Stands in for the squared distance of a missing crossing. A real crossing beats it as long as it
// lies within about 31,600 units.
constexpr float kNoCrossing = 1e9f;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, 0.0f); }

Vector3 ClosestOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
  return PathCurve::ClosestPointOnSegment(a, b, p);
}

bool HasArea(const Vector3& a, const Vector3& b, const Vector3& c) {
  // The z of the cross product is twice the triangle's area in plan. Corners (0, 0), (2, 0), (2,
  // 1) give 2; three corners in a line give 0 and the triangle is left out of Contains.
  return std::fabs((b - a).Cross(c - a).z) > 1e-12f;
}

}  // namespace

// ---- CameraAreaQuad ----

CameraAreaQuad::CameraAreaQuad(const Vector3 (&corners)[4], float height, int32_t mode, float angle, float speed)
    : m_rig(new CameraRig(height, mode, angle, speed)) {
  for (int32_t i = 0; i < 4; ++i) m_corners[i] = Flat(corners[i]);
  // Each pair gives an edge's start and end corner. The direction matters: IntersectEdgeCircle
  // returns the crossing met first from the start, so swapping a pair can change how ties between
  // edges end.
  const int32_t table[4][2] = {{0, 1}, {2, 1}, {3, 2}, {0, 3}};
  for (int32_t i = 0; i < 4; ++i) {
    m_edges[i][0] = &m_corners[table[i][0]];
    m_edges[i][1] = &m_corners[table[i][1]];
  }
  // The triangles share the diagonal from corner 0 to corner 2. They point at this object's own
  // corners and up vector, as the edges do, so the quad must stay where it was built.
  m_triangles[0] = CollisionTriangle(&m_corners[0], &m_corners[1], &m_corners[2], &m_up, 0u);
  m_triangles[1] = CollisionTriangle(&m_corners[0], &m_corners[2], &m_corners[3], &m_up, 0u);
  m_triangleValid[0] = HasArea(m_corners[0], m_corners[1], m_corners[2]);
  m_triangleValid[1] = HasArea(m_corners[0], m_corners[2], m_corners[3]);
}

CameraAreaQuad::~CameraAreaQuad() = default;

void CameraAreaQuad::Bind(LevelObject* object) { m_rig->Bind(object); }

void CameraAreaQuad::ResetRig() { m_rig->Reset(); }

bool CameraAreaQuad::Contains(const Vector3& p) const {
  const Vector3 flat = Flat(p);
  return (m_triangleValid[0] && m_triangles[0].ContainsPoint(flat)) ||
         (m_triangleValid[1] && m_triangles[1].ContainsPoint(flat));
}

bool CameraAreaQuad::IntersectEdgeCircle(const Vector3& a, const Vector3& b, const Vector3& c, float r, Vector3& out,
                                         bool limited) {
  const float length2 = (b - a).LengthSquared();
  if (length2 <= 0.0f) return false;
  const Vector3 u = NormalizedOrSelf(b - a);
  const float m = (c - a).Dot(u);
  // m is how far along the edge the centre lies, and disc is r squared minus the centre's squared
  // distance to the line. For a (0, 0), b (10, 0), c (5, 3) and r 5, m is 5 and disc 25 + 25 - 34
  // = 16, so t is 1 and the crossing (1, 0). A negative disc means the circle misses the line.
  const float disc = r * r + m * m - (c - a).LengthSquared();
  if (disc < 0.0f) return false;
  const float t = m - std::sqrt(disc);
  const Vector3 x = a + u * t;
  // In limited mode only this first crossing counts: when it lies at or behind a, the call fails
  // without trying the second one. On failure out is left untouched.
  if (limited && (t <= 0.0f || (x - a).LengthSquared() > length2)) return false;
  out = x;
  return true;
}

int32_t CameraAreaQuad::FindNearestEdge(const Vector3& p, const Vector3& c, float r) const {
  int32_t best = 0;
  float bestDistance = 0.0f, bestCrossing = kNoCrossing;
  for (int32_t i = 0; i < 4; ++i) {
    const Vector3 &a = *m_edges[i][0], &b = *m_edges[i][1];
    const float distance = (p - ClosestOnSegment(a, b, p)).LengthSquared();
    Vector3 x;
    const bool crosses = IntersectEdgeCircle(a, b, c, r, x, true);
    const float s = crosses ? (x - p).LengthSquared() : kNoCrossing;
    // Exact ties arise when a shared corner is the closest point of two edges. In a square with
    // corners at +-1, the point (3, 3) is at squared distance 8 from edges 0 and 3; edge 3 wins
    // only if its crossing is nearer to p.
    if (i == 0 || distance < bestDistance || (distance == bestDistance && crosses && s < bestCrossing)) {
      best = i;
      bestDistance = distance;
      bestCrossing = s;
    }
  }
  return best;
}

Vector3 CameraAreaQuad::SlideToBorder(const Vector3& point, const Vector3& target, float r, float angle) const {
  const float h = point.z;
  const Vector3 p = Flat(point), t = Flat(target);
  const int32_t edge = FindNearestEdge(p, t, r);
  const Vector3 &a = *m_edges[edge][0], &b = *m_edges[edge][1];
  const Vector3 ab = b - a, pt = p - t;
  const float k = ab.x * pt.x + ab.y * pt.y;
  Vector3 result;
  bool chosen = false;
  // When the edge is at right angles to the line from target to eye, the two crossings mirror each
  // other about that line and neither is preferred. The closest edge point to the target is used
  // instead.
  if (std::fabs(k) > kPerpendicular) {
    // Brings the angle into the same 0 to 2 pi range as the directions in gap: -pi / 2 becomes 3
    // pi / 2. One turn is added at most, so the input must be above -2 pi.
    if (angle < 0.0f) angle += kTwoPi;
    Vector3 x1, x2;
    const bool has1 = IntersectEdgeCircle(a, b, t, r, x1, false);
    // Swapping the ends makes the same routine return the other crossing: in a case where a to b
    // gives (1, 0) on a ten-unit edge, b to a can give (9, 0). Points off the edge are allowed
    // here and pulled back below.
    const bool has2 = IntersectEdgeCircle(b, a, t, r, x2, false);
    auto gap = [&](const Vector3& x) {
      float direction = std::atan2(x.y - t.y, x.x - t.x);
      if (direction < 0.0f) direction += kTwoPi;
      return CameraAngleGap(direction, angle);
    };
    if (has1 && has2) {
      const float g1 = gap(x1), g2 = gap(x2);
      if (g1 < g2) {
        result = x1;
        chosen = true;
      } else if (g2 < g1) {
        result = x2;
        chosen = true;
      }
    } else if (has1 || has2) {
      result = has1 ? x1 : x2;
      chosen = true;
    }
  }
  // Covers a right-angled edge, a circle that misses the line and two crossings with equal gaps.
  if (!chosen) result = ClosestOnSegment(a, b, t);
  const float length2 = ab.LengthSquared();
  // A point on the line is past an end exactly when it is farther from the other end than the edge
  // is long. On an edge from (0, 0) to (4, 0), a result of (6, 0) fails with 36 > 16 and becomes
  // (4, 0).
  if ((result - a).LengthSquared() > length2 || (result - b).LengthSquared() > length2) {
    result = ClosestOnSegment(a, b, result);
  }
  return Vector3(result.x, result.y, h);
}

Vector3 CameraAreaQuad::ConstrainCamera(const Vector3& l, const Vector3& f, float r) {
  Vector3 p = m_rig->GetOffset(l, f, r);
  // The circle is centred on the look-at point with the focus offset taken off. The slide keeps
  // the incoming z, so the rig's height is applied afterwards to slid and unslid points alike.
  if (!Contains(p)) p = SlideToBorder(p, l - f, r, m_rig->GetAngle());
  return m_rig->ApplyHeight(p, l);
}

// ---- CameraOrientationArea ----

CameraOrientationArea::CameraOrientationArea() = default;
CameraOrientationArea::~CameraOrientationArea() = default;

void CameraOrientationArea::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    CameraOrientationArea* area = new (std::nothrow) CameraOrientationArea();
    if (!area) return nullptr;
    area->Load(record);
    // The table takes the area under its record id; if it refuses, nothing else holds the area and
    // it is deleted. The creator returns null even on success because an area is not a
    // LevelObject.
    if (!ObjectTable<CameraOrientationArea>::GetOrCreate()->Add(area, record.m_id)) delete area;
    return nullptr;
  });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kCameraOrientationArea, &CameraOrientationArea::LinkAll);
}

void CameraOrientationArea::LinkAll() {
  if (ObjectTable<CameraOrientationArea>* table = ObjectTable<CameraOrientationArea>::Get()) {
    for (CameraOrientationArea* area : table->Items()) {
      if (area) area->ResolveStaticTarget();
    }
  }
}

CameraOrientationArea* CameraOrientationArea::Find(int32_t id) {
  ObjectTable<CameraOrientationArea>* table = ObjectTable<CameraOrientationArea>::Get();
  return table ? table->Find(id) : nullptr;
}

void CameraOrientationArea::Load(const LevelNode& record) {
  static const InternedString kPosition("Position");
  // Without a placement the load stops before the quad is made, so users of GetQuad must expect
  // null; ResolveStaticTarget checks for it.
  m_placement.reset(new (std::nothrow) PlacementBlock());
  if (!m_placement) {
    Log("camera orientation area %d: out of memory", record.m_id);
    return;
  }
  record.LoadBlock(kPosition, *m_placement);
  m_placement->Start();
  const Vector3& position = m_placement->m_position;
  const Quaternion& q = m_placement->m_rotation;
  // The scale holds full side lengths, so half of each reaches from the centre to a side. A scale
  // of 8 by 4 gives corners at (4, 2), (-4, 2), (-4, -2) and (4, -2) before turning and moving.
  const float hx = m_placement->m_scale.x * 0.5f, hy = m_placement->m_scale.y * 0.5f;
  const Vector3 local[4] = {Vector3(hx, hy, 0.0f), Vector3(-hx, hy, 0.0f), Vector3(-hx, -hy, 0.0f),
                            Vector3(hx, -hy, 0.0f)};
  Vector3 corners[4];
  for (int32_t i = 0; i < 4; ++i) {
    const Vector3 turned = RotateByConjugate(q, local[i]);
    corners[i] = Vector3(turned.x + position.x, turned.y + position.y, 0.0f);
  }
  const float yaw = CameraAreaYaw(q.x, q.y, q.z, q.w);
  // This and the rig's angle below differ by a full turn when the record's orientation is 0: yaw 0
  // gives -4.712 here and 1.571 there, the same direction.
  m_angle = yaw - kThreeHalfPi;
  const CameraAreaRigValues rig = ReadCameraAreaRigValues(record);
  m_distance = rig.distance;
  m_staticTargetId = rig.staticTarget;
  m_quad.reset(new (std::nothrow) CameraAreaQuad(corners, rig.height, rig.mode, yaw + rig.orientation + kHalfPi,
                                                 rig.speed));
  m_name = record.m_name;
}

void CameraOrientationArea::ResolveStaticTarget() {
  if (!m_quad) return;
  // A negative id means no static target and binds null, which also replaces an earlier binding.
  m_quad->Bind(m_staticTargetId >= 0 ? GetLevelObjectById(m_staticTargetId) : nullptr);
}
