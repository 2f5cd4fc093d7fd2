// The material sampling codes and the OpenGL parameters both back ends must give for them:
// wrap codes 0 to 4 and beyond, filter codes with and without mipmaps (enumerants as numbers,
// the same in OpenGL ES 1.1 and 2.0).
#pragma once
#include <cstdint>

namespace ss_test {

struct WrapCodeCase {
  int32_t code;
  uint32_t mode;
};
// 0 repeats, 1 to 4 clamp to the edge, anything else repeats.
constexpr WrapCodeCase kWrapCodeCases[] = {
    {-1, 0x2901}, {0, 0x2901}, {1, 0x812F}, {2, 0x812F}, {3, 0x812F}, {4, 0x812F}, {5, 0x2901}, {100, 0x2901},
};

struct FilterCodeCase {
  int32_t filter;
  bool mipmaps;
  uint32_t minFilter;
  uint32_t magFilter;
};
// Nearest, linear, trilinear; without mipmaps the minification filter is the magnification one.
constexpr FilterCodeCase kFilterCodeCases[] = {
    {0, false, 0x2600, 0x2600}, {1, false, 0x2601, 0x2601}, {2, false, 0x2601, 0x2601},
    {0, true, 0x2700, 0x2600},  {1, true, 0x2701, 0x2601},  {2, true, 0x2703, 0x2601},
};

}  // namespace ss_test
