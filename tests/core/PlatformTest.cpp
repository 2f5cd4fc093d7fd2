// Allocation rules, the log's formatting, the start banner and the memory-accounting calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Application.h"
#include "core/Kernel.h"
#include "core/Memory.h"
#include "core/Platform.h"

namespace {

// Covers memory helpers, then logging and kernel start. The last two share the list kept here: a
// test clears it, installs Capture as the print sink, runs the code and then inspects the lines.
// The sink is reset before the first assertion, so a failed one cannot leave Capture installed for
// later tests.
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
void Capture(const char* text, bool) { Lines().push_back(text); }

TEST(Memory, NewZeroFillsAndNeverReturnsNull) {
  struct Raw {
    int a;
    double b;
    char c[13];
  };
  // Without parentheses, new leaves these members unset by the language rules, so the zeros have
  // to come from the allocator.
  Raw* raw = new Raw;
  EXPECT_EQ(raw->a, 0);
  EXPECT_EQ(raw->b, 0.0);
  EXPECT_EQ(raw->c[12], 0);
  delete raw;
  char* none = new char[0];
  EXPECT_NE(none, nullptr);
  delete[] none;
  char* nullBlock = nullptr;
  delete nullBlock;
}

TEST(Memory, ReallocZeroFillClearsOnlyWhatGrows) {
  auto* block = static_cast<uint8_t*>(std::malloc(16));
  // The fill makes stale bytes visible: after shrinking to 8 and growing to 16, bytes 8 to 15 must
  // be zero, not 0x5A. The caller passes the old size, which tells where clearing starts.
  std::memset(block, 0x5A, 16);
  block = static_cast<uint8_t*>(ReallocZeroFill(block, 16, 8));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[7], 0x5A);
  block = static_cast<uint8_t*>(ReallocZeroFill(block, 8, 16));
  ASSERT_NE(block, nullptr);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(ReallocZeroFill(block, 16, 0), nullptr);  // frees
  FreeIfNotNull(nullptr);
}

TEST(MemoryTracker, KeepsNoBooks) {
  InternedString sprite("Sprite");
  EXPECT_EQ(MemoryTracker::GetTotalBytes(), 0u);
  EXPECT_EQ(&MemoryTracker::RegisterCategory(sprite), &sprite);
  EXPECT_EQ(MemoryTracker::AddTextureBytes(4096), 4096u);
  std::vector<InternedString> list;
  EXPECT_EQ(MemoryTracker::GetCategories(list), 0);
  EXPECT_TRUE(list.empty());
}

TEST(Log, PercentInAnArgumentPrintsUnchangedAndLongLinesAreCut) {
  Lines().clear();
  SetPrintSink(Capture);
  // The finished text must not be used as a format again, or the percent sign in it would be read
  // as a conversion.
  Log("%s", "100% sure");
  Log("%d%%", 5);
  Log("%s", std::string(10000, 'y').c_str());
  SetPrintSink(nullptr);
  ASSERT_EQ(Lines().size(), 3u);
  EXPECT_EQ(Lines()[0], "100% sure");
  EXPECT_EQ(Lines()[1], "5%");
  // 8191 characters and the terminator make 8192 bytes.
  EXPECT_EQ(Lines()[2].size(), 8191u);
}

class CountingApp : public Application {
 public:
  void Init() override { ++inits; }
  void Shutdown() override {}
  void Tick() override {}
  void OnWillResignActive() override {}
  void OnDidBecomeActive() override {}
  void OnQuit() override {}
  void OnMemoryWarning() override {}
  void OnKeyDown(int) override {}
  void OnKeyUp(int) override {}
  void OnTouchMoved(uint32_t, int, int) override {}
  void OnTouchBegan(uint32_t, int, int) override {}
  void OnTouchEnded(uint32_t, int, int) override {}
  void ReleaseTouch(uint32_t) override {}
  bool IsNotPaused() override { return true; }
  bool CanRotateScreen() override { return true; }
  int inits = 0;
};

TEST(Kernel, StartPrintsTheBannerThenInitsTheApplication) {
  CountingApp app;
  Lines().clear();
  SetPrintSink(Capture);
  Kernel::SetApplication("", &app, "Stormspear");
  Kernel::Start();
  SetPrintSink(nullptr);
  ASSERT_NE(g_platform, nullptr);
  EXPECT_EQ(app.inits, 1);
  std::vector<std::string> banner;
  // Start may log other lines too, so only the rule of 56 dashes and lines beginning with ### are
  // kept.
  for (auto& line : Lines())
    if (line == std::string(56, '-') || line.rfind("###", 0) == 0) banner.push_back(line);
  ASSERT_EQ(banner.size(), 2u);
  EXPECT_EQ(banner[0], std::string(56, '-'));
  EXPECT_EQ(banner[1], "### Starting Stormspear");
  EXPECT_EQ(Kernel::GetApplication(), &app);
  // The kernel holds a plain pointer to app, which dies with this test.
  Kernel::SetApplication("", nullptr, "");
}

}  // namespace
