// The play loop end to end on both OpenGL ES versions: demo level 1 played headless from the demo's
// touch scripts. The pause control opens the pause menu, the sound settings lower the music (heard
// in the recording, written to "savesettings" and applied again by the next run), "Resume" goes
// back to play; "Quit" with "No" and then "Yes" leaves for the main-menu level.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Surface.h"
#include "support/DemoBundle.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";
const std::string kTouches = std::string(SS_SOURCE_DIR) + "/assets/demo/touches/";


std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-bit samples of a WAV file's data chunk (all channels interleaved), and its layout.
struct Wav {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};
bool ReadWav(const std::string& path, Wav* wav) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    const std::string id = bytes.substr(at, 4);
    if (id == "fmt " && at + 24 <= bytes.size()) {
      uint16_t channels = 0;
      uint32_t rate = 0;
      std::memcpy(&channels, bytes.data() + at + 10, 2);
      std::memcpy(&rate, bytes.data() + at + 12, 4);
      wav->channels = channels;
      wav->rate = static_cast<int>(rate);
    } else if (id == "data") {
      const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
      wav->samples.resize(n);
      std::memcpy(wav->samples.data(), bytes.data() + at + 8, n * 2);
      return wav->rate > 0 && wav->channels > 0;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}
// Root mean square of the samples from `fromMs` for `ms`.
double Rms(const Wav& wav, int fromMs, int ms) {
  const size_t first = static_cast<size_t>(fromMs) * wav.rate / 1000 * wav.channels;
  const size_t count = static_cast<size_t>(ms) * wav.rate / 1000 * wav.channels;
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = first; i < first + count && i < wav.samples.size(); ++i, ++n) sum += double(wav.samples[i]) * wav.samples[i];
  return n ? std::sqrt(sum / n) : 0.0;
}

// The menus' panel frame is gold: strong red and green, little blue.
bool IsGold(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) > 150 && (rgb & 0xFF) < 140; }

// The music volume "savesettings" holds (version, rotation byte, then the two volumes).
float SavedMusicVolume(const std::string& documents) {
  const std::string bytes = ReadFile(documents + "/savesettings");
  float volume = -1.0f;
  if (bytes.size() >= 9) std::memcpy(&volume, bytes.data() + 5, 4);
  return volume;
}

class PlayLoopRunTest : public ::testing::TestWithParam<int> {
 protected:
  std::string Command(const std::string& dir, const std::string& touches, int frames) const {
    std::string command = "env LANGUAGE=en " + kProgram + " --headless --level 1 --frames " + std::to_string(frames) +
                          " --gles " + std::to_string(GetParam()) + " --bundle " + ss_test::DemoBundle() +
                          " --documents " + dir + "/docs --screenshot-every 5 " + dir + "/shots --audio-out " + dir +
                          "/out.wav";
    if (!touches.empty()) command += " --touches " + (touches[0] == '/' ? touches : kTouches + touches);
    return command;
  }
};

TEST_P(PlayLoopRunTest, PauseMenuSoundSettingsLowerTheMusicForGood) {
  const ss_test::ScopedTempDir temp("playloop");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const std::string command = Command(dir, "pause-settings.txt", 575);
  ASSERT_EQ(ss_test::RunQuiet(command), 0) << command;
  // The pause control once the level's opening cinematic is over. Frame 410 (16.4 s): the pause
  // menu; frame 465 (18.6 s): the sound settings, the music knob dragged down; frame 575: play
  // again, no panel.
  EXPECT_TRUE(IsGold(ss_test::PixelAt(ss_test::ShotPath(dir + "/shots", 410), 91, 150))) << "the pause menu's panel";
  EXPECT_TRUE(IsGold(ss_test::PixelAt(ss_test::ShotPath(dir + "/shots", 465), 91, 150))) << "the sound settings' panel";
  EXPECT_FALSE(IsGold(ss_test::PixelAt(ss_test::ShotPath(dir + "/shots", 575), 91, 150))) << "back in play";
  EXPECT_NEAR(SavedMusicVolume(dir + "/docs"), 0.2f, 0.011f);
  Wav wav;
  ASSERT_TRUE(ReadWav(dir + "/out.wav", &wav));
  const double before = Rms(wav, 10000, 1000);
  const double paused = Rms(wav, 17000, 800);
  const double after = Rms(wav, 21000, 1500);
  ASSERT_GT(before, 1000.0) << "the level's music plays";
  EXPECT_LT(paused, before * 0.01) << "the pause menu silences the game";
  EXPECT_LT(after, before * 0.4) << "the music plays on at a fifth of its volume";
  EXPECT_GT(after, before * 0.1);

  // A new run reads the settings: the music starts at the saved volume.
  std::ofstream(dir + "/tap.txt") << "9000 1 began 240 160\n9100 1 ended 240 160\n";
  const std::string again = Command(dir, dir + "/tap.txt", 280);
  ASSERT_EQ(ss_test::RunQuiet(again), 0) << again;
  Wav second;
  ASSERT_TRUE(ReadWav(dir + "/out.wav", &second));
  const double restarted = Rms(second, 10000, 1000);
  EXPECT_LT(restarted, before * 0.4);
  EXPECT_GT(restarted, before * 0.1);
}

TEST_P(PlayLoopRunTest, QuitThroughTheDialogReachesTheMenuLevel) {
  const ss_test::ScopedTempDir temp("playloop");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const std::string command = Command(dir, "pause-quit.txt", 600);
  ASSERT_EQ(ss_test::RunQuiet(command), 0) << command;
  // Frame 445 (17.8 s): the dialog; frame 480 (19.2 s): the pause menu again after "No"; frame
  // 600: the menu level's loading screen after "Yes".
  EXPECT_TRUE(IsGold(ss_test::PixelAt(ss_test::ShotPath(dir + "/shots", 445), 91, 150))) << "the quit dialog";
  EXPECT_TRUE(IsGold(ss_test::PixelAt(ss_test::ShotPath(dir + "/shots", 480), 91, 150))) << "back on the pause menu after No";
  EXPECT_FALSE(IsGold(ss_test::PixelAt(ss_test::ShotPath(dir + "/shots", 600), 91, 150))) << "the menu level's loading screen";
}

INSTANTIATE_TEST_SUITE_P(BothVersions, PlayLoopRunTest, ::testing::Values(2, 1));

}  // namespace
