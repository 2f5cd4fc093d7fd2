// The text fit check: `bake demo` measures every text of every language with the baked fonts in
// the layout row it is drawn in and refuses one that does not fit; the demo passes it, and a row
// made too narrow or a drawn-text list naming a text too long for its row is refused by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bake/BakeRunner.h"
#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A bundle of the demo's fonts, texts and sprites with the layouts of `gui` baked in.
std::string BundleWithLayouts(const std::string& dir, const std::string& gui) {
  const std::string bundle = dir + "/bundle";
  fs::create_directories(bundle);
  for (const char* pack : {"fonts", "texts", "sprites"})
    fs::create_symlink(fs::path(ss_test::DemoBundle()) / pack, fs::path(bundle) / pack);
  ss_test::BakeResult made = ss_test::RunBake("gui '" + bundle + "/gui' '" + gui + "'");
  EXPECT_EQ(made.exitCode, 0) << made.out;
  return bundle;
}

TEST(TextFitTest, EveryTextOfTheDemoFitsItsRowInEveryLanguage) {
  ASSERT_FALSE(ss_test::DemoBundle().empty()) << "bake demo failed (the fit check is one of its steps)";
  ss_test::BakeResult fit =
      ss_test::RunBake("fit '" + ss_test::DemoBundle() + "' '" + SS_SOURCE_DIR + "/assets/demo/gui'");
  EXPECT_EQ(fit.exitCode, 0) << fit.out;
  EXPECT_EQ(fit.out, "");
}

// The credits leave out a line whose text begins with '_'; untranslated stand-ins once put a tag
// before it, and the skipped lines showed in every language but English.
TEST(TextFitTest, TheDemoCreditsSkipTheSameLinesInEveryLanguage) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  for (const char* language : {"en", "fr", "de", "it", "es", "ja", "ko", "zh"}) {
    ss_test::BakeResult dump = ss_test::RunBake("dump texts '" + ss_test::DemoBundle() + "/texts' " + language);
    ASSERT_EQ(dump.exitCode, 0) << dump.out;
    EXPECT_NE(dump.out.find("  21.3 (21507) _\n"), std::string::npos) << language;
    EXPECT_NE(dump.out.find("  21.7 (21511) _logo\n"), std::string::npos) << language;
    EXPECT_EQ(dump.out.find("] "), std::string::npos) << language << ": a stand-in";
  }
}

// Japanese and Chinese wrap only at the baker's invisible breaks; a break before the last
// character of a text would leave it alone on the last line with its closing signs ("す。").
TEST(TextFitTest, NoJapaneseOrChineseTextEndsWithABreakBeforeItsLastCharacter) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  for (const char* language : {"ja", "zh"}) {
    ss_test::BakeResult dump = ss_test::RunBake("dump texts '" + ss_test::DemoBundle() + "/texts' " + language);
    ASSERT_EQ(dump.exitCode, 0) << dump.out;
    std::istringstream lines(dump.out);
    std::string line;
    int sentences = 0;
    for (const std::string closing : {"。", "？", "！"}) {
      lines.clear();
      lines.seekg(0);
      while (std::getline(lines, line)) {
        if (line.size() < closing.size() || line.compare(line.size() - closing.size(), closing.size(), closing))
          continue;
        ++sentences;
        std::string body = line.substr(0, line.size() - closing.size());
        while (body.size() >= closing.size() && !body.compare(body.size() - closing.size(), closing.size(), closing))
          body.resize(body.size() - closing.size());
        // The last character is one UTF-8 sequence; the byte before it must not be a break.
        size_t last = body.size();
        while (last > 0 && (static_cast<unsigned char>(body[last - 1]) & 0xC0) == 0x80) --last;
        if (last > 0) --last;
        EXPECT_FALSE(last > 0 && body[last - 1] == '|') << language << ": " << line;
      }
    }
    EXPECT_GT(sentences, 10) << language;
  }
}

TEST(TextFitTest, ATextWiderOrTallerThanItsRowIsRefusedByName) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir dir("textfit");
  const std::string gui = dir.Path() + "/gui";
  fs::copy(fs::path(SS_SOURCE_DIR) / "assets/demo/gui", gui);
  // The level-finish question back on one line; the practice label also naming the arena's long
  // message (a wrapped row too short for it).
  std::string finish = ReadText(gui + "/layout22.txt");
  const std::string question = "1 110 98 0 260 44 1 1 2 0 255 659 0 1";
  ASSERT_NE(finish.find(question), std::string::npos);
  finish.replace(finish.find(question), question.size(), "1 110 110 0 260 40 0 1 2 0 255 659 0 0");
  ASSERT_TRUE(ss_test::WriteFile(gui + "/layout22.txt", finish));
  std::string practice = ReadText(gui + "/layout64.txt");
  ASSERT_NE(practice.find(": 0.65=10"), std::string::npos);
  practice.replace(practice.find(": 0.65=10"), 9, ": 0.65=10 0.437");
  ASSERT_TRUE(ss_test::WriteFile(gui + "/layout64.txt", practice));

  const std::string bundle = BundleWithLayouts(dir.Path(), gui);
  ss_test::BakeResult fit = ss_test::RunBake("fit '" + bundle + "' '" + gui + "'");
  EXPECT_NE(fit.exitCode, 0);
  EXPECT_NE(fit.out.find("bake fit: en text 0.659 does not fit layout 22 row 2: 402 x 18 pixels in a one-line box of "
                         "260 x 40 (font 2): \"Finish the level with what you have won so far?\""),
            std::string::npos)
      << fit.out;
  EXPECT_NE(fit.out.find("bake fit: de text 0.659 does not fit layout 22 row 2"), std::string::npos) << fit.out;
  EXPECT_NE(fit.out.find("bake fit: ja text 0.437 does not fit layout 64 row 5"), std::string::npos) << fit.out;

  // A drawn-text list that names no text is a malformed line.
  practice.replace(practice.find(": 0.65=10 0.437"), 15, ": x");
  ASSERT_TRUE(ss_test::WriteFile(gui + "/layout64.txt", practice));
  ss_test::BakeResult refused = ss_test::RunBake("gui '" + dir.Path() + "/gui.pack' '" + gui + "'");
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.out.find("layout64.txt:"), std::string::npos) << refused.out;
}

// The trailer's subtitle lines are drawn unwrapped in the movie overlay's label: a line too wide
// for it would run off the picture's sides.
TEST(TextFitTest, ATrailerLineWiderThanTheSubtitleLabelIsRefused) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir dir("textfit");
  const std::string texts = dir.Path() + "/texts";
  fs::copy(fs::path(SS_SOURCE_DIR) / "assets/demo/texts", texts);
  std::string german = ReadText(texts + "/de.txt");
  const std::string line = "0.971 Nur ein Speer stellte sich ihm entgegen.";
  ASSERT_NE(german.find(line), std::string::npos);
  german.replace(german.find(line), line.size(), line + " Nur ein Speer stellte sich ihm entgegen.");
  ASSERT_TRUE(ss_test::WriteFile(texts + "/de.txt", german));
  const std::string bundle = dir.Path() + "/bundle";
  fs::create_directories(bundle);
  for (const char* pack : {"fonts", "gui", "sprites"})
    fs::create_symlink(fs::path(ss_test::DemoBundle()) / pack, fs::path(bundle) / pack);
  ss_test::BakeResult made = ss_test::RunBake("texts '" + bundle + "/texts' '" + texts + "'");
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ss_test::BakeResult fit = ss_test::RunBake("fit '" + bundle + "' '" + SS_SOURCE_DIR + "/assets/demo/gui'");
  EXPECT_NE(fit.exitCode, 0);
  EXPECT_NE(fit.out.find("bake fit: de text 0.971 does not fit the movie's subtitle label: "), std::string::npos)
      << fit.out;
  EXPECT_EQ(fit.out.find("en text 0.971"), std::string::npos) << fit.out;
}

}  // namespace
