// The output-unit factory, the pull unit and its WAV file, and the session preferences.
#include "host/audio/AudioOutput.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/Log.h"

namespace host {

// Chooses the kind of output unit and implements the one whose sound is pulled by calling Render.
// Initialize stores the callback and makes the unit the active one, Start lets the callback be
// heard, and Render fills the buffer, adds the mix-in source and copies the result to an open WAV
// file. The samples are interleaved 16-bit stereo, four bytes a frame. The mix-in source and the
// session preferences are shared by the whole process, each group under its own mutex.
std::unique_ptr<AudioOutputUnit> NewSdlAudioOutput();

namespace {
std::atomic<AudioOutputKind> g_kind{AudioOutputKind::kPull};
std::atomic<PullAudioOutput*> g_activePull{nullptr};
std::mutex g_settingsMutex;
float g_bufferDuration = 0.04f;
double g_hardwareRate = 32000.0;
std::string g_systemVersion = "4.1";

// Lowest byte first: 32000 (0x7D00) is stored as 00 7D 00 00.
void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
}  // namespace

void SetAudioOutputKind(AudioOutputKind kind) { g_kind = kind; }
AudioOutputKind GetAudioOutputKind() { return g_kind; }

std::unique_ptr<AudioOutputUnit> NewAudioOutputUnit() {
  if (g_kind == AudioOutputKind::kSdl) return NewSdlAudioOutput();
  return std::make_unique<PullAudioOutput>();
}

PullAudioOutput::PullAudioOutput() = default;

PullAudioOutput::~PullAudioOutput() {
  Uninitialize();
  CloseWavFile();
}

bool PullAudioOutput::Initialize(int sampleRate, AudioRenderCallback callback, void* refCon) {
  if (sampleRate < 1 || !callback) return false;
  m_sampleRate = sampleRate;
  m_callback = callback;
  m_refCon = refCon;
  g_activePull = this;
  return true;
}

bool PullAudioOutput::Start() {
  if (!m_callback.load()) return false;
  m_running = true;
  return true;
}

void PullAudioOutput::Stop() { m_running = false; }

void PullAudioOutput::Uninitialize() {
  m_running = false;
  m_callback = nullptr;
  m_refCon = nullptr;
  // The exchange clears the slot only while it still holds this unit, so a newer unit stays
  // active. It overwrites its first argument on a mismatch, hence the local copy.
  PullAudioOutput* self = this;
  g_activePull.compare_exchange_strong(self, nullptr);
}

PullAudioOutput* PullAudioOutput::Active() { return g_activePull; }

void PullAudioOutput::Render(int16_t* out, int frames) {
  if (!out || frames < 1) return;
  // A unit that is not running still renders, as silence, so the mix-in and the file go on.
  AudioRenderCallback callback = m_running.load() ? m_callback.load() : nullptr;
  if (callback) callback(m_refCon.load(), out, frames);
  else std::memset(out, 0, static_cast<size_t>(frames) * 4);
  MixInAudio(out, frames);
  if (m_wav) WriteFrames(out, frames);
}

bool PullAudioOutput::RenderToFile(int frames) {
  if (!m_wav || frames < 0) return false;
  std::vector<int16_t> buffer(static_cast<size_t>(frames) * 2);
  if (frames > 0) Render(buffer.data(), frames);
  return !m_wavFailed;
}

bool PullAudioOutput::OpenWavFile(const std::string& path) {
  CloseWavFile();
  m_wav = std::fopen(path.c_str(), "wb");
  if (!m_wav) {
    Log("audio: cannot create %s", path.c_str());
    return false;
  }
  m_wavDataBytes = 0;
  m_wavFailed = false;
  unsigned char header[44] = {};
  // Holds the place of the header, as the sizes are known only at the end; samples follow from
  // byte 44.
  std::fwrite(header, 1, sizeof header, m_wav);  // completed by CloseWavFile
  return true;
}

bool PullAudioOutput::WriteFrames(const int16_t* samples, int frames) {
  // The file is little-endian; write byte by byte so the host's order does not matter.
  std::vector<unsigned char> bytes(static_cast<size_t>(frames) * 4);
  for (size_t i = 0; i < bytes.size() / 2; ++i) PutU16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
  // The header's sizes are 32-bit, so a block that would pass that limit is refused before it is
  // written. Either failure sticks until the next OpenWavFile.
  if (m_wavDataBytes > 0xFFFFFFFFu - 44 - bytes.size() ||
      std::fwrite(bytes.data(), 1, bytes.size(), m_wav) != bytes.size()) {
    m_wavFailed = true;
    return false;
  }
  m_wavDataBytes += static_cast<uint32_t>(bytes.size());
  return true;
}

bool PullAudioOutput::CloseWavFile() {
  if (!m_wav) return true;
  const uint32_t rate = static_cast<uint32_t>(m_sampleRate > 0 ? m_sampleRate : 32000);
  unsigned char h[44];
  std::memcpy(h, "RIFF", 4);
  // Counts what follows this field: 36 header bytes plus the data, so 1000 frames give 4000 + 36 =
  // 4036.
  PutU32(h + 4, 36 + m_wavDataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutU32(h + 16, 16);
  PutU16(h + 20, 1);
  PutU16(h + 22, 2);
  PutU32(h + 24, rate);
  // Bytes per second: 32000 frames of 4 bytes make 128000.
  PutU32(h + 28, rate * 4);
  PutU16(h + 32, 4);
  PutU16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutU32(h + 40, m_wavDataBytes);
  bool ok = !m_wavFailed && std::fseek(m_wav, 0, SEEK_SET) == 0 && std::fwrite(h, 1, 44, m_wav) == 44;
  // fclose stands first so that the file is closed even when an earlier step failed.
  ok = std::fclose(m_wav) == 0 && ok;
  m_wav = nullptr;
  if (!ok) Log("audio: writing the sound file failed");
  return ok;
}

namespace {
std::mutex g_mixInMutex;  // held while the source runs, so clearing it waits for the call
AudioMixInFn g_mixIn = nullptr;
void* g_mixInRefCon = nullptr;
}  // namespace

void SetAudioMixIn(AudioMixInFn fn, void* refCon) {
  std::lock_guard<std::mutex> lock(g_mixInMutex);
  g_mixIn = fn;
  g_mixInRefCon = refCon;
}

void ClearAudioMixIn(void* refCon) {
  std::lock_guard<std::mutex> lock(g_mixInMutex);
  // A source that has been replaced cannot remove its successor by clearing late.
  if (g_mixInRefCon != refCon) return;
  g_mixIn = nullptr;
  g_mixInRefCon = nullptr;
}

// The source runs under the mutex, so it must not set or clear the mix-in itself: that would
// deadlock.
void MixInAudio(int16_t* out, int frames) {
  std::lock_guard<std::mutex> lock(g_mixInMutex);
  if (g_mixIn && out && frames > 0) g_mixIn(g_mixInRefCon, out, frames);
}

void SetPreferredIOBufferDuration(float seconds) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_bufferDuration = seconds;
}
float PreferredIOBufferDuration() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  return g_bufferDuration;
}
void SetPreferredHardwareSampleRate(double rate) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_hardwareRate = rate;
}
double PreferredHardwareSampleRate() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  return g_hardwareRate;
}
void SetSystemVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_systemVersion = version;
}
// Returns a copy, as a reference could be read while SetSystemVersion changes the string.
std::string SystemVersion() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  return g_systemVersion;
}

}  // namespace host
