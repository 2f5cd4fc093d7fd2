// The demo bundle's sounds as the baker makes them, played by the showcase through the sound
// manager and recorded the way a headless run records: the WAV must not be silence.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "SoundFixture.h"
#include "support/SoundShowcase.h"
#include "host/audio/HeadlessAudio.h"
#include "support/TempDir.h"

using namespace sound_test;

namespace {

// Returns the baker's exit code, or -1 if it did not exit normally, such as when a signal ended
// it. Its output is discarded, so a failure shows only as a nonzero result.
int RunBakeDemo(const std::string& out) {
  const std::string cmd = std::string(SS_BINARY_DIR) + "/bake demo '" + SS_SOURCE_DIR + "/assets/demo' '" + out +
                          "' >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Built on EngineTest directly, so no sound manager exists until a test asks for one; the second
// test depends on that.
class ShowcaseTest : public EngineTest {
 protected:
  void TearDown() override {
    // The manager goes before EngineTest::TearDown destroys the engine it plays through. Kind 19
    // is the registration made by InitEngine.
    SoundMgr::DestroyInstance();
    CameraMgr::DestroyInstance();
    LevelObjectFactory::UnregisterKind(19);
    host::SetBundleDir(m_oldBundle);
    EngineTest::TearDown();
  }
  // Read when the fixture is constructed, before a test body can change the directory.
  std::string m_oldBundle = host::BundleDir();
};

TEST_F(ShowcaseTest, TheDemoBundleIsHeardAndAHeadlessRecordingIsNotSilence) {
  const ss_test::ScopedTempDir temp("sound_showcase");
  const std::string dir = temp.Path() + "/bundle";
  ASSERT_EQ(RunBakeDemo(dir), 0);
  host::SetBundleDir(dir);
  SoundMgr* mgr = SoundMgr::GetInstance();
  ASSERT_TRUE(mgr->InitEngine());
  for (int n : {1, 200, 280, 281, 285, 286, 298}) EXPECT_TRUE(mgr->IsLoaded(n)) << n;

  // A headless run: two frames unrecorded, then 4 s of 40 ms frames into the WAV.
  SoundShowcase showcase;
  const std::string wav = dir + "/showcase.wav";
  for (int frame = 0; frame < 102; ++frame) {
    if (frame == 2) {
      ASSERT_TRUE(host::HeadlessAudio::OpenRecording(wav));
    }
    mgr->Update(40);
    showcase.Step(40);
    ASSERT_TRUE(host::HeadlessAudio::RenderFrame(40));
  }
  // Only the 100 frames after OpenRecording count, 128000 sample frames in all; the two rendered
  // before it do not.
  EXPECT_EQ(host::HeadlessAudio::FramesRendered(), 100 * 1280);
  ASSERT_TRUE(host::HeadlessAudio::CloseRecording());
  // Closing when no recording is open also reports success.
  EXPECT_TRUE(host::HeadlessAudio::CloseRecording());
  EXPECT_GE(showcase.GetMusicSlot(), 0);
  EXPECT_GE(showcase.GetEffectsPlayed(), 2);

  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A 44-byte header, then 128000 frames of two 16-bit samples: 512044 bytes.
  ASSERT_EQ(bytes.size(), 44u + 100u * 1280u * 4u);
  int peak = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first. Each byte is made unsigned before joining, or a low byte of 0x80
    // and above would sign-extend over the high one.
    const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  EXPECT_GT(peak, 4000);
  showcase.Stop();
  EXPECT_EQ(showcase.GetMusicSlot(), -1);
}

TEST_F(ShowcaseTest, WithoutASoundManagerTheShowcaseDoesNothing) {
  SoundShowcase showcase;
  showcase.Step(40);
  EXPECT_EQ(showcase.GetMusicSlot(), -1);
  // PeekInstance does not create the manager, so this shows that Step did not create one either.
  EXPECT_EQ(SoundMgr::PeekInstance(), nullptr);
}

}  // namespace
