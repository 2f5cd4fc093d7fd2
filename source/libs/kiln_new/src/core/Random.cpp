// The generator's state lives in four globals between calls; game thread only.
#include "core/Random.h"

#include "host/Clock.h"

namespace {
// Held unsigned so the left shift never overflows a signed word; the right shift below
// copies the sign bit as the game's generator always did.
uint64_t s_x = 0, s_y = 0, s_z = 0, s_w = 0;

uint64_t ArithmeticShiftRight(uint64_t v, unsigned n) {
  uint64_t shifted = v >> n;
  if (v >> 63) shifted |= ~(~uint64_t(0) >> n);
  return shifted;
}

uint32_t Draw() {
  for (;;) {
    uint64_t t = s_x ^ (s_x << 11);
    uint64_t w = s_w ^ ArithmeticShiftRight(s_w, 19) ^ t ^ ArithmeticShiftRight(t, 8);
    s_x = s_y;
    s_y = s_z;
    s_z = s_w;
    s_w = w;
    uint32_t low = static_cast<uint32_t>(w);
    if ((low & 0x7FFFFFFFu) != 0x7FFFFFFFu) return low;
  }
}
}  // namespace

namespace Random {

void Seed(int32_t value) {
  s_x = static_cast<uint64_t>(static_cast<int64_t>(value));
  s_y = 0x32378FC7u;
  s_z = 0xD55F8767u;
  s_w = 0x104AA1ADu;
}

void SeedFromTime() { Seed(host::NowMs()); }

int32_t NextInt() { return static_cast<int32_t>(Draw() & 0x7FFFFFFFu); }

int32_t RangeInt(int32_t a, int32_t b) {
  int64_t low = a < b ? a : b;
  int64_t high = a < b ? b : a;
  int64_t r = (Draw() & 0x7FFFFFFFu) >> 2;
  if (high == low) return static_cast<int32_t>(low);
  return static_cast<int32_t>(low + r % (high - low));
}

float RangeFloat(float a, float b) {
  float low = a < b ? a : b;
  float high = a < b ? b : a;
  uint32_t u = Draw() & 0xFFFFu;
  return low + (static_cast<float>(u) * (1.0f / 65536.0f)) * (high - low);
}

float NextSigned() {
  uint32_t u = Draw() & 0xFFFFu;
  return static_cast<float>(static_cast<int32_t>(u) - 32767) * (65535.0f / 2147483648.0f);
}

State GetState() { return State{s_x, s_y, s_z, s_w}; }

void SetState(const State& state) {
  s_x = state.x;
  s_y = state.y;
  s_z = state.z;
  s_w = state.w;
}

}  // namespace Random
