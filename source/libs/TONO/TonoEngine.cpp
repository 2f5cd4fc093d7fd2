// The facade's forwarding, the handles' reference counting by id, and the file loader.
#include "TONO/TonoEngine.h"

#include <cstdio>

#include "TONO/Decoder.h"
#include "TONO/DecoderMSWav.h"
#include "core/Platform.h"
#include "TONO/Stream.h"
#include "TONO/TonoEngineInternal.h"

namespace tono {

// Puts a null-checked front before TonoEngineInternal and counts references to its objects through
// handles. GetTonoEngine builds the facade and fetches the internal engine, Initialize then
// registers the factories that loading depends on, and Update drives sources and emitters. Handles
// reach the engine through the address of a pointer to it, so once that pointer is null their
// lookups find nothing and a handle may outlive the engine. LoadDataSourceFromFile sits on top and
// logs why a file gives no sound.
TonoEngine* TonoEngine::s_tonoEngine = nullptr;
TonoEngineInternal* TonoEngine::m_internal = nullptr;

namespace {

Handlable* LookupData(TonoEngineInternal** slot, uint64_t id) {
  // Both levels are tested: a default handle has no slot at all, while a slot holding null means
  // the engine is gone.
  if (!slot || !*slot) return nullptr;
  return (*slot)->FindData(id);
}

Handlable* LookupEmitter(TonoEngineInternal** slot, uint64_t id) {
  if (!slot || !*slot) return nullptr;
  return (*slot)->FindEmitter(id);
}

using Lookup = Handlable* (*)(TonoEngineInternal**, uint64_t);

void RetainUnder(Lookup lookup, TonoEngineInternal** slot, uint64_t id, Handlable* given) {
  if (!slot || !*slot) return;
  // An object passed in is retained directly, without a lookup. Copies pass null so that the id
  // decides, and an id the engine no longer finds retains nothing.
  Handlable* object = given ? given : lookup(slot, id);
  if (object) object->Retain();
}

void ReleaseUnder(Lookup lookup, TonoEngineInternal** slot, uint64_t id) {
  // The lookup itself handles a missing slot or engine, so no test is needed here.
  if (Handlable* object = lookup(slot, id)) object->Release();
}

}  // namespace

// ---- Handles ----

DataHandle::DataHandle(uint64_t id, TonoEngineInternal** engine, Handlable* object) : Handle(id, engine, object) {
  RetainUnder(LookupData, m_engine, m_id, object);
}

// A copy goes by id: the object pointer of the source may be stale.
DataHandle::DataHandle(const DataHandle& other) : Handle(other.m_id, other.m_engine, other.m_object) {
  RetainUnder(LookupData, m_engine, m_id, nullptr);
}

DataHandle& DataHandle::operator=(const DataHandle& other) {
  if (this == &other) return *this;
  // Releasing before retaining is fine even when both handles name the same object: a count of 2
  // goes to 1 and back to 2, and reaching 0 would not destroy it on the spot.
  ReleaseUnder(LookupData, m_engine, m_id);
  m_id = other.m_id;
  m_engine = other.m_engine;
  m_object = other.m_object;
  RetainUnder(LookupData, m_engine, m_id, nullptr);
  return *this;
}

DataHandle::~DataHandle() { ReleaseUnder(LookupData, m_engine, m_id); }

EmitterHandle::EmitterHandle(uint64_t id, TonoEngineInternal** engine, Handlable* object)
    : Handle(id, engine, object) {
  RetainUnder(LookupEmitter, m_engine, m_id, object);
}

EmitterHandle::EmitterHandle(const EmitterHandle& other) : Handle(other.m_id, other.m_engine, other.m_object) {
  RetainUnder(LookupEmitter, m_engine, m_id, nullptr);
}

EmitterHandle& EmitterHandle::operator=(const EmitterHandle& other) {
  if (this == &other) return *this;
  // The release must come before the id and slot are overwritten, as they are the only way to find
  // the old emitter.
  ReleaseUnder(LookupEmitter, m_engine, m_id);
  m_id = other.m_id;
  m_engine = other.m_engine;
  m_object = other.m_object;
  RetainUnder(LookupEmitter, m_engine, m_id, nullptr);
  return *this;
}

EmitterHandle::~EmitterHandle() { ReleaseUnder(LookupEmitter, m_engine, m_id); }

// ---- Facade ----

TonoEngine* TonoEngine::GetTonoEngine() {
  if (s_tonoEngine) return s_tonoEngine;
  TonoEngine* engine = TonoNew<TonoEngine>();
  if (!engine) return nullptr;
  s_tonoEngine = engine;
  // The facade is returned even if this yields null; its methods test m_internal and then fall
  // back to doing nothing or to a default result.
  m_internal = TonoEngineInternal::GetTonoEngineInternal();
  return s_tonoEngine;
}

void TonoEngine::DestroyTonoEngine() {
  if (!s_tonoEngine) return;
  TonoEngine* engine = s_tonoEngine;
  // The destructor tears down the internal engine. The static pointer is cleared only afterwards,
  // so a GetTonoEngine call made during teardown gets the existing facade and does not build a
  // second one.
  TonoDelete(engine);
  s_tonoEngine = nullptr;
}

TonoEngine::~TonoEngine() { DestroyInternal(); }

void TonoEngine::DestroyInternal() {
  if (!m_internal) return;
  // The data goes while m_internal is still set, so handle lookups through that pointer keep
  // working during the release. Clearing it at the end makes a second call do nothing.
  m_internal->ReleaseDatasource(0xFFFFFFFFu);
  TonoEngineInternal* internal = m_internal;
  TonoDelete(internal);
  m_internal = nullptr;
}

int TonoEngine::Initialize() {
  if (!m_internal) return 0;
  m_internal->Initialize();
  // The order of registration fixes the type numbers callers pass: streams are 0 for memory and 1
  // for a C file; decoders are 0 raw, 1 MS WAV, 2 stb_vorbis and 3 MPC8. Moving a line would
  // change what those numbers select, including the stream type 1 used by LoadDataSourceFromFile.
  m_internal->RegisterStreamFactory(StreamMemoryBufferFactory);
  m_internal->RegisterStreamFactory(StreamCFileFactory);
  m_internal->RegisterDecoderFactory(DecoderRawFactory);
  m_internal->RegisterDecoderFactory(DecoderMSWavFactory);
  m_internal->RegisterDecoderFactory(DecoderStbVorbisFactory);
  return m_internal->RegisterDecoderFactory(DecoderMPC8Factory);
}

void TonoEngine::Update(float dt) {
  if (!m_internal) return;
  m_internal->UpdateSources();
  m_internal->UpdateEmitters(dt);
}

DataHandle TonoEngine::LoadDataSource(int streamType, void* streamParams, int decoderType, void* decoderParams,
                                      int group) {
  // The default handle has the invalid id and no engine slot, so callers can copy, pass and
  // destroy it without effect.
  if (!m_internal) return DataHandle();
  return m_internal->LoadDataSource(streamType, streamParams, decoderType, decoderParams, group);
}

EmitterHandle TonoEngine::CreateEmitter(const DataHandle& data, int priority, void* driverParam) {
  if (!m_internal) return EmitterHandle();
  return m_internal->CreateEmitter(data, priority, driverParam);
}

void TonoEngine::Play(const EmitterHandle& e, bool loop, float fade) {
  // With no internal engine the request is dropped, not stored for later; the other forwarding
  // setters below do the same.
  if (m_internal) m_internal->Play(e, loop, fade);
}
void TonoEngine::Stop(const EmitterHandle& e, float fade) {
  if (m_internal) m_internal->Stop(e, fade);
}
void TonoEngine::Pause(const EmitterHandle& e, float fade) {
  if (m_internal) m_internal->Pause(e, fade);
}
void TonoEngine::Resume(const EmitterHandle& e, float fade) {
  if (m_internal) m_internal->Resume(e, fade);
}
void TonoEngine::SetGain(const EmitterHandle& e, float gain, float fade) {
  if (m_internal) m_internal->SetGain(e, gain, fade);
}
void TonoEngine::SetPitch(const EmitterHandle& e, float pitch, float fade) {
  if (m_internal) m_internal->SetPitch(e, pitch, fade);
}
void TonoEngine::SetGroup(const EmitterHandle& e, int group) {
  if (m_internal) m_internal->SetGroup(e, group);
}
int TonoEngine::GetGroup(const EmitterHandle& e) { return m_internal ? m_internal->GetGroup(e) : 0; }
// Without an engine a voice counts as done, so code waiting for it to finish does not wait
// forever.
bool TonoEngine::IsDone(const EmitterHandle& e) { return m_internal ? m_internal->IsDone(e) : true; }
void TonoEngine::Set3DEmitterPosition(const EmitterHandle& e, float x, float y, float z) {
  if (m_internal) m_internal->Set3DEmitterPosition(e, x, y, z);
}
void TonoEngine::Set3DEmitterParameters(const EmitterHandle& e, const Tono3DEmitterParameters& p) {
  if (m_internal) m_internal->Set3DEmitterParameters(e, p);
}
void TonoEngine::Set3DListenerPosition(float x, float y, float z) {
  if (m_internal) m_internal->Set3DListenerPosition(x, y, z);
}
void TonoEngine::Set3DListenerVelocity(float x, float y, float z) {
  if (m_internal) m_internal->Set3DListenerVelocity(x, y, z);
}
void TonoEngine::Set3DListenerOrientation(float ax, float ay, float az, float ux, float uy, float uz) {
  if (m_internal) m_internal->Set3DListenerOrientation(ax, ay, az, ux, uy, uz);
}
void TonoEngine::Set3DGeneralParameterf(int parameter, float value) {
  if (m_internal) m_internal->Set3DGeneralParameterf(parameter, value);
}
void TonoEngine::Set3DGeneralParameteri(int parameter, int value) {
  if (m_internal) m_internal->Set3DGeneralParameteri(parameter, value);
}

DataHandle TonoUtils::LoadDataSourceFromFile(const char* path, int decoderType, int group) {
  TonoEngine* engine = TonoEngine::GetTonoEngine();
  if (!engine || !path) return DataHandle();
  // Initialize must have run before this, since getting the engine does not register the file
  // stream or the decoders here. The cast only fits the untyped parameter: StreamCFileFactory
  // reads the path as const and StreamCFile keeps its own copy.
  DataHandle data = engine->LoadDataSource(1, const_cast<char*>(path), decoderType, nullptr, group);
  // A missing file is a sound the bundle does not have; one that is there but gives no sound
  // is said once here, by name (a loaded handle stays valid and its emitters are refused).
  if (!data.IsValid()) {
    if (std::FILE* there = std::fopen(path, "rb")) {
      std::fclose(there);
      Log("tono: \"%s\" could not be loaded as a sound; it stays silent", path);
    }
    return data;
  }
  // The handle carries only an id for callers, so the object is looked up to inspect what the
  // decoder reported.
  const DataObj* loaded = TonoEngine::m_internal ? TonoEngine::m_internal->FindData(data.GetId()) : nullptr;
  // At most one message is logged, with the most basic cause first. A file with 2 channels at
  // 44100 Hz but 0 samples passes this test and is reported as empty by the next one. The
  // cut-short test comes last and checks the decoder type before the cast, because m_header is
  // read through DecoderMSWav.
  if (loaded && (loaded->m_trackParams.channels <= 0 || loaded->m_trackParams.sampleRate <= 0)) {
    if (decoderType == 1) Log("tono: \"%s\" is not a WAV file the engine plays; it stays silent", path);
    else Log("tono: \"%s\" holds no sound decoder %d plays; it stays silent", path, decoderType);
  } else if (loaded && loaded->m_trackParams.samples <= 0) {
    Log("tono: \"%s\" holds no samples (no data chunk, or an empty one); it stays silent", path);
  } else if (loaded && loaded->m_decoder && loaded->m_decoder->GetType() == 1 &&
             static_cast<const DecoderMSWav*>(loaded->m_decoder)->m_header.dataCutShort) {
    Log("tono: \"%s\" is cut short: its data chunk promises more than the file holds; what is there plays", path);
  }
  // The handle is returned whatever was logged, so a valid handle alone does not prove that the
  // file can be heard.
  return data;
}

}  // namespace tono
