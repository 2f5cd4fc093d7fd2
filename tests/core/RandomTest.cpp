// The xorshift sequence from a known seed and the range helpers' bounds.
#include <gtest/gtest.h>

#include "core/Random.h"

namespace {

// Pins the generator to known numbers, then checks bounds over many draws. The state is shared by
// all calls, so each test seeds it first. Here the first result, 273327012, is 0x104AA3A4, the
// same as state word w after the step.
TEST(Random, KnownSequenceFromSeedZero) {
  Random::Seed(0);
  EXPECT_EQ(Random::NextInt(), 273327012);
  Random::State s = Random::GetState();
  EXPECT_EQ(s.x, 0x32378FC7u);
  EXPECT_EQ(s.y, 0xD55F8767u);
  EXPECT_EQ(s.z, 0x104AA1ADu);
  EXPECT_EQ(s.w, 0x104AA3A4u);
  EXPECT_EQ(Random::NextInt(), 260923357);
}

TEST(Random, NegativeSeedAndLongRunsStayInRange) {
  // A negative seed sets the top bits, exercising the sign-copying right shifts.
  Random::Seed(-12345);
  for (int i = 0; i < 100000; ++i) {
    int32_t v = Random::NextInt();
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 0x7FFFFFFF);
  }
}

TEST(Random, RangesOrderTheirBounds) {
  Random::Seed(7);
  bool seenLow = false, seenHigh = false;
  for (int i = 0; i < 2000; ++i) {
    // Bounds may come in either order and the upper one is excluded, so both calls give 3 to 9.
    int32_t a = Random::RangeInt(10, 3);
    int32_t b = Random::RangeInt(3, 10);
    ASSERT_GE(a, 3);
    ASSERT_LE(a, 9);
    ASSERT_GE(b, 3);
    ASSERT_LE(b, 9);
    // Both ends must turn up, which catches a range that is too narrow.
    seenLow |= a == 3;
    seenHigh |= b == 9;
    float f = Random::RangeFloat(5.0f, -1.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LT(f, 5.0f);
    float s = Random::NextSigned();
    ASSERT_GE(s, -0.99996f);
    ASSERT_LE(s, 0.99999f);
  }
  EXPECT_TRUE(seenLow);
  EXPECT_TRUE(seenHigh);
  EXPECT_EQ(Random::RangeInt(4, 4), 4);
  EXPECT_EQ(Random::RangeInt(-4, -4), -4);
  EXPECT_EQ(Random::RangeFloat(2.0f, 2.0f), 2.0f);
}

}  // namespace
