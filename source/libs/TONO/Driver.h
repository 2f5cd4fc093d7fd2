// The output driver. DriverInterface is what the engine talks to; DriverCallbackInterface is
// the software mixer (voice list, listener and global 3D state, the 32-bit accumulator with one
// hard-clipping pass); DriverIPhoneRemoteIO connects it to the host's output unit, whose render
// callback runs on the output thread. One driver mutex serialises the mix with every change to
// the voice list and the listener.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "TONO/DriverSource.h"
#include "TONO/TonoAlloc.h"

namespace host {
class AudioOutputUnit;
}

namespace tono {

class DriverInterface {
 public:
  virtual ~DriverInterface() = default;
  // 0 on success, -1 when the output could not be set up.
  virtual int Init(void* param) = 0;
  virtual void Shutdown() = 0;
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  virtual void Update(float dt) = 0;
  virtual void Set3DParameter(int id, void* value) = 0;
  virtual void SetDSPParameter(int id, void* value) = 0;
  virtual void SetStaticBusRouting(char* routing) = 0;
  virtual void SetDynamicBusRouting(char* routing) = 0;
  virtual void SetSFXPresetActive(int preset, bool active, float fade) = 0;
  virtual void PrintDebug() = 0;
  // A new voice for the track parameters (a TrackParams*), or null when uninitialised or out of memory.
  virtual DriverSourceInterface* CreateDriverSource(void* trackParams, void* driverParam, int priority) = 0;
  // Removes the voice from the list when it is there, then destroys and frees it.
  virtual void DestroyDriverSource(DriverSourceInterface* voice) = 0;
  // Fills frames of interleaved 16-bit stereo.
  virtual void FillBuffer(short* out, int frames) = 0;
};

class DriverCallbackInterface : public DriverInterface {
 public:
  struct MixingBuffer {
    int capacity = 0;  // frames
    int* data = nullptr;
  };
  struct WorkBuffer {
    int size = 0;  // bytes
    unsigned char* data = nullptr;
  };
  // Mixes are cut into slices of at most this many frames, so the Q14 step arithmetic of one
  // voice call always fits 32 bits.
  static constexpr int kMaxSliceFrames = 4096;

  DriverCallbackInterface();
  ~DriverCallbackInterface() override;

  int Init(void* param) override;
  void Update(float) override {}
  void Set3DParameter(int id, void* value) override;
  void SetDSPParameter(int, void*) override {}
  void SetStaticBusRouting(char*) override {}
  void SetDynamicBusRouting(char*) override {}
  void SetSFXPresetActive(int, bool, float) override {}
  void PrintDebug() override {}
  DriverSourceInterface* CreateDriverSource(void* trackParams, void* driverParam, int priority) override;
  void DestroyDriverSource(DriverSourceInterface* voice) override;
  // Takes the mutex and mixes when initialised.
  void FillBuffer(short* out, int frames) override;

  // Defaults of the global 3D state; only when initialised.
  void SetDefaultParameter();
  // The mix itself; the caller holds the mutex.
  void _FillBuffer(short* out, int frames);
  bool IsInitialised() const { return m_initialised; }

  static MixingBuffer m_sMixingBuffer;
  static WorkBuffer m_sWorkBuffer;

  Mutex m_mutex;
  bool m_initialised = false;
  int m_nextVoiceNumber = 1;
  std::list<DriverCallbackSourceInterface*> m_voices;
  float m_dopplerFactor = 1.0f;
  float m_speedOfSound = 343.3f;
  int m_distanceModel = 2;
  float m_listenerPosition[3] = {};
  float m_listenerVelocity[3] = {};
  float m_listenerOrientation[6] = {};

 protected:
  // Releases both static buffers.
  static void FreeStaticBuffers();
};

class DriverIPhoneRemoteIO : public DriverCallbackInterface {
 public:
  DriverIPhoneRemoteIO();
  ~DriverIPhoneRemoteIO() override;
  int Init(void* param) override;
  void Shutdown() override;
  void Suspend() override;
  void Resume() override;
  void FillBuffer(short* out, int frames) override;

  // The output unit's render callback; refCon is the driver.
  static void playbackCallback(void* refCon, int16_t* out, int frames);
  host::AudioOutputUnit* GetOutputUnit() const { return m_unit.get(); }

  std::unique_ptr<host::AudioOutputUnit> m_unit;
  std::atomic<bool> m_running{false};
};

// Makes and initialises the one driver; returned even when Init failed (it is then silent).
DriverInterface* CreateDriver();
// The first character of the system version as a number ("4.1" gives 4, "10.0" gives 1).
int GetMajorOSVersion();
int MajorVersionOf(const char* version);

}  // namespace tono
