// The baker's readable level source: the demo level builds and reads back through the game's
// reader, and malformed sources are refused with the line at fault.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/PropertyAnimation.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

std::string ReadDemoSource() {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/assets/demo/levels/level1.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LevelSource, DemoLevelReadsBack) {
  std::string bytes, error;
  ASSERT_TRUE(bake::BuildLevelFromSource(ReadDemoSource(), bytes, error)) << error;
  LevelDataFile file;
  ASSERT_TRUE(file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(file.GetClassCount(), 36);  // structs are not in the class table
  // The field, the road's fire pit, its flames, the finish and its post (651-654), the world
  // around it (objects 800-863), the weapon screen's signs, orbs and displayed weapons (950-966),
  // the hint, the signs and the lookout (700-703), the arena gate's two posts, the demo's 52
  // achievements, the road's three hints, the gauntlet and its gate, and the first crate's box.
  ASSERT_EQ(file.GetObjectCount(), 69 + 4 + 46 + 16 + 4 + 2 + 52 + 5 + 1);

  const LevelNode& settings = *file.GetObjectNode(0);
  EXPECT_STREQ(settings.m_name.c_str(), "Settings");
  int32_t sets = 0;
  EXPECT_TRUE(settings.GetPropertyInt("MCnumWeaponSetsAvailable", sets));
  EXPECT_EQ(sets, 2);
  int32_t initialScript = 0;
  EXPECT_TRUE(settings.GetPropertyInt("InitialScript", initialScript));
  EXPECT_EQ(initialScript, 70);
  const LevelNode& start = *file.GetObjectNode(18);
  std::unique_ptr<uint8_t[]> script;
  int32_t size = 0;
  EXPECT_EQ(start.GetPropertyBlob("OnEnter", script, size), bake::LevelType::kText);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(script.get()), static_cast<size_t>(size)),
            "function LevelStart_OnEnter()\n  SetCinematicEnabled(true, true)\n  SetCamera(6417, 0)\n"
            "  ShowTextBox(300, 300, 0, 1, 2, -1)\n  Wait(100)\n  levelStarted = 1\n  Show(6433)\n"
            "  MoveToClosestEntityPositionDummy(6433, 6449, 2)\n  Wait(2000)\n  HideTextBox()\n  Hide(6433)\n"
            "  SetCinematicEnabled(false, false)\n  DefaultCamera(1000)\n  LightFadeOut(993, 1000)\n"
            "  PlaySound(502 * 16 + 1)\n  Wait(3000)\n  StopSoundFade(502 * 16 + 1, 1500)\n  LightFadeIn(993, 1000)\n"
            "  while not IsDead(2 * 16 + 2) do Wait(500) end\n  PlaySound(501 * 16 + 1)\n"
            "  sparkerDownHurts = GetHurtCount()\n  AddWeaponSet(1)\nend\n");

  // Structured values left out of the source read as empty, not as malformed.
  const LevelNode& crateA = *file.GetObjectNode(3);
  PropertyAnimation none(nullptr);
  EXPECT_TRUE(crateA.GetTypedTable("Animation", none));
  EXPECT_EQ(none.GetKeyCount(), 0);

  const LevelNode& crateB = *file.GetObjectNode(4);
  bool destructible = true;  // left out in the source: the empty value keeps the default
  EXPECT_TRUE(crateB.GetPropertyBool("CanBeDestructed", destructible));
  EXPECT_TRUE(destructible);
  std::unique_ptr<LevelNode> placement = crateB.NewSubNode("Position");
  ASSERT_NE(placement, nullptr);
  float position[3] = {};
  float rotation[4] = {9, 9, 9, 9};
  EXPECT_TRUE(placement->GetPropertyVector3("Position", position));
  EXPECT_EQ(position[1], 18.5f);
  placement->GetPropertyRotation("Rotation", rotation);
  EXPECT_EQ(rotation[0], 9.0f);
  PropertyAnimation animation(nullptr);
  ASSERT_TRUE(crateB.GetTypedTable("Animation", animation));
  EXPECT_EQ(animation.m_loopMode, 2);
  EXPECT_EQ(animation.GetKeyCount(), 2);

  const LevelNode& arena = *file.GetObjectNode(7);
  NodeList spawns;
  ASSERT_TRUE(arena.GetNodeList("SpawnList", spawns));
  ASSERT_EQ(spawns.GetCount(), 3);
  int32_t def = 0;
  EXPECT_TRUE(spawns.GetNode(1)->GetPropertyInt("NPC", def));
  EXPECT_EQ(def, 89);
  int32_t batch = 0;
  EXPECT_TRUE(spawns.GetNode(1)->GetPropertyInt("BatchOrder", batch));
  EXPECT_EQ(batch, 2);

  ASSERT_EQ(file.GetGroups().size(), 3u);
  EXPECT_EQ(file.GetGroups()[0].members, (std::vector<uint16_t>{30, 31}));
  EXPECT_EQ(file.GetGroups()[2].members, (std::vector<uint16_t>{362}));
  EXPECT_EQ(file.GetPreload(), (std::vector<int32_t>{1}));
}

// The game finds objects by id (first wins), so a repeated id in a demo level hides an object.
TEST(LevelSource, DemoLevelsGiveEveryObjectItsOwnId) {
  for (const char* name : {"level1.txt", "level100.txt"}) {
    std::ifstream in(std::string(SS_SOURCE_DIR) + "/assets/demo/levels/" + name);
    std::stringstream text;
    text << in.rdbuf();
    std::string bytes, error;
    ASSERT_TRUE(bake::BuildLevelFromSource(text.str(), bytes, error)) << name << ": " << error;
    LevelDataFile file;
    ASSERT_TRUE(file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << name;
    std::set<int32_t> ids;
    for (int32_t i = 0; i < file.GetObjectCount(); ++i)
      EXPECT_TRUE(ids.insert(file.GetObjectNode(i)->m_id).second) << name << ": object id " << file.GetObjectNode(i)->m_id;
  }
}

TEST(LevelSource, MalformedSourcesNameTheirLine) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"class 1 A\n  int X\n", "line 2: class A has no 'end'"},
      {"class 1 A\n  int X\nend\nobject 5 A\n  Y 3\nend\n", "line 5: class A has no key Y"},
      {"class 1 A\n  int X\nend\nobject 5 B\nend\n", "line 4: no class named B"},
      {"class 1 A\n  vec3 X\nend\nobject 5 A\n  X 1 2\nend\n", "line 5: expected 3 numbers"},
      {"class 1 A\n  block X Missing\nend\n", "line 2: no class or struct named Missing before this line"},
      {"group G 70000\n", "line 1: group member ids are 0 to 65535"},
      {"class 1 A\nend\nstruct 1 B\nend\n", "line 3: class id 1 is already A"},
  };
  for (const auto& c : cases) {
    std::string bytes, error;
    EXPECT_FALSE(bake::BuildLevelFromSource(c.source, bytes, error)) << c.source;
    EXPECT_EQ(error, c.error) << c.source;
  }
}

}  // namespace
