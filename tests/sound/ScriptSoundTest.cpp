// The level script's sound functions on a real sound manager: a non-looping definition played
// twice overlaps on two ring copies, a looping one restarts; a fade is heard as a fade; stopping
// everything spares the music; the sound switch; references that name nothing.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "SoundFixture.h"
#include "core/Platform.h"
#include "game/script/ScriptBindings.h"
#include "game/script/ScriptHost.h"

using namespace sound_test;

namespace {

// Kept in a static so the print sink, a lambda that captures nothing, can reach it. The list
// outlives each test, so SetUp empties it, and a test that counts lines clears it again just
// before the call it is about.
std::vector<std::string>& Printed() {
  static std::vector<std::string> lines;
  return lines;
}

constexpr int kEffectId = 10;  // non-looping, the 2 s ramp
constexpr int kDroneId = 11;   // looping, the steady mono sound

class ScriptSoundTest : public SoundMgrFixture {
 protected:
  void SetUp() override {
    SoundMgrFixture::SetUp();
    auto* effect = new SoundDef;
    effect->m_sound = kLong;
    effect->m_volume = 100.0f;
    auto* drone = new SoundDef;
    drone->m_sound = kMono;
    drone->m_loop = true;
    drone->m_volume = 100.0f;
    ObjectTable<SoundDef>* table = ObjectTable<SoundDef>::GetOrCreate();
    ASSERT_TRUE(table->Add(effect, kEffectId));
    ASSERT_TRUE(table->Add(drone, kDroneId));
    // The table's own record, kept so a test can ask it whether it plays: a looping definition is
    // followed on the record itself, not on a copy.
    m_drone = drone;
    RegisterScriptBindings(&m_host);
    Printed().clear();
    SetPrintSink([](const char* text, bool) { Printed().push_back(text); });
  }
  void TearDown() override {
    // The sink goes first, so nothing printed while the sound manager is torn down lands in the
    // list.
    SetPrintSink(nullptr);
    SoundMgrFixture::TearDown();
  }
  // A fatal assertion here returns only from Run: the test is marked failed, but its remaining
  // lines still execute.
  void Run(const std::string& code) { ASSERT_TRUE(m_host.RunString(code.c_str())) << code; }
  // The script's form of a reference: the id times 16, with 1 in the low four bits. Id 10 becomes
  // 161 and id 11 becomes 177.
  static std::string Ref(int id) { return std::to_string(id * 16 + 1); }
  // The loudest sample of each of n 40 ms steps.
  std::vector<int> StepPeaks(int n) {
    std::vector<int> peaks;
    for (int i = 0; i < n; ++i) {
      mgr->Update(40);
      // 1280 frames are 40 ms at 32000 Hz, so the audio rendered keeps pace with the time given to
      // Update.
      peaks.push_back(Peak(Render(1280)));
    }
    return peaks;
  }

  ScriptHost m_host;
  SoundDef* m_drone = nullptr;
};

TEST_F(ScriptSoundTest, ANonLoopingSoundPlayedTwiceOverlapsOnTwoRingCopiesALoopingOneRestarts) {
  SoundDefRing& ring = SoundDefRing::GetInstance();
  // The ring is one shared instance; the exact indices below hold only because the fixture's
  // TearDown resets it.
  ASSERT_EQ(ring.GetNext(), 0);
  Run("PlaySound(" + Ref(kEffectId) + ") PlaySound(" + Ref(kEffectId) + ")");
  EXPECT_EQ(ring.GetNext(), 2);
  EXPECT_EQ(ring.At(0).m_sound, kLong);
  EXPECT_EQ(ring.At(1).m_sound, kLong);
  EXPECT_EQ(Voices(kLong), 2) << "two copies heard at once";
  Run("StopSound(" + Ref(kEffectId) + ")");
  EXPECT_EQ(Voices(kLong), 0);

  Run("PlaySound(" + Ref(kDroneId) + ") PlaySound(" + Ref(kDroneId) + ")");
  EXPECT_EQ(ring.GetNext(), 2) << "a looping definition plays on its own record";
  EXPECT_EQ(Voices(kMono), 1) << "the second play restarted the one sound";
  EXPECT_TRUE(m_drone->IsPlaying());
  Run("StopSound(" + Ref(kDroneId) + ")");
  EXPECT_EQ(Voices(kMono), 0);
  EXPECT_FALSE(m_drone->IsPlaying());
}

TEST_F(ScriptSoundTest, StopSoundFadeIsHeardFadingOverItsTimeAndStopSoundCutsAtOnce) {
  Run("PlaySound(" + Ref(kDroneId) + ")");
  const std::vector<int> steady = StepPeaks(3);
  ASSERT_GT(steady.back(), 4000);
  // Sixteen steps of 40 ms make 640 ms, past the end of the fade, so the last step has to be
  // silent. The fractional time must be accepted too.
  Run("StopSoundFade(" + Ref(kDroneId) + ", 500.9)");
  const std::vector<int> fading = StepPeaks(16);
  // Quieter step by step over the half second, never louder, then silence.
  for (size_t i = 1; i < fading.size(); ++i) EXPECT_LE(fading[i], fading[i - 1] + 1) << i;
  // Step 4 covers 160 to 200 ms. A straight-line fade would stand at about 68 to 60 percent there,
  // well inside the bounds of 25 and 90 percent.
  EXPECT_GT(fading[4], steady.back() / 4) << "still heard 200 ms into the fade";
  EXPECT_LT(fading[4], steady.back() * 9 / 10) << "but already quieter";
  EXPECT_EQ(fading.back(), 0) << "silent after the fade";

  // Played again after the fade, the same record must be back at full loudness and not keep the
  // faded gain.
  Run("PlaySound(" + Ref(kDroneId) + ")");
  ASSERT_GT(StepPeaks(2).back(), 4000);
  Run("StopSound(" + Ref(kDroneId) + ")");
  EXPECT_EQ(StepPeaks(1).back(), 0) << "no fade: silent at once";
}

TEST_F(ScriptSoundTest, StopAllSoundsStopsTheRingAndEveryEffectButNotTheMusic) {
  const int music = mgr->Play(kShort, SoundMgr::kMusicGroup, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  ASSERT_GE(music, 0);
  // This effect is started on the manager directly, so no ring copy or definition knows it;
  // StopAllSounds has to find it by other means than the ring.
  const int effect = mgr->Play(kMono, SoundMgr::kEffectsGroup, true, -1, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  ASSERT_GE(effect, 0);
  Run("PlaySound(" + Ref(kEffectId) + ") PlaySound(" + Ref(kEffectId) + ") StopAllSounds()");
  EXPECT_EQ(Voices(kLong), 0);
  EXPECT_FALSE(mgr->IsPlaying(effect));
  EXPECT_TRUE(mgr->IsPlaying(music));
}

TEST_F(ScriptSoundTest, DisabledSoundsPlayNothingUntilEnabled) {
  Run("DisableSounds() PlaySound(" + Ref(kEffectId) + ")");
  EXPECT_FALSE(mgr->IsEnabled());
  EXPECT_EQ(Voices(kLong), 0);
  // One voice, not two: the play requested while sounds were off is dropped, not kept for later.
  Run("EnableSounds() PlaySound(" + Ref(kEffectId) + ")");
  EXPECT_EQ(Voices(kLong), 1);
}

TEST_F(ScriptSoundTest, AReferenceThatNamesNoDefinitionOrEmitterPlaysNothingAndSaysSo) {
  // In turn: an id that is not registered; 4294967281, which is -1 * 16 + 1 as an unsigned 32-bit
  // number; 177 + 2, whose low bits are 3 instead of 1; a definition where an emitter is wanted;
  // and no argument.
  const std::string calls[] = {"PlaySound(12 * 16 + 1)", "PlayPositionalSound(-1, 4294967281)",
                               "StopSoundFade(" + Ref(kDroneId) + " + 2, 500)", "PlaySoundEntity(" + Ref(kDroneId) + ")",
                               "StopSoundEntity()"};
  for (const std::string& call : calls) {
    Printed().clear();
    // Run asserts that the script succeeds, so a bad reference is reported by one printed line and
    // does not raise a Lua error.
    Run(call);
    ASSERT_EQ(Printed().size(), 1u) << call;
    EXPECT_NE(Printed()[0].find("names no sound"), std::string::npos) << Printed()[0];
  }
  // A word or a table is no reference at all: the argument's type is what the line names.
  for (const std::string& call : {std::string("PlaySound('loud')"), std::string("StopSound({})")}) {
    Printed().clear();
    Run(call);
    ASSERT_EQ(Printed().size(), 1u) << call;
    EXPECT_NE(Printed()[0].find("argument 1 is a "), std::string::npos) << Printed()[0];
  }
  // A definition but nothing to play it at.
  Printed().clear();
  Run("PlayPositionalSound(" + Ref(kEffectId) + ", 99 * 16 + 1)");
  ASSERT_EQ(Printed().size(), 1u);
  EXPECT_NE(Printed()[0].find("PlayPositionalSound: argument 2 names no object"), std::string::npos);
  EXPECT_EQ(Voices(kLong), 0);
  EXPECT_EQ(Voices(kMono), 0);
}

}  // namespace
