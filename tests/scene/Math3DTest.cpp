// The shared math module: product order, inversion, the cheap square root and the quaternion
// helpers, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/Math3D.h"

namespace {

TEST(Math3D, ProductAppliesTheLeftMatrixFirst) {
  Matrix4 translate;
  translate[12] = 5.0f;  // x + 5
  Matrix4 turn;
  MatrixSetRotation(turn.m, Quaternion(0, 0, 0.70710678f, 0.70710678f));  // (x, y, z) -> (y, -x, z)
  Vector3 p = MatrixTransformPoint((translate * turn).m, {1, 0, 0});
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, -6.0f, 1e-5f);
  p = MatrixTransformPoint((turn * translate).m, {1, 0, 0});
  EXPECT_NEAR(p.x, 5.0f, 1e-5f);
  EXPECT_NEAR(p.y, -1.0f, 1e-5f);
}

// The product's definition, one element at a time: the sums in the order the engine's callers
// were written against.
void PlainProduct(float* out, const float* a, const float* b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = a[4 * i] * b[j];
      sum = sum + a[4 * i + 1] * b[4 + j];
      sum = sum + a[4 * i + 2] * b[8 + j];
      out[4 * i + j] = sum + a[4 * i + 3] * b[12 + j];
    }
  }
}

// Equal bits, or both NaN (which NaN an operation passes on is not part of the definition).
bool SameFloat(float x, float y) {
  return FloatBits(x) == FloatBits(y) || (std::isnan(x) && std::isnan(y));
}

TEST(Math3D, ProductIsTheDefinitionBitForBit) {
  // Signed zeros, denormals, huge and non-finite values among ordinary ones, so that rounding,
  // the sign of a zero sum and overflow all show when an element is computed another way.
  const float specials[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::min() / 3.0f,
                            3.0e38f,
                            -3.0e38f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> ordinary(-4.0f, 4.0f);
  std::uniform_int_distribution<int> pick(0, 29);
  const auto element = [&] {
    const int k = pick(random);
    return k < 10 ? specials[k] : ordinary(random);
  };
  for (int round = 0; round < 20000; ++round) {
    float a[16], b[16], expected[16];
    // Half the rounds take the shape of the scene's matrices: last column (0, 0, 0, 1).
    const bool affine = round % 2 == 0;
    for (int i = 0; i < 16; ++i) {
      a[i] = affine && i % 4 == 3 ? (i == 15 ? 1.0f : 0.0f) : element();
      b[i] = affine && i % 4 == 3 ? (i == 15 ? 1.0f : 0.0f) : element();
    }
    PlainProduct(expected, a, b);
    float out[16];
    MatrixMultiply(out, a, b);
    float intoA[16], intoB[16];
    std::memcpy(intoA, a, sizeof(a));
    std::memcpy(intoB, b, sizeof(b));
    MatrixMultiply(intoA, intoA, b);
    MatrixMultiply(intoB, a, intoB);
    for (int i = 0; i < 16; ++i) {
      ASSERT_TRUE(SameFloat(out[i], expected[i])) << "round " << round << " element " << i;
      ASSERT_TRUE(SameFloat(intoA[i], expected[i])) << "written over a: round " << round << " element " << i;
      ASSERT_TRUE(SameFloat(intoB[i], expected[i])) << "written over b: round " << round << " element " << i;
    }
  }
}

TEST(Math3D, InverseUndoesAndSingularLeavesResultAlone) {
  Matrix4 m;
  MatrixSetRotation(m.m, Quaternion(0.2f, 0.3f, 0.1f, 0.927f));
  m[0] *= 2.0f;
  m[12] = 3;
  m[13] = -4;
  m[14] = 7;
  Matrix4 inv;
  ASSERT_EQ(InvertMatrix4(m.m, inv.m), 1);
  Matrix4 product = m * inv;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;

  Matrix4 singular;
  singular[10] = 0.0f;
  Matrix4 result;
  result[3] = 42.0f;
  EXPECT_EQ(InvertMatrix4(singular.m, result.m), 0);
  EXPECT_EQ(result[3], 42.0f);
  Matrix4 tiny;  // determinant 0.00005: still refused
  tiny[0] = 0.00005f;
  EXPECT_EQ(InvertMatrix4(tiny.m, result.m), 0);
}

TEST(Math3D, ApproxSqrtIsTheBitTrick) {
  EXPECT_EQ(ApproxSqrt(1.0f), 1.0f);
  EXPECT_EQ(ApproxSqrt(4.0f), 2.0f);
  EXPECT_EQ(ApproxSqrt(16.0f), 4.0f);
  EXPECT_EQ(ApproxSqrt(2.0f), 1.5f);     // exponent halves, mantissa halves
  EXPECT_EQ(ApproxSqrt(0.25f), 0.5f);    // negative difference, sign kept by the shift
  EXPECT_NEAR(ApproxSqrt(10000.0f), 100.0f, 4.0f);
  EXPECT_TRUE(std::isfinite(ApproxSqrt(0.0f)));
}

TEST(Math3D, QuaternionFromMatrixAndBack) {
  Quaternion q;
  Quaternion::FromMatrix(q, Matrix4().m);
  EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
  const Quaternion cases[] = {{0, 0, 0.70710678f, 0.70710678f}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                              {0.5f, 0.5f, 0.5f, 0.5f}};
  for (const Quaternion& c : cases) {
    Matrix4 m;
    MatrixSetRotation(m.m, c);
    Quaternion back;
    Quaternion::FromMatrix(back, m.m);
    float sign = back.Dot(c) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(back.x * sign, c.x, 1e-5f);
    EXPECT_NEAR(back.y * sign, c.y, 1e-5f);
    EXPECT_NEAR(back.z * sign, c.z, 1e-5f);
    EXPECT_NEAR(back.w * sign, c.w, 1e-5f);
  }
}

TEST(Math3D, SlerpTakesTheShorterArc) {
  Quaternion q1(0, 0, 0.38268343f, 0.92387953f);
  Quaternion q2(-q1.x, -q1.y, -q1.z, -q1.w);
  for (float t : {0.0f, 0.3f, 1.0f}) {
    Quaternion out;
    Quaternion::Slerp(out, q1, q2, t);
    EXPECT_NEAR(out.z, q2.z, 1e-5f);
    EXPECT_NEAR(out.w, q2.w, 1e-5f);
  }
  Quaternion identity, quarter(0, 0, 0.70710678f, 0.70710678f), half;
  Quaternion::Slerp(half, identity, quarter, 0.5f);
  EXPECT_NEAR(half.z, 0.38268343f, 1e-5f);
  EXPECT_NEAR(half.w, 0.92387953f, 1e-5f);
}

TEST(Math3D, HamiltonProductComposesRotations) {
  Quaternion quarter(0, 0, 0.70710678f, 0.70710678f);
  Quaternion half = Quaternion::Multiply(quarter, quarter);
  EXPECT_NEAR(half.z, 1.0f, 1e-5f);
  EXPECT_NEAR(half.w, 0.0f, 1e-5f);
  Quaternion xTurn(0.70710678f, 0, 0, 0.70710678f);
  Quaternion ab = Quaternion::Multiply(quarter, xTurn);
  EXPECT_NEAR(ab.x, 0.5f, 1e-5f);
  EXPECT_NEAR(ab.y, 0.5f, 1e-5f);
  EXPECT_NEAR(ab.z, 0.5f, 1e-5f);
  EXPECT_NEAR(ab.w, 0.5f, 1e-5f);
}

}  // namespace
