// SoundMgr: the engine's start and end, the sound table, the 20 slots and the listener.
#include "game/sound/SoundMgr.h"

#include <cstdio>

#include "TONO/TonoIphone.h"
#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/sound/SoundDef.h"

namespace {
// Maps the game's sounds onto a fixed set of engine voices. InitEngine loads the sound table and
// enables playing; Play then claims the first inactive slot, sets up its voice and returns the
// slot number, by which callers move, pause or stop it. Update has to run each step: it places the
// listener, advances the engine and frees slots whose voices have ended. Voices are touched only
// under the lock and after a test of m_engine, which Shutdown clears for good.
SoundMgr* s_instance = nullptr;

using Lock = std::lock_guard<std::recursive_mutex>;
}  // namespace

SoundMgr* SoundMgr::GetInstance() {
  if (!s_instance) s_instance = new SoundMgr;
  return s_instance;
}

SoundMgr* SoundMgr::PeekInstance() { return s_instance; }

void SoundMgr::DestroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

SoundMgr::SoundMgr() : m_engine(tono::TonoIphone::GetTonoEngine()) {}

// Harmless after an explicit Shutdown, which returns at once when m_shutDown is already set.
SoundMgr::~SoundMgr() { Shutdown(); }

bool SoundMgr::InitEngine() {
  // LoadSounds takes the same lock again further down, which works only because the mutex is
  // recursive.
  Lock lock(m_lock);
  if (!m_engine || m_shutDown) {
    Log("sound: no audio engine; the game runs without sound");
    return false;
  }
  // Level files name sound definitions by record type; this is the code sure to be linked.
  SoundDef::RegisterLevelKind();
  m_engine->Initialize();
  m_engine->Set3DGeneralParameteri(2, 3);
  m_engine->Set3DGeneralParameterf(0, 2.0f);
  m_engine->Set3DGeneralParameterf(1, 1497.0f);
  tono::TonoIphone::SetiPodPlayerStateChangedCallback(&SoundMgr::OnMusicPlayerStateChanged);
  tono::TonoIphone::SetiPodPlayerNowPlayingChangedCallback(&SoundMgr::OnNowPlayingChanged);
  tono::TonoIphone::SetiPodLibraryChangedCallback(&SoundMgr::OnMusicLibraryChanged);
  // The argument is a mask with one bit per group: music is group 1, so the value is 2.
  tono::TonoIphone::SetInterruptableGroup(1u << kMusicGroup);
  m_engine->Update(0.033f);
  LoadSounds();
  for (Slot& s : m_slots) {
    s.active = false;
    s.sound = -1;
  }
  // Set last, since Play returns -1 until it is true.
  m_enabled = true;
  return true;
}

void SoundMgr::LoadSounds() {
  Lock lock(m_lock);
  InternedString folder = GetResourceFolder();
  const char* prefix = folder.IsNull() ? "" : folder.c_str();
  int loaded = 0;
  char path[1024];
  for (int i = 0; i < kSoundCount; ++i) {
    // Emptied first, so that a sound skipped below is left with an invalid handle. The file number
    // is the table index, so a missing file does not shift the others.
    m_sounds[i] = tono::DataHandle();
    const int n = std::snprintf(path, sizeof path, "%ss/s%d", prefix, i);
    // snprintf returns the length it needed, so a result of 1024 or more means the path was cut
    // short.
    if (n < 0 || n >= static_cast<int>(sizeof path)) continue;
    m_sounds[i] = tono::TonoUtils::LoadDataSourceFromFile(path, 1, 0);
    if (m_sounds[i].IsValid()) ++loaded;
  }
  Log("sound: %d of %d sounds loaded from %ss/", loaded, kSoundCount, prefix);
}

void SoundMgr::Shutdown() {
  Lock lock(m_lock);
  if (m_shutDown) return;
  // Final: InitEngine refuses to run once this is set. A later Enable may set m_enabled again, but
  // the null engine pointer still keeps every play from starting.
  m_shutDown = true;
  m_enabled = false;
  tono::TonoIphone::DestroyTonoEngine();
  m_engine = nullptr;
  // The handles find no engine any more: letting them go touches nothing.
  for (Slot& s : m_slots) {
    s.voice = tono::EmitterHandle();
    s.active = false;
    s.sound = -1;
  }
  for (tono::DataHandle& h : m_sounds) h = tono::DataHandle();
}

bool SoundMgr::IsLoaded(int soundIndex) const {
  return soundIndex >= 0 && soundIndex < kSoundCount && m_sounds[soundIndex].IsValid();
}

// Clears the bookkeeping only. The caller stops the voice first if it is still sounding, because
// an inactive slot is skipped by every later stop.
void SoundMgr::FreeSlot(Slot& slot) {
  slot.active = false;
  slot.paused = false;
  slot.sound = -1;
}

int SoundMgr::Play(int soundIndex, int group, bool loop, int durationMs, float fadeIn, const float* position,
                   float maxDistance, float gain, float pitch) {
  Lock lock(m_lock);
  if (!m_enabled || !m_engine || soundIndex < 0 || soundIndex >= kSoundCount) return -1;
  int index = -1;
  // No playing sound is pushed out to make room: with all slots active the new one is dropped.
  for (int i = 0; i < kSlotCount; ++i) {
    if (!m_slots[i].active) {
      index = i;
      break;
    }
  }
  if (index < 0) return -1;
  Slot& slot = m_slots[index];
  slot.sound = soundIndex;
  slot.voice = m_engine->CreateEmitter(m_sounds[soundIndex], kPriority, nullptr);
  slot.active = true;
  slot.loop = loop;
  slot.remainingMs = durationMs;
  // Kept without the group volume so that SetGroupVolume can work out the gain afresh. A gain of
  // 0.8 at group volume 0.5 plays at 0.4, and returning the volume to 1.0 restores 0.8.
  slot.baseGain = gain;
  slot.paused = false;
  m_engine->SetGroup(slot.voice, group);
  m_engine->SetGain(slot.voice, GetGroupVolume(group) * gain, 0.0f);
  tono::Tono3DEmitterParameters params;
  params.referenceDistance = 1.0f;
  params.rolloffFactor = 1.0f;
  params.coneInnerAngle = 360.0f;
  params.coneOuterAngle = 360.0f;
  params.coneOuterGain = 0.0f;
  if (position) {
    params.sourceRelative = 0;
    params.maxDistance = maxDistance;
    m_engine->Set3DEmitterParameters(slot.voice, params);
    m_engine->Set3DEmitterPosition(slot.voice, position[0], position[1], position[2]);
  } else {
    // Coordinates now count from the listener, so the zero position below keeps the sound on it
    // wherever the camera goes.
    params.sourceRelative = 1;
    params.maxDistance = 99999.0f;
    m_engine->Set3DEmitterParameters(slot.voice, params);
    m_engine->Set3DEmitterPosition(slot.voice, 0.0f, 0.0f, 0.0f);
  }
  m_engine->SetPitch(slot.voice, pitch, 0.0f);
  m_engine->Play(slot.voice, loop, fadeIn);
  return index;
}

void SoundMgr::SetPosition(int slot, const float* position) {
  Lock lock(m_lock);
  // A number says nothing about which sound holds the slot now. Once a slot is freed the next Play
  // may take it, so callers must drop numbers they have stopped.
  if (slot < 0 || slot >= kSlotCount || !position || !m_engine || !m_slots[slot].active) return;
  m_engine->Set3DEmitterPosition(m_slots[slot].voice, position[0], position[1], position[2]);
}

bool SoundMgr::IsPlaying(int slot) {
  Lock lock(m_lock);
  if (slot < 0 || slot >= kSlotCount || !m_engine || !m_slots[slot].active) return false;
  return !m_engine->IsDone(m_slots[slot].voice);
}

void SoundMgr::Pause(int slot, float fade) {
  Lock lock(m_lock);
  if (slot < 0 || slot >= kSlotCount || !m_engine || !m_slots[slot].active) return;
  m_engine->Pause(m_slots[slot].voice, fade);
  // PauseAll and ResumeAll pass over slots with this flag, so a sound paused by itself stays
  // paused when the application returns to the foreground.
  m_slots[slot].paused = true;
}

void SoundMgr::Resume(int slot, float fade) {
  Lock lock(m_lock);
  if (slot < 0 || slot >= kSlotCount || !m_engine || !m_slots[slot].active) return;
  m_engine->Resume(m_slots[slot].voice, fade);
  m_slots[slot].paused = false;
}

void SoundMgr::PauseAll() {
  Lock lock(m_lock);
  // Recorded before the early return, so IsPaused is right even while sound is disabled.
  m_paused = true;
  if (!m_enabled || !m_engine) return;
  for (Slot& s : m_slots)
    if (s.active && !s.paused) m_engine->Pause(s.voice, 0.0f);
}

void SoundMgr::ResumeAll() {
  Lock lock(m_lock);
  m_paused = false;
  if (!m_engine) return;
  for (Slot& s : m_slots)
    if (s.active && !s.paused) m_engine->Resume(s.voice, 0.0f);
}

void SoundMgr::Stop(int slot, float fade) {
  Lock lock(m_lock);
  if (slot < 0 || slot >= kSlotCount || !m_engine || !m_slots[slot].active) return;
  m_engine->Stop(m_slots[slot].voice, fade);
  // Freed at once, even when the voice is still fading out. The fading voice no longer counts
  // against the slots, and it cannot be reached by this number again.
  FreeSlot(m_slots[slot]);
}

// Reaches voices whose slot number nobody kept, such as the one-shots started by SoundDef.
void SoundMgr::StopSound(int soundIndex, float fade) {
  Lock lock(m_lock);
  if (!m_engine) return;
  for (Slot& s : m_slots) {
    if (!s.active || s.sound != soundIndex) continue;
    m_engine->Stop(s.voice, fade);
    FreeSlot(s);
  }
}

void SoundMgr::StopGroup(int group, float fade) {
  Lock lock(m_lock);
  if (!m_engine) return;
  for (Slot& s : m_slots) {
    // The slot does not record its group, so the engine is asked for it.
    if (!s.active || m_engine->GetGroup(s.voice) != group) continue;
    m_engine->Stop(s.voice, fade);
    FreeSlot(s);
  }
}

void SoundMgr::StopAll(float fade) {
  Lock lock(m_lock);
  if (!m_enabled || !m_engine) return;
  for (Slot& s : m_slots) {
    if (!s.active) continue;
    m_engine->Stop(s.voice, fade);
    FreeSlot(s);
  }
}

void SoundMgr::Disable() {
  Lock lock(m_lock);
  if (!m_enabled) return;
  if (m_engine) {
    // The slots must be emptied before the flag drops, because Update returns early while disabled
    // and would not free them.
    for (Slot& s : m_slots) {
      if (!s.active) continue;
      m_engine->Stop(s.voice, 0.0f);
      FreeSlot(s);
    }
  }
  m_enabled = false;
}

void SoundMgr::Enable() {
  Lock lock(m_lock);
  // Stopped sounds are not brought back here; a SoundDef loop following a source starts again from
  // its own Update.
  m_enabled = true;
}

float SoundMgr::GetGroupVolume(int group) const {
  if (group == kMusicGroup) return m_musicVolume;
  if (group == kEffectsGroup) return m_effectsVolume;
  return 1.0f;
}

void SoundMgr::SetGroupVolume(int group, float volume) {
  Lock lock(m_lock);
  if (group == kMusicGroup) m_musicVolume = volume;
  else if (group == kEffectsGroup) m_effectsVolume = volume;
  if (!m_engine) return;
  for (Slot& s : m_slots)
    if (s.active && m_engine->GetGroup(s.voice) == group) m_engine->SetGain(s.voice, s.baseGain * volume, 0.0f);
}

SoundMgr::Slot SoundMgr::GetSlot(int slot) {
  Lock lock(m_lock);
  if (slot < 0 || slot >= kSlotCount) return Slot();
  return m_slots[slot];
}

void SoundMgr::Update(int32_t dtMs) {
  Lock lock(m_lock);
  // Time is counted even while sound is off, but zero or negative steps add nothing.
  if (dtMs > 0) m_updatedMs += dtMs;
  if (!m_enabled || !m_engine) return;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // No camera manager yet means no camera: the listener stays at the origin, unturned.
  if (CameraMgr* camera = CameraMgr::PeekInstance()) {
    camera->GetCameraPosition(position);
    camera->GetCameraRotation(q);
  }
  m_engine->Set3DListenerPosition(position[0], position[1], position[2]);
  m_engine->Set3DListenerVelocity(0.0f, 0.0f, 0.0f);
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // The first three values are the facing direction: -Y turned by the inverse of the camera's
  // rotation. The unturned (0, 0, 0, 1) gives (0, -1, 0), and a quarter turn about Z gives (-1, 0,
  // 0). Up stays at +Z, so camera roll is ignored.
  m_engine->Set3DListenerOrientation(-2.0f * (x * y + z * w), 2.0f * (x * x + z * z) - 1.0f, 2.0f * (x * w - y * z),
                                     0.0f, 0.0f, 1.0f);
  // Comes before the slot scan so that the IsDone answers below belong to this step. The engine
  // takes seconds: 40 ms becomes 0.04.
  m_engine->Update(static_cast<float>(dtMs) * 0.001f);
  for (Slot& s : m_slots) {
    if (!s.active) continue;
    if (s.loop) {
      // A loop whose voice is gone (no file, or the engine dropped it) would hold its slot forever.
      if (m_engine->IsDone(s.voice)) {
        FreeSlot(s);
        continue;
      }
      // Below 1 means no time limit, which is what SoundDef asks for with -1. A limit of 100 with
      // steps of 40 goes to 60, 20 and -20, so the loop stops on the third step.
      if (s.remainingMs < 1) continue;
      s.remainingMs -= dtMs;
      if (s.remainingMs <= 0) {
        m_engine->Stop(s.voice, 0.0f);
        FreeSlot(s);
      }
    } else if (m_engine->IsDone(s.voice)) {
      FreeSlot(s);
    }
  }
}

void SoundMgr::OnMusicPlayerStateChanged(int) {}

void SoundMgr::OnNowPlayingChanged() { tono::TonoIphone::GetTonoEngine(); }

void SoundMgr::OnMusicLibraryChanged() {}
