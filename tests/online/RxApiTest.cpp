// The portable layer: numbers, fields, bounded copies, the file table, the cycle clock and
// the log line's formatting.
#include <gtest/gtest.h>

#include <string>

#include "OnlineFixture.h"
#include "online/arcnet/RxApi.h"
#include "support/TempDir.h"

namespace {
using ss_test::OnlineFixture;

// Calls the free functions of the portable layer with literal inputs and checks both the returned
// value and the buffer left behind. Their failure values differ: field parsing gives -1, a bounded
// copy gives 0, opening a file gives handle 0, and closing a handle that is not open gives -1. The
// last two tests run on OnlineFixture, whose clock is set by hand and whose log can be read back
// as text.
TEST(RxApi, ItoaDigitsAndSigns) {
  struct Case {
    int value;
    int radix;
    const char* text;
  } cases[] = {{0, 10, "0"}, {-255, 16, "-FF"}, {1234, 10, "1234"}, {35, 36, "Z"},
               {-2147483647 - 1, 10, "-2147483648"}, {5, 2, "101"}, {7, 1, ""}};
  for (const Case& c : cases) {
    // Base 2 needs the most room: 32 digits, a sign and the terminator make 34 characters.
    char out[34];
    EXPECT_STREQ(RX_API_ITOA(c.value, out, c.radix), c.text) << c.value << " radix " << c.radix;
  }
}

TEST(RxApi, AtoiSkipsBlanksAndSaturates) {
  EXPECT_EQ(RX_API_ATOI("  42|x"), 42);
  EXPECT_EQ(RX_API_ATOI("-7"), -7);
  EXPECT_EQ(RX_API_ATOI(""), 0);
  EXPECT_EQ(RX_API_ATOI(nullptr), 0);
  EXPECT_EQ(RX_API_ATOI("99999999999999999999"), 2147483647);
}

TEST(RxApi, TrimRemovesOnlyLeadingBlanks) {
  char text[] = "  ab ";
  EXPECT_STREQ(RX_API_STRTRIM(text), "ab ");
}

TEST(RxApi, ParseDataFields) {
  struct Case {
    const char* text;
    int n;
    char separator;
    int result;
    const char* field;
  } cases[] = {
      {"", 0, '|', -1, ""},
      {"a|b", 3, '|', -1, ""},
      {"a||c", 1, '|', -1, ""},
      {"f|115|i|7", 1, '|', 2, "115"},
      {"http://host:80/path/x", 2, '/', 7, "host:80"},
      {"abc", 0, '|', 0, "abc"},
  };
  for (const Case& c : cases) {
    char out[16] = "junk";
    // The result is the offset at which the field starts: in "f|115|i|7" field 1 starts at 2. An
    // empty field gives -1 just like an absent one, and the "junk" shows that failure also clears
    // the buffer.
    EXPECT_EQ(RX_API_PARSE_DATA(c.text, out, c.n, c.separator, sizeof out), c.result) << c.text << " field " << c.n;
    EXPECT_STREQ(out, c.field) << c.text << " field " << c.n;
  }
}

TEST(RxApi, ParseDataRefusesAFieldLongerThanItsBuffer) {
  char out[4] = "x";
  EXPECT_EQ(RX_API_PARSE_DATA("a|toolong|b", out, 1, '|', sizeof out), -1);
  EXPECT_STREQ(out, "");
  // Three characters and the terminator fill the four bytes exactly.
  EXPECT_EQ(RX_API_PARSE_DATA("a|abc|b", out, 1, '|', sizeof out), 2);
  EXPECT_STREQ(out, "abc");
}

TEST(RxApi, BoundedCopiesRefuseWhatDoesNotFit) {
  char buffer[6] = "";
  EXPECT_EQ(RX_API_STRLCPY(buffer, "hello", sizeof buffer), 1);
  EXPECT_STREQ(buffer, "hello");
  // A refused append keeps the old text, while the refused copy below empties the buffer.
  EXPECT_EQ(RX_API_STRLCAT(buffer, "!", sizeof buffer), 0);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(RX_API_STRLCPY(buffer, "toolong", sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  char lowered[4];
  // Unlike the copies, lowering cuts to what fits: three characters and the terminator.
  RX_API_TOLOWER("AbCdE", lowered, sizeof lowered);
  EXPECT_STREQ(lowered, "abc");
}

TEST(RxApi, StrchrDirections) {
  const char* text = "a/b/c";
  EXPECT_EQ(RX_API_STRCHR(text, '/', 1), text + 1);
  EXPECT_EQ(RX_API_STRCHR(text, '/', 0), text + 3);
  EXPECT_EQ(RX_API_STRCHR(text, '#', 1), nullptr);
}

TEST(RxApi, FileTableHasEightSlotsAndReusesAFreedOne) {
  std::string dir = ss_test::TempDir("rxfiles");
  std::string path = dir + "/f.txt";
  ASSERT_TRUE(ss_test::WriteFile(path, "12345"));
  int handles[8];
  for (int i = 0; i < 8; ++i) {
    handles[i] = RX_API_FILE_OPEN(path.c_str(), "rb");
    // A handle is its slot's index plus one, which leaves 0 free to mean failure.
    EXPECT_EQ(handles[i], i + 1);
  }
  EXPECT_EQ(RX_API_FILE_OPEN(path.c_str(), "rb"), 0);
  EXPECT_EQ(RX_API_FILE_CLOSE(handles[4]), 0);
  int again = RX_API_FILE_OPEN(path.c_str(), "rb");
  // handles[4] was handle 5, the one free slot, so the next open must get it.
  EXPECT_EQ(again, 5);
  EXPECT_EQ(RX_API_FILE_GET_LENGTH(again), 5);
  char read[8] = {};
  EXPECT_EQ(RX_API_FILE_READ(read, 1, 5, again), 5);
  EXPECT_STREQ(read, "12345");
  for (int h = 1; h <= 8; ++h) RX_API_FILE_CLOSE(h);
  EXPECT_EQ(RX_API_FILE_CLOSE(3), -1);
  EXPECT_EQ(RX_API_FILE_OPEN((dir + "/missing").c_str(), "rb"), 0);
}

TEST_F(OnlineFixture, ClockCyclesEvery65536SecondsAndElapsedSpansTheWrap) {
  m_clock.Set(65535000);  // one second before the cycle's end
  int before = GetMSTime();
  EXPECT_EQ(before, 65535000);
  m_clock.Advance(2000);
  int after = GetMSTime();
  EXPECT_EQ(after, 1000);
  EXPECT_EQ(after - before, -65534000);  // what a plain difference would see
  // The plain difference is negative, so one cycle is added: -65534000 + 65536000 = 2000.
  EXPECT_EQ(ArcnetElapsedMs(before, after), 2000);
  EXPECT_EQ(ArcnetElapsedMs(after, after), 0);
}

TEST_F(OnlineFixture, DebugOutFormatsOnlyIntsAndTexts) {
  RX_DEBUG_OUT("%x=%d %s|%s", 5, "ok", static_cast<const char*>(nullptr));
  // The unsupported %x prints its letter and takes no argument, so 5 goes to %d; a null text
  // prints as nothing.
  EXPECT_EQ(LogText(), "x=5 ok|");
}
}  // namespace
