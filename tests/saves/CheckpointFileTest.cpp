// "savegame" and "savebackup": the checkpoint of a level round trips through every record owner
// (level objects, script globals, spawners, checkpoint ids, camera); a file of another level, of
// another object count, of no existing level, or cut short is never half-applied.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "game/application/GameState.h"
#include "game/script/ScriptHost.h"
#include "saves/SavesFixture.h"
#include "tools/bake/writers/ByteWriter.h"
#include "saves/ScriptFixtures.h"

namespace {
using saves_test::NumberGlobal;
using saves_test::ScriptedState;
using saves_test::SavesTest;

// The value is popped again so that the Lua stack is as it was before. A global that does not
// exist gives LUA_TNIL, which the tests use to see that a name was cleared.
int GlobalType(ScriptHost& host, const char* name) {
  lua_State* L = host.GetState();
  lua_getglobal(L, name);
  int t = lua_type(L, -1);
  lua_pop(L, 1);
  return t;
}

// Tests move between two level states that differ in the saved values: save in A, switch to B,
// restore, then expect A if the checkpoint applies and B if it is refused.
class CheckpointTest : public SavesTest {
 protected:
  void SetUp() override {
    SavesTest::SetUp();
    m_state = new ScriptedState();
    StateManager::SetNextState(m_state);
    StateManager::Update(0);
    MakeHero();
    g_currentLevel = 3;
    // The middle entry is null on purpose. It counts towards the stored number of objects, 3, but
    // writes no state of its own.
    for (int i = 0; i < 3; ++i) LevelObjectList.push_back(i == 1 ? nullptr : new LevelObject());
    SetSpawnAreas(3);
  }
  ScriptHost& Host() { return m_state->m_host; }
  LevelObject* Object(int i) { return LevelObjectList[static_cast<size_t>(i)]; }

  // One recognisable level state.
  void SetStateA() {
    g_checkpointLevel = 3;
    g_noDamageFlag = 0;
    g_noLaserDamageFlag = 1;
    g_waterDamageFlag = 0;
    g_hurtCount = 2;
    g_playTimeMs = 61000;
    g_npcCount = 9;
    Object(0)->SetEnabled(true);
    Object(2)->SetEnabled(false);
    // One global of each kind: boolean and number are saved, the string is not. A failed ASSERT
    // leaves only this helper, not the test that called it.
    ASSERT_TRUE(Host().RunString("doorOpen = true; waves = 4; name = 'text'"));
    NPCSpawnMgr::Get()->StopAllSpawners(1);
    NPCSpawnMgr::Get()->RestartSpawner(2);
    NPCSpawnMgr::Get()->RestartSpawner(0);
    Checkpoint::SetCurrent(4, 7);
    CameraMgr::GetInstance()->SetEye(CameraMgr::kLookTarget, 1.5f, -2.0f, 8.0f);
  }
  // Everything different from A.
  void SetStateB() {
    g_checkpointLevel = -1;
    g_noDamageFlag = 1;
    g_noLaserDamageFlag = 0;
    g_waterDamageFlag = 1;
    g_hurtCount = 5;
    g_playTimeMs = 100;
    g_npcCount = 1;
    Object(0)->SetEnabled(false);
    Object(2)->SetEnabled(true);
    // extra exists only in B. It tells whether a restore cleared the globals first, or left them
    // alone because it was refused.
    ASSERT_TRUE(Host().RunString("doorOpen = false; waves = 1; extra = 3"));
    NPCSpawnMgr::Get()->StopAllSpawners(1);
    Checkpoint::SetCurrent(-1, -1);
    CameraMgr::GetInstance()->SetEye(CameraMgr::kLookTarget, 0.0f, 0.0f, 0.0f);
  }
  // The water flag and the hurt count are left out because a restore does not simply bring back
  // their stored values; the round trip test checks them itself.
  void ExpectStateA() {
    EXPECT_EQ(g_checkpointLevel, 3);
    EXPECT_EQ(g_noDamageFlag, 0);
    EXPECT_EQ(g_noLaserDamageFlag, 1);
    EXPECT_EQ(g_playTimeMs, 61000);
    EXPECT_EQ(g_npcCount, 9);
    EXPECT_TRUE(Object(0)->IsEnabled());
    EXPECT_FALSE(Object(2)->IsEnabled());
    EXPECT_EQ(GlobalType(Host(), "doorOpen"), LUA_TBOOLEAN);
    EXPECT_EQ(NumberGlobal(Host(), "waves"), 4.0);
    EXPECT_EQ(GlobalType(Host(), "name"), LUA_TSTRING);  // not a saved kind: untouched
    EXPECT_EQ(NPCSpawnMgr::Get()->GetBoundDefinitions(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(Checkpoint::GetCurrentId(), 4);
    EXPECT_EQ(Checkpoint::GetLastPegasusId(), 7);
    EXPECT_EQ(CameraMgr::GetInstance()->GetEye(CameraMgr::kLookTarget)[2], 8.0f);
  }
  void ExpectStateB() {
    EXPECT_EQ(g_checkpointLevel, -1);
    EXPECT_EQ(g_playTimeMs, 100);
    EXPECT_FALSE(Object(0)->IsEnabled());
    EXPECT_TRUE(Object(2)->IsEnabled());
    EXPECT_EQ(NumberGlobal(Host(), "waves"), 1.0);
    // extra must still be there: a refused checkpoint may not even clear the script globals.
    EXPECT_EQ(NumberGlobal(Host(), "extra"), 3.0);
    EXPECT_EQ(Checkpoint::GetCurrentId(), -1);
    EXPECT_EQ(CameraMgr::GetInstance()->GetEye(CameraMgr::kLookTarget)[0], 0.0f);
  }

  ScriptedState* m_state = nullptr;
};

TEST_F(CheckpointTest, ACheckpointRoundTripsThroughEveryOwner) {
  SetStateA();
  ASSERT_TRUE(SaveCheckpoint());
  const std::string file = ReadFile("savegame");
  bake::ByteWriter header;
  // The fixed part takes 27 bytes, ending with the object count at offset 23. One byte for each
  // object that is not null follows, here 1 and 0, which makes 29.
  header.S32(3).S32(3).U8(0).U8(1).U8(0).S32(2).S32(61000).S32(9).S32(3).U8(1).U8(0);
  EXPECT_EQ(file.substr(0, 29), header.AsString());
  // Saving a checkpoint writes the profile as well.
  EXPECT_TRUE(Exists("statistics0"));

  SetStateB();
  RestoreCheckpoint();
  ExpectStateA();
  EXPECT_EQ(GlobalType(Host(), "extra"), LUA_TNIL);  // cleared before the saved ones are set
  EXPECT_EQ(g_waterDamageFlag, 1);                     // stored OR current
  EXPECT_EQ(g_hurtCount, 5);                           // the current attempt's count stays
}

TEST_F(CheckpointTest, CommitCopiesTheCheckpointByteForByte) {
  SetStateA();
  // Reset so that the 3 found afterwards must come from the commit, which takes it from the
  // current level.
  g_checkpointLevel = -1;
  ASSERT_TRUE(CommitCheckpoint());
  EXPECT_EQ(g_checkpointLevel, 3);
  EXPECT_EQ(ReadFile("savebackup"), ReadFile("savegame"));
  EXPECT_TRUE(SaveGameExists());
  EXPECT_EQ(ReadSavedGameLevel(), 3);
  DeleteCheckpointBackup();
  // Deleting the backup also forgets the checkpoint's level, so file and global stay in step.
  EXPECT_EQ(g_checkpointLevel, -1);
  EXPECT_FALSE(Exists("savebackup"));
}

TEST_F(CheckpointTest, AStaleCheckpointOfThisLevelIsRewritten) {
  SetStateA();
  ASSERT_TRUE(SaveCheckpoint());
  // The level now has 4 objects while the file speaks of 3. States are stored by position, so they
  // could land on the wrong objects.
  LevelObjectList.push_back(new LevelObject());
  SetStateB();
  RestoreCheckpoint();
  ExpectStateB();
  const std::string file = ReadFile("savegame");
  // The object count at offset 23 is now 4 in little-endian order, so the file was written anew.
  // The length is passed because the bytes contain zeros, which would end a plain C string.
  EXPECT_EQ(file.substr(23, 4), std::string("\x04\x00\x00\x00", 4));
}

TEST_F(CheckpointTest, ACheckpointOfAnotherOrNoLevelIsNotApplied) {
  SetStateA();
  ASSERT_TRUE(SaveCheckpoint());
  const std::string saved = ReadFile("savegame");
  // Level 5 exists but is not the current one; the others do not exist at all. Both kinds are
  // refused, but only level 5 still counts as a game to continue.
  for (int32_t level : {5, 17, 0, -1, 99, 101, INT32_MIN}) {
    SCOPED_TRACE(level);
    std::string bytes = saved;
    bake::ByteWriter w;
    w.S32(level);
    bytes.replace(0, 4, w.AsString());
    WriteFile("savegame", bytes);
    SetStateB();
    RestoreCheckpoint();
    ExpectStateB();
    // Unlike a stale checkpoint of the current level, one that names another level is not
    // overwritten.
    EXPECT_EQ(ReadFile("savegame"), bytes);
    bool exists = level == 5;
    EXPECT_EQ(SaveGameExists(), exists);
    EXPECT_EQ(ReadSavedGameLevel(), exists ? 5 : -1);
  }
  // Level numbers have gaps: 16 and 100 exist, while 17, 99 and 101 were refused above. A plain
  // range check would not do.
  EXPECT_TRUE(IsExistingLevel(100));
  EXPECT_TRUE(IsExistingLevel(16));
}

TEST_F(CheckpointTest, ACheckpointCutShortOrCorruptIsRolledBack) {
  SetStateA();
  ASSERT_TRUE(SaveCheckpoint());
  const std::string saved = ReadFile("savegame");
  std::vector<std::string> bad;
  // The cuts fall in different records: 10 in the header, 28 between the two object states, 40
  // inside the globals, and the last two near the end. The later the cut, the more has been read
  // that must be undone.
  for (size_t cut : {size_t{10}, size_t{28}, size_t{40}, saved.size() - 70, saved.size() - 1}) bad.push_back(saved.substr(0, cut));
  // A spawner count beyond the pool, at the spawner record (after the 27-byte header, two
  // object states and the globals chunk).
  std::string manySpawners = saved;
  int32_t chunk = 0;
  std::memcpy(&chunk, saved.data() + 29, 4);
  // The globals chunk has no fixed size. Its length sits at 29, after the header and two object
  // states, so the next record starts at 33 plus that length.
  size_t spawnerAt = 33 + static_cast<size_t>(chunk);
  manySpawners.replace(spawnerAt, 4, std::string("\x15\x00\x00\x00", 4));
  bad.push_back(manySpawners);
  for (size_t i = 0; i < bad.size(); ++i) {
    const std::string& bytes = bad[i];
    SCOPED_TRACE(bytes.size());
    WriteFile("savegame", bytes);
    // Set again for each file, so that anything a broken restore left behind cannot carry over to
    // the next one.
    SetStateB();
    RestoreCheckpoint();
    ExpectStateB();
    // Each kept under the next number, beside the ones before it.
    const std::string kept = i == 0 ? "savegame.damaged" : "savegame.damaged." + std::to_string(i);
    EXPECT_EQ(ReadFile(kept), bytes) << "kept before the next checkpoint replaces it";
  }
}

TEST_F(CheckpointTest, SpawnAreasThatDoNotExistAreSkipped) {
  SetStateA();
  ASSERT_TRUE(SaveCheckpoint());
  NPCSpawnMgr::Get()->StopAllSpawners(1);
  SetSpawnAreas(1);  // the level now has only spawn area 0
  SetStateB();
  RestoreCheckpoint();
  // The file names areas 0 and 2. Area 2 is gone, so it is passed over while the rest of the
  // checkpoint still applies. This is milder than a spawner count beyond the pool, which rolls
  // everything back.
  EXPECT_EQ(NPCSpawnMgr::Get()->GetBoundDefinitions(), (std::vector<int32_t>{0}));
  EXPECT_EQ(Checkpoint::GetCurrentId(), 4);
}

TEST(ScriptGlobals, EntriesAreBoundedByTheChunkAndLongNamesAreSkipped) {
  ScriptHost host;
  ASSERT_TRUE(host.RunString("old = 1"));
  bake::ByteWriter w;
  const std::string longName(100, 'n');
  // Each entry is a type, a name length, the name and a value whose size depends on the type: 8
  // bytes for type 3 and 1 byte for type 1.
  w.S32(3).U16(1).Bytes("a").F32(0).F32(0);  // a = 0.0 (8-byte double of zeros)
  w.S32(1).U16(100).Bytes(longName).U8(1);   // skipped: name over 99 bytes
  w.S32(1).U16(1).Bytes("b").U8(1);          // b = true
  w.S32(9).U16(1).Bytes("c");                // unknown type: no value
  // Type 3 needs 8 bytes and only 1 is left, so d must not be set from whatever lies behind the
  // chunk.
  w.S32(3).U16(1).Bytes("d").U8(0);          // runs past the chunk: reading stops
  MemoryStream s;
  s.Open(MemoryStream::kModeRead, static_cast<int32_t>(w.Size()), w.Data().data());
  host.ReadGlobals(s, static_cast<int32_t>(w.Size()));
  EXPECT_EQ(NumberGlobal(host, "a"), 0.0);
  EXPECT_EQ(GlobalType(host, "b"), LUA_TBOOLEAN);
  // Set before the read and not named in the chunk: reading starts by clearing such globals.
  EXPECT_EQ(GlobalType(host, "old"), LUA_TNIL);
  EXPECT_EQ(GlobalType(host, "d"), LUA_TNIL);
  EXPECT_EQ(GlobalType(host, longName.c_str()), LUA_TNIL);
  EXPECT_LE(s.Tell(), static_cast<int32_t>(w.Size()));
}

}  // namespace
