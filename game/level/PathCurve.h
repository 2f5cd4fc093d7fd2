// PathCurve: the geometry of a level path. A polygon of control points (the waypoints), a smooth
// curve sampled from it at a fixed spacing with a per-sample distance table, the queries on both
// (nearest point, direction, advance, point at a percentage, point at a distance from a centre)
// and the path runner, a timed walk along the polygon at constant speed. z is up; tangent angles
// are taken in the x-y plane. The sample cursor and run cursor are shared by every caller.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

struct ControlPoint {
  int32_t index = 0;
  int32_t firstSample = 0;   // sample at which this point's segment begins
  Vector3 position;
  float chordLength = 0.0f;  // straight distance to the next point
  float arcLength = 0.0f;    // the segment's length along the samples
};

class PathCurve {
 public:
  PathCurve() { InitCurve(); }
  ~PathCurve() = default;
  PathCurve(const PathCurve&) = delete;
  PathCurve& operator=(const PathCurve&) = delete;

  void InitCurve();
  void ResetRun() { m_runCursor = -1; }
  void AddPoint(const Vector3& position);
  // Samples the curve through the control points; replaces any earlier samples.
  void Build();
  // The per-sample distances and each segment's arc length; once per curve.
  void BuildLengths();
  void Clear();

  static Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p);
  // Nearest point on the polygon; segment -1 and (0, 0, 0) with fewer than two points.
  Vector3 ClosestPointOnPolygon(const Vector3& p, int32_t& segment) const;
  // Nearest point on the polygon, searched on from the run cursor and moving it; mode 2 scans
  // from the end when there is no cursor. (0, 0, 0) when no segment qualifies.
  Vector3 FindNearest(const Vector3& p, int32_t mode);
  // Unnormalised direction of control segment i; (0, 0, 0) for an index outside the polygon.
  Vector3 GetControlDirection(const Vector3& p, int32_t i, bool blend) const;
  // The same over the samples.
  Vector3 GetDirection(const Vector3& p, int32_t i, bool blend) const;
  Vector3 GetTangentNearest(const Vector3& p, bool blend);
  // Point on the sampled curve of control segment a whose arc distance is proportional to p's
  // distance from the segment start; p itself when the segment or distance table is missing.
  Vector3 GetPointOnSegment(const Vector3& p, int32_t a, int32_t& sampleCursor, int32_t sign) const;
  // Moves p along the polygon by a signed distance, clamped at the ends.
  Vector3 Advance(const Vector3& p, int32_t& controlIndex, float distance) const;
  // The point at percent x 0.01 of the total length (percent clamped to 0..100).
  Vector3 GetPointAtPercent(float percent, int32_t& controlIndex) const;
  // Where the ray from a toward b first enters the sphere (c, r); a when it does not.
  static Vector3 SphereCrossing(const Vector3& a, const Vector3& b, const Vector3& c, float r);
  // The sampled point about r away from c, searched around the sample cursor.
  Vector3 FindPointAtDistance(const Vector3& c, float r, const Vector3& p, int32_t mode, int32_t steps);

  void StartRun(int32_t durationMs);
  // Writes the runner's position at elapsed ms since the start; true once the end is reached.
  bool AdvanceRun(Vector3& out, int32_t elapsedMs);

  void DebugDraw() const;

  int32_t GetPointCount() const { return static_cast<int32_t>(m_points.size()); }
  int32_t GetSampleCount() const { return static_cast<int32_t>(m_samples.size()); }
  const ControlPoint& GetPoint(int32_t i) const { return m_points[static_cast<size_t>(i)]; }
  const Vector3& GetSample(int32_t i) const { return m_samples[static_cast<size_t>(i)]; }
  bool HasLengths() const { return m_lengthsBuilt; }
  float GetSampleDistance(int32_t i) const { return m_distances[static_cast<size_t>(i)]; }
  float GetTotalLength() const { return m_totalLength; }
  int32_t GetRunCursor() const { return m_runCursor; }
  void SetRunCursor(int32_t i) { m_runCursor = (i >= 0 && i < GetPointCount()) ? i : -1; }
  int32_t GetSampleCursor() const { return m_sampleCursor; }
  void SetSampleCursor(int32_t i) { m_sampleCursor = i; }

  bool m_closed = true;
  float m_sampleSpacing = 1.0f;

 private:
  std::vector<ControlPoint> m_points;
  std::vector<Vector3> m_samples;
  std::vector<float> m_distances;
  bool m_lengthsBuilt = false;
  float m_totalLength = 0.0f;
  int32_t m_sampleCursor = 0;
  float m_runSpeed = 0.0f;
  float m_runDistance = 0.0f;
  int32_t m_runCursor = -1;  // control point index; -1 = not started
};
