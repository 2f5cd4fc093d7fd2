// Free math and geometry helpers shared by the game: integer tests for touch and layout code,
// bit fields, angle arithmetic (radians, results in [-pi, pi]), a cubic curve sampler for paths,
// rotations built from a direction, projection between world and screen, device-class tests
// and a rotating slot allocator. Matrices are 16 floats used as row vectors times the matrix
// (translation in elements 12-14); a viewport is {x, y, width, height}.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class Camera;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// ---- Integer and bit helpers ----
// (x2 - x1)^2 + (y2 - y1)^2, saturating at INT32_MAX.
int32_t SquaredDistanceInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// left <= x < right and top <= y < bottom.
bool PointInRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y);
// Touching edges overlap.
bool RectsOverlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2, int32_t w2, int32_t h2);
// Bits 10*index .. 10*index + 9 of packed (index 0 to 2); 0 for any other index.
int32_t GetTenBitField(int32_t index, uint32_t packed);
// Index of the highest set bit; -1 for 0. A negative value (its sign bit set) gives 31.
int32_t HighestBitIndex(int32_t value);
// from + ((to - from) * fraction) >> 16 (16.16 fraction, 32-bit product); a positive fraction
// always moves at least 1 toward to.
int32_t StepToward(int32_t from, int32_t to, int32_t fraction);

// ---- Float and angle helpers ----
float SinOffset(float base, float amplitude, float angle);
float CosOffset(float base, float amplitude, float angle);
float Lerp(float a, float b, float t);
// Brought into [-pi, pi] by whole turns; NaN and infinities come back unchanged.
float WrapAngle(float angle);
float AddAngles(float a, float b);
float AngleDifference(float a, float b);

// ---- Geometry ----
// The t where segment a-b meets the plane through p with normal n; out = a + (b - a) * t. A
// segment parallel to the plane gives a non-finite t.
float SegmentPlaneIntersection(const Vector3& n, const Vector3& p, const Vector3& a, const Vector3& b, Vector3& out);
// Whether the segment from o along unit d for length passes within the squared radius of c.
bool SegmentNearPoint(const Vector3& c, float squaredRadius, const Vector3& o, const Vector3& d, float length);
// Intersection of line p1-p2 with line p3-p4 (x, y each): 1 and out written, -1 when parallel.
int LineIntersection2D(const float* p1, const float* p2, const float* p3, const float* p4, float* out);
// out = q1 times the conjugate of q2.
void QuaternionRelative(Quaternion& out, const Quaternion& q1, const Quaternion& q2);
// A rotation basis from a direction and an up vector (see the source for the columns).
void BasisFromDirection(float* out, const Vector3& d, const Vector3& u);
void RotationFromDirection(Quaternion& out, const Vector3& direction, const Vector3& up);
// yaw = atan2(d.y, d.x) + pi/2, pitch = atan2(d.z, |d.xy|); either output may be null.
void DirectionToRotation(Quaternion& out, float* yaw, float* pitch, const Vector3& direction, const Vector3& up);
// The axis convention between the game and the renderer that every game camera carries as its
// extra rotation: a quarter turn about x, then a half turn about z.
Quaternion CameraAxisRotation();
// count points of the cubic Bezier of curve (P0..P3, 3 floats each) into out (3 floats each):
// x and y along the curve, z linear from P0.z to P3.z. Point 0 is P0; a single point is P0.
void SampleCubicCurve(const float* curve, int32_t count, float* out);

// ---- Projection ----
// Clip w of (x, y, z) through model-view and projection; -1.0 and nothing written when it is 0.
float ProjectPoint(float x, float y, float z, const float* modelView, const float* projection, const int32_t* viewport,
                   float& winX, float& winY, float& winZ);
// As ProjectPoint, with the clip w always given; false (window position untouched) when it is 0.
bool ProjectToWindow(float x, float y, float z, const float* modelView, const float* projection, const int32_t* viewport,
                     float& winX, float& winY, float& winZ, float& clipW);
// The world point of a window position and depth. Returns 1 (a singular matrix gives an
// unspecified point).
int UnprojectPoint(float winX, float winY, float winZ, const float* modelView, const float* projection,
                   const int32_t* viewport, float& x, float& y, float& z);
// Screen x and y (y down) of a world point through the camera's view and projection over a
// width x height viewport, in place; z unchanged. True when the point is in front of the camera.
bool WorldToScreen(const Camera& camera, int32_t width, int32_t height, Vector3& point);
// The same with the camera of the application's scene (the render driver's camera while there
// is no scene) and the driver's viewport; false without them.
bool WorldToScreen(Vector3& point);

// ---- Device class (1 first generation, 2 second, 4 every other) ----
bool IsSupportedOnDevice(int32_t minimum, int32_t deviceClass);
int32_t GetDeviceLodOffset(int32_t kind, int32_t deviceClass);
// The same on this device (g_deviceClass).
bool IsSupportedOnDevice(int32_t minimum);
int32_t GetDeviceLodOffset(int32_t kind);

// ---- Rotating slot allocator ----
// Bit i set: slot i is in use. Users set and clear the bits in the words themselves.
class SlotBitset {
 public:
  SlotBitset() = default;
  ~SlotBitset();
  SlotBitset(const SlotBitset&) = delete;
  SlotBitset& operator=(const SlotBitset&) = delete;

  // Room for n slots, rounded up to whole words, all free; the cursor is kept.
  void Init(int32_t n);
  // The next free slot from the cursor, wrapping; -1 when none (the bit is not set here).
  int32_t NextFree();

  int32_t cursor = 0;
  int32_t bitCount = 0;
  int32_t wordCount = 0;
  uint32_t* words = nullptr;
};
