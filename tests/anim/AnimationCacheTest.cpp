// The animation cache over a real pack: one read per entry, case-insensitive names, index slots,
// Remove clearing every slot that holds the animation, Clear, refused entries, and key release
// followed by a reload that samples exactly as before.
#include <gtest/gtest.h>

#include "AnimFixtures.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "host/Paths.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace anim_test {
namespace {

void Quiet(const char*, bool) {}

// The two joints cover full and compact rotation keys as well as position and scale keys, so a key
// reload has to restore each kind. Compact times count in units of 8 ms, and 400 and 800 are
// multiples of it.
std::string WaveEntry() {
  bake::AnimRecord record;
  std::string error;
  bake::ParseAnimSource(
      "joint Upper\n"
      "  position keys\n"
      "    key 0 0 0 0\n    key 300 3 0 0\n    key 700 3 4 0\n"
      "  rotation keys compact\n"
      "    key 0 axis 0 0 1 -30\n    key 400 axis 0 0 1 30\n    key 800 axis 0 0 1 -30\n"
      "joint Lower\n"
      "  rotation keys\n"
      "    key 0 axis 1 0 0 0\n    key 800 axis 1 0 0 120\n"
      "  scale keys\n"
      "    key 0 1 1 1\n    key 800 2 1 1\n",
      &record, &error);
  return bake::BuildAnimation(record);
}

class AnimationCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPrintSink(Quiet);
    const std::string dir = ss_test::TempDir("animcache");
    bake::PackWriter pack;
    pack.Add("wave", WaveEntry());                                   // 1
    pack.Add("step", MovingJoint({0, 80}, {0, 0, 0, 1, 0, 0}));      // 2
    pack.Add("WAVE", WaveEntry());                                   // 3: the same interned name as 1
    pack.Add("broken", std::string("\x05\x00\x01", 3));              // 4
    pack.Add("", MovingJoint({0, 80}, {0, 0, 0, 1, 0, 0}));          // 5: unnamed
    // The pack must be on disk before the bundle folder is switched and Open looks for "anims" by
    // its relative name.
    ASSERT_TRUE(pack.WriteTo(dir + "/anims"));
    m_previousBundle = host::BundleDir();
    host::SetBundleDir(dir);
    ASSERT_TRUE(m_pack.Open("anims"));
    AnimationCache::SetPack(&m_pack);
    // The read counter belongs to the cache, not to a test, and runs on from one test to the next.
    // Reads() therefore reports the difference from this starting value.
    m_reads = AnimationCache::EntryReadCount();
  }
  void TearDown() override {
    AnimationCache::Clear();
    // The cache holds only a pointer to m_pack, which dies with the fixture, so it has to be
    // dropped here.
    AnimationCache::SetPack(nullptr);
    if (!m_previousBundle.empty()) host::SetBundleDir(m_previousBundle);
    SetPrintSink(nullptr);
  }
  int Reads() const { return AnimationCache::EntryReadCount() - m_reads; }

  PackArchive m_pack;
  std::string m_previousBundle;
  int m_reads = 0;
};

TEST_F(AnimationCacheTest, ReadsEachEntryOnceByIndexOrByAnyCaseOfItsName) {
  Animation* byIndex = AnimationCache::GetByIndex(2);
  ASSERT_NE(byIndex, nullptr);
  EXPECT_STREQ(byIndex->GetName().c_str(), "step");
  EXPECT_EQ(AnimationCache::GetByIndex(2), byIndex);
  // The entry was loaded by index, yet the name finds it in another case without a second read:
  // both ways share one animation.
  EXPECT_EQ(AnimationCache::Get("STEP"), byIndex);
  EXPECT_EQ(Reads(), 1);
  EXPECT_EQ(byIndex->GetLength(), 80);
  // Pack indices start at 1 and the slot list is indexed directly, so asking for entry 2 makes
  // slots 0, 1 and 2.
  EXPECT_EQ(AnimationCache::IndexSlotCount(), 3u);
}

TEST_F(AnimationCacheTest, MissingUnnamedAndRefusedEntriesGiveNullAndCacheNothing) {
  ss_test::LogCapture log;
  EXPECT_EQ(AnimationCache::Get("run"), nullptr);
  EXPECT_EQ(AnimationCache::GetByIndex(9), nullptr);
  EXPECT_EQ(AnimationCache::GetByIndex(5), nullptr);
  EXPECT_EQ(AnimationCache::GetByIndex(-1), nullptr);
  EXPECT_EQ(AnimationCache::IndexSlotCount(), 0u) << "indices past the pack leave the list alone";
  EXPECT_EQ(AnimationCache::GetByIndex(4), nullptr) << "five joints in three bytes";
  EXPECT_EQ(AnimationCache::NameCount(), 0u);
  for (int frame = 0; frame < 50; ++frame) {
    EXPECT_EQ(AnimationCache::GetByIndex(4), nullptr);
    // The other spelling meets the same remembered refusal. Together with the first request that
    // makes 101 lookups, for one read and one log line.
    EXPECT_EQ(AnimationCache::Get("BROKEN"), nullptr);
  }
  EXPECT_EQ(Reads(), 1) << "a refused entry is remembered, not read on every lookup";
  EXPECT_EQ(log.Count({"anims", "\"broken\"", "damaged"}), 1) << log.All();
  // Another pack (here: the same file opened again) is read afresh.
  PackArchive again;
  ASSERT_TRUE(again.Open("anims"));
  // A refusal is remembered for the current pack only; setting another one forgets it, so the
  // broken entry costs a second read.
  AnimationCache::SetPack(&again);
  EXPECT_EQ(AnimationCache::GetByIndex(4), nullptr);
  EXPECT_EQ(Reads(), 2);
  // "again" is destroyed at the end of this test, so the cache must point back to the fixture's
  // pack first.
  AnimationCache::SetPack(&m_pack);
}

TEST_F(AnimationCacheTest, RemoveClearsEverySlotHoldingTheAnimation) {
  Animation* first = AnimationCache::GetByIndex(1);
  ASSERT_NE(first, nullptr);
  // Index 3 interns to a name that is already cached, so its slot receives the same pointer. Two
  // slots now refer to one object, which is why Remove cannot stop at the first.
  ASSERT_EQ(AnimationCache::GetByIndex(3), first) << "WAVE interns to the same name as wave";
  // Remove deletes the animation, so "first" must not be used after this.
  AnimationCache::Remove(first);
  EXPECT_EQ(AnimationCache::NameCount(), 0u);
  // Both slots were cleared: each index reads the pack again instead of handing out the
  // deleted animation.
  Animation* again = AnimationCache::GetByIndex(3);
  ASSERT_NE(again, nullptr);
  // One read came before Remove and one after it. Index 1 below then finds the new animation
  // through the shared name.
  EXPECT_EQ(Reads(), 2);
  EXPECT_EQ(again->GetJointCount(), 2);
  EXPECT_EQ(AnimationCache::GetByIndex(1), again);
  // An animation the cache never held is deleted all the same (ASan would report a leak).
  AnimationCache::Remove(new Animation);
  AnimationCache::Remove(nullptr);
}

TEST_F(AnimationCacheTest, ClearForgetsEverythingSoTheNextRequestReadsAgain) {
  ASSERT_NE(AnimationCache::GetByIndex(1), nullptr);
  ASSERT_NE(AnimationCache::GetByIndex(2), nullptr);
  AnimationCache::Clear();
  EXPECT_EQ(AnimationCache::NameCount(), 0u);
  EXPECT_EQ(AnimationCache::IndexSlotCount(), 0u);
  ASSERT_NE(AnimationCache::GetByIndex(2), nullptr);
  // Two reads before Clear and one after it. The pack itself stays set, so no new SetPack is
  // needed.
  EXPECT_EQ(Reads(), 3);
}

TEST_F(AnimationCacheTest, ReleasedKeysReloadAndSampleExactlyAsBefore) {
  Animation* anim = AnimationCache::Get("wave");
  ASSERT_NE(anim, nullptr);
  struct Sample {
    Vector3 position, scale;
    Quaternion r0, r1;
  };
  auto sampleAll = [anim]() {
    std::vector<Sample> out;
    // The times run from before the first key to past the last one at 800 ms. The step of 37 lands
    // mostly between keys, so interpolation is compared too.
    for (int32_t t = -40; t <= 900; t += 37) {
      Sample s;
      // Only keyed tracks are sampled, since constants would not show a lost key. The null cache
      // makes each search start afresh, so the second run cannot lean on the first.
      anim->SamplePosition(0, t, nullptr, &s.position);
      anim->SampleRotation(0, t, nullptr, &s.r0);
      anim->SampleRotation(1, t, nullptr, &s.r1);
      anim->SampleScale(1, t, nullptr, &s.scale);
      out.push_back(s);
    }
    return out;
  };
  const std::vector<Sample> before = sampleAll();
  const int32_t length = anim->GetLength();
  // Drops the keys of the cached animations but not the objects, so "anim" stays valid.
  AnimationCache::UnloadKeys();
  EXPECT_FALSE(anim->KeysLoaded());
  EXPECT_EQ(anim->GetLength(), length);
  EXPECT_EQ(anim->GetJointCount(), 2) << "names and headers stay";
  Vector3 untouched(9, 9, 9);
  EXPECT_EQ(anim->SamplePosition(0, 100, nullptr, &untouched), 0) << "no keys until reloaded";
  // Sampling does not bring keys back by itself; EnsureKeys has to fetch them from the pack first.
  ASSERT_TRUE(anim->EnsureKeys());
  const std::vector<Sample> after = sampleAll();
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(before[i].position, after[i].position) << i;
    EXPECT_EQ(before[i].scale, after[i].scale) << i;
    EXPECT_EQ(before[i].r0, after[i].r0) << i;
    EXPECT_EQ(before[i].r1, after[i].r1) << i;
  }
  EXPECT_EQ(Reads(), 1) << "key reloads are not entry reads";
  // Without its pack the keys cannot come back, and nothing breaks.
  anim->ReleaseKeys();
  AnimationCache::SetPack(nullptr);
  EXPECT_FALSE(anim->EnsureKeys());
  Vector3 lo, hi;
  anim->GetBounds(&lo, &hi);
  // Without keys no track widens the box, so it stays at the origin. The box from -1 to 1 is for
  // an animation without joints, and this one still has two.
  EXPECT_EQ(lo, Vector3(0, 0, 0));
}

}  // namespace
}  // namespace anim_test
