// The engine's vectors, 4x4 matrices and quaternions, shared by the scene graph, the render
// back ends and the game. A matrix is 16 floats; a point is the row vector (x, y, z, 1) times
// the matrix, so elements 12-14 hold the translation (the memory layout OpenGL expects of a
// column-major matrix). "A times B" applies A first. Quaternions are (x, y, z, w).
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  Vector3() = default;
  constexpr Vector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

  Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vector3 operator-() const { return {-x, -y, -z}; }
  bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vector3& o) const { return !(*this == o); }

  float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
  Vector3 Cross(const Vector3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  float LengthSquared() const { return Dot(*this); }
  float Length() const;
  // Scales to unit length; a zero vector stays zero.
  void Normalize();
};

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  Quaternion() = default;
  constexpr Quaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}

  bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const Quaternion& o) const { return !(*this == o); }
  float Dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
  Quaternion Conjugate() const { return {-x, -y, -z, w}; }

  // The product a ⊗ b (Hamilton product, a on the left).
  static Quaternion Multiply(const Quaternion& a, const Quaternion& b);
  // Spherical interpolation along the shorter arc (q1 negated when q1 · q2 < 0), a linear blend
  // above a cosine of 0.999. The result is not normalised.
  static void Slerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t);
  // The rotation of the upper 3x3 of a matrix, normalised unless its squared length is exactly 1.
  static void FromMatrix(Quaternion& out, const float* m);
};

struct Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
  float* Data() { return m; }
  const float* Data() const { return m; }
  void SetIdentity();
  bool IsIdentity() const;
};

// out = a times b (a applied first). out may alias a or b. Inline: every node of every posed
// model goes through it each step.
inline void MatrixMultiply(float* out, const float* a, const float* b) {
#if defined(__SSE__)
  // Row i of the product is a[i][0] times row 0 of b plus ... plus a[i][3] times row 3, each lane
  // one element: the same products and sums in the same order as the scalar loop, so the same
  // bits, four lanes at a time. Every row of a is read before out is written (out may alias).
  const __m128 b0 = _mm_loadu_ps(b);
  const __m128 b1 = _mm_loadu_ps(b + 4);
  const __m128 b2 = _mm_loadu_ps(b + 8);
  const __m128 b3 = _mm_loadu_ps(b + 12);
  const auto row = [&](const float* ai) {
    const __m128 v = _mm_loadu_ps(ai);
    __m128 sum = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0)), b0);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)), b1));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2)), b2));
    return _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)), b3));
  };
  const __m128 r0 = row(a);
  const __m128 r1 = row(a + 4);
  const __m128 r2 = row(a + 8);
  const __m128 r3 = row(a + 12);
  _mm_storeu_ps(out, r0);
  _mm_storeu_ps(out + 4, r1);
  _mm_storeu_ps(out + 8, r2);
  _mm_storeu_ps(out + 12, r3);
#else
  float r[16];
  for (int i = 0; i < 4; ++i) {
    const float* ai = a + 4 * i;
    for (int j = 0; j < 4; ++j) r[4 * i + j] = ai[0] * b[j] + ai[1] * b[4 + j] + ai[2] * b[8 + j] + ai[3] * b[12 + j];
  }
  std::memcpy(out, r, sizeof(r));
#endif
}
inline Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  MatrixMultiply(r.m, a.m, b.m);
  return r;
}
void MatrixSetIdentity(float* m);
// Elements 0-10 of a rotation matrix from a quaternion that need not be unit (elements 3, 7 and
// 11 become 0; 12-15 are left alone).
void MatrixSetRotation(float* m, const Quaternion& q);
// (x, y, z, 1) times the matrix.
Vector3 MatrixTransformPoint(const float* m, const Vector3& p);
// (x, y, z, 0) times the matrix: x times row 0 plus y times row 1 plus z times row 2.
Vector3 MatrixTransformVector(const float* m, const Vector3& v);
inline Vector3 MatrixTranslation(const float* m) { return {m[12], m[13], m[14]}; }
// The general 4x4 inverse by cofactors. Returns 0 and leaves result untouched when the
// determinant's magnitude is not above 0.00005; otherwise writes the inverse and returns 1.
int InvertMatrix4(const float* source, float* result);

// The bit pattern of a float, for comparisons where -0.0 must differ from 0.0.
inline uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}
// The engine's cheap square root for culling, light ordering, bounds and queue sorting: the
// float whose bits are bits(1.0) + ((bits(q) - bits(1.0)) >> 1), the shift keeping the sign.
// Inline: the scene takes one per renderable and light every frame.
inline float ApproxSqrt(float q) {
  const int64_t one = 0x3F800000;
  const int64_t bits = static_cast<int32_t>(FloatBits(q));
  // 64-bit so that no pattern overflows; the shift of a negative difference keeps the sign.
  const int64_t half = (bits - one) >> 1;
  const uint32_t resultBits = static_cast<uint32_t>(half + one);
  float result;
  std::memcpy(&result, &resultBits, sizeof(result));
  return result;
}
