// The mixing driver and its RemoteIO-style output: voice list, listener, accumulator and
// clipping, and the output unit's start-up, suspension and shutdown.
#include "TONO/Driver.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Platform.h"
#include "host/audio/AudioOutput.h"

namespace tono {

// Mixes the voices into a shared integer buffer and clips the sum to 16-bit stereo for the output
// unit. CreateDriver runs Init, which starts the unit; its callback then enters through
// playbackCallback and FillBuffer, and _FillBuffer hands the listener settings to the voices and
// mixes them slice by slice. The driver mutex guards the voice list and the settings, while the
// unit is started and stopped outside it. The running flag decides between mixing and silence, and
// the initialised flag whether voices and settings are accepted at all.
DriverCallbackInterface::MixingBuffer DriverCallbackInterface::m_sMixingBuffer;
DriverCallbackInterface::WorkBuffer DriverCallbackInterface::m_sWorkBuffer;

DriverCallbackInterface::DriverCallbackInterface() = default;

DriverCallbackInterface::~DriverCallbackInterface() {
  FreeStaticBuffers();
  // Only empties the list; voices are deleted by DestroyDriverSource.
  m_voices.clear();
}

// The buffers are static, shared by all driver objects. Overwriting each struct drops the freed
// pointer, and the next mix allocates again.
void DriverCallbackInterface::FreeStaticBuffers() {
  TonoFree(m_sMixingBuffer.data);
  m_sMixingBuffer = MixingBuffer();
  TonoFree(m_sWorkBuffer.data);
  m_sWorkBuffer = WorkBuffer();
}

int DriverCallbackInterface::Init(void*) {
  FreeStaticBuffers();
  return 0;
}

// Does nothing until m_initialised is set, so Init sets that flag first. It takes no lock itself;
// Init calls it with the mutex held.
void DriverCallbackInterface::SetDefaultParameter() {
  if (!m_initialised) return;
  m_dopplerFactor = 1.0f;
  m_speedOfSound = 343.3f;
  m_distanceModel = 2;
  std::fill(m_listenerPosition, m_listenerPosition + 3, 0.0f);
  std::fill(m_listenerVelocity, m_listenerVelocity + 3, 0.0f);
  const float orientation[6] = {0, 0, -1, 0, 1, 0};
  std::copy(orientation, orientation + 6, m_listenerOrientation);
}

// The id decides what value points to: one float for 0 and 1, an int for 2, three floats for 3 and
// 4, six for 5. Other ids are ignored. New values reach the voices with the next _FillBuffer.
void DriverCallbackInterface::Set3DParameter(int id, void* value) {
  MutexLock lock(m_mutex);
  if (!m_initialised || !value) return;
  const float* f = static_cast<const float*>(value);
  switch (id) {
    case 0: m_dopplerFactor = *f; break;
    case 1: m_speedOfSound = *f; break;
    case 2: m_distanceModel = *static_cast<const int*>(value); break;
    case 3: std::copy(f, f + 3, m_listenerPosition); break;
    case 4: std::copy(f, f + 3, m_listenerVelocity); break;
    case 5: std::copy(f, f + 6, m_listenerOrientation); break;
    default: break;
  }
}

// The mutex is held from creation to listing, so the mixer cannot meet a voice before its Init has
// run. Returns null while the driver is not initialised.
DriverSourceInterface* DriverCallbackInterface::CreateDriverSource(void* trackParams, void* driverParam, int) {
  MutexLock lock(m_mutex);
  if (!m_initialised) return nullptr;
  DriverIPhoneRemoteIOSource* voice = TonoNew<DriverIPhoneRemoteIOSource>(
      static_cast<const TrackParams*>(trackParams), driverParam, static_cast<uint32_t>(m_nextVoiceNumber));
  if (!voice) return nullptr;
  voice->m_vectorLock = &m_mutex;
  voice->Init();
  m_voices.push_back(voice);
  ++m_nextVoiceNumber;
  return voice;
}

void DriverCallbackInterface::DestroyDriverSource(DriverSourceInterface* voice) {
  if (!voice) return;
  // The mixer walks the list under this mutex, so a voice cannot be removed and deleted while it
  // is being mixed.
  MutexLock lock(m_mutex);
  auto it = std::find(m_voices.begin(), m_voices.end(), voice);
  if (it != m_voices.end()) m_voices.erase(it);
  TonoDelete(voice);
}

void DriverCallbackInterface::FillBuffer(short* out, int frames) {
  MutexLock lock(m_mutex);
  if (m_initialised) _FillBuffer(out, frames);
}

// Expects the mutex to be held by the caller, as FillBuffer does.
void DriverCallbackInterface::_FillBuffer(short* out, int frames) {
  if (!out || frames < 1) return;
  // Static block shared by the voices: position at 0 to 2, velocity at 3 to 5, orientation at 6 to
  // 11.
  float* listener = DriverCallbackSourceInterface::s_listenerParameters;
  std::copy(m_listenerPosition, m_listenerPosition + 3, listener);
  std::copy(m_listenerVelocity, m_listenerVelocity + 3, listener + 3);
  std::copy(m_listenerOrientation, m_listenerOrientation + 6, listener + 6);
  DriverCallbackSourceInterface::s_distanceModel = m_distanceModel;
  DriverCallbackSourceInterface::s_dopplerFactor = m_dopplerFactor;
  // The Doppler factor is folded into the speed of sound: 343.3 with factor 2 gives 171.65. A
  // factor of zero or less leaves the speed as it is and avoids the division.
  DriverCallbackSourceInterface::s_alteredSpeedOfSound =
      m_dopplerFactor > 0.0f ? m_speedOfSound / m_dopplerFactor : m_speedOfSound;

  const int slice = std::min(frames, kMaxSliceFrames);
  if (m_sMixingBuffer.capacity < slice || !m_sMixingBuffer.data) {
    TonoFree(m_sMixingBuffer.data);
    // Eight bytes per frame: one int each for left and right.
    m_sMixingBuffer.data = static_cast<int*>(TonoAlloc(static_cast<unsigned long>(slice) * 8));
    m_sMixingBuffer.capacity = m_sMixingBuffer.data ? slice : 0;
    if (!m_sMixingBuffer.data) {
      // Silence rather than whatever the output buffer held; the next callback retries.
      std::memset(out, 0, static_cast<size_t>(frames) * 4);
      return;
    }
  }
  int* mix = m_sMixingBuffer.data;
  for (int done = 0; done < frames; done += slice) {
    const int n = std::min(slice, frames - done);
    // Cleared for every slice, or the previous slice would sound again in this one.
    std::memset(mix, 0, static_cast<size_t>(n) * 8);
    for (DriverCallbackSourceInterface* voice : m_voices) voice->FillBuffer(mix, n);
    short* dst = out + 2 * done;
    // Clipping waits until all voices are in. A sum of 40000 becomes 32767, where a bare cast
    // would wrap it to -25536.
    for (int i = 0; i < 2 * n; ++i) dst[i] = static_cast<short>(std::clamp(mix[i], -32768, 32767));
  }
}

// ---- RemoteIO ----

DriverIPhoneRemoteIO::DriverIPhoneRemoteIO() = default;

// Stops the unit before the base destructor frees the mixing buffers its callback uses.
DriverIPhoneRemoteIO::~DriverIPhoneRemoteIO() { Shutdown(); }

// The output unit is started and stopped outside the driver mutex: its thread may be waiting
// for that mutex inside a callback, and stopping a device waits for its callback to return.
// The running flag keeps callbacks silent until the driver is fully up.
int DriverIPhoneRemoteIO::Init(void* param) {
  {
    MutexLock lock(m_mutex);
    DriverCallbackInterface::Init(param);
    DriverCallbackSourceInterface::SetDriverSampleRate(32000);
  }
  // The session preferences come first here: a device takes its buffer size when it opens.
  host::SetPreferredIOBufferDuration(0.04f);
  host::SetPreferredHardwareSampleRate(GetMajorOSVersion() <= 2 ? 44100.0 : 32000.0);
  std::unique_ptr<host::AudioOutputUnit> unit = host::NewAudioOutputUnit();
  // The rate must equal the one given to SetDriverSampleRate above, as the mix is played without
  // conversion here.
  if (!unit || !unit->Initialize(32000, &DriverIPhoneRemoteIO::playbackCallback, this)) {
    Log("tono: the audio output could not be set up; sound is off");
    return -1;
  }
  if (!unit->Start()) {
    Log("tono: the audio output could not be started; sound is off");
    unit->Uninitialize();
    return -1;
  }
  MutexLock lock(m_mutex);
  m_unit = std::move(unit);
  // Set before SetDefaultParameter, which would otherwise return at once. m_running comes last, so
  // callbacks arriving since Start have been silent.
  m_initialised = true;
  SetDefaultParameter();
  m_running = true;
  return 0;
}

void DriverIPhoneRemoteIO::Shutdown() {
  std::unique_ptr<host::AudioOutputUnit> unit;
  {
    MutexLock lock(m_mutex);
    if (!m_initialised) return;
    m_initialised = false;
    m_running = false;
    // Moving the unit out under the lock leaves this call as its sole owner; a second Shutdown
    // returns at the flag check.
    unit = std::move(m_unit);
  }
  if (unit) {
    unit->Stop();
    unit->Uninitialize();
  }
}

void DriverIPhoneRemoteIO::Suspend() {
  host::AudioOutputUnit* unit = nullptr;
  {
    MutexLock lock(m_mutex);
    if (!m_initialised) return;
    // Cleared before the unit is stopped, so callbacks still arriving write silence.
    m_running = false;
    unit = m_unit.get();
  }
  if (unit) unit->Stop();
}

void DriverIPhoneRemoteIO::Resume() {
  host::AudioOutputUnit* unit = nullptr;
  {
    MutexLock lock(m_mutex);
    if (!m_initialised) return;
    unit = m_unit.get();
  }
  if (unit) unit->Start();
  MutexLock lock(m_mutex);
  // Checked again because the lock was released around Start and a Shutdown may have run in
  // between.
  if (m_initialised) m_running = true;
}

void DriverIPhoneRemoteIO::FillBuffer(short* out, int frames) {
  if (!out || frames < 1) return;
  // Silence is written without taking the mutex; four bytes are one stereo frame.
  if (!m_running) {
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
    return;
  }
  DriverCallbackInterface::FillBuffer(out, frames);
}

void DriverIPhoneRemoteIO::playbackCallback(void* refCon, int16_t* out, int frames) {
  if (!refCon) return;
  static_cast<DriverInterface*>(refCon)->FillBuffer(out, frames);
}

DriverInterface* CreateDriver() {
  DriverIPhoneRemoteIO* driver = TonoNew<DriverIPhoneRemoteIO>();
  // The driver is returned even if Init fails. It then stays uninitialised, so CreateDriverSource
  // gives null and there is no sound.
  if (driver) driver->Init(nullptr);
  return driver;
}

int MajorVersionOf(const char* version) {
  // Null, empty or non-numeric text gives 0, which Init treats like the oldest systems.
  if (!version || version[0] < '0' || version[0] > '9') return 0;
  return version[0] - '0';
}

int GetMajorOSVersion() { return MajorVersionOf(host::SystemVersion().c_str()); }

}  // namespace tono
