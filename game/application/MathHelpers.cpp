// Math and geometry helpers: integer tests, angles, curves, projection, slots.
#include "game/application/MathHelpers.h"

#include <cmath>
#include <cstring>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

// Supplies the game's small calculations on integers, angles, vectors, curves and screen
// positions; SlotBitset is the one type here that keeps state between calls. Matrices act on row
// vectors, so a view matrix is applied before a projection matrix, and both directions of
// projection depend on that. WorldToScreen picks the camera and viewport and goes through
// ProjectToWindow, while UnprojectPoint runs the same mapping backwards through an inverted
// matrix. The device helpers fall back on g_deviceClass when no class is passed.
int32_t SquaredDistanceInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int64_t dx = static_cast<int64_t>(x2) - x1;
  int64_t dy = static_cast<int64_t>(y2) - y1;
  // Past 46340 on either axis the sum no longer fits: saturate before squaring.
  if (dx > 46340 || dx < -46340 || dy > 46340 || dy < -46340) return INT32_MAX;
  int64_t sum = dx * dx + dy * dy;
  // Both axes can pass the check above and still overflow together: 46340 squared is 2147395600,
  // and twice that exceeds INT32_MAX.
  return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// The right and bottom edges are outside, so a point on the border between two adjacent rectangles
// belongs to one of them. For left 0 and right 10, x = 10 is a miss.
bool PointInRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y) {
  return left <= x && x < right && top <= y && y < bottom;
}

// Touching edges count as overlap, unlike in PointInRect: x1 = 0 with w1 = 10 meets x2 = 10. The
// 64-bit sums keep large positions plus sizes from overflowing.
bool RectsOverlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2, int32_t y2, int32_t w2, int32_t h2) {
  int64_t ax = x1, ay = y1, bx = x2, by = y2;
  return by + h2 >= ay && ay + h1 >= by && bx + w2 >= ax && ax + w1 >= bx;
}

// Index 0 is the lowest field. For packed 0xC05, index 0 gives 5 and index 1 gives 3; the top two
// bits are not reachable.
int32_t GetTenBitField(int32_t index, uint32_t packed) {
  if (index < 0 || index > 2) return 0;
  return static_cast<int32_t>((packed >> (10 * index)) & 0x3FFu);
}

// Zero gives -1, 40 gives 5, and a negative value gives 31 because its sign bit is set.
int32_t HighestBitIndex(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  int32_t index = -1;
  while (v) {
    v >>= 1;
    ++index;
  }
  return index;
}

// The fraction is 16.16 fixed point, so 65536 covers the whole distance: from 0 to 10 with 32768
// moves by 5.
int32_t StepToward(int32_t from, int32_t to, int32_t fraction) {
  // The 32-bit product wraps as on the device; done unsigned to stay defined.
  uint32_t product = static_cast<uint32_t>(to) - static_cast<uint32_t>(from);
  product *= static_cast<uint32_t>(fraction);
  int32_t signedProduct = static_cast<int32_t>(product);
  // Rounds down for both signs without shifting a negative number: a product of -1 gives a step of
  // -1, and -65540 gives -2.
  int32_t step = signedProduct >= 0 ? signedProduct >> 16 : -1 - ((-1 - signedProduct) >> 16);
  // Moves by at least one for a positive fraction, or a short distance would round to zero and the
  // target would not be reached.
  if (fraction >= 1 && step == 0 && from != to) step = to > from ? 1 : -1;
  return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(step));
}

float SinOffset(float base, float amplitude, float angle) {
  return static_cast<float>(base + amplitude * std::sin(static_cast<double>(angle)));
}

float CosOffset(float base, float amplitude, float angle) {
  return static_cast<float>(base + amplitude * std::cos(static_cast<double>(angle)));
}

// t is not clamped, so values outside 0 to 1 extrapolate.
float Lerp(float a, float b, float t) { return (b - a) * t + a; }

// Brings an angle into the range from -pi to pi, where both ends can occur: 7.0 becomes about
// 0.717. Infinity and NaN are returned unchanged, since subtracting turns from infinity would loop
// forever.
float WrapAngle(float angle) {
  if (!std::isfinite(angle)) return angle;
  // Far-off angles would need millions of turns (or never change at all): one fmod first.
  if (std::fabs(angle) > 1000.0f * kTwoPi) angle = std::fmod(angle, kTwoPi);
  while (std::fabs(angle) > kPi) angle += angle >= 0.0f ? -kTwoPi : kTwoPi;
  return angle;
}

float AddAngles(float a, float b) { return WrapAngle(a + b); }

// Gives the shorter signed turn from b to a: 3.0 and -3.0 differ by 6.0, which wraps to about
// -0.283.
float AngleDifference(float a, float b) { return WrapAngle(a - b); }

// Returns the position along a to b, not limited to the segment, so the caller must check for 0 to
// 1. With the plane z = 0 and z running from 2 to -2, t is 0.5. The segment must not be parallel
// to the plane, because n.Dot(ab) is the divisor.
float SegmentPlaneIntersection(const Vector3& n, const Vector3& p, const Vector3& a, const Vector3& b, Vector3& out) {
  Vector3 ab = b - a;
  float t = (n.Dot(p) - n.Dot(a)) / n.Dot(ab);
  out = a + ab * t;
  return t;
}

// d must have unit length, because the dot product is used as a distance along the ray. Clamping
// it to 0 and length makes the ends the nearest points for a centre beyond them.
bool SegmentNearPoint(const Vector3& c, float squaredRadius, const Vector3& o, const Vector3& d, float length) {
  float r = d.Dot(c - o);
  if (r < 0.0f) r = 0.0f;
  if (r > length) r = length;
  Vector3 q = o + d * r;
  return (q - c).LengthSquared() <= squaredRadius;
}

// Treats the inputs as endless lines, so the crossing may lie outside the given points. Lines
// (0,0)-(2,2) and (0,2)-(2,0) give (1,1). Parallel lines return -1 and leave out untouched.
int LineIntersection2D(const float* p1, const float* p2, const float* p3, const float* p4, float* out) {
  float x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1], x3 = p3[0], y3 = p3[1], x4 = p4[0], y4 = p4[1];
  float den = (x1 - x2) * (y3 - y4) + (y1 - y2) * (x4 - x3);
  if (den == 0.0f) return -1;
  float a = x1 * y2 - y1 * x2;
  float b = y3 * x4 - x3 * y4;
  out[0] = ((x3 - x4) * a + (x1 - x2) * b) / den;
  out[1] = ((y3 - y4) * a + (y1 - y2) * b) / den;
  return 1;
}

// Computes q1 times the conjugate of q2, which is the identity for equal unit quaternions. The
// local result allows out to be one of the inputs.
void QuaternionRelative(Quaternion& out, const Quaternion& q1, const Quaternion& q2) {
  Quaternion r;
  r.x = q1.x * q2.w - q1.w * q2.x - q1.y * q2.z + q1.z * q2.y;
  r.y = q1.y * q2.w - q1.w * q2.y - q1.z * q2.x + q1.x * q2.z;
  r.z = q1.z * q2.w - q1.w * q2.z - q1.x * q2.y + q1.y * q2.x;
  r.w = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
  out = r;
}

namespace {
Vector3 NormalizedUnlessZero(Vector3 v) {
  float length = v.Length();
  return length == 0.0f ? v : v * (1.0f / length);
}
}  // namespace

// Elements 0, 4, 8 hold the side s = u x d; 1, 5, 9 the negated unit direction; 2, 6, 10 the
// third axis t = d x s.
void BasisFromDirection(float* out, const Vector3& d, const Vector3& u) {
  float length = d.Length();
  Vector3 n = length == 0.0f ? -d : -d * (1.0f / length);
  // If up is parallel to the direction, the cross product is zero and both s and t stay zero
  // instead of becoming NaN.
  Vector3 s = NormalizedUnlessZero(u.Cross(d));
  Vector3 t = NormalizedUnlessZero(d.Cross(s));
  // Only nine elements are written below; the rest keep their identity values.
  MatrixSetIdentity(out);
  out[0] = s.x;
  out[4] = s.y;
  out[8] = s.z;
  out[1] = n.x;
  out[5] = n.y;
  out[9] = n.z;
  out[2] = t.x;
  out[6] = t.y;
  out[10] = t.z;
}

void RotationFromDirection(Quaternion& out, const Vector3& direction, const Vector3& up) {
  float basis[16];
  BasisFromDirection(basis, direction, up);
  Quaternion q;
  Quaternion::FromMatrix(q, basis);
  // For a unit quaternion the conjugate is the inverse, so the result turns opposite to the one
  // read from the matrix.
  out = q.Conjugate();
}

void DirectionToRotation(Quaternion& out, float* yaw, float* pitch, const Vector3& direction, const Vector3& up) {
  // The added quarter turn is not wrapped, so yaw runs from -pi/2 to 3*pi/2. Direction (1,0,0)
  // gives pi/2.
  if (yaw) *yaw = std::atan2(direction.y, direction.x) + 1.5707964f;
  if (pitch) *pitch = std::atan2(direction.z, std::sqrt(direction.x * direction.x + direction.y * direction.y));
  RotationFromDirection(out, direction, up);
}

// Reads four control points of three floats and writes count points, both ends included. x and y
// follow the cubic by forward differences, while z runs straight from the first point to the last
// and ignores the middle two.
void SampleCubicCurve(const float* curve, int32_t count, float* out) {
  if (count <= 0) return;
  if (count == 1) {
    // One point: P0 (the step 1/0 would make every later term NaN).
    std::memcpy(out, curve, 3 * sizeof(float));
    return;
  }
  const int32_t n = count - 1;
  const double h = 1.0 / n;
  double point[2], d1[2], d2[2], d3[2];
  for (int k = 0; k < 2; ++k) {
    double p0 = curve[k], p1 = curve[3 + k], p2 = curve[6 + k], p3 = curve[9 + k];
    double a1 = 3.0 * (p1 - p0);
    double a2 = 3.0 * (p0 - 2.0 * p1 + p2);
    double a3 = p3 - p0 + 3.0 * (p1 - p2);
    point[k] = p0;
    // For coordinates 0, 0, 1, 1 and count 3, h is 0.5, a2 is 3 and a3 is -2. That makes d1 0.5
    // and d2 0 at the start, and the samples come out as 0, 0.5 and 1.
    d1[k] = a3 * h * h * h + a2 * h * h + a1 * h;
    d2[k] = 6.0 * a3 * h * h * h + 2.0 * a2 * h * h;
    d3[k] = 6.0 * a3 * h * h * h;
  }
  const double z0 = curve[2], dz = static_cast<double>(curve[11]) - curve[2];
  for (int32_t i = 0; i <= n; ++i) {
    out[3 * i] = static_cast<float>(point[0]);
    out[3 * i + 1] = static_cast<float>(point[1]);
    out[3 * i + 2] = static_cast<float>(z0 + i * h * dz);
    for (int k = 0; k < 2; ++k) {
      // Each difference must be added before it is itself advanced, so this order can't be
      // changed.
      point[k] += d1[k];
      d1[k] += d2[k];
      d2[k] += d3[k];
    }
  }
}

namespace {
// (v0, v1, v2, v3) times the matrix.
void TransformRow(const float* v, const float* m, float* out) {
  // Collected locally so that out may be the same array as v.
  float r[4];
  for (int col = 0; col < 4; ++col)
    r[col] = v[0] * m[col] + v[1] * m[4 + col] + v[2] * m[8 + col] + v[3] * m[12 + col];
  std::memcpy(out, r, sizeof r);
}

// Gauss-Jordan with partial pivoting; false at a zero pivot (out then unspecified).
bool InvertGaussJordan(const float* source, float* out) {
  double a[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      a[r][c] = source[r * 4 + c];
      a[r][4 + c] = r == c ? 1.0 : 0.0;
    }
  }
  bool ok = true;
  // The row operations that turn the left half into the identity turn the right half into the
  // inverse. Taking the largest remaining pivot limits rounding error.
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    if (a[pivot][col] == 0.0) {
      ok = false;
      continue;
    }
    if (pivot != col) {
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    }
    double inv = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      double f = a[r][col];
      if (f == 0.0) continue;
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = static_cast<float>(a[r][4 + c]);
  }
  return ok;
}
}  // namespace

bool ProjectToWindow(float x, float y, float z, const float* modelView, const float* projection, const int32_t* viewport,
                     float& winX, float& winY, float& winZ, float& clipW) {
  float v[4] = {x, y, z, 1.0f};
  float e[4], c[4];
  TransformRow(v, modelView, e);
  TransformRow(e, projection, c);
  clipW = c[3];
  // The window values are left untouched here. A negative clipW still yields values, so callers
  // who care about points behind the camera must check its sign.
  if (c[3] == 0.0f) return false;
  winX = static_cast<float>(viewport[0]) + (c[0] / c[3] + 1.0f) * static_cast<float>(viewport[2]) * 0.5f;
  winY = static_cast<float>(viewport[1]) + (c[1] / c[3] + 1.0f) * static_cast<float>(viewport[3]) * 0.5f;
  winZ = (c[2] / c[3] + 1.0f) * 0.5f;
  return true;
}

float ProjectPoint(float x, float y, float z, const float* modelView, const float* projection, const int32_t* viewport,
                   float& winX, float& winY, float& winZ) {
  float w = 0.0f;
  return ProjectToWindow(x, y, z, modelView, projection, viewport, winX, winY, winZ, w) ? w : -1.0f;
}

int UnprojectPoint(float winX, float winY, float winZ, const float* modelView, const float* projection,
                   const int32_t* viewport, float& x, float& y, float& z) {
  float a[16], inverse[16];
  // View first, then projection, matching the two TransformRow calls in ProjectToWindow.
  MatrixMultiply(a, modelView, projection);
  InvertGaussJordan(a, inverse);
  // Undoes the window mapping: x = 400 in a viewport 800 wide starting at 0 gives 0.
  float v[4] = {(winX - static_cast<float>(viewport[0])) * 2.0f / static_cast<float>(viewport[2]) - 1.0f,
                (winY - static_cast<float>(viewport[1])) * 2.0f / static_cast<float>(viewport[3]) - 1.0f,
                2.0f * winZ - 1.0f, 1.0f};
  float r[4];
  TransformRow(v, inverse, r);
  if (r[3] == 0.0f) r[3] = 1.0f;
  x = r[0] / r[3];
  y = r[1] / r[3];
  z = r[2] / r[3];
  return 1;
}

bool WorldToScreen(const Camera& camera, int32_t width, int32_t height, Vector3& point) {
  const int32_t viewport[4] = {0, 0, width, height};
  float wx = 0.0f, wy = 0.0f, wz = 0.0f, w = 0.0f;
  if (!ProjectToWindow(point.x, point.y, point.z, camera.GetViewMatrix().Data(), camera.GetProjectionMatrix().Data(),
                       viewport, wx, wy, wz, w))
    return false;
  point.x = wx;
  // Flips y to count from the top: with height 600, 150 becomes 450. The point is overwritten even
  // when w is negative and the result is false.
  point.y = static_cast<float>(height) - wy;
  return w > 0.0f;
}

bool WorldToScreen(Vector3& point) {
  RenderDriver* driver = g_platform ? g_platform->m_renderDriver : nullptr;
  if (!driver) return false;
  GameApp* app = GameApp::GetInstance();
  // The driver's camera is used only when there is no app or scene; a scene without a camera makes
  // the call fail.
  Camera* camera = app && app->GetScene() ? app->GetScene()->GetCamera() : driver->GetCamera();
  if (!camera) return false;
  ScreenRect rect = driver->GetViewport();
  return WorldToScreen(*camera, rect.right - rect.left, rect.bottom - rect.top, point);
}

bool IsSupportedOnDevice(int32_t minimum, int32_t deviceClass) {
  // The classes are not compared by size: class 3 fails minimum 1 although class 2 passes.
  if (minimum == 2) return deviceClass == 4;
  if (minimum == 1) return deviceClass == 2 || deviceClass == 4;
  return true;
}

bool IsSupportedOnDevice(int32_t minimum) { return IsSupportedOnDevice(minimum, g_deviceClass); }
int32_t GetDeviceLodOffset(int32_t kind) { return GetDeviceLodOffset(kind, g_deviceClass); }

int32_t GetDeviceLodOffset(int32_t kind, int32_t deviceClass) {
  switch (kind) {
    case 0: return deviceClass == 1 ? 2 : 0;
    case 1: return deviceClass == 1 ? 2 : deviceClass == 2 ? 1 : 0;
    case 2: return deviceClass == 1 || deviceClass == 2 ? 1 : 0;
    case 3: return deviceClass == 1 || deviceClass == 2 ? 2 : 0;
    default: return 0;
  }
}

SlotBitset::~SlotBitset() {
  delete[] words;
  words = nullptr;
}

// Rounds up to whole words, so 33 slots become 64 bits and NextFree can return indices beyond n.
// The new words start at zero, meaning free.
void SlotBitset::Init(int32_t n) {
  delete[] words;
  words = nullptr;
  if (n < 0) n = 0;
  wordCount = static_cast<int32_t>((static_cast<int64_t>(n) + 31) / 32);
  bitCount = wordCount * 32;
  words = wordCount > 0 ? new uint32_t[static_cast<size_t>(wordCount)]() : nullptr;
}

// Searches round from the cursor and leaves it just past the slot returned, so freed slots are not
// reused at once. It does not set the bit; until the caller does, the slot still counts as free. A
// full set gives -1 after one round.
int32_t SlotBitset::NextFree() {
  if (bitCount <= 0 || !words) return -1;
  int32_t p = cursor < 0 || cursor >= bitCount ? 0 : cursor;
  for (int32_t examined = 0; examined < bitCount; ++examined) {
    cursor = p + 1 == bitCount ? 0 : p + 1;
    if (!(words[p / 32] & (1u << (p % 32)))) return p;
    p = cursor;
  }
  return -1;
}

Quaternion CameraAxisRotation() {
  const float c = -4.371139e-08f;
  const float a[16] = {1, 0, -0.0f, 0, 0, c, -1, 0, -0.0f, 1, c, 0, 0, 0, 0, 1};
  const float b[16] = {-1, -8.742278e-08f, -0.0f, 0, 8.742278e-08f, -1, 0, 0, -0.0f, 0, 1, 0, 0, 0, 0, 1};
  Quaternion qa, qb;
  Quaternion::FromMatrix(qa, a);
  Quaternion::FromMatrix(qb, b);
  // Combines a quarter turn about x with a half turn about z; swapping the factors would give a
  // different rotation.
  return Quaternion::Multiply(qb, qa);
}
