// `bake fuzz-seeds` over the baked demo: every target it serves gets seeds, each in the form its
// target reads (a pack entry as stored, a node list behind a model's version word, an HTTP reply
// behind its step byte, a social client's file behind the byte that picks it); a folder that is
// no bundle is refused with one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "BakeRunner.h"
#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BakeFuzzSeeds, EveryTargetGetsSeedsInItsInputForm) {
  namespace fs = std::filesystem;
  const std::string bundle = ss_test::DemoBundle();
  ASSERT_FALSE(bundle.empty());
  const ss_test::ScopedTempDir temp("fuzzseeds");
  const fs::path out = fs::path(temp.Path()) / "seeds";
  auto r = ss_test::RunBake("fuzz-seeds '" + bundle + "' '" + out.string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  for (const char* target : {"guilayout", "http", "kinnet_replies", "kinnet_saves", "level", "nodes", "pack", "pvr",
                             "sprite", "technique", "texttable"}) {
    std::error_code error;
    EXPECT_FALSE(fs::is_empty(out / target, error) || error) << target << " has no seeds";
  }
  struct Form {
    const char* seed;
    std::string start;
  };
  const Form forms[] = {
      {"pack/gui", Slurp(bundle + "/gui").substr(0, 16)},
      {"technique/uber.xml", "<?xml"},
      {"pvr/skip.pvr", Slurp(bundle + "/skip.pvr").substr(0, 16)},
      {"http/serverconfig", "\x3fHTTP/1.1 200 OK\r\n"},
      {"http/serverconfig_chunked", "\x07HTTP/1.1 200 OK\r\n"},
      {"kinnet_replies/reply_53", "f|53|r|s|"},
      {"kinnet_saves/trophy.sav", "\x01_Trophy_Header_"},
      {"kinnet_saves/profile.sav", std::string("\0_Kinnet_Profile_Head_", 22)},
  };
  for (const Form& form : forms) {
    const std::string bytes = Slurp(out / form.seed);
    EXPECT_EQ(bytes.substr(0, form.start.size()), form.start) << form.seed;
  }
  EXPECT_EQ(Slurp(out / "kinnet_saves/trophy.sav").size(), 1025u);
  EXPECT_EQ(Slurp(out / "kinnet_saves/profile.sav").size(), 65u);
  // Entries as their packs store them; a model's node list is the model's bytes after its
  // version word.
  const struct {
    const char* seed;
    const char* pack;
  } entries[] = {{"level/tess_1_level1.btessa", "tess"}, {"guilayout/gui_1_gui_level2.level", "gui"},
                 {"nodes/models_2_Floor", "models"}};
  for (const auto& entry : entries) {
    const std::string seed = Slurp(out / entry.seed);
    ASSERT_GT(seed.size(), 2u) << entry.seed;
    EXPECT_NE(Slurp(bundle + "/" + entry.pack).find(seed), std::string::npos) << entry.seed;
  }

  auto refused = ss_test::RunBake("fuzz-seeds '" + temp.Path() + "' '" + out.string() + "'");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.out.find("is not a baked bundle"), std::string::npos) << refused.out;
}

}  // namespace
