// The level settings' music: the normal and combat tracks switched with 3-second fades when the
// blob system gains or loses its members, the keep-alive, the script's track switches, pausing
// for checkpoints and Begin; heard through the pull audio output.
#include <gtest/gtest.h>

#include "core/Stream.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/level/LevelSettings.h"
#include "sound/SoundFixture.h"
#include "tests/environment/EnvironmentFixture.h"

namespace environment_test {
namespace {

// Drives the level settings' music with a hero, one NPC and the sound manager, and judges it by
// voices, pause flags and rendered peaks. Enabling the NPC gives the blob system a member in its
// Update, the settings' Update then swaps the paused track, and the sound manager's Update moves
// the fades on. The step helpers keep that order so that a change is heard within the same step.
// The two sounds differ enough in peak to tell which one is playing.
constexpr int kNormalSound = sound_test::kLong;  // stereo ramp, peak above 20000
constexpr int kCombatSound = sound_test::kMono;  // constant 12000, centred: about 8400 a channel
// A 40 ms window of the normal track peaks above this; the combat track alone stays below.
constexpr int kNormalPeak = 13000;
// A peak inside this band means the combat track at full volume with nothing of the normal track
// mixed in.
constexpr int kCombatPeakLow = 8000;
constexpr int kCombatPeakHigh = 9000;

// SetUp defines sounds for ids 4 and 5, so the second record's track 99 finds none.
const char* kSettingsSource = R"(
class 25 LevelSettings
  int NormalTrack
  int CombatTrack
end
object 1 LevelSettings "Settings"
  NormalTrack 4
  CombatTrack 5
end
object 2 LevelSettings "NoCombat"
  NormalTrack 4
  CombatTrack 99
end
)";

class LevelSettingsMusicTest : public sound_test::SoundMgrFixture {
 protected:
  void SetUp() override {
    SoundMgrFixture::SetUp();
    AddSound(4, kNormalSound);
    AddSound(5, kCombatSound);
    // The source has no NPC record, so a bare one is made here. The NPC is loaded, given its
    // definition and listed before the blob system is set up with the list.
    m_npcNode.m_classId = 88;
    m_npcNode.m_id = 50;
    m_npc.Load(&m_npcNode);
    m_npc.ApplyDefinition(&m_npcDef);  // the default definition: a fighting brain
    CharacterList.push_back(&m_npc);
    BlobSystem::Get()->Init(&m_hero, CharacterList);
  }
  void TearDown() override {
    // The character list points at m_npc, a member of this fixture, so it is emptied before the
    // members go.
    ClearLevelLists();
    BlobSystem::Destroy();
    SoundMgrFixture::TearDown();
  }
  static void AddSound(int32_t id, int sound) {
    SoundDef* def = new SoundDef();
    def->m_sound = sound;
    // Looping keeps a track sounding through the seconds of steps a test runs.
    def->m_loop = true;
    ObjectTable<SoundDef>::GetOrCreate()->Add(def, id);
  }
  // Starts the settings as a fresh level does: Start, Reset, Begin.
  void Begin(LevelSettings& settings, int32_t record = 1) {
    settings.Load(m_level.Record(record));
    settings.Start();
    settings.Reset();
    settings.Begin();
  }
  // One level step: the blob system, then the settings, then 40 ms of sound.
  void LevelStep(LevelSettings& settings, int n = 1) {
    for (int i = 0; i < n; ++i) {
      BlobSystem::Get()->Update(40);
      settings.Update(40);
      Steps(1);
    }
  }
  // Updates in the same order as LevelStep but renders the window itself, so the first step of a
  // change can be measured; LevelStep would already have used that sound up.
  int PeakOfNextStep(LevelSettings& settings) {
    BlobSystem::Get()->Update(40);
    settings.Update(40);
    mgr->Update(40);
    return sound_test::Peak(sound_test::Render(1280));
  }
  bool Paused(int voice) { return mgr->GetSlot(voice).paused; }

  SourceLevel m_level{kSettingsSource};
  MainCharacter m_hero;
  // Declared before m_npc, so the definition outlives the NPC it is applied to.
  CharacterDef m_npcDef{CharacterDef::kNPCDefType};
  Npc m_npc;
  LevelNode m_npcNode;
};

TEST_F(LevelSettingsMusicTest, CombatSwitchesTracksWithFadesAndBack) {
  LevelSettings settings(nullptr);
  // Disabled before Begin, so the blob system has no member and the level opens without a fight.
  m_npc.SetEnabled(false);
  Begin(settings);
  ASSERT_EQ(settings.GetMusicState(), LevelSettings::kMusicPlaying);
  const int normal = settings.GetVoice(LevelSettings::kNormalTrack);
  ASSERT_GE(normal, 0);
  EXPECT_EQ(mgr->GetSlot(normal).sound, kNormalSound);
  LevelStep(settings, 10);
  EXPECT_GT(sound_test::Peak(sound_test::Render(1280)), kNormalPeak) << "the normal track plays";

  // The first member: the normal track fades out paused, the combat track fades in.
  m_npc.SetEnabled(true);
  // One step is enough to notice the member, but it is only 40 of the fade's 3000 ms, so the peak
  // has hardly dropped.
  const int firstPeak = PeakOfNextStep(settings);
  EXPECT_TRUE(settings.IsCombat());
  const int combat = settings.GetVoice(LevelSettings::kCombatTrack);
  ASSERT_GE(combat, 0);
  EXPECT_EQ(mgr->GetSlot(combat).sound, kCombatSound);
  // The flag is set when the fade starts, while the voice can still be heard.
  EXPECT_TRUE(Paused(normal));
  EXPECT_FALSE(Paused(combat));
  EXPECT_GT(firstPeak, kNormalPeak) << "the normal track fades over 3 s, not at once";
  // 80 steps of 40 ms are 3200 ms, past the 3000 ms fade, so the normal track is silent by then.
  LevelStep(settings, 80);  // 3.2 s
  const int combatPeak = sound_test::Peak(sound_test::Render(1280));
  EXPECT_GT(combatPeak, kCombatPeakLow);
  EXPECT_LT(combatPeak, kCombatPeakHigh) << "only the combat track once the fades are over";

  // The member leaves: combat pauses, the normal track resumes where it was.
  m_npc.SetEnabled(false);
  LevelStep(settings, 1);
  EXPECT_FALSE(settings.IsCombat());
  EXPECT_EQ(settings.GetVoice(LevelSettings::kNormalTrack), normal) << "resumed, not restarted";
  EXPECT_FALSE(Paused(normal));
  EXPECT_TRUE(Paused(combat));
  LevelStep(settings, 80);
  EXPECT_GT(sound_test::Peak(sound_test::Render(1280)), kNormalPeak);
}

TEST_F(LevelSettingsMusicTest, WithoutBothTracksOrWithCombatDisabledFightingNeverSwitches) {
  LevelSettings unknownCombat(nullptr);
  Begin(unknownCombat, 2);
  EXPECT_EQ(unknownCombat.GetTrackSound(LevelSettings::kCombatTrack), nullptr);
  LevelStep(unknownCombat, 2);
  // The NPC is enabled throughout, but without a combat sound the fight is not even noted. Below,
  // where the sound exists and the track is merely disabled, IsCombat does become true.
  EXPECT_FALSE(unknownCombat.IsCombat());
  // Stops this object's track so that it does not sound on beside the second settings.
  unknownCombat.DisableTrack(LevelSettings::kNormalTrack, 0.0f);

  LevelSettings settings(nullptr);
  Begin(settings);
  settings.DisableTrack(LevelSettings::kCombatTrack, 0.0f);
  settings.EnableTrack(LevelSettings::kNormalTrack, 0.0f);
  // Read after the switches above, since enabling a track may give it another voice.
  const int normal = settings.GetVoice(LevelSettings::kNormalTrack);
  LevelStep(settings, 3);
  EXPECT_TRUE(settings.IsCombat()) << "the fight is noted";
  EXPECT_FALSE(Paused(normal)) << "but the normal track keeps playing";
  // A negative voice means the track has none: the disabled combat track was not started.
  EXPECT_LT(settings.GetVoice(LevelSettings::kCombatTrack), 0);
  // The keep-alive restarts a normal track that ended.
  mgr->Stop(normal, 0.0f);
  LevelStep(settings, 1);
  // Asked for again because the restarted track may sit in another slot.
  const int restarted = settings.GetVoice(LevelSettings::kNormalTrack);
  ASSERT_GE(restarted, 0);
  EXPECT_TRUE(mgr->IsPlaying(restarted));
}

TEST_F(LevelSettingsMusicTest, ScriptSwitchesAndMusicStates) {
  LevelSettings settings(nullptr);
  m_npc.SetEnabled(false);
  Begin(settings);
  // The voice is given up and the state changes at once, although the sound takes 2 s to fade.
  settings.DisableTrack(LevelSettings::kNormalTrack, 2.0f);
  EXPECT_EQ(settings.GetMusicState(), LevelSettings::kMusicStopped);
  EXPECT_LT(settings.GetVoice(LevelSettings::kNormalTrack), 0);
  EXPECT_FALSE(settings.IsTrackEnabled(LevelSettings::kNormalTrack));
  settings.EnableTrack(LevelSettings::kCombatTrack, 2.0f);
  EXPECT_EQ(settings.GetMusicState(), LevelSettings::kMusicPlaying);
  const int combat = settings.GetVoice(LevelSettings::kCombatTrack);
  ASSERT_GE(combat, 0);
  LevelStep(settings, 3);
  EXPECT_EQ(settings.GetVoice(LevelSettings::kCombatTrack), combat) << "the keep-alive leaves a playing track";
  EXPECT_LT(settings.GetVoice(LevelSettings::kNormalTrack), 0) << "a disabled track is not restarted";
  // Fading in over 2 s: quiet first, full later.
  EXPECT_LT(sound_test::Peak(sound_test::Render(1280)), 3000);
  // 60 more steps are 2400 ms, past the end of the 2 s fade.
  LevelStep(settings, 60);
  const int full = sound_test::Peak(sound_test::Render(1280));
  EXPECT_GT(full, kCombatPeakLow);
  EXPECT_LT(full, kCombatPeakHigh);

  settings.PauseMusic(0.0f);
  EXPECT_EQ(settings.GetMusicState(), LevelSettings::kMusicPaused);
  settings.StopTrack(7, 0.0f);
  EXPECT_EQ(settings.GetMusicState(), LevelSettings::kMusicStopped) << "another track only changes the state";
  EXPECT_EQ(settings.GetVoice(LevelSettings::kCombatTrack), combat);
}

TEST_F(LevelSettingsMusicTest, CheckpointWhilePausedRestoresPaused) {
  LevelSettings saved(nullptr);
  m_npc.SetEnabled(false);
  Begin(saved);
  saved.PauseMusic(0.0f);
  MemoryStream stream;
  stream.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(saved.SaveState(stream));
  // Stopped after saving, so the voice found below belongs to the restored settings.
  saved.StopTrack(LevelSettings::kNormalTrack, 0.0f);

  LevelSettings restored(nullptr);
  restored.Load(m_level.Record(1));
  restored.Start();
  // Writing left the position at the end, so the stream is rewound before it is read.
  stream.Seek(0, kSeekSet);
  // Loaded between Start and Begin: the paused state is back before a voice exists, and Begin then
  // acts on it.
  ASSERT_TRUE(restored.LoadState(stream));
  EXPECT_EQ(restored.GetMusicState(), LevelSettings::kMusicPaused);
  restored.Begin();
  const int voice = restored.GetVoice(LevelSettings::kNormalTrack);
  ASSERT_GE(voice, 0);
  EXPECT_TRUE(Paused(voice)) << "Begin plays and at once pauses the current track";
  EXPECT_EQ(restored.GetMusicState(), LevelSettings::kMusicPaused);

  // A cut-short state applies nothing.
  MemoryStream shortStream;
  shortStream.Open(MemoryStream::kModeWrite, 0, nullptr);
  // One byte is less than a whole state, so loading must fail and leave the stopped state from
  // Start, not a half-read mixture.
  const uint8_t enabled = 1;
  shortStream.Write(&enabled, 1);
  shortStream.Seek(0, kSeekSet);
  LevelSettings other(nullptr);
  other.Load(m_level.Record(1));
  other.Start();
  EXPECT_FALSE(other.LoadState(shortStream));
  EXPECT_EQ(other.GetMusicState(), LevelSettings::kMusicStopped);
}

}  // namespace
}  // namespace environment_test
