// Sound definitions over the real sound manager: loading the level record, delays, the distance
// limit, pitch randomisation, the two tracked places for looping positional sounds, the ring.
#include <gtest/gtest.h>

#include <cstring>

#include "SoundFixture.h"
#include "core/Random.h"
#include "game/application/SaveFiles.h"
#include "game/characters/MainCharacter.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "tools/bake/writers/LevelWriter.h"

using namespace sound_test;

namespace {

class SoundDefTest : public SoundMgrFixture {
 protected:
  // Volume is in percent, delay in milliseconds. Pitch randomisation is left as it was, so a test
  // that wants it sets it afterwards.
  void Define(SoundDef& def, int sound, bool loop, float attDist, float volume = 100.0f, int delay = 0) {
    def.m_sound = sound;
    def.m_loop = loop;
    def.m_attenuationDistance = attDist;
    def.m_volume = volume;
    def.m_delay = delay;
  }
};

TEST_F(SoundDefTest, TheLevelRecordRegistersAndLoads) {
  using namespace bake;
  LevelWriter writer;
  LevelWriterClass c;
  c.id = 19;
  c.name = "SoundDef";
  // A record's values are matched to these fields by position, so the lists below follow the same
  // order.
  c.Add("SoundFile", LevelType::kInt).Add("Loop", LevelType::kBool).Add("AttDist", LevelType::kFloat);
  c.Add("Volume", LevelType::kFloat).Add("RandomizePith", LevelType::kFloat).Add("Delay", LevelType::kInt);
  writer.AddClass(c);
  LevelWriterRecord full;
  full.id = 40;
  full.classId = 19;
  full.values = {LevelValue::Int(285), LevelValue::Bool(true), LevelValue::Float(12.5f),
                 LevelValue::Float(50.0f), LevelValue::Float(0.1f), LevelValue::Int(500)};
  writer.AddRecord(full);
  LevelWriterRecord sparse;
  sparse.id = 41;
  sparse.classId = 19;
  // Empty strings leave the five remaining fields without a value. They load as false and 0, so
  // the volume is 0 too and not full.
  sparse.values = {LevelValue::Int(7), std::string(), std::string(), std::string(), std::string(), std::string()};
  writer.AddRecord(sparse);
  std::string bytes, error;
  ASSERT_TRUE(writer.Build(bytes, error)) << error;
  LevelDataFile file;
  ASSERT_TRUE(file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));

  EXPECT_TRUE(LevelObjectFactory::IsRegistered(19));  // by InitEngine
  LevelFactoryContext context;
  LevelObjectFactory::Run(file, context);
  ObjectTable<SoundDef>* table = ObjectTable<SoundDef>::Get();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Count(), 2);
  const SoundDef* a = table->Find(40);
  EXPECT_EQ(a->m_sound, 285);
  EXPECT_TRUE(a->m_loop);
  EXPECT_FLOAT_EQ(a->m_attenuationDistance, 12.5f);
  EXPECT_FLOAT_EQ(a->m_volume, 50.0f);
  EXPECT_FLOAT_EQ(a->m_pitchRandomisation, 0.1f);
  EXPECT_EQ(a->m_delay, 500);
  EXPECT_EQ(a->m_slot, -1);
  const SoundDef* b = table->Find(41);
  EXPECT_EQ(b->m_sound, 7);
  EXPECT_FALSE(b->m_loop);
  EXPECT_EQ(b->m_volume, 0.0f);
  EXPECT_EQ(b->m_delay, 0);
}

TEST_F(SoundDefTest, ADelayStartsOnceOnTheRecordAndEveryTimeThroughTheRing) {
  SoundDef def;
  Define(def, kLong, false, 0.0f, 100.0f, 500);
  def.Play(nullptr);
  EXPECT_EQ(Voices(kLong), 0);
  // Twelve updates make 480 ms, just short of the 500 ms delay; the thirteenth passes it.
  for (int t = 0; t < 480; t += 40) def.Update(40, nullptr);
  EXPECT_EQ(Voices(kLong), 0);
  def.Update(40, nullptr);  // 520 ms
  EXPECT_EQ(Voices(kLong), 1);
  mgr->StopAll(0.0f);
  def.Play(nullptr);
  for (int t = 0; t < 1000; t += 40) def.Update(40, nullptr);
  EXPECT_EQ(Voices(kLong), 0);  // the record's delay has been used up

  SoundDefRing& ring = SoundDefRing::GetInstance();
  // The same definition, whose own delay is already spent, starts again when played through the
  // ring: thirteen updates make 520 ms.
  ring.Play(def, nullptr);
  for (int t = 0; t < 520; t += 40) ring.Update(40);
  EXPECT_EQ(Voices(kLong), 1);
}

TEST_F(SoundDefTest, NothingUpdatesWhileTheHeroIsDead) {
  MainCharacter hero;
  hero.m_dead = true;
  // The global points at a local object, so it must be cleared before the test returns. The checks
  // in between are EXPECTs, which do not return early.
  g_hero = &hero;
  SoundDef def;
  Define(def, kLong, false, 0.0f, 100.0f, 40);
  def.Play(nullptr);
  // 100 ms is more than the 40 ms delay, so only the dead hero keeps the sound from starting.
  def.Update(100, nullptr);
  EXPECT_EQ(Voices(kLong), 0);
  hero.m_dead = false;
  def.Update(100, nullptr);
  EXPECT_EQ(Voices(kLong), 1);
  g_hero = nullptr;
}

TEST_F(SoundDefTest, VolumeAndPitch) {
  mgr->SetGroupVolume(SoundMgr::kEffectsGroup, 0.8f);
  SoundDef def;
  Define(def, kLong, false, 0.0f, 50.0f);
  def.Play(nullptr);
  ASSERT_EQ(Voices(kLong), 1);
  // 50 percent of the definition times the group's 0.8 gives 0.4.
  EXPECT_FLOAT_EQ(SlotEmitter(0)->m_gainFade.to, 0.4f);
  EXPECT_EQ(SlotEmitter(0)->m_pitchFade.to, 1.0f);  // no randomisation: exactly 1
  EXPECT_EQ(def.m_slot, -1);                          // a one-shot is not followed
  mgr->StopAll(0.0f);
  Steps(1);

  def.m_pitchRandomisation = 0.1f;
  // A fixed seed makes the 200 pitches the same on each run, so the spread checks below cannot
  // fail by chance.
  Random::Seed(1234);
  // Both start outside the possible range, so the first pitch replaces them.
  float low = 2.0f, high = 0.0f;
  for (int i = 0; i < 200; ++i) {
    def.Play(nullptr);
    // Reading slot 0 relies on StopAll without a fade freeing it at once, so that each play lands
    // there again.
    const float pitch = SlotEmitter(0)->m_pitchFade.to;
    low = std::min(low, pitch);
    high = std::max(high, pitch);
    mgr->StopAll(0.0f);
  }
  EXPECT_GE(low, 0.9f - 1e-6f);
  EXPECT_LE(high, 1.1f + 1e-6f);
  // The bounds above would also hold for a constant pitch of 1; these two show that the values
  // really spread to both sides.
  EXPECT_LT(low, 0.95f);
  EXPECT_GT(high, 1.05f);
}

TEST_F(SoundDefTest, ApproximateDistance) {
  EXPECT_EQ(SoundDef::ApproxSqrt(16.0f), 4.0f);
  EXPECT_EQ(SoundDef::ApproxSqrt(1.0f), 1.0f);
  // The approximation is exact for the powers of four tested above and otherwise errs upwards, by
  // at most 6.2 percent here. For 8 the result must lie between about 2.97 and 3.00, where the
  // true root is 2.83.
  const float nine = SoundDef::ApproxSqrt(9.0f);
  EXPECT_GE(nine, 3.0f);
  EXPECT_LE(nine, 3.0f * 1.062f);
  const float eight = SoundDef::ApproxSqrt(8.0f);  // near twice a power of four: the worst case
  EXPECT_GT(eight, 2.8284f * 1.05f);
  EXPECT_LE(eight, 2.8284f * 1.062f);
}

TEST_F(SoundDefTest, ALoopingPositionalSoundStopsOutOfRangeAndRestartsWhenBack) {
  CameraAt(0.0f, 0.0f, 0.0f);
  SoundDef def;
  Define(def, kMono, true, 10.0f);
  const float near[3] = {4.0f, 0.0f, 0.0f};
  def.Play(near);
  ASSERT_GE(def.m_slot, 0);
  EXPECT_TRUE(def.IsPlaying());
  Steps(3);
  // The sound at x = 4 is now 24 away with a limit of 10. Update stops it but the definition stays
  // started, which is why it can come back below.
  CameraAt(-20.0f, 0.0f, 0.0f);
  def.Update(40, near);
  EXPECT_EQ(def.m_slot, -1);
  EXPECT_EQ(Voices(kMono), 0);
  def.Update(40, near);  // still out of range: stays silent
  EXPECT_EQ(Voices(kMono), 0);
  CameraAt(0.0f, 0.0f, 0.0f);
  const float moved[3] = {0.0f, 4.0f, 0.0f};
  // The restart uses the position passed to this update, not the one given to Play, in both the
  // definition and the emitter.
  def.Update(40, moved);
  ASSERT_GE(def.m_slot, 0);
  EXPECT_EQ(def.m_position[1], 4.0f);
  EXPECT_EQ(SlotEmitter(def.m_slot)->m_position[1], 4.0f);

  // A positional definition out of range at Play does not start.
  SoundDef far;
  Define(far, kMono, false, 10.0f);
  const float distant[3] = {64.0f, 0.0f, 0.0f};
  far.Play(distant);
  // The one voice is the first definition's; the one 64 away added none.
  EXPECT_EQ(Voices(kMono), 1);
}

TEST_F(SoundDefTest, TwoTrackedPlacesForLoopingPositionalSounds) {
  CameraAt(0.0f, 0.0f, 0.0f);
  const float at2[3] = {2.0f, 0.0f, 0.0f}, at4[3] = {4.0f, 0.0f, 0.0f};
  const float at3[3] = {3.0f, 0.0f, 0.0f}, at8[3] = {8.0f, 0.0f, 0.0f};
  // One-shots leave their place at once, so any number of them start.
  SoundDef shot;
  Define(shot, kShort, false, 10.0f);
  for (int i = 0; i < 4; ++i) shot.Play(at8);
  EXPECT_EQ(Voices(kShort), 4);
  EXPECT_EQ(SoundDef::GetTrackedSound(0), &shot);

  SoundDef a, b, c, d;
  // Four looping definitions compete for two places. Their distances of 2, 4, 8 and 3 for a, b, d
  // and c decide who is heard.
  for (SoundDef* def : {&a, &b, &c, &d}) Define(*def, kMono, true, 10.0f);
  a.Play(at2);  // the one-shot's place counts as free
  b.Play(at4);
  EXPECT_EQ(SoundDef::GetTrackedSound(0), &a);
  EXPECT_EQ(SoundDef::GetTrackedSound(1), &b);
  const int bSlot = b.m_slot;
  d.Play(at8);  // less close than both: silent
  EXPECT_EQ(d.m_slot, -1);
  c.Play(at3);  // closer than b (place 1), not than a (place 0)
  EXPECT_EQ(SoundDef::GetTrackedSound(0), &a);
  EXPECT_EQ(SoundDef::GetTrackedSound(1), &c);
  EXPECT_EQ(b.m_slot, -1);
  // The slot b gave up may already have been handed to c, so either outcome counts as b being
  // stopped.
  EXPECT_TRUE(c.m_slot == bSlot || !mgr->GetSlot(bSlot).active);  // b was stopped with a short fade
  EXPECT_EQ(Voices(kMono), 2);

  SoundDef::ClearTrackedSounds();
  EXPECT_EQ(SoundDef::GetTrackedSound(0), nullptr);
}

TEST_F(SoundDefTest, TheRingOf15ReusesItsOldestSlot) {
  SoundDef def;
  // Looping, so no voice ends by itself and the counts below stay exact.
  Define(def, kLong, true, 0.0f);
  SoundDefRing& ring = SoundDefRing::GetInstance();
  // Fifteen plays fill indices 0 to 14 and bring the next index back to 0.
  for (int i = 0; i < 15; ++i) ring.Play(def, nullptr);
  EXPECT_EQ(ring.GetNext(), 0);
  const int firstSlot = ring.At(0).m_slot;
  ASSERT_GE(firstSlot, 0);
  ring.Play(def, nullptr);  // the 16th reuses slot 0, and the sound slot 0 started plays on
  EXPECT_EQ(ring.GetNext(), 1);
  EXPECT_NE(ring.At(0).m_slot, firstSlot);
  EXPECT_TRUE(mgr->IsPlaying(firstSlot));
  EXPECT_EQ(Voices(kLong), 16);
  // Stopping by definition stops every voice of the sound, also those started elsewhere.
  mgr->Play(kLong, 2, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  // Seventeen voices go: fifteen held by ring copies, the one whose copy was overwritten, and the
  // one played directly on the manager. The last two are reachable only by their sound number.
  ring.Stop(def, 0.0f);
  EXPECT_EQ(Voices(kLong), 0);
  ring.Reset();
  EXPECT_EQ(ring.GetNext(), 0);
}

}  // namespace
