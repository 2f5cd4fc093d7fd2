// `bake dump level` on the demo level's materials: the nested flag, colour and texture-matrix
// records and their tables are decoded by their type codes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"
#include "tests/bake/BakeRunner.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

// The level is built in-process from the demo source, then dumped by the command, so a build error
// stops the test before the dump is judged.
TEST(BakeDumpLevel, DecodesTheNestedRecordsOfTheDemoMaterials) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/assets/demo/levels/level1.txt");
  std::stringstream source;
  source << in.rdbuf();
  std::string bytes, error;
  ASSERT_TRUE(bake::BuildLevelFromSource(source.str(), bytes, error)) << error;
  ss_test::ScopedTempDir dir("materialdump");
  const std::string path = dir.Path() + "/level1.btessa";
  ASSERT_TRUE(ss_test::WriteFile(path, bytes));
  auto r = ss_test::RunBake("dump level '" + path + "'");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const size_t at = r.out.find("record 80 \"ScrollingMarker\"");
  ASSERT_NE(at, std::string::npos) << r.out;
  // The text is cut from record 80 up to record 81, so an expected line cannot be matched in
  // another material's output.
  const std::string material = r.out.substr(at, r.out.find("record 81", at) - at);
  // Matrix1 carries a table whose track names join the record and the field with a slash, and
  // track 1 has a key value of 360 0 0. Matrix2 covers the other case, a nested record that is not
  // there, printed as absent.
  for (const char* line : {"MaterialFlags = embedded record:", "Lighting = true", "AlphaRef = 0",
                           "MaterialColors = embedded record:", "Ambient_Color = 0xFF808080", "Shininess = 8",
                           "Texture = 3", "Matrix1 = embedded record:", "table length 3000 loop 1, 2 tracks, 2 keys",
                           "track \"Matrix1/Rotation\" vec3", "[track 1 mode 0: 360 0 0]", "Scale = 2 2",
                           "Matrix2 = absent"})
    EXPECT_NE(material.find(line), std::string::npos) << line << "\n" << material;
  // The next material covers a colour animated by a track.
  const std::string glow = r.out.substr(r.out.find("record 81"));
  EXPECT_NE(glow.find("track \"MaterialColors/Emissive_Color\" color"), std::string::npos) << glow;
}

}  // namespace
