// The state-machine library file: a fixture written byte by byte from the format's description,
// the compiler's round trip, fixed-point attributes, event windows, the two-pass load with its
// marks, and files that are cut short or ask for too much.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "StatesFixture.h"
#include "core/Random.h"
#include "game/script/ScriptHost.h"
#include "tools/bake/writers/ByteWriter.h"

namespace states_test {
namespace {

using bake::ByteWriter;

// One machine "knight" (id 42, a 9-byte script, one name) with two states: "stand" (two
// attributes, a named transition to "swing", an unnamed transition with a chunk, one animation
// entry with one track, one variant group) and "swing" (nothing).
std::string HandWrittenLibrary() {
  ByteWriter w;
  w.U16(1);
  w.Str("knight").S32(42).S32(9).Bytes(std::string("x = 1 + 2"));
  w.U16(1).S32(7).Str("Sir");
  w.U16(2);
  w.Str("stand");
  w.U16(2).Str("StateType").S32(8).Str("Speed").S32(static_cast<int32_t>((1u << 27) | 1u));
  w.U16(2);
  // event 3, kind 1, slot -1, spare 11, value 5, spare 12, earliest 250, named
  w.S32(3).S32(1).S32(-1).S32(11).S32(5).S32(12).S32(250).U8(1).Str("swing");
  w.S32(4).S32(1).S32(-1).S32(0).S32(0).S32(0).S32(0).U8(0).S32(3).Bytes(std::string("abc")).Str("blob");
  w.U16(1).S32(17).U16(9).U16(1);
  w.Str("HURT_x").U16(2).S32(10).S32(20).S32(1).S32(900).S32(100).S32(2).S32(-1);
  w.U16(1).Str("default").U16(0).U16(0);
  w.Str("swing").U16(0).U16(0).U16(0).U16(0);
  return w.AsString();
}

TEST(StateMachineLibrary, ReadsAFileWrittenByteByByte) {
  Parsed parsed(HandWrittenLibrary());
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.records.size(), 1u);
  const StateMachineRecord& m = *parsed.records[0];
  EXPECT_STREQ(m.name.c_str(), "knight");
  EXPECT_EQ(m.id, 42);
  EXPECT_TRUE(m.HasScript());
  ASSERT_EQ(m.nameList.size(), 1u);
  EXPECT_EQ(m.nameList[0].number, 7);
  ASSERT_EQ(m.GetStateCount(), 2);
  EXPECT_EQ(m.GetState(2), nullptr);
  const StateRecord& stand = *m.GetState(0);
  EXPECT_EQ(stand.machine, &m);
  EXPECT_EQ(stand.GetIntAttribute("statetype", 0), 8);  // keys are case-insensitive handles
  EXPECT_FLOAT_EQ(stand.GetFloatAttribute("Speed", 9.0f), 0.5f);
  ASSERT_EQ(stand.transitions.size(), 2u);
  const StateTransition& named = stand.transitions[0];
  EXPECT_EQ(named.event, 3);
  EXPECT_EQ(named.inputSlot, -1);
  EXPECT_EQ(named.spare1, 11);
  EXPECT_EQ(named.inputValue, 5);
  EXPECT_EQ(named.spare2, 12);
  EXPECT_EQ(named.earliestTime, 250);
  EXPECT_EQ(named.targetIndex, 1);
  const StateTransition& unnamed = stand.transitions[1];
  EXPECT_EQ(unnamed.named, 0);
  EXPECT_EQ(unnamed.targetIndex, -1);
  EXPECT_EQ(unnamed.chunkSize, 3);
  EXPECT_STREQ(unnamed.chunkName.c_str(), "blob");
  ASSERT_EQ(stand.GetAnimationCount(), 1);
  EXPECT_EQ(stand.animations[0]->animationIndex, 17);
  EXPECT_EQ(stand.animations[0]->extra, 9);
  EXPECT_EQ(stand.FindTrack(0, "HURT_x"), 0);
  EXPECT_EQ(stand.FindTrack(0, "HURT_y"), -1);
  EXPECT_EQ(stand.GetTrack(0, 0)->weaponTag, -1);
  ASSERT_EQ(stand.groups.size(), 1u);
}

TEST(StateMachineLibrary, CompilerRoundTripMatchesTheHandWrittenBytes) {
  const std::string source = R"(
machine knight 42
script
x = 1 + 2
endscript
name 7 Sir
state stand
  attr StateType 8
  fattr Speed 0.5 1
  on 3 -> swing at 250
  unnamed 4 1 -1 blob abc
  anim 17 extra 9
    track HURT_x
      event 10 20 1
      event 900 100 2
  group default 0 0
state swing
)";
  bake::StatesLibrary library;
  std::string error;
  ASSERT_TRUE(bake::CompileStates(source, &library, &error)) << error;
  // Spares and the input value are not in the source; the script keeps its line end.
  library.machines[0].states[0].transitions[0].spare1 = 11;
  library.machines[0].states[0].transitions[0].spare2 = 12;
  library.machines[0].states[0].transitions[0].inputValue = 5;
  library.machines[0].script = "x = 1 + 2";
  EXPECT_EQ(bake::WriteStatesLibrary(library), HandWrittenLibrary());
}

TEST(StateMachineLibrary, CompilerRefusesBadSource) {
  bake::StatesLibrary library;
  std::string error;
  for (const char* bad : {"state a\n", "machine m 1\nstate a\non 1 -> nowhere\n", "machine m 1\nstate a\ninput 1 9 -> a\n",
                          "machine m 1\nscript\nx=1\n", "machine m 1\nstate a\nfattr F 1e9 15\n",
                          "machine m 1\nstate a\nanim 1\ntrack T\nevent 0 1 fields 1024 0 0\n",
                          "machine m 1\nstate a\nanim char_run\n"}) {
    EXPECT_FALSE(bake::CompileStates(bad, &library, &error, {"char_idle"})) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// An animation named by its source file is its pack entry, counted after the pack's name table.
TEST(StateMachineLibrary, AnimationsByName) {
  bake::StatesLibrary library;
  std::string error;
  ASSERT_TRUE(bake::CompileStates("machine m 1\nstate a\nanim walk\nanim 4\n", &library, &error, {"idle", "walk"}))
      << error;
  ASSERT_EQ(library.machines[0].states[0].animations.size(), 2u);
  EXPECT_EQ(library.machines[0].states[0].animations[0].index, 2);
  EXPECT_EQ(library.machines[0].states[0].animations[1].index, 4);
}

TEST(StateMachineLibrary, FixedPointAttributes) {
  struct Case {
    int32_t word;
    float expected;
  };
  const Case cases[] = {
      {static_cast<int32_t>((1u << 27) | 1u), 0.5f},
      {static_cast<int32_t>((2u << 27) | (static_cast<uint32_t>(-3) & 0x07FFFFFFu)), -0.75f},
      {-1, 42.0f},  // not set: the default
      {5, 5.0f},
      {static_cast<int32_t>((15u << 27) | 0x8000u), 1.0f},
  };
  for (const Case& c : cases) {
    ByteWriter w;
    w.U16(1).Str("m").S32(1).S32(0).U16(0).U16(1);
    w.Str("s").U16(1).Str("Value").S32(c.word).U16(0).U16(0).U16(0);
    Parsed parsed(w.AsString());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_FLOAT_EQ(parsed.records[0]->GetState(0)->GetFloatAttribute("Value", 42.0f), c.expected) << c.word;
    EXPECT_FLOAT_EQ(parsed.records[0]->GetState(0)->GetFloatAttribute("Missing", 3.0f), 3.0f);
  }
  int32_t word = 0;
  ASSERT_TRUE(bake::EncodeFixedPoint(-2.5, 4, &word));
  EXPECT_FLOAT_EQ(DecodeFixedPoint(word), -2.5f);
}

TEST(StateMachineLibrary, EventWindowsIncludingWrappedOnes) {
  EventTrack track;
  track.events = {{950, 50, 1}, {50, 30, 2}, {300, 100, 3}};
  // Wrapped: 900 -> 100 meets both the late and the early event; the first in the track wins.
  EXPECT_EQ(track.FindEvent(900, 100), 0);
  EXPECT_EQ(track.FindValue(900, 100, -1), 1);
  track.events = {{50, 30, 2}, {950, 50, 1}};
  EXPECT_EQ(track.FindValue(900, 100, -1), 2);
  track.events = {{300, 100, 3}};
  EXPECT_EQ(track.FindEvent(250, 300), 0);   // start at the window's end
  EXPECT_EQ(track.FindEvent(400, 450), -1);  // ends where the window starts
  EXPECT_EQ(track.FindEvent(399, 450), 0);
  EXPECT_EQ(track.FindEvent(100, 299), -1);
  EXPECT_EQ(track.FindValue(100, 200, 77), 77);
  EXPECT_EQ(track.FindEvent(990, 10), -1);  // wrapped, misses both ends
}

class LibraryFileTest : public BundleTest {};

TEST_F(LibraryFileTest, TwoPassLoadKeepsExactlyTheMarkedRecords) {
  const std::string bytes = Compile(R"(
machine a 10
state s
machine b 20
state s
machine c 10
state s
machine d 30
state s
)");
  ASSERT_TRUE(WriteBundleFile("states_game", bytes));
  StateMachineLibrary library("states_game", 0);
  ASSERT_TRUE(library.IsLoaded());
  EXPECT_EQ(library.GetRecordCount(), 4);
  EXPECT_EQ(library.Find(10), nullptr);  // the first pass keeps only ids and flags
  library.MarkUsed(10);                  // the first record with the id
  library.MarkUsed(30);
  library.MarkUsed(99);  // no record: nothing
  EXPECT_TRUE(library.IsUsed(0));
  EXPECT_FALSE(library.IsUsed(2));
  ASSERT_TRUE(library.Reload("states_game"));
  EXPECT_EQ(library.GetKeptCount(), 2);
  ASSERT_NE(library.Find(10), nullptr);
  EXPECT_STREQ(library.Find(10)->name.c_str(), "a");
  EXPECT_EQ(library.Find(20), nullptr);
  EXPECT_STREQ(library.Find(30)->name.c_str(), "d");
  EXPECT_FALSE(library.Reload("states_game"));  // once per library

  StateMachineLibrary keepAll("states_game", 1);
  ASSERT_TRUE(keepAll.Reload("states_game"));
  EXPECT_EQ(keepAll.GetKeptCount(), 4);

  ASSERT_TRUE(WriteBundleFile("empty", ByteWriter().U16(0).AsString()));
  StateMachineLibrary empty("empty", 1);
  EXPECT_TRUE(empty.IsLoaded());
  ASSERT_TRUE(empty.Reload("empty"));
  EXPECT_EQ(empty.Find(10), nullptr);
}

TEST_F(LibraryFileTest, MissingTruncatedAndOversizedFilesLeaveTheLibraryEmpty) {
  StateMachineLibrary missing("states_game", 1);
  EXPECT_FALSE(missing.IsLoaded());
  const std::string whole = HandWrittenLibrary();
  // Every cut of the file is refused, never read past its end.
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<StateMachineRecord*> records;
    std::string error;
    EXPECT_FALSE(StateMachineLibrary::Parse(Bytes(whole.substr(0, n)), nullptr, &records, nullptr, &error)) << n;
    for (StateMachineRecord* r : records) delete r;
  }
  ASSERT_TRUE(WriteBundleFile("cut", whole.substr(0, whole.size() - 3)));
  StateMachineLibrary cut("cut", 1);
  EXPECT_FALSE(cut.IsLoaded());
  EXPECT_EQ(cut.Find(42), nullptr);

  // A script or chunk size beyond the bound is refused even when the bytes are there.
  ByteWriter huge;
  huge.U16(1).Str("m").S32(1).S32(StateMachineLibrary::kMaxScriptSize + 1);
  huge.Zeros(static_cast<size_t>(StateMachineLibrary::kMaxScriptSize) + 1).U16(0).U16(0);
  Parsed parsed(huge.AsString());
  EXPECT_FALSE(parsed.ok);
  // A negative size reads nothing.
  ByteWriter negative;
  negative.U16(1).Str("m").S32(1).S32(-5).U16(0).U16(0);
  Parsed none(negative.AsString());
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_FALSE(none.records[0]->HasScript());
}

TEST(StateMachineSet, RunsOnlyAScriptReadWhole) {
  StateMachineRecord whole;
  whole.name = "whole";
  const std::string text = "loaded = 7";
  whole.script.assign(text.begin(), text.end());
  whole.scriptSize = static_cast<int32_t>(text.size());
  StateMachineRecord partial;
  partial.name = "partial";
  partial.script.assign(text.begin(), text.end());
  partial.scriptSize = static_cast<int32_t>(text.size()) + 5;  // more than was read
  for (StateMachineRecord* record : {&whole, &partial}) {
    CharacterStateGraph graph(record, nullptr);
    ASSERT_NE(graph.GetScriptHost(), nullptr);
    lua_State* L = graph.GetScriptHost()->GetState();
    lua_getglobal(L, "loaded");
    EXPECT_EQ(lua_isnumber(L, -1) != 0, record == &whole) << record->name.c_str();
    lua_pop(L, 1);
    // The Set's two functions are there either way.
    lua_getglobal(L, "SetState");
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_getglobal(L, "IsAboveGround");
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_pop(L, 2);
  }
}

TEST(StateVariant, PicksWithinItsGroupAndNothingWithoutEntries) {
  SourceGraph g(R"(
machine m 1
state bare
state one
  anim 5
  anim 6
  anim 7
  group g 1 1
state many
  anim 5
  anim 6
  anim 7
  group g 0 2
)");
  Random::Seed(3);
  EXPECT_EQ(g.State(0)->PickVariant(0), -1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(g.State(1)->PickVariant(0), 6);
  bool seen[3] = {false, false, false};
  for (int i = 0; i < 200; ++i) {
    const int32_t a = g.State(2)->PickVariant(0);
    ASSERT_GE(a, 5);
    ASSERT_LE(a, 7);
    seen[a - 5] = true;
    EXPECT_EQ(g.State(2)->GetPickedAnimation(), a);
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

}  // namespace
}  // namespace states_test
