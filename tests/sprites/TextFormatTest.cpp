// Text-table formats with whole numbers: only integer conversions take values, anything else in
// the (data) text is copied as it stands, and the result always fits its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/interface/sprites/TextFormat.h"

namespace {

struct Case {
  const char* format;
  std::vector<int32_t> values;
  size_t size;
  const char* expected;
};

TEST(TextFormat, IntegersOnlyAndAlwaysTerminated) {
  const Case cases[] = {
      {"%d orbs", {5}, 64, "5 orbs"},
      {"%d/%d", {3}, 64, "3/0"},                          // values run out: 0
      {"100%%", {}, 64, "100%"},
      {"%s %n %x %", {7}, 64, "%s %n %x %"},              // never a pointer or a write
      {"%05d|%-3u|%+i", {42, -1, 9}, 64, "00042|4294967295|+9"},
      {"%123456789012345d", {1}, 64, "%123456789012345d"},  // a spec too long for its buffer
      {"%d and more", {12345}, 6, "12345"},                // cut to the buffer
      {"%d", {7}, 1, ""},
      {nullptr, {1}, 64, ""},
  };
  for (const Case& c : cases) {
    char out[80];
    std::memset(out, 'x', sizeof out);
    const char* result = FormatTextIntegers(out, c.size, c.format, c.values.data(), static_cast<int32_t>(c.values.size()));
    EXPECT_EQ(result, out);
    EXPECT_EQ(std::string(out), c.expected) << (c.format ? c.format : "(null)");
    EXPECT_EQ(out[c.size], 'x') << "wrote past the buffer for " << (c.format ? c.format : "(null)");
  }
}

}  // namespace
