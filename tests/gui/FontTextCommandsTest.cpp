// The baker's font and text commands: `bake fonts` rasterises one typeface at a size with a
// language's glyph list into a fonts pack that `bake dump fonts` reads back; `bake texts`
// writes tagged stand-ins for missing translations and refuses characters without a glyph.
#include <gtest/gtest.h>

#include <string>

#include "bake/BakeRunner.h"
#include "support/TempDir.h"

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

TEST(FontCommandsTest, FontsTakeATypefaceASizeAndAGlyphList) {
  const std::string dir = ss_test::TempDir("fontcmd");
  ss_test::BakeResult made = ss_test::RunBake("fonts '" + dir + "/zh' '" + kMicroHei + "' 14 zh");
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ss_test::BakeResult dump = ss_test::RunBake("dump fonts '" + dir + "/zh'");
  ASSERT_EQ(dump.exitCode, 0) << dump.out;
  EXPECT_NE(dump.out.find("entry 14 Chinese slot 2   953 glyphs"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("entry 16 Chinese slot 4   953 glyphs"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("entry  2 Latin slot 2     missing"), std::string::npos) << dump.out;

  made = ss_test::RunBake("fonts '" + dir + "/latin' '" + kDejaVu + "' 12 latin");
  ASSERT_EQ(made.exitCode, 0) << made.out;
  dump = ss_test::RunBake("dump fonts '" + dir + "/latin'");
  EXPECT_NE(dump.out.find("Latin slot 4     198 glyphs"), std::string::npos) << dump.out;

  // Failures: one line and a non-zero exit.
  const struct {
    std::string args;
    const char* says;
  } kBad[] = {
      {"fonts '" + dir + "/x' /no/such/face.ttf 12 latin", "cannot open the typeface"},
      {"fonts '" + dir + "/x' '" + kDejaVu + "' 12 klingon", "latin, ja, kr or zh"},
      {"fonts '" + dir + "/x' '" + kDejaVu + "' big latin", "pixel size"},
      {"fonts '" + dir + "/x' '" + kDejaVu + "' 1000 latin", "outside 4..200"},
      {"fonts '" + dir + "/x' '" + kDejaVu + "' 12 ja", "lacks"},
      {"fonts '" + dir + "/x'", "usage"},
  };
  for (const auto& bad : kBad) {
    ss_test::BakeResult r = ss_test::RunBake(bad.args);
    EXPECT_NE(r.exitCode, 0) << bad.args;
    EXPECT_NE(r.out.find(bad.says), std::string::npos) << r.out;
  }
}

TEST(TextCommandsTest, MissingTranslationsAreTaggedAndEveryGlyphMustExist) {
  const std::string dir = ss_test::TempDir("textcmd");
  ASSERT_TRUE(ss_test::WriteFile(dir + "/en.txt", "0.1 Play\n0.2 Options\n1.5 Line one\\nline two\n"));
  ASSERT_TRUE(ss_test::WriteFile(dir + "/fr.txt", "0.1 Jouer\n"));
  ASSERT_TRUE(ss_test::WriteFile(dir + "/ja.txt", "0.1 プレイ\n"));
  ss_test::BakeResult made = ss_test::RunBake("texts '" + dir + "/texts' '" + dir + "'");
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ss_test::BakeResult fr = ss_test::RunBake("dump texts '" + dir + "/texts' 1");
  EXPECT_NE(fr.out.find("0.1 (1) Jouer"), std::string::npos) << fr.out;
  EXPECT_NE(fr.out.find("0.2 (2) [fr] Options"), std::string::npos) << fr.out;
  EXPECT_NE(fr.out.find("1.5 (1029) [fr] Line one\\nline two"), std::string::npos) << fr.out;
  ss_test::BakeResult ja = ss_test::RunBake("dump texts '" + dir + "/texts' 5");
  EXPECT_NE(ja.out.find("0.1 (1) プレイ"), std::string::npos) << ja.out;
  EXPECT_NE(ja.out.find("0.2 (2) [ja] Options"), std::string::npos) << ja.out;
  ss_test::BakeResult en = ss_test::RunBake("dump texts '" + dir + "/texts' 0");
  EXPECT_NE(en.out.find("0.2 (2) Options"), std::string::npos) << en.out;

  // A character the language's fonts lack, in its own text or in an English stand-in.
  ASSERT_TRUE(ss_test::WriteFile(dir + "/ko.txt", "0.1 Play 戦\n"));
  ss_test::BakeResult refused = ss_test::RunBake("texts '" + dir + "/texts2' '" + dir + "'");
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.out.find("ko.txt:1: U+6226 has no glyph in the ko fonts"), std::string::npos) << refused.out;
  ASSERT_TRUE(ss_test::WriteFile(dir + "/ko.txt", ""));
  ASSERT_TRUE(ss_test::WriteFile(dir + "/en.txt", "0.1 Play\n0.7 It's $5\n"));
  refused = ss_test::RunBake("texts '" + dir + "/texts3' '" + dir + "'");
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.out.find("text 0.7 of ja: U+0024 has no glyph in its fonts"), std::string::npos) << refused.out;
}

}  // namespace
