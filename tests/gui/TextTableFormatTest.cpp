// Texts of the table used as printf formats: the integer conversions the game expects are
// formatted, anything else is shown as written, and the result always fits its buffer.
#include "game/interface/sprites/TextTableFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GuiFixtures.h"
#include "game/interface/sprites/TextTable.h"
#include "tools/bake/writers/TextTableWriter.h"

namespace gui_test {
namespace {

class TextTableFormatTest : public BundleTest {};

TEST_F(TextTableFormatTest, OnlyIntegerConversionsAreFormatted) {
  const struct {
    const char* format;
    std::initializer_list<int32_t> values;
    const char* want;
  } kCases[] = {
      {"Wave %d", {3}, "Wave 3"},
      {"%d of %d", {2, 7}, "2 of 7"},
      {"%i%% done", {50}, "50% done"},
      {"[%03d] [%-4d] [%+d] [% d]", {7, 5, 9, 4}, "[007] [5   ] [+9] [ 4]"},
      {"%u", {-1}, "4294967295"},
      {"%.3d", {5}, "005"},
      // Conversions the texts have no business with are shown as written.
      {"Name %s", {1}, "Name %s"},
      {"%n%x%p", {1, 2, 3}, "%n%x%p"},
      {"%*d", {4, 5}, "%*d"},
      {"%ld", {5}, "%ld"},
      {"%999d", {5}, "%999d"},
      {"%-----d", {5}, "%-----d"},
      // More conversions than values: the rest is shown as written.
      {"%d and %d", {1}, "1 and %d"},
      {"no values %d", {}, "no values %d"},
      {"trailing %", {1}, "trailing %"},
      {"", {1}, ""},
  };
  for (const auto& c : kCases) {
    char out[64];
    const int32_t n = FormatTableText(out, sizeof out, c.format, c.values);
    EXPECT_STREQ(out, c.want) << c.format;
    EXPECT_EQ(n, static_cast<int32_t>(std::string(c.want).size())) << c.format;
  }
  EXPECT_TRUE(Logged("Name %s")) << "a refused conversion is logged";
}

TEST_F(TextTableFormatTest, TheResultAlwaysFitsItsBuffer) {
  char small[8];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(FormatTableText(small, sizeof small, "Wave %d of %d", {123456, 7}), 7);
  EXPECT_STREQ(small, "Wave 12");
  char one[1] = {'x'};
  EXPECT_EQ(FormatTableText(one, 1, "%d", {5}), 0);
  EXPECT_EQ(one[0], '\0');
  char out[32];
  EXPECT_EQ(FormatTableText(out, sizeof out, nullptr, {5}), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(FormatTableText(nullptr, 10, "%d", {5}), 0);
  // A long text as a format is cut at the buffer, NUL included.
  std::string longText(500, 'a');
  longText += "%d";
  char label[32];
  EXPECT_EQ(FormatTableText(label, sizeof label, longText.c_str(), {1}), 31);
  EXPECT_EQ(std::string(label), std::string(31, 'a'));
}

TEST_F(TextTableFormatTest, TextIdsAreLookedUpInTheGlobalTable) {
  bake::TextTableWriter writer;
  ASSERT_TRUE(writer.Set(0, TextTable::MakeId(0, 62), "Wave %d"));
  ASSERT_TRUE(writer.Set(0, TextTable::MakeId(0, 65), "%d / %d %s"));
  Write("texts", writer.BuildPack());
  char out[32];
  EXPECT_EQ(FormatTextId(out, sizeof out, TextTable::MakeId(0, 62), {4}), 0) << "no table yet";
  TextTable table(8, 22);
  ASSERT_TRUE(table.LoadLanguage(0));
  FormatTextId(out, sizeof out, TextTable::MakeId(0, 62), {4});
  EXPECT_STREQ(out, "Wave 4");
  FormatTextId(out, sizeof out, TextTable::MakeId(0, 65), {1, 3});
  EXPECT_STREQ(out, "1 / 3 %s");
  EXPECT_EQ(FormatTextId(out, sizeof out, TextTable::MakeId(0, 63), {4}), 0) << "an empty text";
  EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace gui_test
