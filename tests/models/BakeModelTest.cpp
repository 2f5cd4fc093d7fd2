// `bake model` and `bake dump model`: the dump shows what the model reader sees (nodes,
// dummies in order, LOD slots, meshes, materials), refuses corrupt files, and the source
// reader names the line of a bad statement.
#include <gtest/gtest.h>

#include "bake/BakeRunner.h"
#include "support/TempDir.h"
#include "tests/models/ModelFixture.h"

namespace models_test {
namespace {

// Runs the tool itself on a written file, so the checks cover the writer, the reader and the
// printed text together; the same record is then broken and dumped again.
TEST(BakeModel, DumpShowsWhatTheReaderSees) {
  bake::ModelRecord record = QuadModel(0x21, "stone", {"stone.pvr"});
  bake::NodeRecord hook;
  hook.name = "Hook_Dummy3";
  hook.parentIndex = 0;
  hook.dummy = true;
  record.nodes.push_back(hook);
  // A level 0 record fills the slots that have no record of their own, which is why the dump
  // prints levels 2 and 3 as level 1.
  record.lodSets[0].levels[0].level = 0;
  const std::string dir = ss_test::TempDir("bakemodel");
  ASSERT_TRUE(ss_test::WriteFile(dir + "/quad.model", bake::BuildModel(record)));
  ss_test::BakeResult r = ss_test::RunBake("dump model " + dir + "/quad.model");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // The trailing digits of a dummy's name become its number: Hook_Dummy3 is base Hook_Dummy with
  // number 3.
  for (const char* line : {"2 nodes, 1 LOD sets, 1 dummies, 1 materials", "node 1 \"Hook_Dummy3\" parent 0",
                           "dummy \"Hook_Dummy3\" base \"Hook_Dummy\" number 3", "level 2: as level 1",
                           "level 3: as level 1", "format 0x21", "4 vertices, 6 indices, 2 triangles",
                           "material \"stone\", textures \"stone.pvr\""}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }

  // The model has nodes 0 and 1, so 9 is outside. The writer lets it through; the reader has to
  // refuse it.
  record.lodSets[0].nodeIndex = 9;
  ASSERT_TRUE(ss_test::WriteFile(dir + "/bad.model", bake::BuildModel(record)));
  r = ss_test::RunBake("dump model " + dir + "/bad.model");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("not a readable model"), std::string::npos) << r.out;
}

TEST(BakeModel, SourceErrorsNameTheirLine) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"node Root - 0 0 0\n", "line 1: 'node' before any model"},
      {"model A\nnode Root - 0 0 0\nnode Arm Leg 0 0 0\n", "line 3: parent 'Leg' is not an earlier node"},
      {"model A\n# comment\nbox Root 1 m t 1 1 1\n", "line 3: no node 'Root' in this model"},
      {"texture t rgb999 4 4 checker 2 FF000000 FFFFFFFF\n", "line 1: unknown texture format 'rgb999'"},
      {"model A\n", "model 'A' has no nodes"},
      {"model A\nnode Root - 0 0 0\nsphere Root\n", "line 3: unknown statement 'sphere'"},
  };
  for (const Row& row : rows) {
    bake::ModelSource source;
    std::string error;
    EXPECT_FALSE(bake::ParseModelSource(row.text, &source, &error)) << row.text;
    EXPECT_EQ(error, row.error);
  }
  // rows[1] also goes through the command, to show that the parser's line number reaches the
  // output and the exit code is 1.
  const std::string dir = ss_test::TempDir("bakemodelsrc");
  ASSERT_TRUE(ss_test::WriteFile(dir + "/bad.txt", rows[1].text));
  ss_test::BakeResult r = ss_test::RunBake("model " + dir + "/bad.txt " + dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("line 3"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace models_test
