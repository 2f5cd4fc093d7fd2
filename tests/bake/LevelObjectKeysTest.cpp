// The level source writes the keys of placed model objects (a node binding as two integers,
// property tracks of every value kind) and `bake dump level` prints them decoded by type code.
#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"
#include "tests/bake/BakeRunner.h"

namespace {

const char* kSource = R"(
struct 1000 PlacementData
  int AttachType
  int2 Bind_To_Node
end
class 61 LevelProp
  block Position PlacementData
  word Flags
  table Animation
end
object 5 LevelProp "Hook"
  Position {
    AttachType 2
    Bind_To_Node 12 -3
  }
  Flags 7
  Animation table 1000 2 {
    track "Count" int
    track "Tint" color
    track "Fire" event
    track "Pair" int2
    key 0
      value 0 0 4
      value 1 1 0xFF102030
      value 2 0 9
      value 3 0 21474836481
  }
end
)";

}  // namespace

TEST(LevelObjectKeys, DumpDecodesEachValueByItsTypeCode) {
  ss_test::ScopedTempDir dir("levelkeys");
  const std::string source = dir.Path() + "/level.txt", level = dir.Path() + "/level.btessa";
  ASSERT_TRUE(ss_test::WriteFile(source, kSource));
  auto built = ss_test::RunBake("level '" + source + "' '" + level + "'");
  ASSERT_EQ(built.exitCode, 0) << built.out;
  auto dump = ss_test::RunBake("dump level '" + level + "'");
  ASSERT_EQ(dump.exitCode, 0) << dump.out;
  for (const char* expected :
       {"1: int2 \"Bind_To_Node\"", "Bind_To_Node = 12 -3", "Flags = 7", "track \"Pair\" int2",
        "key 0: [track 0 mode 0: 4] [track 1 mode 1: 0xFF102030] [track 2 mode 0: 9] [track 3 mode 0: 1 5]"}) {
    EXPECT_NE(dump.out.find(expected), std::string::npos) << expected << "\n" << dump.out;
  }

  // A node binding needs both integers.
  std::string broken = kSource;
  broken.replace(broken.find("Bind_To_Node 12 -3"), 18, "Bind_To_Node 12");
  ASSERT_TRUE(ss_test::WriteFile(source, broken));
  auto refused = ss_test::RunBake("level '" + source + "' '" + level + "'");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.out.find("expected two integers"), std::string::npos) << refused.out;
}
