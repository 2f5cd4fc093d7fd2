// Building, querying and running a path curve. Zero-length steps are used unnormalised (a point
// stays on the start of such a step), and every ratio guards its divisor.
#include "game/level/PathCurve.h"

#include <algorithm>
#include <cmath>

#include "core/Platform.h"
#include "game/application/DebugDraw.h"

namespace {

// Keeps two forms of one path: the straight polygon of control points and the finer samples, tied
// together by each point's firstSample. AddPoint fills the polygon, Build samples it and
// BuildLengths measures the samples, in that order. Movement and percentages are reckoned along
// the polygon's chords, and GetPointOnSegment carries such a place over to the samples.
// FindNearest, FindPointAtDistance and the timed run share m_runCursor, so one of them changes
// where another goes on.
constexpr float kFarAway = 999999.9f;

Vector3 Unit(const Vector3& v) {
  Vector3 u = v;
  u.Normalize();
  return u;
}

float Distance(const Vector3& a, const Vector3& b) { return (a - b).Length(); }

// The direction rule shared by the control polygon and the samples; at(i) gives point i.
template <typename At>
Vector3 BlendedDirection(At at, int32_t count, const Vector3& p, int32_t i, bool blend) {
  if (i < 0 || i >= count) return Vector3();
  if (i == count - 1) return count >= 2 ? at(i) - at(i - 1) : Vector3();
  Vector3 d = at(i + 1) - at(i);
  if (!blend || i == 0) return d;
  Vector3 prev = at(i) - at(i - 1);
  float len = d.Length();
  float h = len > 0.0f ? Distance(p, at(i)) / len : 0.0f;
  // Blends from the incoming step at point i (h = 0) to the outgoing one at point i + 1 (h = 1).
  // With steps (2, 0, 0) and (0, 2, 0), a point halfway gives (1, 1, 0).
  return prev + (d - prev) * h;
}

}  // namespace

void PathCurve::InitCurve() {
  m_points.clear();
  m_samples.clear();
  m_distances.clear();
  m_lengthsBuilt = false;
  m_closed = true;
  m_sampleSpacing = 1.0f;
  m_totalLength = 0.0f;
  m_sampleCursor = 0;
  m_runCursor = -1;
}

void PathCurve::Clear() {
  m_points.clear();
  m_samples.clear();
  m_distances.clear();
  m_lengthsBuilt = false;
}

// A point's chord is known only when the next point arrives, so the last one keeps 0. Points at x
// = 0, 3 and 7 give chords 3, 4 and 0 and a total of 7.
void PathCurve::AddPoint(const Vector3& position) {
  if (!m_points.empty()) {
    ControlPoint& last = m_points.back();
    last.chordLength = Distance(last.position, position);
    m_totalLength += last.chordLength;
  }
  ControlPoint point;
  point.index = static_cast<int32_t>(m_points.size());
  point.position = position;
  m_points.push_back(point);
}

void PathCurve::Build() {
  m_samples.clear();
  const int32_t n = GetPointCount();
  if (n == 0) return;
  if (n == 1) {
    m_samples.push_back(m_points[0].position);
    m_points[0].firstSample = 0;
    return;
  }
  float spacing = m_sampleSpacing;
  if (!(spacing > 0.0f)) {
    Log("path curve: sample spacing %g is not positive, using 1", static_cast<double>(spacing));
    spacing = 1.0f;
  }
  struct Entry {
    double x, y, z, angle;
  };
  // Entry j holds control point j - 1; the extra entries at both ends give the first and last
  // points two neighbours.
  std::vector<Entry> e(static_cast<size_t>(n) + 2);
  const Vector3& p0 = m_points[0].position;
  const Vector3& p1 = m_points[1].position;
  const Vector3& pl = m_points[static_cast<size_t>(n - 1)].position;
  const Vector3& pm = m_points[static_cast<size_t>(n - 2)].position;
  Vector3 head = p0 - (p1 - p0) * 0.125f;
  Vector3 tail = pl + (pl - pm) * 0.125f;
  e[0] = {head.x, head.y, head.z, 0.0};
  for (int32_t j = 1; j <= n; ++j) {
    const Vector3& p = m_points[static_cast<size_t>(j - 1)].position;
    e[static_cast<size_t>(j)] = {p.x, p.y, p.z, 0.0};
  }
  e[static_cast<size_t>(n) + 1] = {tail.x, tail.y, tail.z, 0.0};
  for (int32_t j = 1; j <= n; ++j) {
    const Entry& a = e[static_cast<size_t>(j - 1)];
    const Entry& b = e[static_cast<size_t>(j + 1)];
    // The tangent at a point runs parallel to the line between its two neighbours, in the x-y
    // plane only.
    e[static_cast<size_t>(j)].angle = std::atan2(b.y - a.y, b.x - a.x);
  }
  e[static_cast<size_t>(n) + 1].angle = e[static_cast<size_t>(n)].angle;

  int32_t f = 0;
  for (int32_t j = 1; j <= n; ++j) {
    const Entry& e1 = e[static_cast<size_t>(j)];
    const Entry& e2 = e[static_cast<size_t>(j + 1)];
    const double dx = e2.x - e1.x, dy = e2.y - e1.y, dz = e2.z - e1.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double w = 0.25 * d;
    // A segment 10 long at spacing 2 gets k = 5 samples at parameters 0, 0.25, 0.5, 0.75 and 1, so
    // the real step is 2.5.
    int32_t k = static_cast<int32_t>(d / static_cast<double>(spacing));
    if (k <= 1) k = 1;
    // Bezier in x and y, linear in z.
    const double b0x = e1.x, b0y = e1.y;
    const double b1x = e1.x + std::cos(e1.angle) * w, b1y = e1.y + std::sin(e1.angle) * w;
    const double b2x = e2.x - std::cos(e2.angle) * w, b2y = e2.y - std::sin(e2.angle) * w;
    const double b3x = e2.x, b3y = e2.y;
    const double ax = -b0x + 3 * b1x - 3 * b2x + b3x, ay = -b0y + 3 * b1y - 3 * b2y + b3y;
    const double bx = 3 * (b2x - 2 * b1x + b0x), by = 3 * (b2y - 2 * b1y + b0y);
    const double cx = 3 * (b1x - b0x), cy = 3 * (b1y - b0y);
    const double h = k > 1 ? 1.0 / (k - 1) : 0.0;
    const double h2 = h * h, h3 = h2 * h;
    double px = b0x, py = b0y, pz = e1.z;
    // Forward differences: once the first, second and third are known, each further sample of the
    // cubic needs only additions.
    double d1x = ax * h3 + bx * h2 + cx * h, d1y = ay * h3 + by * h2 + cy * h;
    double d2x = 6 * ax * h3 + 2 * bx * h2, d2y = 6 * ay * h3 + 2 * by * h2;
    const double d3x = 6 * ax * h3, d3y = 6 * ay * h3;
    const double stepZ = dz * h;

    m_points[static_cast<size_t>(j - 1)].firstSample = f;
    m_samples.resize(static_cast<size_t>(f + k));
    for (int32_t i = 0; i < k; ++i) {
      m_samples[static_cast<size_t>(f + i)] =
          Vector3(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz));
      px += d1x;
      py += d1y;
      pz += stepZ;
      d1x += d2x;
      d1y += d2y;
      d2x += d3x;
      d2y += d3y;
    }
    // The last sample of a segment is the first of the next, which writes over the same slot. With
    // k = 1 the index does not move, so a short segment keeps no sample of its own. Pass j = n
    // covers the stretch from the last control point to the extra tail.
    f += (j < n) ? k - 1 : k;
  }
  m_samples.resize(static_cast<size_t>(f));
  // Set again here, since the loop left it at the start of the tail; now the last segment reaches
  // the final sample.
  m_points[static_cast<size_t>(n - 1)].firstSample = GetSampleCount() - 1;
}

// Distances start again at 0 in each segment. Samples at 0, 2.5, 5, 7.5 and 10 along a line store
// 0, 2.5, 5 and 7.5 with an arcLength of 10; the fifth sample opens the next segment with 0.
void PathCurve::BuildLengths() {
  if (m_lengthsBuilt) return;
  m_lengthsBuilt = true;
  const int32_t count = GetSampleCount();
  m_distances.assign(static_cast<size_t>(count), 0.0f);
  const int32_t n = GetPointCount();
  if (n < 2 || count == 0) return;
  int32_t j = 0;
  for (int32_t i = 0; i <= n - 2; ++i) {
    int32_t e = (i == n - 2) ? count - 1 : m_points[static_cast<size_t>(i + 1)].firstSample;
    if (j >= count) break;
    m_distances[static_cast<size_t>(j)] = 0.0f;
    if (j + 1 >= e) e = j + 1;
    float sum = 0.0f;
    for (int32_t m = j + 1; m <= e - 1 && m < count; ++m) {
      sum += Distance(m_samples[static_cast<size_t>(m)], m_samples[static_cast<size_t>(m - 1)]);
      m_distances[static_cast<size_t>(m)] = sum;
    }
    if (e < count) sum += Distance(m_samples[static_cast<size_t>(e)], m_samples[static_cast<size_t>(e - 1)]);
    m_points[static_cast<size_t>(i)].arcLength = sum;
    j = e;
  }
}

Vector3 PathCurve::ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
  Vector3 ab = b - a;
  float len = ab.Length();
  if (len <= 0.0f) return a;
  Vector3 u = ab * (1.0f / len);
  float t = u.Dot(p - a);
  if (t < 0.0f) return a;
  if (t > len) return b;
  return a + u * t;
}

Vector3 PathCurve::ClosestPointOnPolygon(const Vector3& p, int32_t& segment) const {
  segment = -1;
  Vector3 best;
  // Compared with squared distances, so a polygon more than about 1000 units away counts as not
  // found.
  float bestD2 = kFarAway;
  for (int32_t i = 0; i + 1 < GetPointCount(); ++i) {
    Vector3 q = ClosestPointOnSegment(m_points[static_cast<size_t>(i)].position,
                                      m_points[static_cast<size_t>(i + 1)].position, p);
    float d2 = (q - p).LengthSquared();
    if (d2 < bestD2) {
      bestD2 = d2;
      best = q;
      segment = i;
    }
  }
  return best;
}

Vector3 PathCurve::FindNearest(const Vector3& p, int32_t mode) {
  const int32_t n = GetPointCount();
  Vector3 best;
  float bestD2 = kFarAway;
  auto pos = [this](int32_t i) -> const Vector3& { return m_points[static_cast<size_t>(i)].position; };
  if (m_runCursor >= 0 && m_runCursor < n) {
    bool found = false;
    // Searches forward only and stops at the first segment that is farther than the best so far,
    // so a later stretch passing close by is not reached. On a tie, as at a shared corner, the
    // cursor moves to the later segment.
    for (int32_t i = m_runCursor; i + 1 < n; ++i) {
      Vector3 q = ClosestPointOnSegment(pos(i), pos(i + 1), p);
      float d2 = (q - p).LengthSquared();
      if (d2 <= bestD2) {
        bestD2 = d2;
        best = q;
        m_runCursor = i;
        found = true;
      } else if (found) {
        break;
      }
    }
  } else if (mode == 2) {
    for (int32_t i = n - 1; i >= 1; --i) {
      Vector3 q = ClosestPointOnSegment(pos(i), pos(i - 1), p);
      float d2 = (q - p).LengthSquared();
      if (d2 < bestD2) {
        bestD2 = d2;
        best = q;
        m_runCursor = i;
      }
    }
  } else {
    for (int32_t i = 0; i + 1 < n; ++i) {
      Vector3 q = ClosestPointOnSegment(pos(i), pos(i + 1), p);
      float d2 = (q - p).LengthSquared();
      if (d2 < bestD2) {
        bestD2 = d2;
        best = q;
        m_runCursor = i;
      }
    }
  }
  return best;
}

Vector3 PathCurve::GetControlDirection(const Vector3& p, int32_t i, bool blend) const {
  auto at = [this](int32_t k) -> const Vector3& { return m_points[static_cast<size_t>(k)].position; };
  return BlendedDirection(at, GetPointCount(), p, i, blend);
}

Vector3 PathCurve::GetDirection(const Vector3& p, int32_t i, bool blend) const {
  auto at = [this](int32_t k) -> const Vector3& { return m_samples[static_cast<size_t>(k)]; };
  return BlendedDirection(at, GetSampleCount(), p, i, blend);
}

Vector3 PathCurve::GetTangentNearest(const Vector3& p, bool blend) {
  // Called for the cursor it sets; the point itself is not needed. If the cursor stays at -1, the
  // direction is zero.
  FindNearest(p, 1);
  return GetControlDirection(p, m_runCursor, blend);
}

// Takes the share of the chord that p has covered and applies it to the arc: with a chord of 10,
// an arc of 12 and p 5 from the start, g is 6. The cursor passed in is where the search begins
// when it lies in the segment.
Vector3 PathCurve::GetPointOnSegment(const Vector3& p, int32_t a, int32_t& c, int32_t sign) const {
  const int32_t n = GetPointCount();
  const int32_t count = GetSampleCount();
  if (a < 0 || a > n - 2 || !m_lengthsBuilt || count < 1) return p;
  const ControlPoint& start = m_points[static_cast<size_t>(a)];
  // A degenerate segment (two equal points) has no proportion to take.
  const float g = start.chordLength > 0.0f ? start.arcLength * Distance(p, start.position) / start.chordLength : 0.0f;
  const int32_t lo = start.firstSample;
  const int32_t hi = m_points[static_cast<size_t>(a + 1)].firstSample;
  auto dist = [this](int32_t i) { return m_distances[static_cast<size_t>(i)]; };
  if (sign >= 0) {
    if (c < lo || c > hi) c = lo;
    const int32_t end = (a >= n - 2) ? count - 1 : hi;
    int32_t i = c;
    while (i < end && dist(i) < g) ++i;
    if (i != c) c = i - 1;
  } else {
    // Sample hi holds distance 0, not the segment's length, so the backward search starts one
    // before it.
    if (c >= hi || c < lo) c = hi - 1;
    while (c >= lo && g < dist(c)) --c;
    if (c < lo) c = lo;
  }
  c = std::clamp(c, 0, count - 1);
  if (c + 1 >= count) return m_samples[static_cast<size_t>(c)];
  const Vector3& s0 = m_samples[static_cast<size_t>(c)];
  return s0 + Unit(m_samples[static_cast<size_t>(c + 1)] - s0) * (g - dist(c));
}

Vector3 PathCurve::Advance(const Vector3& p, int32_t& f, float a) const {
  const int32_t n = GetPointCount();
  if (a == 0.0f || n < 2) return p;
  f = std::clamp(f, 0, n - 2);
  auto pos = [this](int32_t i) -> const Vector3& { return m_points[static_cast<size_t>(i)].position; };
  auto chord = [this](int32_t i) { return m_points[static_cast<size_t>(i)].chordLength; };
  if (a > 0.0f) {
    // g is the polygon length from p to the end of segment f. With chords 3 and 4, p 1 into the
    // first and a = 5, g goes from 2 to 6, and the result lies 4 - (6 - 5) = 3 into the second.
    float g = Distance(p, pos(f + 1));
    while (g < a && f < n - 1) {
      ++f;
      if (f + 1 <= n - 1) g += chord(f);
    }
    if (f < n - 1) return pos(f) + Unit(pos(f + 1) - pos(f)) * (chord(f) - (g - a));
    // Past the end, the index goes back to the last segment, so callers keep one that has a next
    // point.
    f = n - 2;
    return pos(n - 1);
  }
  float b = -a;
  float g = Distance(p, pos(f));
  while (g < b) {
    if (f > 0) {
      --f;
      g += chord(f);
    } else {
      b = std::min(b, g);
      break;
    }
  }
  return pos(f) + Unit(pos(f + 1) - pos(f)) * (g - b);
}

Vector3 PathCurve::GetPointAtPercent(float percent, int32_t& f) const {
  const int32_t n = GetPointCount();
  if (n == 0) return Vector3();
  f = std::clamp(f, 0, n - 1);
  auto pos = [this](int32_t i) -> const Vector3& { return m_points[static_cast<size_t>(i)].position; };
  auto chord = [this](int32_t i) { return m_points[static_cast<size_t>(i)].chordLength; };
  const float t = m_totalLength * std::clamp(percent, 0.0f, 100.0f) * 0.01f;
  float s = 0.0f;
  for (int32_t i = 0; i < f; ++i) s += chord(i);
  if (s == t || n == 1) return pos(f);
  if (s > t) {
    // The point lies before the given index: search from the start.
    f = 0;
    s = 0.0f;
    if (t <= 0.0f) return pos(0);
  }
  while (s < t && f < n - 1) {
    s += chord(f);
    ++f;
  }
  if (f == 0) return pos(0);
  f -= 1;
  // With chords 3 and 4, 50 percent is t = 3.5; the walk ends at s = 7, so the point lies 3.5 - (7
  // - 4) = 0.5 into the second.
  return pos(f) + Unit(pos(f + 1) - pos(f)) * (t - (s - chord(f)));
}

Vector3 PathCurve::SphereCrossing(const Vector3& a, const Vector3& b, const Vector3& c, float r) {
  Vector3 u = Unit(b - a);
  Vector3 ac = c - a;
  float m = u.Dot(ac);
  float e = ac.Length();
  // Below 0 the ray misses the sphere. From the origin along x, with c = (10, 0, 0) and r = 3, m
  // is 10, d is 9 and the entry lies at 10 - 3 = 7. It may lie beyond b, which only gives the
  // direction.
  float d = r * r + m * m - e * e;
  if (d >= 0.0f) {
    float s = m - std::sqrt(d);
    if (s > 0.0f) return a + u * s;
  }
  return a;
}

Vector3 PathCurve::FindPointAtDistance(const Vector3& c, float r, const Vector3& p, int32_t mode, int32_t steps) {
  // Without a run cursor this call only finds the nearest point and sets both cursors; r is used
  // once there is a cursor.
  if (m_runCursor < 0) {
    Vector3 result = FindNearest(p, mode);
    if (m_runCursor >= 0) m_sampleCursor = m_points[static_cast<size_t>(m_runCursor)].firstSample;
    return result;
  }
  const int32_t count = GetSampleCount();
  if (count == 0) return Vector3();
  const int32_t f = std::clamp(m_sampleCursor, 0, count - 1);
  auto S = [this](int32_t i) -> const Vector3& { return m_samples[static_cast<size_t>(i)]; };
  Vector3 result;
  // Looks k samples behind and ahead of f, farther out on each pass. Where r lies between the
  // distances of f and the chosen neighbour, the sphere is cut from the outer sample towards the
  // inner one. With steps of 1 or less no pass runs and the result is (0, 0, 0).
  for (int32_t k = 1; k < steps; ++k) {
    const int32_t b = f < k ? (m_closed ? count - 1 : f) : f - k;
    const int32_t a = f + k > count - 1 ? (m_closed ? 0 : f) : f + k;
    const float w = Distance(S(f), c), l = Distance(S(b), c), t = Distance(S(a), c);
    if (r == w) return S(f);
    // Here f lies inside the sphere, so the way leads outwards: mode 1 moves only backwards, and
    // mode 2 goes ahead when the sample ahead is outside.
    if (r > w) {
      if (r < l && (mode != 2 || r >= t)) {
        m_sampleCursor = b;
        return SphereCrossing(S(b), S(f), c, r);
      }
      if (r >= t || mode == 1) {
        if (w < l && mode != 2 && l > t) {
          m_sampleCursor = b;
          return S(b);
        }
        if (w >= t || mode == 1) {
          result = S(f);
          continue;
        }
        m_sampleCursor = a;
        return S(a);
      }
      m_sampleCursor = a;
      return SphereCrossing(S(a), S(f), c, r);
    }
    // From here on f lies outside the sphere. A neighbour inside it gives a crossing; failing
    // that, the cursor moves to a neighbour nearer to c than f is.
    if (r > l) {
      m_sampleCursor = b;
      return SphereCrossing(S(f), S(b), c, r);
    }
    if (r <= t) {
      if (w > l && l < t) {
        m_sampleCursor = b;
        return ClosestPointOnSegment(S(f), S(b), c);
      }
      if (w <= t) {
        if (k == 1) result = ClosestPointOnSegment(S(b), S(a), c);
        continue;
      }
      m_sampleCursor = a;
      return ClosestPointOnSegment(S(f), S(a), c);
    }
    m_sampleCursor = a;
    return SphereCrossing(S(f), S(a), c, r);
  }
  return result;
}

void PathCurve::StartRun(int32_t durationMs) {
  float sum = 0.0f;
  for (const ControlPoint& point : m_points) sum += point.chordLength;
  m_runDistance = 0.0f;
  // Units per millisecond; a length of 7 in 3500 ms gives 0.002. The lower bound of 1 keeps the
  // divisor above 0.
  m_runSpeed = sum / static_cast<float>(std::max(1, durationMs));
  m_runCursor = -1;
}

bool PathCurve::AdvanceRun(Vector3& out, int32_t elapsedMs) {
  const int32_t n = GetPointCount();
  if (n == 0) {
    out = Vector3();
    return true;
  }
  if (m_runCursor < 0 || m_runCursor >= n) {
    m_runCursor = 0;
    out = m_points[0].position;
    return false;
  }
  // m_runDistance is the length of the segments already passed, so target counts from the current
  // control point. With chords 3 and 4 at 0.002 per ms, 2000 ms gives 4, which is 1 into the
  // second; at 2500 ms target is 5 - 3 = 2. When target is 0 or less, out is left as it was.
  const float target = m_runSpeed * static_cast<float>(elapsedMs) - m_runDistance;
  float progress = 0.0f;
  while (progress < target) {
    const ControlPoint& here = m_points[static_cast<size_t>(m_runCursor)];
    if (m_runCursor == n - 1) {
      out = here.position;
      return true;
    }
    const Vector3& next = m_points[static_cast<size_t>(m_runCursor + 1)].position;
    if (progress + here.chordLength < target) {
      m_runDistance += here.chordLength;
      progress += here.chordLength;
      out = next;
      ++m_runCursor;
    } else {
      out = here.position + Unit(next - here.position) * (target - progress);
      break;
    }
  }
  return false;
}

void PathCurve::DebugDraw() const {
  for (int32_t i = 0; i + 1 < GetSampleCount(); ++i) {
    DrawWorldLine(m_samples[static_cast<size_t>(i)], m_samples[static_cast<size_t>(i + 1)], 0xFFFFFF00u, true);
  }
  for (const ControlPoint& point : m_points) DrawDebugCross(point.position, 0.5f, 0xFF00FFFFu);
  for (int32_t i = 0; i + 1 < GetPointCount(); ++i) {
    DrawWorldLine(m_points[static_cast<size_t>(i)].position, m_points[static_cast<size_t>(i + 1)].position, 0xFF00FF00u,
                  true);
  }
  // AddPoint stores no chord for this closing edge, so lengths, Advance and the timed run end at
  // the last point.
  if (m_closed && GetPointCount() > 1) {
    DrawWorldLine(m_points.back().position, m_points.front().position, 0xFF00FF00u, true);
  }
  if (!m_points.empty()) DrawDebugCross(m_points.front().position, 1.0f, 0xFF00FF00u);
}
