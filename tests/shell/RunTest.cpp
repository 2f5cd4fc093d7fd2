// The stormspear program end to end: headless runs on both OpenGL ES versions with screenshots
// and a touch script (a first run picks German on the language screen; a tap on the loading
// screen opens the menu level), and the window under a virtual X server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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


// A bundle of only the version file: no online configuration, so the run asks no server.
std::string MakeBundle(const std::string& dir) {
  const std::string bundle = dir + "/bundle";
  std::system(("mkdir -p " + bundle).c_str());
  std::ofstream(bundle + "/version") << "1.0.3a\n";
  return bundle;
}

// The demo bundle as the baker makes it, once per program; empty when the baker failed.
const std::string& DemoBundle() { return ss_test::DemoBundle(); }



// A point inside the German button of the language screen (button 3 at 185, 108, 112 x 32),
// left of its text: blue in the normal look, gold while pressed.
constexpr int kButtonX = 190;
constexpr int kButtonY = 125;
bool IsNormalButton(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 100 && (rgb & 0xFF) > 80; }
// Pressed: gold or amber, red well above blue.
bool IsPressedButton(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 100 && ((rgb >> 16) & 0xFF) > (rgb & 0xFF) + 60; }
// Gone: neither look of the button (the splash or the loading screen shows there).
bool IsGone(uint32_t rgb) { return !IsNormalButton(rgb) && !IsPressedButton(rgb); }
// No usable system language: the first run asks on the language screen.
const std::string kFirstRunEnv = "env LANGUAGE=xx ";

class HeadlessRunTest : public ::testing::TestWithParam<int> {};

TEST_P(HeadlessRunTest, RunsAHundredFramesAndFollowsTheTouchScript) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(DemoBundle().empty());
  {
    std::ofstream script(dir + "/touches.txt");
    script << "# German, pressed from 400 ms to 600 ms\n400 1 began 230 124\n500 1 moved 231 124\n600 1 ended 231 124\n";
  }
  const std::string command = kFirstRunEnv + kProgram + " --headless --frames 100 --gles " +
                              std::to_string(GetParam()) + " --bundle " + DemoBundle() + " --documents " + dir +
                              "/docs --touches " + dir + "/touches.txt --screenshot-every 2 " + dir + "/shots";
  ASSERT_EQ(ss_test::RunQuiet(command), 0) << command;
  // Before the touch the button is in its normal look, pressed while the finger rests on it,
  // and after the release the language is chosen and the screen gives way to the splash.
  EXPECT_TRUE(IsNormalButton(ss_test::PixelAt(dir + "/shots/frame_000006.png", kButtonX, kButtonY)));
  EXPECT_TRUE(IsPressedButton(ss_test::PixelAt(dir + "/shots/frame_000014.png", kButtonX, kButtonY)));
  EXPECT_TRUE(IsGone(ss_test::PixelAt(dir + "/shots/frame_000100.png", kButtonX, kButtonY)));
}

// The main menu slides in over the menu level; a finger resting on its first button shows the
// pressed look, which goes back to normal once the finger lifts.
TEST_P(HeadlessRunTest, TheMainMenuShowsAPressedButton) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(DemoBundle().empty());
  std::ofstream(dir + "/touches.txt") << "4500 1 began 240 160\n4600 1 ended 240 160\n"
                                      << "6000 2 began 100 218\n6400 2 ended 100 218\n";
  ASSERT_EQ(ss_test::RunQuiet("env LANGUAGE=en " + kProgram + " --headless --frames 175 --gles " +
                       std::to_string(GetParam()) + " --bundle " + DemoBundle() + " --documents " + dir +
                       "/docs --touches " + dir + "/touches.txt --screenshot-every 5 " + dir + "/shots"),
            0);
  const int x = 50, y = 205;  // inside the button, clear of its label and glow
  EXPECT_TRUE(IsNormalButton(ss_test::PixelAt(dir + "/shots/frame_000145.png", x, y)));
  EXPECT_TRUE(IsPressedButton(ss_test::PixelAt(dir + "/shots/frame_000155.png", x, y)));
  EXPECT_TRUE(IsNormalButton(ss_test::PixelAt(dir + "/shots/frame_000170.png", x, y)));
}

TEST(HeadlessClockTest, FrameTimeSetsTheClockStep) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(DemoBundle().empty());
  std::ofstream(dir + "/touches.txt") << "0 1 began 230 124\n1000 1 ended 230 124\n";
  // 80 ms a frame: frame 10 is at 800 ms (finger down), frame 15 at 1200 ms (lifted).
  ASSERT_EQ(ss_test::RunQuiet(kFirstRunEnv + kProgram + " --headless --frames 15 --frame-ms 80 --bundle " + DemoBundle() +
                       " --documents " + dir + "/docs --touches " + dir + "/touches.txt --screenshot-every 5 " + dir +
                       "/shots"),
            0);
  EXPECT_TRUE(IsPressedButton(ss_test::PixelAt(dir + "/shots/frame_000010.png", kButtonX, kButtonY)));
  EXPECT_TRUE(IsGone(ss_test::PixelAt(dir + "/shots/frame_000015.png", kButtonX, kButtonY)));
}

// The menu level after "Tap to continue": the camera the level places looks at the demo models
// on the floor; a camera placed against the game's axis convention sees only the black clear.
TEST_P(HeadlessRunTest, TapOnTheLoadingScreenShowsTheMenuLevel) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(DemoBundle().empty());
  std::ofstream(dir + "/touches.txt") << "4500 1 began 240 160\n4600 1 ended 240 160\n";
  const std::string command = "env LANGUAGE=en " + kProgram + " --headless --frames 150 --gles " +
                              std::to_string(GetParam()) + " --bundle " + DemoBundle() + " --documents " + dir +
                              "/docs --touches " + dir + "/touches.txt --screenshot-every 150 " + dir + "/shots";
  ASSERT_EQ(ss_test::RunQuiet(command), 0) << command;
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(host::ReadPng(dir + "/shots/frame_000150.png", &w, &h, &rgba));
  ASSERT_EQ(w, 480);
  ASSERT_EQ(h, 320);
  auto at = [&](int x, int y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  size_t lit = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) > 24 ? 1 : 0;
  EXPECT_GT(lit, rgba.size() / 4 / 4) << "the menu level's frame is (nearly) black";
  // Above the horizon: the clear colour, beside the main menu's title panel.
  const std::vector<int> sky = at(10, 100);
  EXPECT_LT(sky[0] + sky[1] + sky[2], 30);
  const std::vector<int> title = at(240, 30);
  EXPECT_GT(title[0] + title[1] + title[2], 30) << "the main menu has slid in";
  // The floor's sandstone tiles fill the bottom of the screen.
  for (int x : {60, 240, 420}) {
    const std::vector<int> floor = at(x, 305);
    EXPECT_GT(floor[0] + floor[1] + floor[2], 90) << "floor at x " << x;
    EXPECT_GE(floor[0], floor[2]) << "floor at x " << x;
  }
  // The slate-textured cube left of the middle: dark blue-grey, lit but darker than the floor.
  const std::vector<int> slate = at(130, 175);
  EXPECT_GT(slate[0] + slate[1] + slate[2], 30);
  EXPECT_GE(slate[2], slate[0]);
  // The post right of the middle: brown and orange.
  const std::vector<int> post = at(335, 140);
  EXPECT_GT(post[0], 60);
  EXPECT_GT(post[0], post[2] + 30);
}

// The boot trailer of a run that asks for it: its cards and a subtitle line on the screenshots,
// a tap after 8 s calls up the skip button (top left), a tap on it skips the rest, and the
// recorded sound holds the trailer's 440 Hz tone.
TEST_P(HeadlessRunTest, TheBootPlaysTheTrailerUntilItsSkipButtonIsTapped) {
  const ss_test::ScopedTempDir temp("trailer");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(DemoBundle().empty());
  std::ofstream(dir + "/touches.txt") << "2000 1 began 240 160\n2040 1 ended 240 160\n"  // too early: nothing
                                      << "8400 2 began 240 160\n8440 2 ended 240 160\n"  // calls the button up
                                      << "8800 3 began 40 25\n8840 3 ended 40 25\n";     // the button: skip
  const std::string command = "env LANGUAGE=en " + kProgram + " --headless --trailer --frames 240 --gles " +
                              std::to_string(GetParam()) + " --bundle " + DemoBundle() + " --documents " + dir +
                              "/docs --touches " + dir + "/touches.txt --screenshot-every 5 " + dir +
                              "/shots --audio-out " + dir + "/sound.wav";
  ASSERT_EQ(ss_test::RunQuiet(command), 0) << command;
  auto near = [](uint32_t rgb, uint32_t want) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((rgb >> shift) & 255) - static_cast<int>((want >> shift) & 255)) > 28) return false;
    return true;
  };
  auto shot = [&](int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/shots/frame_%06d.png", frame);
    return dir + name;
  };
  // White lettering in the subtitle band at the bottom.
  auto subtitlePixels = [&](int frame) {
    int w = 0, h = 0, n = 0;
    std::vector<uint8_t> rgba;
    if (!host::ReadPng(shot(frame), &w, &h, &rgba)) return -1;
    for (int y = 282; y < 318; ++y)
      for (int x = 60; x < 420; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        n += p[0] > 200 && p[1] > 200 && p[2] > 200;
      }
    return n;
  };
  // The cards by their colour in the top right corner; the first and second lines of text.
  EXPECT_TRUE(near(ss_test::PixelAt(shot(50), 470, 10), 0x10205A)) << std::hex << ss_test::PixelAt(shot(50), 470, 10);
  EXPECT_GT(subtitlePixels(50), 100) << "\"Long ago, the storm came down.\" at 2 s";
  EXPECT_TRUE(near(ss_test::PixelAt(shot(150), 470, 10), 0x5A1010)) << std::hex << ss_test::PixelAt(shot(150), 470, 10);
  EXPECT_GT(subtitlePixels(150), 100);
  EXPECT_EQ(subtitlePixels(100), 0) << "no line between 3.5 s and 4.5 s";
  // The early tap showed nothing; the later one the button, over the third card.
  EXPECT_TRUE(near(ss_test::PixelAt(shot(55), 20, 25), 0x10205A)) << std::hex << ss_test::PixelAt(shot(55), 20, 25);
  EXPECT_TRUE(near(ss_test::PixelAt(shot(215), 470, 10), 0x104A20));
  // The button's grey plate: green no longer stands out (the card's green leads by 0x2A).
  const uint32_t button = ss_test::PixelAt(shot(215), 12, 25);
  const int r = (button >> 16) & 255, g = (button >> 8) & 255, b = button & 255;
  EXPECT_LT(g - std::max(r, b), 0x14) << std::hex << button;
  EXPECT_LT(g, 0x50) << std::hex << button;
  // Skipped: the boot goes on without the trailer.
  EXPECT_FALSE(near(ss_test::PixelAt(shot(230), 470, 10), 0x104A20)) << std::hex << ss_test::PixelAt(shot(230), 470, 10);

  // The tone: 440 Hz from about 0.1 s on, in the WAV's 16-bit stereo at 32000 Hz.
  std::ifstream wav(dir + "/sound.wav", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u + 32000u * 4 * 3);
  auto sample = [&](size_t frame) {
    const size_t at = 44 + frame * 4;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  int crossings = 0;
  for (size_t f = 32000; f < 64000; ++f) crossings += (sample(f) < 0) != (sample(f + 1) < 0);
  EXPECT_NEAR(crossings, 880, 12);
}

// The trailer's subtitles speak the game's language: the system's (LANGUAGE), or the choice an
// earlier run saved; while none is settled (a first run asks after the trailer) they are English.
// Told apart by the white lettering of the first line, at 2 s: German against English (the same
// fonts), Japanese against Chinese (the same typeface), so a line in the wrong language shows.
TEST(TrailerLanguageRunTest, TheSubtitlesSpeakTheGamesLanguage) {
  const ss_test::ScopedTempDir temp("trailer-language");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(DemoBundle().empty());
  // Which pixels of the subtitle band are white lettering at frame 50; empty when unreadable.
  auto lettering = [&](const std::string& language, const std::string& docs) {
    const std::string shots = dir + "/shots-" + language + "-" + docs;
    const std::string command = "env LANGUAGE=" + language + " " + kProgram +
                                " --headless --trailer --frames 50 --bundle " + DemoBundle() + " --documents " + dir +
                                "/" + docs + " --screenshot-every 50 " + shots;
    std::vector<bool> mask;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (ss_test::RunQuiet(command) != 0 || !host::ReadPng(shots + "/frame_000050.png", &w, &h, &rgba)) return mask;
    for (int y = 282; y < 318; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        mask.push_back(p[0] > 200 && p[1] > 200 && p[2] > 200);
      }
    return mask;
  };
  auto lit = [](const std::vector<bool>& m) { return std::count(m.begin(), m.end(), true); };
  auto differing = [](const std::vector<bool>& a, const std::vector<bool>& b) {
    long n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  };
  const std::vector<bool> english = lettering("en", "docs-en");
  const std::vector<bool> japanese = lettering("ja", "docs-ja");
  const std::vector<bool> german = lettering("de", "docs-de");
  const std::vector<bool> chinese = lettering("zh", "docs-zh");
  // No usable system language: the language screen comes after the trailer.
  const std::vector<bool> unsettled = lettering("xx", "docs-first");
  // The Japanese run saved its language; a later run without one keeps it.
  const std::vector<bool> saved = lettering("xx", "docs-ja");
  for (const auto* m : {&english, &japanese, &german, &chinese, &unsettled, &saved}) {
    ASSERT_EQ(m->size(), 36u * 480);
    EXPECT_GT(lit(*m), 150);
  }
  EXPECT_GT(differing(german, english), 300) << "the German line is not the English one";
  EXPECT_GT(differing(japanese, chinese), 300) << "the Japanese line is not the Chinese one";
  EXPECT_GT(differing(japanese, english), 300);
  EXPECT_EQ(differing(unsettled, english), 0) << "with no language settled the line is English";
  EXPECT_EQ(differing(saved, japanese), 0) << "the saved choice speaks Japanese";
}

INSTANTIATE_TEST_SUITE_P(BothVersions, HeadlessRunTest, ::testing::Values(2, 1));

TEST(ProgramOptionsTest, HelpAndBadOptions) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string kBundle = MakeBundle(temp.Path());
  EXPECT_EQ(ss_test::RunQuiet(kProgram + " --help"), 0);
  EXPECT_EQ(ss_test::RunQuiet(kProgram + " --frames"), 2);
  EXPECT_EQ(ss_test::RunQuiet(kProgram + " --gles 3 --headless"), 2);
  EXPECT_EQ(ss_test::RunQuiet(kProgram + " --level 0 --headless"), 2);
  // Undrawn frames can be neither shown in a window nor written as screenshots.
  EXPECT_EQ(ss_test::RunQuiet(kProgram + " --no-drawing --frames 5 --bundle " + kBundle), 2);
  EXPECT_EQ(ss_test::RunQuiet(kProgram + " --headless --no-drawing --screenshot-every 1 shots --bundle " + kBundle), 2);
  EXPECT_EQ(ss_test::RunQuiet(kProgram + " --headless --frames 5 --bundle " + kBundle + " --touches /nonexistent/touches"), 2);
}

TEST(ProgramOptionsTest, RelativeFoldersSurviveTheMoveIntoTheBundle) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  MakeBundle(dir);
  ASSERT_EQ(ss_test::RunQuiet("cd " + dir + " && " + kProgram +
                       " --headless --frames 10 --bundle bundle --documents docs --screenshot-every 10 shots"),
            0);
  EXPECT_TRUE(std::ifstream(dir + "/shots/frame_000010.png").good());
  EXPECT_TRUE(std::ifstream(dir + "/docs/savesettings").good());  // written at quit
}

TEST(WindowRunTest, DrawsAFrameInTheWindowUnderXvfb) {
  if (ss_test::RunQuiet("command -v xvfb-run") != 0) GTEST_SKIP() << "xvfb-run is not installed; the window path is not tested";
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(DemoBundle().empty());
  const std::string command = "env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 LANGUAGE=xx xvfb-run -a -s '-screen 0 640x480x24' " +
                              kProgram + " --frames 20 --bundle " + DemoBundle() + " --documents " + dir +
                              "/docs --screenshot-every 5 " + dir + "/shots";
  ASSERT_EQ(ss_test::RunQuiet(command), 0) << command;
  // Read back from the window itself, not from the game's surface, at twice the logical size. A
  // window always plays the boot trailer, by the wall clock: how far it has got by a frame depends
  // on the machine's speed, so any of its cards in any of the shots will do.
  const uint32_t cards[] = {0x10205A, 0x5A1010, 0x104A20};
  std::string seen;
  bool card = false;
  for (int frame = 5; frame <= 20; frame += 5) {
    char name[32];
    std::snprintf(name, sizeof name, "/shots/frame_%06d.png", frame);
    const uint32_t rgb = ss_test::PixelAt(dir + name, 2 * 470, 2 * 10);
    for (uint32_t c : cards) {
      bool near = true;
      for (int shift : {16, 8, 0})
        near = near && std::abs(static_cast<int>((rgb >> shift) & 255) - static_cast<int>((c >> shift) & 255)) < 28;
      card = card || near;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, " %06x", rgb);
    seen += hex;
  }
  EXPECT_TRUE(card) << "no trailer card in the window's frames 5 to 20:" << seen;
}
}  // namespace
