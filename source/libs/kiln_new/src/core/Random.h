// The game's one pseudo-random generator: Marsaglia's xor128 on four 64-bit words (shifts
// 11, 19, 8; right shifts copy the sign bit), redrawing outputs whose low 31 bits are all set.
// Seeded from the clock; not reproducible between runs unless seeded explicitly.
#pragma once
#include <cstdint>

namespace Random {
void Seed(int32_t value);
// Seed with the current time in milliseconds.
void SeedFromTime();
// [0, 2^31 - 2].
int32_t NextInt();
// [min(a,b), max(a,b) - 1]; the bound itself when a == b.
int32_t RangeInt(int32_t a, int32_t b);
// [min(a,b), max(a,b)); the bound itself when a == b.
float RangeFloat(float a, float b);
// About -0.99995 to +0.99998.
float NextSigned();

struct State {
  uint64_t x, y, z, w;
};
State GetState();
// Puts the generator in a state taken by GetState (all zero: the never-seeded generator).
void SetState(const State& state);
}  // namespace Random
