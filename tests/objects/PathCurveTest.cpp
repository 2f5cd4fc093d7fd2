// PathCurve: sampling, arc tables, polygon queries, the point-at-distance search and the runner.
#include "game/level/PathCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void ExpectNear(const Vector3& v, float x, float y, float z, float eps = 1e-3f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

void MakeCorner(PathCurve& curve) {
  curve.AddPoint({0, 0, 0});
  curve.AddPoint({10, 0, 0});
  curve.AddPoint({10, 10, 0});
}

}  // namespace

TEST(PathCurve, BuildSamplesAStraightLineAndItsExtension) {
  PathCurve curve;
  curve.AddPoint({0, 0, 0});
  curve.AddPoint({10, 0, 4});
  curve.AddPoint({20, 0, 4});
  EXPECT_NEAR(curve.GetTotalLength(), std::sqrt(116.0f) + 10.0f, 1e-4f);
  curve.Build();
  // Ten samples for each 10-unit segment sharing their joint, one for the short tail.
  ASSERT_EQ(curve.GetSampleCount(), 19);
  EXPECT_EQ(curve.GetPoint(0).firstSample, 0);
  EXPECT_EQ(curve.GetPoint(1).firstSample, 9);
  EXPECT_EQ(curve.GetPoint(2).firstSample, 18);
  ExpectNear(curve.GetSample(0), 0, 0, 0);
  ExpectNear(curve.GetSample(9), 10, 0, 4);
  ExpectNear(curve.GetSample(18), 20, 0, 4);
  // z runs linearly with the parameter while x follows the Bezier.
  EXPECT_NEAR(curve.GetSample(3).z, 4.0f * 3.0f / 9.0f, 1e-4f);
  for (int32_t i = 1; i < curve.GetSampleCount(); ++i) EXPECT_GE(curve.GetSample(i).x, curve.GetSample(i - 1).x);
}

TEST(PathCurve, BuildHandlesTinyPolygonsAndBadSpacing) {
  PathCurve empty;
  empty.Build();
  EXPECT_EQ(empty.GetSampleCount(), 0);
  empty.BuildLengths();
  int32_t seg = 7;
  ExpectNear(empty.ClosestPointOnPolygon({1, 1, 1}, seg), 0, 0, 0);
  EXPECT_EQ(seg, -1);
  ExpectNear(empty.FindNearest({1, 2, 3}, 1), 0, 0, 0);
  ExpectNear(empty.GetControlDirection({0, 0, 0}, 0, true), 0, 0, 0);
  Vector3 out{5, 5, 5};
  EXPECT_TRUE(empty.AdvanceRun(out, 10));

  PathCurve one;
  one.AddPoint({3, 4, 5});
  one.Build();
  ASSERT_EQ(one.GetSampleCount(), 1);
  ExpectNear(one.GetSample(0), 3, 4, 5);

  PathCurve zeroSpacing;
  zeroSpacing.AddPoint({0, 0, 0});
  zeroSpacing.AddPoint({4, 0, 0});
  zeroSpacing.m_sampleSpacing = 0.0f;
  zeroSpacing.Build();
  EXPECT_EQ(zeroSpacing.GetSampleCount(), 4);  // as with spacing 1: the tail sample replaces the dropped end
}

TEST(PathCurve, PointsCloserThanTwoSpacingsShareTheirFirstSample) {
  // Such a segment gets one sample, which the next segment writes over.
  struct Case {
    const char* name;
    std::vector<Vector3> points;
    std::vector<int32_t> firstSamples;
    int32_t samples;
  };
  const Case cases[] = {
      {"two points 1.5 apart", {{0, 0, 0}, {1.5f, 0, 0}}, {0, 0}, 1},
      {"a 1.5 rise between 10-unit runs", {{0, 0, 0}, {10, 0, 0}, {10, 0, 1.5f}, {20, 0, 1.5f}}, {0, 9, 9, 18}, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathCurve curve;
    for (const Vector3& p : c.points) curve.AddPoint(p);
    curve.Build();
    EXPECT_EQ(curve.GetSampleCount(), c.samples);
    for (size_t i = 0; i < c.firstSamples.size(); ++i)
      EXPECT_EQ(curve.GetPoint(static_cast<int32_t>(i)).firstSample, c.firstSamples[i]) << i;
  }
}

TEST(PathCurve, TheHandlesOfAVerticalSegmentBendItSideways) {
  // Neighbours straight above and below give heading 0; the handles are a quarter of the
  // segment's 3D length, so x = 3 w t (1 - t) (1 - 2 t) with w = 1 while z rises linearly.
  PathCurve curve;
  curve.AddPoint({0, 0, 0});
  curve.AddPoint({0, 0, 4});
  curve.m_sampleSpacing = 0.25f;
  curve.Build();
  ASSERT_EQ(curve.GetSampleCount(), 17);  // 16 up, the last dropped; two for the half-unit tail
  for (int32_t i : {0, 3, 5, 12, 15}) {
    const double t = i / 15.0;
    ExpectNear(curve.GetSample(i), static_cast<float>(3.0 * t * (1 - t) * (1 - 2 * t)), 0.0f, static_cast<float>(4 * t),
               1e-4f);
  }
}

TEST(PathCurve, ArcLengthsAndPointOnSegment) {
  PathCurve curve;
  curve.AddPoint({0, 0, 0});
  curve.AddPoint({10, 0, 0});
  curve.AddPoint({20, 0, 0});
  curve.Build();
  curve.BuildLengths();
  ASSERT_TRUE(curve.HasLengths());
  EXPECT_NEAR(curve.GetPoint(0).arcLength, 10.0f, 1e-3f);
  EXPECT_NEAR(curve.GetPoint(1).arcLength, 10.0f, 1e-3f);
  // Distances restart at each segment's first sample.
  EXPECT_FLOAT_EQ(curve.GetSampleDistance(0), 0.0f);
  EXPECT_FLOAT_EQ(curve.GetSampleDistance(9), 0.0f);
  EXPECT_NEAR(curve.GetSampleDistance(8), curve.GetSample(8).x, 1e-3f);
  curve.BuildLengths();  // a second call keeps the table
  EXPECT_NEAR(curve.GetPoint(0).arcLength, 10.0f, 1e-3f);

  int32_t cursor = -5;
  ExpectNear(curve.GetPointOnSegment({4, 0, 0}, 0, cursor, 1), 4, 0, 0);
  EXPECT_GE(cursor, 0);
  EXPECT_LE(cursor, 9);
  ExpectNear(curve.GetPointOnSegment({6.5f, 0, 0}, 0, cursor, 1), 6.5f, 0, 0);
  ExpectNear(curve.GetPointOnSegment({2, 0, 0}, 0, cursor, -1), 2, 0, 0);
  ExpectNear(curve.GetPointOnSegment({15, 0, 0}, 1, cursor, 1), 15, 0, 0);
  // Out of range segments leave the point where it is.
  ExpectNear(curve.GetPointOnSegment({1, 2, 3}, 5, cursor, 1), 1, 2, 3);
}

TEST(PathCurve, DegenerateSegmentGivesFinitePoints) {
  PathCurve curve;
  curve.AddPoint({0, 0, 0});
  curve.AddPoint({0, 0, 0});
  curve.AddPoint({10, 0, 0});
  curve.Build();
  curve.BuildLengths();
  int32_t cursor = 0;
  Vector3 p = curve.GetPointOnSegment({0, 0, 0}, 0, cursor, 1);
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  int32_t f = 0;
  p = curve.Advance({0, 0, 0}, f, 3.0f);
  ExpectNear(p, 3, 0, 0);
  EXPECT_EQ(f, 1);
  for (int32_t i = 0; i < curve.GetSampleCount(); ++i) EXPECT_TRUE(std::isfinite(curve.GetSample(i).x));
}

TEST(PathCurve, AdvanceClampsAtBothEnds) {
  PathCurve curve;
  MakeCorner(curve);
  struct Case {
    Vector3 from;
    int32_t index;
    float distance;
    Vector3 to;
    int32_t indexAfter;
  };
  const Case cases[] = {
      {{2, 0, 0}, 0, 5, {7, 0, 0}, 0},       {{2, 0, 0}, 0, 12, {10, 4, 0}, 1},
      {{2, 0, 0}, 0, 100, {10, 10, 0}, 1},   {{10, 4, 0}, 1, -5, {9, 0, 0}, 0},
      {{10, 4, 0}, 1, -100, {0, 0, 0}, 0},   {{10, 4, 0}, 1, 0, {10, 4, 0}, 1},
      {{10, 4, 0}, 1, -3, {10, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    int32_t f = c.index;
    Vector3 p = curve.Advance(c.from, f, c.distance);
    ExpectNear(p, c.to.x, c.to.y, c.to.z);
    EXPECT_EQ(f, c.indexAfter) << c.distance;
  }
}

TEST(PathCurve, PointAtPercent) {
  PathCurve curve;
  MakeCorner(curve);
  struct Case {
    float percent;
    Vector3 at;
    int32_t index;
  };
  const Case cases[] = {{0, {0, 0, 0}, 0},   {25, {5, 0, 0}, 0},    {50, {10, 0, 0}, 0},
                        {75, {10, 5, 0}, 1}, {100, {10, 10, 0}, 1}, {150, {10, 10, 0}, 1}};
  for (const Case& c : cases) {
    int32_t f = 0;
    ExpectNear(curve.GetPointAtPercent(c.percent, f), c.at.x, c.at.y, c.at.z);
    EXPECT_EQ(f, c.index) << c.percent;
  }
}

TEST(PathCurve, NearestPointSearches) {
  PathCurve curve;
  MakeCorner(curve);
  curve.AddPoint({0, 10, 0});
  int32_t seg = -1;
  ExpectNear(curve.ClosestPointOnPolygon({12, 6, 0}, seg), 10, 6, 0);
  EXPECT_EQ(seg, 1);
  ExpectNear(PathCurve::ClosestPointOnSegment({0, 0, 0}, {10, 0, 0}, {-3, 2, 0}), 0, 0, 0);
  ExpectNear(PathCurve::ClosestPointOnSegment({0, 0, 0}, {10, 0, 0}, {13, 2, 0}), 10, 0, 0);

  // Without a cursor the whole polygon is scanned; the cursor then walks forward only.
  ExpectNear(curve.FindNearest({5, 11, 0}, 1), 5, 10, 0);
  EXPECT_EQ(curve.GetRunCursor(), 2);
  ExpectNear(curve.FindNearest({5, -1, 0}, 1), 5, 10, 0);
  EXPECT_EQ(curve.GetRunCursor(), 2);
  curve.ResetRun();
  ExpectNear(curve.FindNearest({5, -1, 0}, 1), 5, 0, 0);
  EXPECT_EQ(curve.GetRunCursor(), 0);
  // Mode 2 scans from the end and names the later point.
  curve.ResetRun();
  ExpectNear(curve.FindNearest({5, -1, 0}, 2), 5, 0, 0);
  EXPECT_EQ(curve.GetRunCursor(), 1);
  // Forward walk ties go on to the later segment.
  curve.SetRunCursor(0);
  ExpectNear(curve.FindNearest({10, 0, 0}, 1), 10, 0, 0);
  EXPECT_EQ(curve.GetRunCursor(), 1);
}

TEST(PathCurve, Directions) {
  PathCurve curve;
  MakeCorner(curve);
  ExpectNear(curve.GetControlDirection({0, 0, 0}, -1, false), 0, 0, 0);
  ExpectNear(curve.GetControlDirection({0, 0, 0}, 0, true), 10, 0, 0);
  ExpectNear(curve.GetControlDirection({0, 0, 0}, 2, false), 0, 10, 0);
  // Halfway along segment 1 the blend is half the incoming, half the outgoing direction.
  ExpectNear(curve.GetControlDirection({10, 5, 0}, 1, true), 5, 5, 0);
  ExpectNear(curve.GetControlDirection({10, 5, 0}, 1, false), 0, 10, 0);
  curve.ResetRun();
  ExpectNear(curve.GetTangentNearest({11, 5, 0}, false), 0, 10, 0);
  curve.Build();
  ExpectNear(curve.GetDirection({0, 0, 0}, -1, false), 0, 0, 0);
  Vector3 d = curve.GetDirection({0, 0, 0}, 0, false);
  EXPECT_GT(d.x, 0.0f);
}

TEST(PathCurve, SphereCrossingAndPointAtDistance) {
  ExpectNear(PathCurve::SphereCrossing({0, 0, 0}, {10, 0, 0}, {5, 0, 0}, 2), 3, 0, 0);
  ExpectNear(PathCurve::SphereCrossing({0, 0, 0}, {10, 0, 0}, {5, 9, 0}, 2), 0, 0, 0);
  ExpectNear(PathCurve::SphereCrossing({0, 0, 0}, {10, 0, 0}, {-5, 0, 0}, 2), 0, 0, 0);

  PathCurve curve;
  curve.AddPoint({0, 0, 0});
  curve.AddPoint({20, 0, 0});
  curve.m_closed = false;
  curve.Build();
  // The first call only finds the nearest point and seeds the sample cursor.
  ExpectNear(curve.FindPointAtDistance({0, 0, 0}, 5, {12, 3, 0}, 1, 10), 12, 0, 0);
  EXPECT_EQ(curve.GetSampleCursor(), 0);
  const int32_t f = 10;
  curve.SetSampleCursor(f);
  const float w = curve.GetSample(f).x, l = curve.GetSample(f - 1).x;
  const float r = 0.5f * (w + l);
  Vector3 p = curve.FindPointAtDistance({0, 0, 0}, r, {0, 0, 0}, 1, 10);
  ExpectNear(p, r, 0, 0);
  EXPECT_EQ(curve.GetSampleCursor(), f - 1);
  // Exactly on the sphere: the current sample.
  curve.SetSampleCursor(f);
  ExpectNear(curve.FindPointAtDistance({0, 0, 0}, w, {0, 0, 0}, 1, 10), w, 0, 0);
}

TEST(PathCurve, RunnerWalksAtConstantSpeed) {
  PathCurve curve;
  MakeCorner(curve);
  curve.StartRun(2000);
  Vector3 out;
  EXPECT_FALSE(curve.AdvanceRun(out, 0));
  ExpectNear(out, 0, 0, 0);
  EXPECT_FALSE(curve.AdvanceRun(out, 500));
  ExpectNear(out, 5, 0, 0);
  EXPECT_FALSE(curve.AdvanceRun(out, 1500));
  ExpectNear(out, 10, 5, 0);
  EXPECT_FALSE(curve.AdvanceRun(out, 2000));
  ExpectNear(out, 10, 10, 0);
  EXPECT_TRUE(curve.AdvanceRun(out, 2100));
  ExpectNear(out, 10, 10, 0);

  // A zero duration runs the whole length in one millisecond.
  curve.StartRun(0);
  EXPECT_FALSE(curve.AdvanceRun(out, 0));
  EXPECT_TRUE(curve.AdvanceRun(out, 2));
  ExpectNear(out, 10, 10, 0);
}
