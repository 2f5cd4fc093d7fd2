// Loading, voice creation and the per-update state machine of data objects and emitters, the
// gain fades and the collection of what nobody uses any more.
#include "TONO/TonoEngineInternal.h"

#include <algorithm>
#include <cstring>

#include "TONO/Driver.h"
#include "TONO/DriverSource.h"
#include "TONO/FileSystem.h"
#include "TONO/Stream.h"

namespace tono {

// Plays loaded sounds as voices on an audio driver. LoadDataSource pairs a stream with a decoder,
// CreateEmitter gives a voice its own cursors and driver source, and Play, Stop, Pause and Resume
// merely record a requested state and a fade. UpdateEmitters later runs EmitterObj::Update, which
// decodes, uploads and steers the driver source toward that request. Initialize must have made a
// driver before CreateEmitter can succeed. Handles are looked up by id, so one whose object is
// gone finds nothing. A voice points into its data, so the data's id list keeps it from being
// collected first.
TonoEngineInternal* TonoEngineInternal::s_tonoEngineInternal = nullptr;
uint64_t TonoEngineInternal::s_nextDataId = 1;
uint64_t TonoEngineInternal::s_nextEmitterId = 1;

namespace {

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// ---- EmitterObj ----

EmitterObj::EmitterObj(uint64_t id, int priority, int bank, int bufferSize, DriverSourceInterface* source,
                       DecoderCursorInterface* cursor, DataObj* data)
    : m_priority(priority), m_bank(bank), m_bufferSize(bufferSize), m_source(source), m_cursor(cursor), m_data(data) {
  m_id = id;
  // A cursor that allows buffer references supplies the memory itself: nothing is allocated here,
  // m_ownsBuffers stays false and FreeBuffers leaves the slots alone.
  const bool cursorRefs = cursor && cursor->AllowBufferReference();
  m_bufferCount = source && source->AllowBufferReference() ? kMaxBuffers : 1;
  if (!cursorRefs) {
    int got = 0;
    for (int i = 0; i < m_bufferCount; ++i) {
      m_buffers[i] = TonoAlloc(static_cast<unsigned long>(bufferSize > 0 ? bufferSize : 1));
      if (m_buffers[i]) ++got;
    }
    // Keep the ones that succeeded at the front.
    int n = 0;
    // n never passes i, so no unread slot is overwritten. If slots 0 and 2 of 4 were allocated,
    // the ring becomes those two followed by two nulls, with a count of 2.
    for (int i = 0; i < m_bufferCount; ++i)
      if (m_buffers[i]) m_buffers[n++] = m_buffers[i];
    for (int i = n; i < kMaxBuffers; ++i) m_buffers[i] = nullptr;
    m_bufferCount = got;
    m_ownsBuffers = true;
    // The source hands a buffer back only once at most one other is still queued, so a ring of
    // two or more never refills a buffer the mixer reads; a single buffer of a four-slot ring
    // would be, so such a voice counts as failed.
    if (got == 1 && source && source->AllowBufferReference()) {
      TonoFree(m_buffers[0]);
      m_buffers[0] = nullptr;
      got = 0;
    }
    // The constructor cannot return an error, so the flag carries it: UpdateEmitters collects a
    // failed voice in its next pass, even if a handle still refers to it.
    if (got == 0) {
      m_failed = true;
      m_bufferCount = 1;
    }
  }
  m_3DParams = Tono3DEmitterParameters();
  // Everything starts dirty so that the first Update3D sends the defaults. Index 7 is left out
  // because neither loop there covers it.
  for (int i = 0; i < k3DCount; ++i) m_3DDirty[i] = i != 7;
}

void EmitterObj::FreeBuffers() {
  if (!m_ownsBuffers) return;
  for (void*& b : m_buffers) {
    TonoFree(b);
    b = nullptr;
  }
}

void EmitterObj::Stop(float fadeTime) {
  // A repeated Stop must not restart the fade, or calling it every frame would keep the voice
  // alive at full gain.
  if (m_requestedState == kStopped) return;
  m_requestedState = kStopped;
  m_stateFade.Start(1.0f, 0.0f, fadeTime);
}

void EmitterObj::Update3D() {
  if (!m_source) return;
  // The ids 0 to 6 index this table, so its order has to match the driver's parameter ids. The
  // first entry passes a non-float field through a float pointer, as raw storage.
  float* words[7] = {reinterpret_cast<float*>(&m_3DParams.sourceRelative), &m_3DParams.maxDistance,
                     &m_3DParams.referenceDistance, &m_3DParams.rolloffFactor, &m_3DParams.coneInnerAngle,
                     &m_3DParams.coneOuterAngle, &m_3DParams.coneOuterGain};
  for (int id = 0; id < 7; ++id) {
    if (!m_3DDirty[id]) continue;
    m_source->Set3DParameter(id, words[id]);
    m_3DDirty[id] = false;
  }
  float* vectors[3] = {m_position, m_velocity, m_direction};
  for (int id = k3DPosition; id <= k3DDirection; ++id) {
    if (!m_3DDirty[id]) continue;
    m_source->Set3DParameter(id, vectors[id - k3DPosition]);
    m_3DDirty[id] = false;
  }
}

// Runs one step: rewind, parameters, fades, at most one buffer of data, then the state change.
// Uploading comes before the switch, so a source told to play already has data queued.
void EmitterObj::Update(float dt) {
  if (!m_source || !m_cursor) return;
  // Play sets this on a voice that is already playing, and the stop paths below set it too. A
  // source that is not idle spends this whole update on the reset; decoding from the start resumes
  // with the next one.
  if (m_rewindPending) {
    m_rewindPending = false;
    m_cursor->Seek(0);
    m_driverState = m_source->GetState();
    if (m_driverState != kIdle) {
      m_source->Reset();
      return;
    }
  }
  if (m_requestedLoop != m_loop) {
    m_cursor->SetLoop(m_requestedLoop);
    m_loop = m_requestedLoop;
  }
  Update3D();
  m_source->Update(dt);

  m_gainFade.Advance(dt);
  m_stateFade.Advance(dt);
  // The three factors are independent: a group gain of 0.5, a half-finished fade-in of 0.5 and a
  // voice gain of 0.8 give 0.2.
  m_outputGain = m_gainModifier * m_stateFade.Value() * m_gainFade.Value();
  // Comparing with what the source reports, not with the last value sent, also corrects a source
  // whose gain differs for another reason.
  m_driverGain = m_source->GetGain();
  if (m_driverGain != m_outputGain) m_source->SetGain(m_outputGain);

  m_pitchFade.Advance(dt);
  m_pitch = m_pitchFade.Value();
  m_driverPitch = m_source->GetPitch();
  if (m_driverPitch != m_pitch) m_source->SetPitch(m_pitch);

  // A looping cursor never runs out, even when a decode ended exactly on the last frame.
  const bool hasData = m_cursor->HasData() || m_loop;
  m_driverState = m_source->GetState();
  // Natural end: the source ran dry and the cursor has nothing left. Stopped with data remaining
  // is just an underrun; the request stays kPlaying, and the switch below starts the source again.
  if (m_driverState == kStopped && !hasData) {
    m_requestedState = kStopped;
    m_rewindPending = true;
  }
  if (m_driverState == kError) return;

  // One buffer holds about a quarter second and one is filled per update, so updates have to come
  // more often than four times a second to keep up.
  if (m_source->NeedData() && hasData && m_bufferCount > 0) {
    void*& slot = m_buffers[m_fillIndex % m_bufferCount];
    if (!slot && !m_cursor->AllowBufferReference()) {
      m_requestedState = kError;
    } else {
      void* data = slot;
      const int bytes = m_cursor->DecodeRef(data, m_bufferSize);
      // With borrowed memory the slot records the pointer the decode left. An owned slot must keep
      // its allocation, since FreeBuffers frees whatever the slot holds.
      if (!m_ownsBuffers) slot = data;
      if (bytes > 0) {
        m_source->UploadData(data, bytes);
        m_fillIndex = (m_fillIndex + 1) % m_bufferCount;
      } else {
        // Data left but none decoded: the data is damaged; end the voice rather than hang on it.
        m_requestedState = kError;
      }
    }
  }

  if (m_requestedState == m_driverState) return;
  switch (m_requestedState) {
    case kIdle:
      // No request has been made yet, so the voice adopts whatever state the source is in.
      m_requestedState = m_driverState;
      break;
    case kPlaying:
      m_source->Play();
      m_driverState = m_source->GetState();
      break;
    case kPaused:
      // The done flag turns true one Advance after the time runs out. With a fade of 0.5 and steps
      // of 0.25, the second update sends gain 0 and the third one pauses, so the sound is silent
      // before it halts.
      if (m_stateFade.done) {
        m_source->SetGain(0.0f);
        m_source->Pause();
        m_driverState = m_source->GetState();
      }
      break;
    case kStopped:
      if (m_stateFade.done) {
        m_source->Stop();
        m_driverState = m_source->GetState();
        // A source may report idle after Stop. IsDone and the collection in UpdateEmitters compare
        // with kStopped, so idle is translated or the voice would never count as finished.
        if (m_driverState == kIdle) m_driverState = kStopped;
        m_rewindPending = true;
      }
      break;
    // Reached when the decode step requested kError. Copying the error into m_driverState is what
    // makes UpdateEmitters collect the voice.
    default:
      m_driverState = kError;
      m_requestedState = kError;
      break;
  }
}

// ---- Engine ----

TonoEngineInternal* TonoEngineInternal::GetTonoEngineInternal() {
  if (!s_tonoEngineInternal) s_tonoEngineInternal = TonoNew<TonoEngineInternal>();
  return s_tonoEngineInternal;
}

TonoEngineInternal::TonoEngineInternal() {
  m_banks = TonoNew<PriorityBankManager>(1);
  // A zero duration makes Value return the target, so master and groups begin at full gain without
  // a fade-in.
  m_masterFade = TonoFade{0.0f, 1.0f, 0.0f, 0.0f, false};
  for (TonoFade& f : m_groupFades) f = TonoFade{0.0f, 1.0f, 0.0f, 0.0f, false};
  for (float& g : m_groupGains) g = 1.0f;
}

// Voices are killed while the driver still exists, so their driver sources go with it.
TonoEngineInternal::~TonoEngineInternal() {
  while (!m_emitterList.empty()) {
    EmitterObj* e = m_emitterList.front();
    // KillEmitter does not unlink, so the voice is taken off the list first. The bank manager is
    // deleted after the loops because KillEmitter still uses it.
    m_emitterList.pop_front();
    TonoEngineInternal::KillEmitter(e);
  }
  while (!m_dataList.empty()) {
    DataObj* d = m_dataList.front();
    m_dataList.pop_front();
    ReleaseDatasource(d);
  }
  TonoDelete(m_banks);
  m_banks = nullptr;
  TonoDelete(m_driver);
  m_driver = nullptr;
  FileSystemInterface::DestroyInstance();
  if (s_tonoEngineInternal == this) s_tonoEngineInternal = nullptr;
}

bool TonoEngineInternal::Initialize() {
  // A repeated call keeps the existing driver; after a failed creation it tries again.
  if (!m_driver) m_driver = CreateDriver();
  FileSystemInterface::GetInstance();
  return m_driver != nullptr;
}

int TonoEngineInternal::RegisterStreamFactory(StreamFactory factory) {
  if (m_streamFactoryCount >= kMaxFactories) return -1;
  // The returned index is the type number LoadDataSource expects. With 31 slots the valid numbers
  // are 0 to 30, and the next registration gets -1.
  m_streamFactories[m_streamFactoryCount] = factory;
  return m_streamFactoryCount++;
}

int TonoEngineInternal::RegisterDecoderFactory(DecoderFactory factory) {
  if (m_decoderFactoryCount >= kMaxFactories) return -1;
  m_decoderFactories[m_decoderFactoryCount] = factory;
  return m_decoderFactoryCount++;
}

DataObj* TonoEngineInternal::FindData(uint64_t id) const {
  for (DataObj* d : m_dataList)
    if (d->m_id == id) return d;
  return nullptr;
}

EmitterObj* TonoEngineInternal::FindEmitter(uint64_t id) const {
  for (EmitterObj* e : m_emitterList)
    if (e->m_id == id) return e;
  return nullptr;
}

// Takes ownership of the new stream and decoder once both exist; every failure path deletes what
// was made so far and returns an empty handle.
DataHandle TonoEngineInternal::LoadDataSource(int streamType, void* streamParams, int decoderType,
                                              void* decoderParams, int group) {
  if (streamType < 0 || streamType >= m_streamFactoryCount || !m_streamFactories[streamType]) return DataHandle();
  StreamInterface* stream = m_streamFactories[streamType](streamParams);
  if (!stream) return DataHandle();
  DecoderInterface* decoder = nullptr;
  if (decoderType >= 0 && decoderType < m_decoderFactoryCount && m_decoderFactories[decoderType])
    decoder = m_decoderFactories[decoderType](decoderParams);
  if (!decoder) {
    TonoDelete(stream);
    return DataHandle();
  }
  StreamCursorInterface* streamCursor = stream->CreateNewCursor();
  if (!streamCursor) {
    TonoDelete(stream);
    TonoDelete(decoder);
    return DataHandle();
  }
  DataObj* data = nullptr;
  // This cursor is a probe: it shows that the decoder accepts the stream and yields the track
  // format. It is destroyed again, since each voice opens its own pair of cursors.
  if (DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor)) {
    const TrackParams params = cursor->GetTrackParams();
    decoder->DestroyCursor(cursor);
    data = TonoNew<DataObj>();
    if (data) {
      data->m_id = s_nextDataId++;
      // The group later indexes m_groupGains and shifts a mask bit, so anything outside 0 to 31
      // becomes group 0.
      data->m_group = group >= 0 && group < kGroupCount ? group : 0;
      data->m_bank = 0;
      data->m_trackParams = params;
      data->m_stream = stream;
      data->m_decoder = decoder;
    }
  }
  stream->DestroyCursor(streamCursor);
  if (!data) {
    TonoDelete(decoder);
    TonoDelete(stream);
    return DataHandle();
  }
  m_dataList.push_back(data);
  return DataHandle(data->m_id, &s_tonoEngineInternal, data);
}

EmitterHandle TonoEngineInternal::CreateEmitter(const DataHandle& handle, int priority, void* driverParam) {
  DataObj* data = FindData(handle.GetId());
  if (!data || !m_driver) return EmitterHandle();
  StreamCursorInterface* streamCursor = data->m_stream->CreateNewCursor();
  if (!streamCursor) return EmitterHandle();
  DecoderCursorInterface* cursor = data->m_decoder->CreateNewCursor(streamCursor);
  if (!cursor) {
    data->m_stream->DestroyCursor(streamCursor);
    return EmitterHandle();
  }
  TrackParams params = cursor->GetTrackParams();
  // Releases what a half-built voice holds: the driver source if there is one, then the decoder
  // cursor, then the stream cursor it reads from.
  auto undo = [&](DriverSourceInterface* source) {
    if (source) m_driver->DestroyDriverSource(source);
    data->m_decoder->DestroyCursor(cursor);
    data->m_stream->DestroyCursor(streamCursor);
  };
  DriverSourceInterface* source = m_driver->CreateDriverSource(&params, driverParam, priority);
  if (!source) {
    undo(nullptr);
    return EmitterHandle();
  }
  // The 64-bit arithmetic keeps large rates from overflowing before the range check. Stereo 16-bit
  // gives 2 * 16 / 8 = 4 bytes per frame, and at 44100 Hz 176400 bytes per second.
  const int64_t frameBytes = static_cast<int64_t>(params.channels) * params.bitsPerSample / 8;
  const int64_t bytesPerSecond = static_cast<int64_t>(params.sampleRate) * frameBytes;
  // Below 4 bytes per second a quarter second would be no bytes at all, a zero frame size would
  // break the modulo below, and the result has to fit an int.
  if (bytesPerSecond <= 3 || frameBytes <= 0 || bytesPerSecond / 4 > 0x7FFFFFFF) {
    undo(source);
    return EmitterHandle();
  }
  int64_t bufferSize = bytesPerSecond / 4;
  // A buffer must end on a whole frame. Mono 16-bit at 22050 Hz gives 44100 / 4 = 11025 bytes,
  // which is cut to 11024.
  bufferSize -= bufferSize % frameBytes;
  EmitterObj* emitter = TonoNew<EmitterObj>(s_nextEmitterId, priority, data->m_bank, static_cast<int>(bufferSize),
                                            source, cursor, data);
  if (!emitter) {
    undo(source);
    return EmitterHandle();
  }
  ++s_nextEmitterId;
  emitter->m_group = data->m_group;
  // While this id is listed, UpdateSources keeps the data even when no handle refers to it.
  data->m_emitterIds.push_back(emitter->m_id);
  m_emitterList.push_back(emitter);
  return EmitterHandle(emitter->m_id, &s_tonoEngineInternal, emitter);
}

void TonoEngineInternal::Play(const EmitterHandle& handle, bool loop, float fadeTime) {
  EmitterObj* e = FindEmitter(handle.GetId());
  if (!e) return;
  // A voice played again leaves its bank first, so it is not entered twice and has to win its
  // place anew.
  if (e->m_inBank && m_banks) m_banks->RemoveEmitter(e);
  if (m_banks && m_banks->AddEmitter(e->m_bank, e)) {
    // Covers a restart, including a voice still sounding in its stop fade. A paused voice is not
    // rewound, so Play continues it from where it halted.
    if (e->m_driverState == EmitterObj::kPlaying || e->m_requestedState == EmitterObj::kPlaying)
      e->m_rewindPending = true;
    e->m_requestedState = EmitterObj::kPlaying;
    e->m_stateFade.Start(0.0f, 1.0f, fadeTime);
    e->m_requestedLoop = loop;
    e->m_inBank = true;
  } else {
    // The bank refused the voice. It is asked to stop with a zero fade, which the next update
    // carries out, so an unheld voice is then collected.
    e->m_inBank = false;
    if (e->m_requestedState != EmitterObj::kStopped) {
      e->m_requestedState = EmitterObj::kStopped;
      e->m_stateFade.Start(1.0f, 0.0f, 0.0f);
    }
  }
}

void TonoEngineInternal::Stop(const EmitterHandle& handle, float fadeTime) {
  EmitterObj* e = FindEmitter(handle.GetId());
  if (!e) return;
  // The bank place is given up at once, although the voice may sound on until its fade ends.
  if (e->m_inBank && m_banks) m_banks->RemoveEmitter(e);
  e->Stop(fadeTime);
}

void TonoEngineInternal::Pause(const EmitterHandle& handle, float fadeTime) {
  EmitterObj* e = FindEmitter(handle.GetId());
  if (!e || e->m_requestedState == EmitterObj::kPaused) return;
  // The place in the bank is kept. The source itself is paused by a later update, once the fade is
  // done.
  e->m_requestedState = EmitterObj::kPaused;
  e->m_stateFade.Start(1.0f, 0.0f, fadeTime);
}

void TonoEngineInternal::Resume(const EmitterHandle& handle, float fadeTime) {
  EmitterObj* e = FindEmitter(handle.GetId());
  if (!e) return;
  // What the driver has reached decides. A paused source fades in again; one still in its pause
  // fade has the request withdrawn and returns to full state gain at once, through the zero
  // duration.
  if (e->m_driverState == EmitterObj::kPaused) {
    e->m_requestedState = EmitterObj::kPlaying;
    e->m_stateFade.Start(0.0f, 1.0f, fadeTime);
  } else if (e->m_driverState == EmitterObj::kPlaying) {
    e->m_requestedState = EmitterObj::kPlaying;
    e->m_stateFade.Start(0.0f, 1.0f, 0.0f);
  }
}

void TonoEngineInternal::SetGain(const EmitterHandle& handle, float gain, float fadeTime) {
  EmitterObj* e = FindEmitter(handle.GetId());
  // Starting from the current value avoids a jump: a fade from 0 to 1 interrupted halfway
  // continues from 0.5. Unlike the group and master gains, the target is not clamped.
  if (e) e->m_gainFade.Start(e->m_gainFade.Value(), gain, fadeTime);
}

void TonoEngineInternal::SetPitch(const EmitterHandle& handle, float pitch, float fadeTime) {
  EmitterObj* e = FindEmitter(handle.GetId());
  if (e) e->m_pitchFade.Start(e->m_pitchFade.Value(), pitch, fadeTime);
}

void TonoEngineInternal::SetGroup(const EmitterHandle& handle, int group) {
  EmitterObj* e = FindEmitter(handle.GetId());
  // The cast folds both range checks into one: -1 becomes a huge unsigned number, fails the
  // comparison and yields group 0.
  if (e) e->m_group = static_cast<unsigned>(group) < static_cast<unsigned>(kGroupCount) ? group : 0;
}

int TonoEngineInternal::GetGroup(const EmitterHandle& handle) {
  EmitterObj* e = FindEmitter(handle.GetId());
  return e ? e->m_group : 0;
}

bool TonoEngineInternal::IsDone(const EmitterHandle& handle) {
  EmitterObj* e = FindEmitter(handle.GetId());
  if (!e) return true;
  // Both states are needed: a stop may be requested while the fade still sounds, and a source may
  // report stopped in an underrun while playing is still requested.
  return e->m_driverState == EmitterObj::kStopped && e->m_requestedState == EmitterObj::kStopped;
}

// ---- 3D ----

void TonoEngineInternal::Set3DEmitterPosition(const EmitterHandle& handle, float x, float y, float z) {
  EmitterObj* e = FindEmitter(handle.GetId());
  if (!e) return;
  e->m_position[0] = x;
  e->m_position[1] = y;
  e->m_position[2] = z;
  e->m_3DDirty[EmitterObj::k3DPosition] = true;
}

void TonoEngineInternal::Set3DEmitterParameters(const EmitterHandle& handle, const Tono3DEmitterParameters& p) {
  EmitterObj* e = FindEmitter(handle.GetId());
  if (!e) return;
  e->m_3DParams = p;
  for (int i = 0; i < 7; ++i) e->m_3DDirty[i] = true;  // word 7 is carried, never sent
}

void TonoEngineInternal::Set3DListenerPosition(float x, float y, float z) {
  m_listenerPosition[0] = x;
  m_listenerPosition[1] = y;
  m_listenerPosition[2] = z;
  m_3DDirty[3] = true;
}

void TonoEngineInternal::Set3DListenerVelocity(float x, float y, float z) {
  m_listenerVelocity[0] = x;
  m_listenerVelocity[1] = y;
  m_listenerVelocity[2] = z;
  m_3DDirty[4] = true;
}

void TonoEngineInternal::Set3DListenerOrientation(float ax, float ay, float az, float ux, float uy, float uz) {
  const float o[6] = {ax, ay, az, ux, uy, uz};
  std::copy(o, o + 6, m_listenerOrientation);
  m_3DDirty[5] = true;
}

void TonoEngineInternal::Set3DGeneralParameterf(int parameter, float value) {
  if (parameter == 0) m_dopplerFactor = value;
  else if (parameter == 1) m_speedOfSound = value;
  else return;
  m_3DDirty[parameter] = true;
}

void TonoEngineInternal::Set3DGeneralParameteri(int parameter, int value) {
  if (parameter != 2) return;
  m_distanceModel = value;
  m_3DDirty[2] = true;
}

void TonoEngineInternal::Update3D() {
  if (!m_driver) return;
  // The position in this table is both the driver's parameter id and the index into m_3DDirty, so
  // the setters' flag numbers 0 to 5 must follow this order.
  void* values[6] = {&m_dopplerFactor, &m_speedOfSound, &m_distanceModel,
                     m_listenerPosition, m_listenerVelocity, m_listenerOrientation};
  for (int id = 0; id < 6; ++id) {
    if (!m_3DDirty[id]) continue;
    m_driver->Set3DParameter(id, values[id]);
    m_3DDirty[id] = false;
  }
}

// ---- Gains ----

void TonoEngineInternal::SetGroupGain(unsigned groupMask, float gain, float fadeTime) {
  const float g = Clamp01(gain);
  if (groupMask == 0) return;
  MutexLock lock(m_fadeLock);
  for (int i = 0; i < kGroupCount; ++i) {
    // Bit i selects group i, so a mask of 5 changes groups 0 and 2.
    if (!(groupMask & (1u << i))) continue;
    // The extra millisecond keeps the duration above zero, so Value still reads the old gain until
    // the next Advance. With fadeTime 0 and a step of 0.016 that one Advance reaches the target.
    m_groupFades[i].Start(m_groupFades[i].Value(), g, fadeTime + 0.001f);
  }
}

void TonoEngineInternal::SetMasterGain(float gain, float fadeTime) {
  MutexLock lock(m_fadeLock);
  m_masterFade.Start(m_masterFade.Value(), Clamp01(gain), fadeTime + 0.001f);
}

float TonoEngineInternal::GetGroupGainValue(int group) const {
  return group >= 0 && group < kGroupCount ? m_groupGains[group] : 0.0f;
}

const TonoFade& TonoEngineInternal::GetGroupFade(int group) const {
  return m_groupFades[group >= 0 && group < kGroupCount ? group : 0];
}

// ---- Update and collection ----

void TonoEngineInternal::UpdateSources() {
  // Collected first and removed afterwards, because removing from the list inside the loop would
  // invalidate its iterator.
  std::vector<DataObj*> unused;
  for (DataObj* d : m_dataList)
    if (d->m_emitterIds.empty() && d->m_refCount == 0) unused.push_back(d);
  for (DataObj* d : unused) {
    m_dataList.remove(d);
    ReleaseDatasource(d);
  }
}

void TonoEngineInternal::UpdateEmitters(float dt) {
  Update3D();
  if (m_driver) m_driver->Update(dt);
  {
    MutexLock lock(m_fadeLock);
    m_masterFade.Advance(dt);
    const float master = m_masterFade.Value();
    for (int i = 0; i < kGroupCount; ++i) {
      m_groupFades[i].Advance(dt);
      // Computed under the lock, then read by the voices below without it. A group at 0.5 under a
      // master at 0.5 gives 0.25.
      m_groupGains[i] = m_groupFades[i].Value() * master;
    }
  }
  std::vector<EmitterObj*> dead;
  for (EmitterObj* e : m_emitterList) {
    e->SetGainModifier(m_groupGains[e->m_group]);
    e->Update(dt);
    const bool stopped = e->m_driverState == EmitterObj::kStopped && e->m_requestedState == EmitterObj::kStopped;
    // A stopped voice waits until no handle refers to it, so it can be played again. A failed or
    // broken one goes regardless, and its handles then find nothing.
    if ((stopped && e->m_refCount == 0) || e->m_failed || e->m_driverState == EmitterObj::kError)
      dead.push_back(e);
  }
  if (m_banks) m_banks->Update();
  for (EmitterObj* e : dead) {
    m_emitterList.remove(e);
    // A virtual call, so a derived engine can wrap the destruction.
    KillEmitter(e);
  }
}

// Destroys a voice the caller has already unlinked from m_emitterList; otherwise the list would
// keep a dangling pointer.
void TonoEngineInternal::KillEmitter(EmitterObj* e) {
  if (!e) return;
  if (e->m_inBank && m_banks) m_banks->RemoveEmitter(e);
  if (m_driver) m_driver->DestroyDriverSource(e->m_source);
  e->m_source = nullptr;
  // The buffers go after the driver source, which may have been reading them until it was
  // destroyed.
  e->FreeBuffers();
  DataObj* data = e->m_data;
  if (data && e->m_cursor) {
    StreamCursorInterface* streamCursor = e->m_cursor->GetStreamCursor();
    data->m_stream->DestroyCursor(streamCursor);
    data->m_decoder->DestroyCursor(e->m_cursor);
  }
  e->m_cursor = nullptr;
  if (data) {
    auto& ids = data->m_emitterIds;
    auto it = std::find(ids.begin(), ids.end(), e->m_id);
    // Dropping the id lets UpdateSources collect the data once its last voice and last handle are
    // gone.
    if (it != ids.end()) ids.erase(it);
  }
  TonoDelete(e);
}

void TonoEngineInternal::KillEmitterById(uint64_t id) {
  EmitterObj* e = FindEmitter(id);
  if (!e) return;
  m_emitterList.remove(e);
  KillEmitter(e);
}

// Destroys data the caller has already unlinked. Its voices are killed first, playing or not,
// because their cursors came from this stream and decoder.
void TonoEngineInternal::ReleaseDatasource(DataObj* data) {
  if (!data) return;
  while (!data->m_emitterIds.empty()) {
    const uint64_t id = data->m_emitterIds.back();
    const size_t before = data->m_emitterIds.size();
    KillEmitterById(id);
    // An id with no emitter behind it must not stall the loop.
    if (data->m_emitterIds.size() == before) data->m_emitterIds.pop_back();
  }
  TonoDelete(data->m_decoder);
  TonoDelete(data->m_stream);
  TonoDelete(data);
}

void TonoEngineInternal::ReleaseDatasource(unsigned groupMask) {
  std::vector<DataObj*> chosen;
  // The data's own group counts here. Moving a voice with SetGroup changes its gain group but not
  // which mask releases it.
  for (DataObj* d : m_dataList)
    if (groupMask & (1u << d->m_group)) chosen.push_back(d);
  for (DataObj* d : chosen) {
    m_dataList.remove(d);
    ReleaseDatasource(d);
  }
}

}  // namespace tono
