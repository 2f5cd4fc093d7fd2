// The baker's state-machine library: the demo source compiles into the machines the demo needs,
// `bake states` writes what `bake dump states` reads back, and the dump refuses other files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "StatesFixture.h"
#include "bake/BakeRunner.h"
#include "tools/bake/writers/ByteWriter.h"

namespace states_test {
namespace {

std::string DemoSourcePath() { return std::string(SS_SOURCE_DIR) + "/assets/demo/states/states.txt"; }

std::string ReadDemoSource() {
  std::ifstream in(DemoSourcePath());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DemoStates, HeroAndNpcMachinesWithTheirStates) {
  Parsed parsed(Compile(ReadDemoSource()));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_GE(parsed.records.size(), 3u);  // the hero's, the NPC's, the sparker's, then the bosses'
  const StateMachineRecord& hero = *parsed.records[0];
  EXPECT_EQ(hero.id, 1);
  EXPECT_TRUE(hero.HasScript());
  CharacterStateGraph graph(parsed.records[0], nullptr);
  for (const char* name : {"idle", "walk", "run", "attack1", "attack2", "attack3", "hurt", "death", "jump", "fall",
                           "land", "block", "ledge"}) {
    bool found = false;
    for (int32_t i = 0; i < hero.GetStateCount(); ++i) found = found || hero.GetState(i)->name == InternedString(name);
    EXPECT_TRUE(found) << name;
  }
  // The three attacks chain through the light-attack input; they and the lifting swing (a swipe
  // up during the first) are the graph's attack states.
  EXPECT_EQ(graph.GetAttackStateCount(), 4);
  const int32_t hurt = graph.GetStateIndex(0, 1, 0);
  ASSERT_GE(hurt, 0);
  EXPECT_EQ(graph.GetStateAt(hurt)->GetStateType(), 8);
  const int32_t death = graph.GetStateIndex(3, 0, 0);  // the label the game's death enters
  ASSERT_GE(death, 0);
  EXPECT_NE(graph.GetStateAt(death)->GetFlags() & 0x100, 0u);  // death: no more hits
  EXPECT_EQ(parsed.records[1]->id, 2);
  CharacterStateGraph npc(parsed.records[1], nullptr);
  EXPECT_GE(npc.GetStateIndex(0, 2, 0), 0);  // its spawn state
  EXPECT_GE(npc.GetStateIndex(1, 3, 0), 0);  // its AI walk state
  // The sparker's attack names the staff's attack label.
  EXPECT_EQ(parsed.records[2]->id, 3);
  CharacterStateGraph sparker(parsed.records[2], nullptr);
  const int32_t attack = sparker.GetStateIndex(43, 0, 0);
  ASSERT_GE(attack, 0);
  EXPECT_EQ(sparker.GetStateAt(attack)->m_weaponAttack, 3);
}

TEST(BakeStates, CompilesDumpsAndRefuses) {
  const std::string dir = ss_test::TempDir("bakestates");
  const std::string out = dir + "/states_game";
  auto made = ss_test::RunBake("states '" + out + "' '" + DemoSourcePath() + "'");
  ASSERT_EQ(made.exitCode, 0) << made.out;
  auto dump = ss_test::RunBake("dump states '" + out + "'");
  EXPECT_EQ(dump.exitCode, 0) << dump.out;
  EXPECT_NE(dump.out.find("machine \"hero\" id 1"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("machine \"npc\" id 2"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("-> \"attack2\""), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("=> type 8"), std::string::npos) << dump.out;

  ASSERT_TRUE(ss_test::WriteFile(dir + "/bad.txt", "machine hero 1\nstate idle\n  on 3 -> nowhere\n"));
  auto bad = ss_test::RunBake("states '" + dir + "/x' '" + dir + "/bad.txt'");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.out.find("no state named nowhere"), std::string::npos) << bad.out;

  std::ifstream in(out, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 20u);
  ASSERT_TRUE(ss_test::WriteFile(dir + "/cut", whole.substr(0, whole.size() - 20)));
  auto cut = ss_test::RunBake("dump states '" + dir + "/cut'");
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.out.find("bake dump states: "), std::string::npos) << cut.out;
  EXPECT_NE(cut.out.find("machine \"hero\""), std::string::npos) << "what read before the cut is shown\n" << cut.out;

  ASSERT_TRUE(ss_test::WriteFile(dir + "/t.xml", "<technique name=\"x\"/>\n"));
  auto xml = ss_test::RunBake("dump states '" + dir + "/t.xml'");
  EXPECT_EQ(xml.exitCode, 1);
  EXPECT_NE(xml.out.find("not a state-machine library"), std::string::npos) << xml.out;
}

}  // namespace
}  // namespace states_test
