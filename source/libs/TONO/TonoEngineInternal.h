// The engine behind the facade: loaded data (DataObj), voices (EmitterObj) and their per-update
// state machine, which decodes a quarter second at a time into the driver's voices; the master
// and 32 group gain fades; the listener's 3D values; the factory tables. Game thread only, except
// the gain fades, which a lock guards against the phone layer's main-thread changes.
#pragma once
#include <cstdint>
#include <list>
#include <vector>

#include "TONO/Decoder.h"
#include "TONO/PriorityBank.h"
#include "TONO/TonoAlloc.h"
#include "TONO/TonoEngine.h"

namespace tono {

class StreamInterface;
class DecoderInterface;
class DecoderCursorInterface;
class DriverInterface;
class DriverSourceInterface;

using StreamFactory = StreamInterface* (*)(void*);
using DecoderFactory = DecoderInterface* (*)(void*);

// A linear fade, evaluated once per update: advance first, then read.
struct TonoFade {
  float from = 0.0f;
  float to = 1.0f;
  float time = 0.0f;
  float duration = 0.0f;
  bool done = true;

  float Value() const {
    if (time < duration) return duration > 0.0f ? from + (to - from) * time / duration : from;
    return to;
  }
  void Advance(float dt) {
    if (time < duration) time += dt;
    else done = true;
  }
  void Start(float fromValue, float toValue, float seconds) {
    from = fromValue;
    to = toValue;
    time = 0.0f;
    duration = seconds;
    done = false;
  }
};

template <typename T>
using HandlableContainer = std::list<T*>;

class DataObj : public Handlable {
 public:
  int32_t m_group = 0;
  int32_t m_bank = 0;
  TrackParams m_trackParams;
  StreamInterface* m_stream = nullptr;
  DecoderInterface* m_decoder = nullptr;
  std::vector<uint64_t> m_emitterIds;
};

class EmitterObj : public Handlable {
 public:
  enum State : int32_t { kError = -1, kIdle = 0, kPlaying = 1, kPaused = 2, kStopped = 3 };
  static constexpr int kMaxBuffers = 4;
  // Driver parameter ids of the 3D values: 0-6 the record's words, 8 position, 9 velocity, 10 direction.
  static constexpr int k3DPosition = 8;
  static constexpr int k3DVelocity = 9;
  static constexpr int k3DDirection = 10;
  static constexpr int k3DCount = 11;

  // Builds the buffer ring; failed when a ring that needs buffers got none.
  EmitterObj(uint64_t id, int priority, int bank, int bufferSize, DriverSourceInterface* source,
             DecoderCursorInterface* cursor, DataObj* data);
  ~EmitterObj() override = default;

  void Update(float dt);
  void Stop(float fadeTime);
  void SetGainModifier(float modifier) { m_gainModifier = modifier; }
  bool GetLoop() const { return m_loop; }
  void Update3D();
  // Frees the ring buffers this emitter allocated.
  void FreeBuffers();

  int32_t m_group = 0;
  int32_t m_priority = 0;
  int32_t m_bank = 0;
  bool m_inBank = false;
  float m_gainModifier = 1.0f;
  TonoFade m_gainFade;
  TonoFade m_stateFade;
  TonoFade m_pitchFade;
  float m_outputGain = 1.0f;
  float m_driverGain = 1.0f;
  float m_driverPitch = 1.0f;
  float m_pitch = 1.0f;
  bool m_loop = false;
  bool m_requestedLoop = false;
  int32_t m_driverState = kIdle;
  int32_t m_requestedState = kIdle;
  bool m_rewindPending = false;
  Tono3DEmitterParameters m_3DParams;
  float m_position[3] = {};
  float m_velocity[3] = {};
  float m_direction[3] = {};
  bool m_3DDirty[k3DCount] = {};
  void* m_buffers[kMaxBuffers] = {};
  int32_t m_fillIndex = 0;
  int32_t m_bufferCount = 0;
  int32_t m_bufferSize = 0;
  bool m_ownsBuffers = false;
  DriverSourceInterface* m_source = nullptr;
  DecoderCursorInterface* m_cursor = nullptr;
  DataObj* m_data = nullptr;
  bool m_failed = false;
};

class TonoEngineInternal {
 public:
  static constexpr int kMaxFactories = 31;
  static constexpr int kGroupCount = 32;

  // The singleton, created as a plain engine when none exists.
  static TonoEngineInternal* GetTonoEngineInternal();
  static TonoEngineInternal* s_tonoEngineInternal;

  TonoEngineInternal();
  virtual ~TonoEngineInternal();

  virtual void UpdateSources();
  virtual void UpdateEmitters(float dt);
  virtual void KillEmitter(EmitterObj* emitter);
  virtual void SetGroupGain(unsigned groupMask, float gain, float fadeTime);
  virtual void SetMasterGain(float gain, float fadeTime);

  // Creates the driver when missing and the file system instance; true when a driver exists.
  bool Initialize();
  // The new index, or -1 when the table is full.
  int RegisterStreamFactory(StreamFactory factory);
  int RegisterDecoderFactory(DecoderFactory factory);

  DataHandle LoadDataSource(int streamType, void* streamParams, int decoderType, void* decoderParams, int group);
  EmitterHandle CreateEmitter(const DataHandle& data, int priority, void* driverParam);
  void Play(const EmitterHandle& emitter, bool loop, float fadeTime);
  void Stop(const EmitterHandle& emitter, float fadeTime);
  void Pause(const EmitterHandle& emitter, float fadeTime);
  void Resume(const EmitterHandle& emitter, float fadeTime);
  void SetGain(const EmitterHandle& emitter, float gain, float fadeTime);
  void SetPitch(const EmitterHandle& emitter, float pitch, float fadeTime);
  void SetGroup(const EmitterHandle& emitter, int group);
  int GetGroup(const EmitterHandle& emitter);
  bool IsDone(const EmitterHandle& emitter);

  void Set3DEmitterPosition(const EmitterHandle& emitter, float x, float y, float z);
  void Set3DEmitterParameters(const EmitterHandle& emitter, const Tono3DEmitterParameters& params);
  void Set3DListenerPosition(float x, float y, float z);
  void Set3DListenerVelocity(float x, float y, float z);
  void Set3DListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
  void Set3DGeneralParameterf(int parameter, float value);
  void Set3DGeneralParameteri(int parameter, int value);
  void Update3D();

  void ReleaseDatasource(DataObj* data);
  void ReleaseDatasource(unsigned groupMask);

  // First object of the list with the id, or null.
  DataObj* FindData(uint64_t id) const;
  EmitterObj* FindEmitter(uint64_t id) const;

  DriverInterface* GetDriver() const { return m_driver; }
  PriorityBankManager* GetBankManager() const { return m_banks; }
  const HandlableContainer<DataObj>& GetDataList() const { return m_dataList; }
  const HandlableContainer<EmitterObj>& GetEmitterList() const { return m_emitterList; }
  // Group gain i as the last update computed it (group fade x master fade).
  float GetGroupGainValue(int group) const;
  // The fade records; read them on the game thread only.
  const TonoFade& GetMasterFade() const { return m_masterFade; }
  const TonoFade& GetGroupFade(int group) const;

 protected:
  // Unlinks and kills the emitter with the id when it is in the list.
  void KillEmitterById(uint64_t id);

  HandlableContainer<DataObj> m_dataList;
  HandlableContainer<EmitterObj> m_emitterList;
  // Process-wide, so a handle that outlived one engine can never name an object of the next.
  static uint64_t s_nextDataId;
  static uint64_t s_nextEmitterId;
  PriorityBankManager* m_banks = nullptr;

  // Guards the master and group fades: the phone layer changes them from the main thread.
  Mutex m_fadeLock;
  TonoFade m_masterFade;
  TonoFade m_groupFades[kGroupCount];
  float m_groupGains[kGroupCount] = {};

  float m_dopplerFactor = 1.0f;
  float m_speedOfSound = 343.3f;
  int32_t m_distanceModel = 0;
  float m_listenerPosition[3] = {};
  float m_listenerVelocity[3] = {};
  float m_listenerOrientation[6] = {};
  bool m_3DDirty[6] = {};

  StreamFactory m_streamFactories[kMaxFactories] = {};
  int32_t m_streamFactoryCount = 0;
  DecoderFactory m_decoderFactories[kMaxFactories] = {};
  int32_t m_decoderFactoryCount = 0;

  DriverInterface* m_driver = nullptr;
};

}  // namespace tono
