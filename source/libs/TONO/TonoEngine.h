// The engine's front: the facade the game talks to (TonoEngine, or TonoIphone with the phone's
// session behaviour), the reference-counted handles that name loaded data and playing voices by
// a 64-bit id that is never reused, and the one-call file loader. Every call runs on the game
// thread; a handle whose object or engine is gone does nothing.
#pragma once
#include <cstdint>

namespace tono {

class TonoEngineInternal;
class DataHandle;
class EmitterHandle;

// The per-voice 3D record, eight words; the eighth is carried but never sent.
struct Tono3DEmitterParameters {
  int32_t sourceRelative = 0;
  float maxDistance = 3.4028235e38f;
  float referenceDistance = 1.0f;
  float rolloffFactor = 1.0f;
  float coneInnerAngle = 360.0f;
  float coneOuterAngle = 360.0f;
  float coneOuterGain = 0.0f;
  int32_t reserved = 0;
};
static_assert(sizeof(Tono3DEmitterParameters) == 32, "eight 32-bit words");

// Base of the engine's objects. Counts never destroy: the engine's update collects objects at 0.
class Handlable {
 public:
  Handlable() = default;
  virtual ~Handlable() = default;
  virtual void Retain() { ++m_refCount; }
  virtual void Release() {
    if (m_refCount > 0) --m_refCount;
  }
  uint64_t GetId() const { return m_id; }
  int32_t GetRefCount() const { return m_refCount; }

  uint64_t m_id = 0;
  int32_t m_refCount = 0;
};

class Handle {
 public:
  static constexpr uint64_t kInvalidId = ~static_cast<uint64_t>(0);
  virtual ~Handle() = default;
  virtual uint64_t GetId() const { return m_id; }
  bool IsValid() const { return m_id != kInvalidId; }

 protected:
  Handle() = default;
  Handle(uint64_t id, TonoEngineInternal** engine, Handlable* object) : m_id(id), m_engine(engine), m_object(object) {}

  uint64_t m_id = kInvalidId;
  TonoEngineInternal** m_engine = nullptr;
  // Informative only: lookups always go by id.
  Handlable* m_object = nullptr;
};

class DataHandle : public Handle {
 public:
  DataHandle() = default;
  // Retains the object, or the one the engine finds under the id when none is given.
  DataHandle(uint64_t id, TonoEngineInternal** engine, Handlable* object);
  DataHandle(const DataHandle& other);
  DataHandle& operator=(const DataHandle& other);
  ~DataHandle() override;
};

class EmitterHandle : public Handle {
 public:
  EmitterHandle() = default;
  EmitterHandle(uint64_t id, TonoEngineInternal** engine, Handlable* object);
  EmitterHandle(const EmitterHandle& other);
  EmitterHandle& operator=(const EmitterHandle& other);
  ~EmitterHandle() override;
};

class TonoEngine {
 public:
  // The facade; the first getter called decides whether it is the plain or the phone engine.
  static TonoEngine* GetTonoEngine();
  static void DestroyTonoEngine();

  TonoEngine() = default;
  virtual ~TonoEngine();
  // Starts the output driver and registers the stream and decoder factories; the index of the
  // last registration (3 on a fresh engine), 0 without an engine.
  virtual int Initialize();
  virtual void Shutdown() {}

  // Once per simulation step, dt in seconds.
  void Update(float dt);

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

  static TonoEngine* s_tonoEngine;
  static TonoEngineInternal* m_internal;

 protected:
  // Releases every data object (and with it every voice), then destroys the internal engine.
  void DestroyInternal();
};

class TonoUtils {
 public:
  // Stream type 1 (a file by path) on the engine from TonoEngine::GetTonoEngine().
  static DataHandle LoadDataSourceFromFile(const char* path, int decoderType, int group);
};

}  // namespace tono
