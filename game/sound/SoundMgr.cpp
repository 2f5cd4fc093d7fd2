// SoundMgr's global instance, volumes and pause state.
#include "game/sound/SoundMgr.h"

#include "core/Platform.h"

namespace {
SoundMgr* s_instance = nullptr;
}

SoundMgr* SoundMgr::GetInstance() {
  if (!s_instance) s_instance = new SoundMgr;
  return s_instance;
}

SoundMgr* SoundMgr::PeekInstance() { return s_instance; }

void SoundMgr::DestroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

bool SoundMgr::InitEngine() {
  // The audio engine and its output are another subsystem; until they are linked in here the
  // game runs silent.
  Log("sound: no audio engine in this build, the game runs without sound");
  m_engineStarted = false;
  return false;
}

void SoundMgr::Shutdown() { m_engineStarted = false; }

void SoundMgr::Update(int32_t dtMs) {
  if (dtMs > 0) m_updatedMs += dtMs;
}

void SoundMgr::PauseAll() {
  if (m_enabled) m_paused = true;
}

void SoundMgr::ResumeAll() { m_paused = false; }

float SoundMgr::GetGroupVolume(int group) const {
  if (group == 1) return m_musicVolume;
  if (group == 2) return m_effectsVolume;
  return 1.0f;
}

void SoundMgr::SetGroupVolume(int group, float volume) {
  if (group == 1) m_musicVolume = volume;
  else if (group == 2) m_effectsVolume = volume;
}
