// The profiler overlay's pages and the slow-frame capture.
#include "game/application/ProfilerOverlay.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/InternedString.h"
#include "core/Memory.h"
#include "core/Platform.h"
#include "game/application/DebugMenu.h"
#include "game/application/GameApp.h"
#include "game/application/ProfilerTimings.h"
#include "game/application/StateManager.h"
#include "game/level/Checkpoint.h"
#include "render/RenderDriver.h"

namespace {

// Turns the timing table, the driver's statistics and the memory totals into the debug menu's
// text, and picks the frame whose timings are frozen for display. Draw rebuilds the lines on each
// call before drawing them, so the menu shows current values. CaptureSlowFrame fills the snapshots
// and peakSum, and a nonzero peakSum switches the timing page from live values to that frozen
// frame. Texts made at run time are formatted in the one shared buffer and handed to SetLine
// before the next one overwrites it.
char s_scratch[1024] = {};

// A peakSum of 0 means no frame is frozen, so the live value is shown. TimingPage makes the same
// test for its headings and total, which keeps numbers and captions in agreement.
int32_t Shown(ProfilerSlot slot) {
  const ProfilerTimings& t = GetProfilerTimings();
  return t.peakSum != 0 ? t.slots[slot].snapshot : t.slots[slot].last;
}
int32_t Max(ProfilerSlot slot) { return GetProfilerTimings().slots[slot].max; }

// Saturating: a wild timing must not wrap the sum.
int32_t SumOfLast() {
  // The 31 slots of 32 bits cannot overflow a 64-bit sum, so clamping once at the end is enough.
  // Update and render slots both count.
  int64_t sum = 0;
  for (const ProfilerSlotTimes& s : GetProfilerTimings().slots) sum += s.last;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

// "Name-shown(max)" for up to three slots, separated by spaces, into line `line`.
void SlotLine(DebugMenu* menu, int32_t line, std::initializer_list<std::pair<const char*, ProfilerSlot>> slots) {
  int n = 0;
  s_scratch[0] = '\0';
  for (const auto& s : slots) {
    // snprintf returns the length the text needed, not what fitted, so n can pass the buffer size.
    // A nonzero n also tells that a separator is due: two slots give "FogMgr-2(9) OrbMgr-0(3)".
    n += std::snprintf(s_scratch + n, sizeof s_scratch - static_cast<size_t>(n), "%s%s-%d(%d)", n ? " " : "", s.first,
                       Shown(s.second), Max(s.second));
    // Leaving here keeps the size subtraction above from wrapping to a huge unsigned value on the
    // next slot.
    if (n >= static_cast<int>(sizeof s_scratch)) break;
  }
  menu->SetLine(line, s_scratch);
}

void TimingPage(DebugMenu* menu) {
  const ProfilerTimings& t = GetProfilerTimings();
  const bool peak = t.peakSum != 0;
  menu->SetLine(1, peak ? "Update Time! format: FrameMaxTime(MaxTime) unit (ms)"
                        : "Update Time! format: CurrentTime(MaxTime) unit (ms)");
  SlotLine(menu, 2, {{"SoundMgr", kProfSoundMgr}, {"SoundDataMgr", kProfSoundDataMgr}, {"GamePlayUI", kProfGamePlayUI}});
  SlotLine(menu, 3, {{"MaterialMgr", kProfMaterialMgr}, {"Entities", kProfEntities}, {"LaserTrigger", kProfLaserTrigger}});
  SlotLine(menu, 4,
           {{"FatalityMgr", kProfFatalityMgr}, {"BlobSystem", kProfBlobSystem}, {"NPCSpawnMgr(AI)", kProfNPCSpawnMgr}});
  SlotLine(menu, 5, {{"ProjectileMgr", kProfProjectileMgr}, {"TrailMgr", kProfTrailMgr}, {"LightMgr", kProfLightMgr}});
  SlotLine(menu, 6, {{"DinamicModelMgr", kProfDinamicModelMgr}, {"FogMgr", kProfFogMgr}, {"OrbMgr", kProfOrbMgr}});
  SlotLine(menu, 7, {{"PropMgr", kProfPropMgr}, {"Script", kProfScript}, {"CameraMgr", kProfCameraMgr}});
  SlotLine(menu, 8, {{"EmmiterMgr", kProfEmmiterMgr}, {"ParticleMgr", kProfParticleMgr}, {"MiniGame", kProfMiniGame}});
  menu->SetLine(9, "   ");
  menu->SetLine(10, peak ? "Render Time! format: FrameMaxTime(MaxTime) unit (ms)"
                         : "Render Time! format: CurrentTime(MaxTime) unit (ms)");
  SlotLine(menu, 11, {{"LightMgr", kProfRenderLightMgr},
                      {"SCENE_MGR", kProfRenderScene},
                      {"SpatialCellMgr", kProfRenderSpatialCellMgr}});
  SlotLine(menu, 12, {{"EntitiesToRender", kProfRenderEntities}, {"DinamicModelMgr", kProfRenderDinamicModelMgr}});
  SlotLine(menu, 13, {{"EmmiterMgr", kProfRenderEmmiterMgr},
                      {"ParticleMgr", kProfRenderParticleMgr},
                      {"trailMgr", kProfRenderTrailMgr}});
  SlotLine(menu, 14, {{"RenderPlay2d", kProfRenderPlay2d}, {"ProjectileMgr", kProfRenderProjectileMgr}});
  menu->SetLine(15, " ");
  // The total and the frame rate come from the same frame: both frozen, or both current.
  std::snprintf(s_scratch, sizeof s_scratch, "AllTime >>> %d |  at that time fps >> %d", peak ? t.peakSum : SumOfLast(),
                peak ? t.peakFrameRate : g_instantFrameRate);
  menu->SetLine(16, s_scratch);
  menu->SetLine(17, " ");
  std::snprintf(s_scratch, sizeof s_scratch, "Increase Reference FPS + >>Current Reference FPS %d<<", g_referenceFrameRate);
  menu->SetLine(18, s_scratch);
  std::snprintf(s_scratch, sizeof s_scratch, "Reduce Reference FPS - >>Current Reference FPS %d<<", g_referenceFrameRate);
  menu->SetLine(19, s_scratch);
  menu->SetLine(20, "Reset Frame Max Time");
  menu->m_lineCount = 21;
}

}  // namespace

namespace ProfilerOverlay {

// Tests bits in order, so the lowest wins: 1 gives "2G", 2 gives "3G", and 4, with neither bit
// set, gives "3GS".
const char* DeviceName(int32_t deviceClass) {
  if (deviceClass & 1) return "2G";
  if (deviceClass & 2) return "3G";
  return "3GS";
}

void BuildLines(DebugMenu* menu) {
  if (!menu || !menu->IsOpen()) return;
  RenderDriver* driver = g_platform ? g_platform->m_renderDriver : nullptr;
  const int32_t calls = driver ? driver->Statistic(InternedString("Draw Count")) : 0;
  const int32_t triangles = driver ? driver->Statistic(InternedString("Triangles")) : 0;
  const int32_t total = static_cast<int32_t>(MemoryTracker::GetTotalBytes() / 1024);
  const int32_t texture = static_cast<int32_t>(MemoryTracker::GetCategoryBytes(InternedString("Texture")) / 1024);
  GameApp* app = GameApp::GetInstance();
  s_scratch[0] = '\0';
  // "Game" is the tracked total without textures: 5000K in all with 2000K of textures shows "Game:
  // 3000K Mem: 5000K".
  std::snprintf(s_scratch, sizeof s_scratch, "FPS: %d\tCalls: %d\tTri: %d\tGame: %dK Mem: %dK, %s",
                app ? app->m_framesPerSecond : 0, calls, triangles, total - texture, total, DeviceName(g_deviceClass));
  menu->SetLine(0, s_scratch);
  menu->m_shown = 1;
  if (menu->m_lineCount < 1) menu->m_lineCount = 1;

  switch (menu->GetPage()) {
    case 1:
      menu->m_lineCount = 1;
      break;
    case 2: {
      std::vector<InternedString> categories;
      MemoryTracker::GetCategories(categories);
      int32_t line = 1;
      for (const InternedString& c : categories) {
        if (line >= DebugMenu::kLineCount) break;
        const size_t bytes = MemoryTracker::GetCategoryBytes(c);
        // An empty category uses no row, and line advances only when one is written, so the list
        // has no gaps.
        if (bytes == 0) continue;
        std::snprintf(s_scratch, sizeof s_scratch, "%s: %6.2fK", c.c_str() ? c.c_str() : "",
                      static_cast<double>(bytes) / 1024.0);
        menu->SetLine(line++, s_scratch);
      }
      menu->m_lineCount = line;
      break;
    }
    case 4:
      for (int32_t i = 0; i < DebugMenu::kOptionCount; ++i) {
        std::snprintf(s_scratch, sizeof s_scratch, "%s %s", DebugMenu::GetOptionLabel(i), DebugMenu::GetOptionStatus(i));
        menu->SetLine(i + 1, s_scratch);
      }
      menu->m_lineCount = DebugMenu::kOptionCount + 1;
      break;
    case 5: {
      const int32_t n = static_cast<int32_t>(Checkpoint::GetList().size());
      menu->m_lineCount = n < DebugMenu::kLineCount ? n + 1 : DebugMenu::kLineCount;
      const int32_t rows = n < DebugMenu::kLineCount - 1 ? n : DebugMenu::kLineCount - 1;
      for (int32_t i = 0; i < rows; ++i) menu->SetLine(i + 1, "CheckPoint: Checkpoint AAA");
      break;
    }
    case 6:
      TimingPage(menu);
      break;
    default:  // pages 0 and 3 show the status line alone
      break;
  }
}

void Draw(DebugMenu* menu) {
  if (!menu || !menu->IsOpen()) return;
  BuildLines(menu);
  menu->DrawList(4, menu->GetPressedLine());
}

void CaptureSlowFrame() {
  if (!g_firstStep || !StateManager::IsGameplayProfiling()) return;
  // Only frames at or below the reference rate compete: with a reference of 20, a rate of 25 is
  // skipped while 20 and 15 go on. A rate of 0 is skipped too.
  if (g_instantFrameRate == 0 || g_instantFrameRate > g_referenceFrameRate) return;
  ProfilerTimings& t = GetProfilerTimings();
  const int32_t sum = SumOfLast();
  // A tie replaces the older capture: against a peak of 40, a sum of 39 returns and 40 is taken.
  if (sum < t.peakSum) return;
  t.peakFrameRate = g_instantFrameRate;
  // Every slot is copied along with the sum and rate, so the page never mixes two frames.
  for (ProfilerSlotTimes& s : t.slots) s.snapshot = s.last;
  t.peakSum = sum;
}

void ResetTimings() {
  ProfilerTimings& t = GetProfilerTimings();
  for (ProfilerSlotTimes& s : t.slots) {
    s.last = 0;
    s.snapshot = 0;
  }
  // Zero puts the timing page back on live values and lets the next slow frame with a sum of 0 or
  // more be captured.
  t.peakSum = 0;
  t.peakFrameRate = 0;
}

}  // namespace ProfilerOverlay
