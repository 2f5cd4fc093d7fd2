// The profile of each difficulty ("statistics<d>") and "saveachievements": a profile written
// byte for byte from the file's description, round trips, the version reset, and files that
// are cut short or hold values out of range.
#include <gtest/gtest.h>

#include <cstdio>

#include "saves/SavesFixture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {
using saves_test::SavesTest;

// Checks the profile's layout from both sides: FillState puts the hero, OrbMgr and the progress
// globals into a known state and GoldenProfile spells out the same state as bytes, so one test
// saves and compares while others write the bytes and load them. The remaining tests patch, cut or
// shorten those 210 bytes at fixed offsets, so a change to the layout must be carried into these
// offsets too. LoadProfile works on global state, so several tests first give it values unlike the
// file's, and each load here follows MakeHero.
class ProfileTest : public SavesTest {
 protected:
  void SetUp() override {
    SavesTest::SetUp();
    ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::GetOrCreate();
    // Stored upgrade ids are looked up in this table, so both must be in it before a profile
    // loads; an id it does not hold gives an empty slot.
    for (int32_t id : {501, 502}) {
      CollectableDef* def = new CollectableDef();
      def->m_id = id;
      table->Add(def, id);
    }
  }

  // The state the golden profile below describes.
  void FillState(MainCharacter& hero) {
    g_unlockedLevels = 0x7;
    g_weaponSetsAvailable = 2;
    hero.SetOrbs(1234);
    hero.SetWeaponSet(1);
    // The fractions are there because the file holds whole numbers: 57.9 is stored as 57, cut off
    // and not rounded.
    hero.m_health = 57.9f;
    hero.m_mana = 20.5f;
    WeaponSets& sets = hero.GetWeaponSets();
    sets.SetUpgradeSlot(0, 1, 501);
    sets.SetUpgradeSlot(1, 2, 502);
    sets.SetOrbs(0, 3, 4);
    sets.SetOrbs(1, 5, 6);
    OrbMgr* orbs = OrbMgr::Get();
    for (int i = 0; i < 4; ++i) orbs->SetCounter(i, 10 + i);
    orbs->SetPickedUp(0, 1);
    // 0 and 49 are the first and last of the 50 flags, so a record that is shifted or one short
    // shows at one of its ends.
    orbs->SetPickedUp(49, 1);
    orbs->SetSignValue(3, 9);
    orbs->SetSignSeen(3, 1);
    // The last of the twelve signs is seen but has no value, while sign 3 has both, so the two
    // fields cannot be mixed up unnoticed.
    orbs->SetSignSeen(11, 1);
    g_arenaWaveLast = 4;
    g_arenaWaveBest = 8;
  }

  static std::string GoldenProfile() {
    bake::ByteWriter w;
    w.S32(0).S32(1).S32(4);
    // Unlocked levels, orbs, sets available, current set, health and mana. After the 12 bytes of
    // version words this puts the sets available at byte 20 and the first upgrade record at byte
    // 36, where later tests patch the file.
    w.S32(7).S32(1234).S32(2).S32(1).S32(57).S32(20);
    w.S32(-1).S32(501).S32(-1).S32(3).S32(4);  // set 0: slots, damage, magic
    w.S32(-1).S32(-1).S32(502).S32(5).S32(6);  // set 1
    w.S32(10).S32(11).S32(12).S32(13);
    bake::ByteWriter picked;
    picked.Zeros(50);
    picked.Data()[0] = 1;
    picked.Data()[49] = 1;
    w.Bytes(picked.AsString());
    // Five bytes a sign, a four-byte value and a one-byte flag without padding: the signs take
    // bytes 142 to 201, and the two arena words end the file at 210.
    for (int sign = 0; sign < 12; ++sign) w.S32(sign == 3 ? 9 : 0).U8(sign == 3 || sign == 11 ? 1 : 0);
    w.S32(4).S32(8);
    return w.AsString();
  }
};

TEST_F(ProfileTest, AProfileIsWrittenByteForByte) {
  FillState(MakeHero());
  ASSERT_TRUE(SaveProfile());
  EXPECT_EQ(ReadFile("statistics0"), GoldenProfile());
  EXPECT_TRUE(Exists("saveachievements"));
  // The difficulty picks the file's name and is not stored in it, so the same state must give the
  // same bytes.
  g_difficulty = 2;
  ASSERT_TRUE(SaveProfile());
  EXPECT_EQ(ReadFile("statistics2"), GoldenProfile());
}

TEST_F(ProfileTest, AProfileLoadsBackWhole) {
  WriteFile("statistics0", GoldenProfile());
  MainCharacter& hero = MakeHero();
  LoadProfile(true);
  EXPECT_EQ(g_unlockedLevels, 7u);
  EXPECT_EQ(hero.GetOrbs(), 1234);
  EXPECT_EQ(g_weaponSetsAvailable, 2);
  EXPECT_EQ(hero.GetWeaponSet(), 1);
  EXPECT_EQ(hero.m_health, 57.0f);
  EXPECT_EQ(hero.m_mana, 20.0f);
  WeaponSets& sets = hero.GetWeaponSets();
  ASSERT_NE(sets.GetUpgradeSlot(0, 1), nullptr);
  EXPECT_EQ(sets.GetUpgradeSlot(0, 1)->m_id, 501);
  EXPECT_EQ(sets.GetUpgradeSlot(0, 0), nullptr);
  EXPECT_EQ(sets.GetUpgradeSlot(1, 2)->m_id, 502);
  EXPECT_EQ(sets.GetMagicOrbs(1), 6);
  EXPECT_EQ(OrbMgr::Get()->GetCounter(3), 13);
  EXPECT_EQ(OrbMgr::Get()->IsPickedUp(49), 1);
  EXPECT_EQ(OrbMgr::Get()->GetSignValue(3), 9);
  EXPECT_EQ(g_arenaWaveLast, 4);
  EXPECT_EQ(g_arenaWaveBest, 8);
  // Saving what was loaded must give the file back, which also covers fields not checked one by
  // one above, such as the seen flags.
  ASSERT_TRUE(SaveProfile());
  EXPECT_EQ(ReadFile("statistics0"), GoldenProfile());
}

TEST_F(ProfileTest, HealthAndManaAreLimitedToTheMaxima) {
  FillState(MakeHero());
  ASSERT_TRUE(SaveProfile());
  // Lowered after the save, so that the stored 57 and 20 are now too large: the limits become 40 +
  // 12 = 52 and 5 + 13 = 18.
  m_hero->SetMaxima(40.0f, 5.0f);
  LoadProfile(true);
  // The maxima hold the orbs' bonus counters (12 and 13 here).
  EXPECT_EQ(m_hero->m_health, 40.0f + 12.0f);
  EXPECT_EQ(m_hero->m_mana, 5.0f + 13.0f);
}

TEST_F(ProfileTest, OnlyAFullLoadTakesWeaponSetsAway) {
  MainCharacter& hero = MakeHero();
  // With four sets allocated, 3 available is within bounds, so the outcome of each load depends on
  // its argument and not on the number of sets.
  hero.GetWeaponSets().AllocUpgrades(4);
  g_weaponSetsAvailable = 2;
  ASSERT_TRUE(SaveProfile());
  g_weaponSetsAvailable = 3;
  LoadProfile(false);
  EXPECT_EQ(g_weaponSetsAvailable, 3);
  LoadProfile(true);
  EXPECT_EQ(g_weaponSetsAvailable, 2);
}

TEST_F(ProfileTest, StoredWeaponSetsAreBoundedByTheSetsThatExist) {
  struct Case {
    int32_t available, current, wantAvailable, wantCurrent;
  };
  // Available is held between 1 and the two sets MakeHero allocates, then current between 0 and
  // available - 1. So 50 becomes 2, and a current set of 1 becomes 0 when available is raised from
  // 0 to 1.
  for (Case c : {Case{50, 1, 2, 1}, Case{0, 1, 1, 0}, Case{-3, -7, 1, 0}, Case{2, 9, 2, 1}}) {
    SCOPED_TRACE(c.available);
    std::string bytes = GoldenProfile();
    bake::ByteWriter fields;
    fields.S32(c.available).S32(c.current);
    bytes.replace(20, 8, fields.AsString());
    WriteFile("statistics0", bytes);
    delete m_hero;
    MainCharacter& hero = MakeHero();
    LoadProfile(true);
    EXPECT_EQ(g_weaponSetsAvailable, c.wantAvailable);
    EXPECT_EQ(hero.GetWeaponSet(), c.wantCurrent);
  }
}

TEST_F(ProfileTest, WrongVersionWordsResetTheProgress) {
  WriteFile("savegame", "checkpoint");
  WriteFile("savebackup", "backup");
  std::string bytes = GoldenProfile();
  bytes[8] = 3;  // 0, 1, 3
  WriteFile("statistics0", bytes);
  MainCharacter& hero = MakeHero();
  hero.SetOrbs(99);
  g_unlockedLevels = 0xFF;
  // The file holds a best wave of 8, so the 6 found at the end shows that the reset keeps the
  // running value and takes nothing from the refused file.
  g_arenaWaveBest = 6;
  LoadProfile(true);
  EXPECT_FALSE(Exists("savegame"));
  EXPECT_FALSE(Exists("savebackup"));
  EXPECT_EQ(hero.GetOrbs(), 0);
  EXPECT_EQ(g_unlockedLevels, 0u);
  EXPECT_EQ(hero.m_health, 100.0f);  // refilled
  bake::ByteWriter fresh;
  fresh.S32(0).S32(1).S32(4).S32(0).S32(0).S32(1).S32(0).S32(100).S32(50);
  const std::string profile = ReadFile("statistics0");
  EXPECT_EQ(profile.substr(0, 36), fresh.AsString());
  // The length is passed because the literal contains zero bytes; without it the string would end
  // after its first character.
  EXPECT_EQ(profile.substr(profile.size() - 4), std::string("\x06\x00\x00\x00", 4));  // best stays
}

TEST_F(ProfileTest, ACutShortProfileAppliesWhatItHoldsAndIsKept) {
  // The level start saves the profile right after loading it (the checkpoint): whatever the
  // cut file held whole must be in the new file, the values after the cut as they were.
  const std::string golden = GoldenProfile();
  struct Case {
    const char* what;
    size_t cut;
    size_t whole;  // the file's bytes that hold whole values
  };
  const Case cases[] = {
      {"the last 4 bytes", golden.size() - 4, golden.size() - 4},
      {"the last byte", golden.size() - 1, golden.size() - 4},
      {"in the upgrades", 38, 36},
      {"in the health", 30, 28},
      {"in the version words", 10, 0},
      {"empty", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the copy left by the previous case, so that the one compared below was made by this
    // load.
    std::remove(Path("statistics0.damaged").c_str());
    WriteFile("savegame", "checkpoint");
    delete m_hero;
    MainCharacter& hero = MakeHero();
    // Values unlike the golden ones, saved first, let the bytes after the cut be traced to them.
    // Both states have two weapon sets, which keeps the files equally long for the splice below.
    g_unlockedLevels = 0;
    g_weaponSetsAvailable = 1;
    g_arenaWaveLast = 0;
    g_arenaWaveBest = 6;
    OrbMgr::Get()->ResetProgress();
    hero.m_health = 33.0f;
    hero.m_mana = 11.0f;
    ASSERT_TRUE(SaveProfile());
    const std::string before = ReadFile("statistics0");
    WriteFile("statistics0", golden.substr(0, c.cut));
    testing::internal::CaptureStderr();
    LoadProfile(true);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(Path("statistics0.damaged")), std::string::npos) << said;
    EXPECT_EQ(ReadFile("statistics0.damaged"), golden.substr(0, c.cut));
    EXPECT_TRUE(Exists("savegame"));
    ASSERT_TRUE(SaveProfile());
    // Cut at 209, the last word has three of its four bytes and counts as unread, so the new file
    // is golden up to 206 and ends with the earlier best wave of 6. Cut at 30, the orbs and sets
    // apply but the health does not.
    EXPECT_EQ(ReadFile("statistics0"), golden.substr(0, c.whole) + before.substr(c.whole));
    if (c.whole >= 36) {
      EXPECT_EQ(g_unlockedLevels, 7u);
      EXPECT_EQ(hero.GetOrbs(), 1234);
      EXPECT_EQ(hero.m_health, 57.0f);
    } else {
      EXPECT_EQ(hero.m_health, 33.0f) << "unread, so unchanged";
    }
  }
}

TEST_F(ProfileTest, WithoutAHeroNoProfileIsWrittenButANewGameWritesAWholeOne) {
  WriteFile("statistics0", GoldenProfile());
  EXPECT_FALSE(SaveProfile());
  EXPECT_EQ(ReadFile("statistics0"), GoldenProfile());
  g_arenaWaveBest = 8;
  ResetProgress(true);
  // The upgrade record keeps the two sets of the profile it replaces, all empty.
  bake::ByteWriter fresh;
  // Health and mana are 0 here because no hero supplies them; the reset with a hero above stores
  // 100 and 50.
  fresh.S32(0).S32(1).S32(4).S32(0).S32(0).S32(1).S32(0).S32(0).S32(0);
  for (int set = 0; set < 2; ++set) fresh.S32(-1).S32(-1).S32(-1).S32(0).S32(0);
  const std::string profile = ReadFile("statistics0");
  ASSERT_EQ(profile.size(), 36u + 40u + OrbMgr::kSavedSize + 8u);
  EXPECT_EQ(profile.substr(0, 76), fresh.AsString());
  EXPECT_EQ(profile.substr(profile.size() - 4), std::string("\x08\x00\x00\x00", 4));
}

// A new game chosen before any hero exists, then a level with a hero: the whole profile loads.
TEST_F(ProfileTest, ANewGameWithoutAHeroLoadsWithAHero) {
  for (bool earlierProfile : {false, true}) {
    SCOPED_TRACE(earlierProfile);
    std::remove(Path("statistics0").c_str());
    if (earlierProfile) WriteFile("statistics1", GoldenProfile());
    g_difficulty = 0;
    // In the second pass MakeHero has already set this global, so it is cleared again for the
    // reset; m_hero keeps the object until it is deleted below.
    g_hero = nullptr;
    g_arenaWaveBest = 6;
    ResetProgress(true);

    delete m_hero;
    MainCharacter& hero = MakeHero();
    WeaponSets& sets = hero.GetWeaponSets();
    sets.SetUpgradeSlot(1, 2, 502);
    sets.SetOrbs(1, 5, 6);
    hero.SetOrbs(40);
    g_weaponSetsAvailable = 2;
    g_arenaWaveBest = 0;
    LoadProfile(true);
    EXPECT_EQ(g_arenaWaveBest, 6);
    EXPECT_EQ(g_weaponSetsAvailable, 1);
    EXPECT_EQ(hero.GetOrbs(), 0);
    EXPECT_EQ(sets.GetUpgradeSlot(1, 2), nullptr);
    EXPECT_EQ(sets.GetMagicOrbs(1), 0);
  }
}

// Profiles written by a new game before the record was whole hold no upgrade record at all.
TEST_F(ProfileTest, AProfileWithTheUpgradesOfFewerSetsLoadsThoseAndEmptiesTheRest) {
  std::string golden = GoldenProfile();
  for (int storedSets : {0, 1}) {
    SCOPED_TRACE(storedSets);
    std::string bytes = golden;
    // Each record is 20 bytes, so the file shrinks to 170 or 190 bytes. No count is stored, and
    // the counters behind the records must still be found.
    bytes.erase(36 + 20 * storedSets, 20 * (2 - storedSets));
    WriteFile("statistics0", bytes);
    delete m_hero;
    MainCharacter& hero = MakeHero();
    WeaponSets& sets = hero.GetWeaponSets();
    // Neither shortened file has a record for set 1, so these values must be emptied by the load
    // and not left standing.
    sets.SetUpgradeSlot(1, 0, 501);
    sets.SetOrbs(1, 7, 7);
    LoadProfile(true);
    EXPECT_EQ(hero.GetOrbs(), 1234);
    EXPECT_EQ(sets.GetUpgradeSlot(0, 1) != nullptr, storedSets == 1);
    EXPECT_EQ(sets.GetDamageOrbs(0), storedSets == 1 ? 3 : 0);
    EXPECT_EQ(sets.GetUpgradeSlot(1, 0), nullptr);
    EXPECT_EQ(sets.GetDamageOrbs(1), 0);
    EXPECT_EQ(OrbMgr::Get()->GetCounter(3), 13);
    EXPECT_EQ(g_arenaWaveLast, 4);
    EXPECT_EQ(g_arenaWaveBest, 8);
  }
}

TEST_F(ProfileTest, UpgradeIdsOfNoCollectableGiveEmptySlots) {
  std::string bytes = GoldenProfile();
  bake::ByteWriter ids;
  ids.S32(777).S32(-1).S32(502);
  // Replaces the three slots of set 0. The valid 502 comes last to show that an unknown id does
  // not stop the slots after it.
  bytes.replace(36, 12, ids.AsString());
  WriteFile("statistics0", bytes);
  MainCharacter& hero = MakeHero();
  LoadProfile(true);
  EXPECT_EQ(hero.GetWeaponSets().GetUpgradeSlot(0, 0), nullptr);
  EXPECT_EQ(hero.GetWeaponSets().GetUpgradeSlot(0, 1), nullptr);
  EXPECT_EQ(hero.GetWeaponSets().GetUpgradeSlot(0, 2)->m_id, 502);
}

}  // namespace
