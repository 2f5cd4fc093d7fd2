// A current headless GLES context for tests: GLTestContext::Get(version) makes (once per
// version) and makes current an RGBA8888 pbuffer surface with a 16-bit depth buffer.
// Tests that need GL derive from GLTest<2> or GLTest<1>, which skip with a message when the
// machine has no such context.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/Surface.h"

namespace ss_test {

class GLTestContext {
 public:
  // The shared surface of that version, made current; null when unavailable.
  static host::Surface* Get(int glesVersion, int width = 64, int height = 64);
  // RGBA8 of one pixel, (x, y) from the top left of the buffer.
  static std::vector<uint8_t> Pixel(host::Surface* surface, int x, int y);
};

template <int Version>
class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_surface = GLTestContext::Get(Version);
    if (!m_surface) GTEST_SKIP() << "no GLES " << Version << " context on this machine";
  }
  host::Surface* m_surface = nullptr;
};

// Typed tests over both back ends: TYPED_TEST_SUITE(Suite, GLVersions, GLVersionNames).
using GLVersions = ::testing::Types<std::integral_constant<int, 2>, std::integral_constant<int, 1>>;
class GLVersionNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return T::value == 2 ? "GLES2" : "GLES11";
  }
};

}  // namespace ss_test
