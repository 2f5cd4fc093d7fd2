// Outside text made safe for a log line: what passes through, what is escaped and how, and where
// a long text is cut.
#include <gtest/gtest.h>

#include <string>

#include "host/Log.h"

namespace {

TEST(LogTextTest, EscapesEveryByteThatCouldForgeOrHideALine) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain words 123", "plain words 123"},
      {"a\\b", "a\\\\b"},  // a backslash is doubled, so "\\n" cannot pass for "\n"
      {"\\n", "\\\\n"},
      {"\\", "\\\\"},
      {"line\nforged", "line\\nforged"},
      {"cr\rtab\t", "cr\\rtab\\t"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[31mred", "\\x1B[31mred"},  // an escape sequence stays text
      {"del\x7f", "del\\x7F"},
      {std::string("\xc2\x9b") + "2J", "\\xC2\\x9B2J"},          // C1 CSI in UTF-8
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // real UTF-8 stays
      {"\xc3", "\\xC3"},                                         // cut sequence
      {"\xc0\xaf", "\\xC0\\xAF"},                                // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                       // surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(host::LogText(c.in), c.out) << c.out;
}

TEST(LogTextTest, CutsAtTheLimitWithoutSplittingAnEscape) {
  EXPECT_EQ(host::LogText("abcdef", 6), "abcdef");
  EXPECT_EQ(host::LogText("abcdefg", 6), "abcdef...(7 bytes)");
  // The escape of the fourth byte would pass the limit: it goes whole or not at all.
  EXPECT_EQ(host::LogText("abc\\", 4), "abc...(4 bytes)");
  EXPECT_EQ(host::LogText("abc\n", 5), "abc\\n");
}

}  // namespace
