// The profiler's timing table: 21 update slots then 10 render slots, filled by the state manager
// and the level step while a tick's first step is measured, shown by the debug menu's overlay.
// A measured section takes a stamp before it (unless the previous section just ended) and stores
// its last and maximum time in ms.
#pragma once
#include <cstdint>

enum ProfilerSlot : int32_t {
  // Update slots, in the level step's order.
  kProfSoundMgr = 0,
  kProfSoundDataMgr,
  kProfGamePlayUI,
  kProfMaterialMgr,
  kProfEntities,
  kProfLaserTrigger,
  kProfFatalityMgr,
  kProfBlobSystem,
  kProfNPCSpawnMgr,
  kProfProjectileMgr,
  kProfTrailMgr,
  kProfLightMgr,
  kProfDinamicModelMgr,
  kProfFogMgr,
  kProfOrbMgr,
  kProfMiniGame,
  kProfPropMgr,
  kProfScript,
  kProfCameraMgr,
  kProfEmmiterMgr,
  kProfParticleMgr,
  // Render slots.
  kProfRenderLightMgr,
  kProfRenderScene,
  kProfRenderSpatialCellMgr,
  kProfRenderEntities,
  kProfRenderDinamicModelMgr,
  kProfRenderProjectileMgr,
  kProfRenderEmmiterMgr,
  kProfRenderParticleMgr,
  kProfRenderTrailMgr,
  kProfRenderPlay2d,
  kProfSlotCount
};

struct ProfilerSlotTimes {
  int32_t last = 0;
  int32_t max = 0;
  int32_t snapshot = 0;  // last value at the slowest captured frame
};

struct ProfilerTimings {
  ProfilerSlotTimes slots[kProfSlotCount];
  int32_t peakSum = 0;         // sum of the slowest captured frame's times, 0 before any capture
  int32_t peakFrameRate = 0;   // the instant frame rate of that frame
  int64_t stamp = 0;           // ms, end of the previous measured section
  bool stampValid = false;     // the previous measured section just ended
};

// The one table of the run.
ProfilerTimings& GetProfilerTimings();
// The milliseconds clock the measuring reads (replaceable in tests; null restores the system's).
void SetProfilerClock(int64_t (*nowMs)());
// True while measuring is on: the tick's first step and the gameplay-profiling flag are both set.
bool IsProfilerMeasuring();
// Starts a measured section (takes a stamp unless the previous section just ended).
void ProfilerBegin();
// Ends a measured section into a slot and keeps the stamp for the next section.
void ProfilerEnd(ProfilerSlot slot);
// Forgets the running stamp, so the next section takes a fresh one.
void ProfilerBreak();
// Measures fn into slot when measuring is on, else just runs it.
template <typename Fn>
void ProfilerMeasure(ProfilerSlot slot, Fn&& fn) {
  if (!IsProfilerMeasuring()) {
    fn();
    return;
  }
  ProfilerBegin();
  fn();
  ProfilerEnd(slot);
}
