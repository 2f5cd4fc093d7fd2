// The trailer's subtitles as the baker writes them: a stream per language, tagged, with that
// language's lines from the texts (the dump shows each), and a line refused when its language
// lacks it or its fonts lack one of its characters.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "BakeRunner.h"
#include "support/TempDir.h"

namespace {

// Keyed by the name of the language's text file. The wording differs in each language, so a line
// found under the wrong stream's tag cannot pass.
const std::map<std::string, std::string> kLines = {
    {"en", "0.970 The storm\n0.971 One spear\n0.972 Again\n"},
    {"fr", "0.970 La tempête\n0.971 Une lance\n0.972 Encore\n"},
    {"de", "0.970 Der Sturm\n0.971 Ein Speer\n0.972 Erneut\n"},
    {"it", "0.970 La tempesta\n0.971 Una lancia\n0.972 Ancora\n"},
    {"es", "0.970 La tormenta\n0.971 Una lanza\n0.972 De nuevo\n"},
    {"ja", "0.970 嵐が来た。\n0.971 一本の槍\n0.972 再び\n"},
    {"ko", "0.970 폭풍\n0.971 창 하나\n0.972 다시\n"},
    {"zh", "0.970 风暴\n0.971 一支长矛\n0.972 再度\n"},
};

std::string WriteTexts(const std::string& dir, const std::string& language = "", const std::string& lines = "") {
  std::system(("mkdir -p '" + dir + "'").c_str());
  // The stream is a temporary, closed at the end of the statement, so each file is complete before
  // the baker reads it.
  for (const auto& [code, text] : kLines)
    std::ofstream(dir + "/" + code + ".txt") << "; the trailer\n0.1 Play\n" << (code == language ? lines : text);
  return dir;
}

TEST(TrailerSubtitlesTest, EachLanguageHasItsOwnStream) {
  const ss_test::ScopedTempDir temp("trailer-texts");
  const std::string texts = WriteTexts(temp.Path() + "/texts");
  const std::string movie = temp.Path() + "/trailer.m4v";
  const ss_test::BakeResult made = ss_test::RunBake("trailer '" + movie + "' '" + texts + "' 12 64 48");
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const ss_test::BakeResult dump = ss_test::RunBake("dump movie '" + movie + "'");
  ASSERT_EQ(dump.exitCode, 0) << dump.out;
  // The files go by two-letter codes, the streams by three-letter ones. Line n, counted from 0, is
  // shown from 4000n + 500 to 4000n + 3500 ms: the second runs from 4500 to 7500. First, second
  // and third lines are each looked up in some language.
  for (const char* has : {"stream: subtitles mov_text, language eng", "stream: subtitles mov_text, language zho",
                          "subtitles shown: eng", "subtitle stream jpn: 3 lines", "  jpn 500-3500 ms: 嵐が来た。",
                          "  deu 4500-7500 ms: Ein Speer", "  kor 8500-11500 ms: 다시", "  fra 500-3500 ms: La tempête"})
    EXPECT_NE(dump.out.find(has), std::string::npos) << has << "\n" << dump.out;
}

TEST(TrailerSubtitlesTest, ALineTheLanguageLacksOrCannotDrawIsRefused) {
  const ss_test::ScopedTempDir temp("trailer-texts");
  // The first two cases have a character outside the language's fonts and are reported with the
  // file's line: the third trailer line is 2 + 3 = 5. The last two lack a line; one present with
  // an empty text, as in zh, counts as lacking.
  const struct {
    const char* language;
    const char* lines;
    const char* says;
  } kBad[] = {
      {"ko", "0.970 폭풍 戦\n0.971 창\n0.972 다시\n", "ko.txt:3: the trailer's line 0.970 has U+6226, which the ko fonts lack"},
      {"de", "0.970 Sturm\n0.971 Speer\n0.972 Speer 폭\n", "de.txt:5: the trailer's line 0.972 has U+D3ED, which the de fonts lack"},
      {"ja", "0.970 嵐\n0.971 槍\n", "ja.txt lacks the trailer's line 0.972"},
      {"zh", "0.970 风暴\n0.971 \n0.972 再度\n", "zh.txt lacks the trailer's line 0.971"},
  };
  for (const auto& bad : kBad) {
    // A folder and a movie name of its own keep each case clear of the others, so only the named
    // language is at fault.
    const std::string texts = WriteTexts(temp.Path() + "/" + bad.language, bad.language, bad.lines);
    const std::string movie = temp.Path() + "/" + bad.language + ".m4v";
    const ss_test::BakeResult made = ss_test::RunBake("trailer '" + movie + "' '" + texts + "' 12 64 48");
    EXPECT_EQ(made.exitCode, 1) << bad.language;
    EXPECT_NE(made.out.find(bad.says), std::string::npos) << made.out;
    // Opening for reading fails when there is no file, so a refusal must not leave a movie behind.
    EXPECT_FALSE(std::ifstream(movie).good()) << bad.language << ": nothing written";
  }
}

}  // namespace
