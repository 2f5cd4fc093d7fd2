// The baker's font and text commands: `bake fonts` rasterises one typeface at a size with a
// language's glyph list into a fonts pack that `bake dump fonts` reads back; `bake texts`
// refuses a language lacking a text English has, a credit line not skipped as English skips it
// and characters without a glyph.
#include <gtest/gtest.h>

#include <cstdio>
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

// Writes one text source a language; `others` for every language but English (and Japanese and
// Korean, given their own).
bool WriteTexts(const std::string& dir, const std::string& en, const std::string& others, const std::string& ja,
                const std::string& ko) {
  bool ok = ss_test::WriteFile(dir + "/en.txt", en) && ss_test::WriteFile(dir + "/ja.txt", ja) &&
            ss_test::WriteFile(dir + "/ko.txt", ko);
  for (const char* code : {"fr", "de", "it", "es", "zh"}) ok = ok && ss_test::WriteFile(dir + "/" + code + ".txt", others);
  return ok;
}

TEST(TextCommandsTest, EveryLanguageHasEveryTextAndEveryGlyph) {
  const std::string dir = ss_test::TempDir("textcmd");
  const std::string en = "0.1 Play\n0.2 Options\n1.5 Line one\\nline two\n21.3 _\n21.4 Thanks\n";
  ASSERT_TRUE(WriteTexts(dir, en, "0.1 Jouer\n0.2 Options\n1.5 Un\\ndeux\n21.3 _\n21.4 Merci\n",
                         "0.1 プレイ\n0.2 オプション\n1.5 武器\\n魔法\n21.3 _\n21.4 感謝\n",
                         "0.1 플레이\n0.2 옵션\n1.5 게임\\n메뉴\n21.3 _\n21.4 감사\n"));
  ss_test::BakeResult made = ss_test::RunBake("texts '" + dir + "/texts' '" + dir + "'");
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ss_test::BakeResult fr = ss_test::RunBake("dump texts '" + dir + "/texts' 1");
  EXPECT_NE(fr.out.find("0.1 (1) Jouer"), std::string::npos) << fr.out;
  EXPECT_NE(fr.out.find("1.5 (1029) Un\\ndeux"), std::string::npos) << fr.out;
  // Japanese gets invisible breaks between its characters (none before a small kana, nor before
  // the last character, which a wrap would leave alone), so the game can wrap it.
  ss_test::BakeResult ja = ss_test::RunBake("dump texts '" + dir + "/texts' 5");
  EXPECT_NE(ja.out.find("0.2 (2) オ|プ|ション"), std::string::npos) << ja.out;
  ss_test::BakeResult ko = ss_test::RunBake("dump texts '" + dir + "/texts' 6");
  EXPECT_NE(ko.out.find("0.1 (1) 플레이"), std::string::npos) << ko.out;

  // Refused, one line naming what is wrong: a text English has and a language lacks, a credit
  // line English skips and a language shows, a language file missing, a character without a
  // glyph.
  const struct {
    std::string ko;
    const char* says;
  } kBad[] = {
      {"0.1 플레이\n1.5 게임\n21.3 _\n21.4 감사\n", "ko.txt lacks 1 text that en.txt has: 0.2"},
      {"0.1 플레이\n0.2 옵션\n1.5 게임\n21.3 로고\n21.4 감사\n", "credit line 21.3 must begin with '_'"},
      {"0.1 Play 戦\n0.2 옵션\n1.5 게임\n21.3 _\n21.4 감사\n", "ko.txt:1: U+6226 has no glyph in the ko fonts"},
  };
  for (const auto& bad : kBad) {
    ASSERT_TRUE(ss_test::WriteFile(dir + "/ko.txt", bad.ko));
    ss_test::BakeResult refused = ss_test::RunBake("texts '" + dir + "/refused' '" + dir + "'");
    EXPECT_NE(refused.exitCode, 0) << bad.says;
    EXPECT_NE(refused.out.find(bad.says), std::string::npos) << refused.out;
  }
  ASSERT_EQ(std::remove((dir + "/ko.txt").c_str()), 0);
  ss_test::BakeResult refused = ss_test::RunBake("texts '" + dir + "/refused' '" + dir + "'");
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.out.find("ko.txt is missing"), std::string::npos) << refused.out;
}

}  // namespace
