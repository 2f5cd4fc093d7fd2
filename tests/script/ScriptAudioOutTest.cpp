// The game run headless on a copy of the demo bundle whose level 1 is a small level: its start
// script plays the steady drone, waits and stops it with StopSoundFade (drone, 500). The
// recording that --audio-out writes holds the drone, then its fade over half a second, then
// silence.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {

const char* kDroneLevel = R"(
class 19 SoundDef
  int SoundFile
  bool Loop
  float Volume
end
class 25 LevelSettings
  int MCnumWeaponSetsAvailable
  int InitialScript
end
class 60 ScriptObject
  text OnEnter
end
object 1 LevelSettings "Settings"
  MCnumWeaponSetsAvailable 1
  InitialScript 9
end
object 5 SoundDef "Drone"
  SoundFile 5
  Loop true
  Volume 100
end
object 9 ScriptObject "Start"
  OnEnter "function Start_OnEnter() PlaySound(5 * 16 + 1) Wait(1000) StopSoundFade(5 * 16 + 1, 500) end"
end
)";

int RunCommand(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The loudest sample of every 40 ms (1280 stereo frames at 32000 Hz) of a 16-bit stereo WAV.
std::vector<int> StepPeaks(const std::string& bytes) {
  std::vector<int> peaks;
  const size_t step = 1280 * 4;
  for (size_t at = 44; at + step <= bytes.size(); at += step) {
    int peak = 0;
    for (size_t i = at; i < at + step; i += 2) {
      const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
      peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    peaks.push_back(peak);
  }
  return peaks;
}

TEST(ScriptAudioOutTest, StopSoundFadeIsHeardFadingInTheRecording) {
  const std::string& demo = ss_test::DemoBundle();
  ASSERT_FALSE(demo.empty()) << "bake demo failed";
  const ss_test::ScopedTempDir temp("script_audio_out");
  const std::string dir = temp.Path(), bundle = dir + "/bundle";
  std::filesystem::copy(demo, bundle, std::filesystem::copy_options::recursive);
  std::ofstream(dir + "/drone.txt") << kDroneLevel;
  const std::string bin = SS_BINARY_DIR;
  ASSERT_EQ(RunCommand(bin + "/bake level '" + dir + "/drone.txt' '" + dir + "/level.btessa'"), 0);
  ASSERT_EQ(RunCommand(bin + "/bake pack '" + bundle + "/tess' 'level1.btessa=" + dir + "/level.btessa'"), 0);
  std::filesystem::copy_file(bundle + "/tess", bundle + "/tess@2x", std::filesystem::copy_options::overwrite_existing);
  std::ofstream(dir + "/touches.txt") << "# tap to continue\n9000 1 began 240 160\n9100 1 ended 240 160\n";
  std::filesystem::create_directories(dir + "/documents");
  const std::string wav = dir + "/sound.wav";
  ASSERT_EQ(RunCommand(bin + "/stormspear --headless --bundle '" + bundle + "' --documents '" + dir +
                "/documents' --frames 330 --level 1 --touches '" + dir + "/touches.txt' --audio-out '" + wav + "'"),
            0);

  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<int> peaks = StepPeaks(bytes);
  ASSERT_GT(peaks.size(), 100u);
  // The drone: the longest run of steps at its steady loudness.
  int loud = 0;
  for (int p : peaks) loud = std::max(loud, p);
  ASSERT_GT(loud, 8000) << "the drone was heard";
  size_t end = 0, run = 0, best = 0;
  for (size_t i = 0; i < peaks.size(); ++i) {
    run = peaks[i] > loud * 95 / 100 ? run + 1 : 0;
    if (run > best) {
      best = run;
      end = i;
    }
  }
  EXPECT_GE(best, 20u) << "about a second of steady drone";
  ASSERT_LT(end + 16, peaks.size()) << "the recording goes on past the fade";
  // After the stop: quieter step by step, still heard a quarter of a second in, silent after
  // the half second.
  for (size_t i = end + 1; i < end + 16; ++i) EXPECT_LE(peaks[i], peaks[i - 1] + 1) << i - end;
  EXPECT_GT(peaks[end + 6], loud / 8) << "240 ms into the fade";
  EXPECT_LT(peaks[end + 6], loud * 8 / 10);
  EXPECT_EQ(peaks[end + 15], 0) << "600 ms after the stop";
}

}  // namespace
