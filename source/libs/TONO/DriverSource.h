// A voice: the mixer's side of one playing emitter. DriverSourceInterface is the contract the
// engine's emitters drive from the game thread; DriverCallbackSourceInterface is the software
// mixer's voice. Its ring of uploaded PCM records is handed between the game thread and the
// mixer by each record's free flag alone. Gains, pitches, steps and positions are Q14 (16384 = 1.0).
#pragma once
#include <atomic>
#include <cstdint>

#include "TONO/Decoder.h"
#include "TONO/TonoAlloc.h"

namespace tono {

class DriverSourceInterface {
 public:
  virtual ~DriverSourceInterface() = default;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Reset() = 0;
  // -1 error, 0 idle, 1 playing, 2 paused, 3 stopped (also while playing dry).
  virtual int GetState() = 0;
  virtual int GetByteOffset() = 0;
  virtual void SetByteOffset(int offset) = 0;
  // True while the record after the write index is free (at least two free records).
  virtual bool NeedData() = 0;
  // References (never copies) the bytes; ignored when the write record is not free.
  virtual void UploadData(void* data, int bytes) = 0;
  virtual void SetGain(float gain) = 0;
  virtual void SetPitch(float pitch) = 0;
  virtual float GetGain() = 0;
  virtual float GetPitch() = 0;
  virtual void Set3DParameter(int id, void* value) = 0;
  virtual void SetDSPParameter(int id, void* value) = 0;
  virtual void Update(float dt) = 0;
  virtual bool AllowBufferReference() = 0;
  virtual void PrintDebug() = 0;
  // 0 on success.
  virtual int Init() = 0;
  virtual void Cleanup() = 0;
};

struct DriverBuffer {
  const unsigned char* data = nullptr;
  int32_t validBytes = 0;
  int32_t capacity = 0;
  int32_t position = 0;  // Q14 frames
  // The hand-over: the uploader clears it last (release), the mixer sets it when done.
  std::atomic<bool> free{true};
};

class DriverCallbackSourceInterface : public DriverSourceInterface {
 public:
  enum State { kError = -1, kIdle = 0, kPlaying = 1, kPaused = 2, kStopped = 3 };
  static constexpr int kGainUnity = 16384;
  // Target gains are capped here so sample x gain always fits 32 bits.
  static constexpr int kMaxGain = 65535;
  static constexpr int kRampFrames = 128;
  // Records in the upload ring; the emitter cycles four buffers through them.
  static constexpr int kRingRecords = 3;
  // Rates above this would overflow the Q14 record positions.
  static constexpr int kMaxSampleRate = 96000;

  DriverCallbackSourceInterface(const TrackParams* params, void* driverParam, uint32_t number);
  ~DriverCallbackSourceInterface() override;

  void Play() override;
  void Stop() override;
  void Pause() override;
  void Reset() override;
  int GetState() override;
  int GetByteOffset() override { return m_byteOffset; }
  void SetByteOffset(int offset) override { m_byteOffset = offset; }
  bool NeedData() override;
  void UploadData(void* data, int bytes) override;
  void SetGain(float gain) override;
  void SetPitch(float pitch) override;
  float GetGain() override { return static_cast<float>(m_gain) * (1.0f / 16384.0f); }
  float GetPitch() override { return static_cast<float>(m_pitch) * (1.0f / 16384.0f); }
  void Set3DParameter(int id, void* value) override;
  void SetDSPParameter(int, void*) override {}
  void Update(float) override {}
  bool AllowBufferReference() override { return true; }
  int Init() override;
  void Cleanup() override;

  // Adds this voice into the driver's accumulator of 2 x frames sums (left, right, ...).
  void FillBuffer(int* mix, int frames);
  void FillBufferMono16(int* mix, int frames);
  void FillBufferMono16NoInter(int* mix, int frames);
  void FillBufferStereo16(int* mix, int frames);
  void FillBufferStereo16NoInter(int* mix, int frames);
  // Copies ring data into dest and moves the read position by advance (Q14 frames); returns
  // the bytes delivered, with the guard frame taken from the next record.
  int GetWorkData(unsigned char* dest, int bytes, int advance);

  // 3D gains of a mono voice, Q14, from the voice's parameters and the published listener.
  void GetStereoPanning(int* left, int* right);
  int GetDistanceGain();
  int GetDirectionalGain();
  int GetDopplerPitch();

  static void SetDriverSampleRate(int rate) { s_driverSampleRate = rate; }

  static int s_driverSampleRate;
  // Listener position, velocity, forward, up; written by the driver at the start of each mix.
  static float s_listenerParameters[12];
  static int s_distanceModel;
  static float s_dopplerFactor;
  static float s_alteredSpeedOfSound;

  int32_t m_step = 0;
  TrackParams m_trackParams;
  // Fields the game thread writes and the mixer reads are atomics: plain-sized stores, never torn.
  std::atomic<int32_t> m_gain{kGainUnity};
  int32_t m_currentLeftGain = 0;
  int32_t m_currentRightGain = 0;
  std::atomic<int32_t> m_pitch{kGainUnity};
  int32_t m_bufferCount = kRingRecords;
  int32_t m_writeIndex = 0;
  std::atomic<int32_t> m_readIndex{0};
  std::atomic<int32_t> m_state{kIdle};
  uint32_t m_number = 0;
  std::atomic<int32_t> m_byteOffset{0};
  DriverBuffer* m_ring = nullptr;
  int32_t m_ringSize = 0;
  float m_position[3] = {};
  float m_velocity[3] = {};
  float m_direction[3] = {};
  std::atomic<int32_t> m_relative{0};
  std::atomic<float> m_maxDistance{3.4028235e38f};
  std::atomic<float> m_referenceDistance{1.0f};
  std::atomic<float> m_rolloffFactor{1.0f};
  std::atomic<float> m_coneInnerAngle{360.0f};
  std::atomic<float> m_coneOuterAngle{360.0f};
  std::atomic<float> m_coneOuterGain{0.0f};
  int32_t m_dopplerPitch = kGainUnity;
  // The driver's mutex: vectors are stored, and the ring rewound, under it, so a mix never sees
  // half of either.
  Mutex* m_vectorLock = nullptr;

 private:
  int FrameBytes() const { return m_trackParams.channels * (m_trackParams.bitsPerSample / 8); }
  void EmptyRing();
  // Q14 source frames per output frame for this call.
  int CombinedRate() const;
  void TargetGains(int* left, int* right);
};

// The RemoteIO driver's voice: nothing more than the mixer's voice.
class DriverIPhoneRemoteIOSource : public DriverCallbackSourceInterface {
 public:
  using DriverCallbackSourceInterface::DriverCallbackSourceInterface;
  void PrintDebug() override {}
};

}  // namespace tono
