// Vector, matrix and quaternion arithmetic (row-vector convention, translation in 12-14).
#include "core/Math3D.h"

#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

float Vector3::Length() const { return std::sqrt(LengthSquared()); }

void Vector3::Normalize() {
  float length = Length();
  if (length == 0.0f) return;
  float inv = 1.0f / length;
  x *= inv;
  y *= inv;
  z *= inv;
}

Quaternion Quaternion::Multiply(const Quaternion& a, const Quaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void Quaternion::Slerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t) {
  Quaternion from = q1;
  float c = from.Dot(q2);
  if (c < 0.0f) {
    c = -c;
    from = {-from.x, -from.y, -from.z, -from.w};
  }
  float a, b;
  if (c > 0.999f) {
    a = 1.0f - t;
    b = t;
  } else {
    float theta = std::acos(c);
    float s = std::sin(theta);
    a = std::sin((1.0f - t) * theta) / s;
    b = std::sin(t * theta) / s;
  }
  out = {a * from.x + b * q2.x, a * from.y + b * q2.y, a * from.z + b * q2.z, a * from.w + b * q2.w};
}

void Quaternion::FromMatrix(Quaternion& out, const float* m) {
  float trace = m[0] + m[5] + m[10];
  float x, y, z, w;
  if (trace > 0.0f) {
    double s = std::sqrt(static_cast<double>(trace) + 1.0);
    double k = 0.5 / s;
    w = static_cast<float>(s / 2.0);
    x = static_cast<float>((m[9] - m[6]) * k);
    y = static_cast<float>((m[2] - m[8]) * k);
    z = static_cast<float>((m[4] - m[1]) * k);
  } else if (m[0] > m[5] && m[0] > m[10]) {
    double s = std::sqrt(static_cast<double>(m[0] + 1.0f - m[5] - m[10]));
    double k = 0.5 / s;
    x = static_cast<float>(s / 2.0);
    y = static_cast<float>((m[1] + m[4]) * k);
    z = static_cast<float>((m[8] + m[2]) * k);
    w = static_cast<float>((m[9] - m[6]) * k);
  } else if (m[5] > m[10]) {
    double s = std::sqrt(static_cast<double>(m[5] + 1.0f - m[0] - m[10]));
    double k = 0.5 / s;
    y = static_cast<float>(s / 2.0);
    x = static_cast<float>((m[1] + m[4]) * k);
    z = static_cast<float>((m[6] + m[9]) * k);
    w = static_cast<float>((m[2] - m[8]) * k);
  } else {
    double s = std::sqrt(static_cast<double>(m[10] + 1.0f - m[0] - m[5]));
    double k = 0.5 / s;
    z = static_cast<float>(s / 2.0);
    x = static_cast<float>((m[2] + m[8]) * k);
    y = static_cast<float>((m[6] + m[9]) * k);
    w = static_cast<float>((m[4] - m[1]) * k);
  }
  float n = x * x + y * y + z * z + w * w;
  if (n != 1.0f && n > 0.0f) {
    float inv = 1.0f / std::sqrt(n);
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
  }
  out = {x, y, z, w};
}

void Matrix4::SetIdentity() { MatrixSetIdentity(m); }

bool Matrix4::IsIdentity() const {
  static const Matrix4 kIdentity;
  return std::memcmp(m, kIdentity.m, sizeof(m)) == 0;
}

void MatrixSetIdentity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void MatrixSetRotation(float* m, const Quaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  m[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
  m[1] = 2.0f * x * y - 2.0f * w * z;
  m[2] = 2.0f * x * z + 2.0f * w * y;
  m[3] = 0.0f;
  m[4] = 2.0f * x * y + 2.0f * w * z;
  m[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
  m[6] = 2.0f * y * z - 2.0f * w * x;
  m[7] = 0.0f;
  m[8] = 2.0f * x * z - 2.0f * w * y;
  m[9] = 2.0f * y * z + 2.0f * w * x;
  m[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
  m[11] = 0.0f;
}

Vector3 MatrixTransformPoint(const float* m, const Vector3& p) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

Vector3 MatrixTransformVector(const float* m, const Vector3& v) {
  return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
          v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

int InvertMatrix4(const float* s, float* result) {
  float inv[16];
  inv[0] = s[5] * s[10] * s[15] - s[5] * s[11] * s[14] - s[9] * s[6] * s[15] + s[9] * s[7] * s[14] +
           s[13] * s[6] * s[11] - s[13] * s[7] * s[10];
  inv[4] = -s[4] * s[10] * s[15] + s[4] * s[11] * s[14] + s[8] * s[6] * s[15] - s[8] * s[7] * s[14] -
           s[12] * s[6] * s[11] + s[12] * s[7] * s[10];
  inv[8] = s[4] * s[9] * s[15] - s[4] * s[11] * s[13] - s[8] * s[5] * s[15] + s[8] * s[7] * s[13] +
           s[12] * s[5] * s[11] - s[12] * s[7] * s[9];
  inv[12] = -s[4] * s[9] * s[14] + s[4] * s[10] * s[13] + s[8] * s[5] * s[14] - s[8] * s[6] * s[13] -
            s[12] * s[5] * s[10] + s[12] * s[6] * s[9];
  inv[1] = -s[1] * s[10] * s[15] + s[1] * s[11] * s[14] + s[9] * s[2] * s[15] - s[9] * s[3] * s[14] -
           s[13] * s[2] * s[11] + s[13] * s[3] * s[10];
  inv[5] = s[0] * s[10] * s[15] - s[0] * s[11] * s[14] - s[8] * s[2] * s[15] + s[8] * s[3] * s[14] +
           s[12] * s[2] * s[11] - s[12] * s[3] * s[10];
  inv[9] = -s[0] * s[9] * s[15] + s[0] * s[11] * s[13] + s[8] * s[1] * s[15] - s[8] * s[3] * s[13] -
           s[12] * s[1] * s[11] + s[12] * s[3] * s[9];
  inv[13] = s[0] * s[9] * s[14] - s[0] * s[10] * s[13] - s[8] * s[1] * s[14] + s[8] * s[2] * s[13] +
            s[12] * s[1] * s[10] - s[12] * s[2] * s[9];
  inv[2] = s[1] * s[6] * s[15] - s[1] * s[7] * s[14] - s[5] * s[2] * s[15] + s[5] * s[3] * s[14] +
           s[13] * s[2] * s[7] - s[13] * s[3] * s[6];
  inv[6] = -s[0] * s[6] * s[15] + s[0] * s[7] * s[14] + s[4] * s[2] * s[15] - s[4] * s[3] * s[14] -
           s[12] * s[2] * s[7] + s[12] * s[3] * s[6];
  inv[10] = s[0] * s[5] * s[15] - s[0] * s[7] * s[13] - s[4] * s[1] * s[15] + s[4] * s[3] * s[13] +
            s[12] * s[1] * s[7] - s[12] * s[3] * s[5];
  inv[14] = -s[0] * s[5] * s[14] + s[0] * s[6] * s[13] + s[4] * s[1] * s[14] - s[4] * s[2] * s[13] -
            s[12] * s[1] * s[6] + s[12] * s[2] * s[5];
  inv[3] = -s[1] * s[6] * s[11] + s[1] * s[7] * s[10] + s[5] * s[2] * s[11] - s[5] * s[3] * s[10] -
           s[9] * s[2] * s[7] + s[9] * s[3] * s[6];
  inv[7] = s[0] * s[6] * s[11] - s[0] * s[7] * s[10] - s[4] * s[2] * s[11] + s[4] * s[3] * s[10] +
           s[8] * s[2] * s[7] - s[8] * s[3] * s[6];
  inv[11] = -s[0] * s[5] * s[11] + s[0] * s[7] * s[9] + s[4] * s[1] * s[11] - s[4] * s[3] * s[9] -
            s[8] * s[1] * s[7] + s[8] * s[3] * s[5];
  inv[15] = s[0] * s[5] * s[10] - s[0] * s[6] * s[9] - s[4] * s[1] * s[10] + s[4] * s[2] * s[9] +
            s[8] * s[1] * s[6] - s[8] * s[2] * s[5];

  float det = s[0] * inv[0] + s[1] * inv[4] + s[2] * inv[8] + s[3] * inv[12];
  if (std::fabs(det) <= 0.00005f) return 0;
  float invDet = 1.0f / det;
  for (int i = 0; i < 16; ++i) result[i] = inv[i] * invDet;
  return 1;
}

