// The emitter list: slots, kills, removal and the per-frame update.
#include "game/level/EmmiterMgr.h"

#include <cstddef>
#include <new>

#include "game/level/ParticleEmitter.h"

// Owns emitters in a vector whose entries go null when freed and are refilled by Add, so an index
// never shifts. Kill only marks an emitter finished; Update deletes it later, once its flags and
// live particles allow, while Remove deletes at once. Since a slot can pass to another emitter,
// EmitterHandle stores a serial beside the index.
EmmiterMgr* EmmiterMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) EmmiterMgr();
  return s_instance;
}

void EmmiterMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

EmmiterMgr::~EmmiterMgr() {
  for (ParticleEmitter*& emitter : m_emitters) {
    if (!emitter) continue;
    emitter->ReleaseParticles();
    delete emitter;
    emitter = nullptr;
  }
}

EmitterHandle EmitterHandle::FromIndex(int32_t index) {
  EmitterHandle handle;
  EmmiterMgr* manager = EmmiterMgr::Peek();
  if (ParticleEmitter* emitter = manager ? manager->GetEmitter(index) : nullptr) {
    handle.m_index = index;
    handle.m_serial = emitter->GetSerial();
  }
  return handle;
}

ParticleEmitter* EmitterHandle::Get() const {
  EmmiterMgr* manager = EmmiterMgr::Peek();
  ParticleEmitter* emitter = manager ? manager->GetEmitter(m_index) : nullptr;
  // If slot 4 held serial 9 and was refilled with serial 12, a handle storing 9 gets null.
  return emitter && emitter->GetSerial() == m_serial ? emitter : nullptr;
}

int32_t EmmiterMgr::Add(ParticleEmitter* emitter) {
  if (!emitter) return -1;
  // The counter is static and outlives Destroy, so a handle from an earlier manager matches
  // nothing in a new one.
  emitter->m_serial = s_nextSerial++;
  for (size_t i = 0; i < m_emitters.size(); ++i) {
    if (!m_emitters[i]) {
      m_emitters[i] = emitter;
      return static_cast<int32_t>(i);
    }
  }
  m_emitters.push_back(emitter);
  return static_cast<int32_t>(m_emitters.size() - 1);
}

ParticleEmitter* EmmiterMgr::GetEmitter(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_emitters.size()) return nullptr;
  return m_emitters[static_cast<size_t>(index)];
}

void EmmiterMgr::Kill(int32_t index) {
  if (ParticleEmitter* emitter = GetEmitter(index)) emitter->m_finished = true;
}

void EmmiterMgr::KillByPointer(ParticleEmitter* emitter) {
  if (!emitter) return;
  for (ParticleEmitter* e : m_emitters) {
    // The pointer is only compared until it is found, so one that is not in the list is never
    // dereferenced.
    if (e == emitter) {
      e->m_finished = true;
      return;
    }
  }
}

void EmmiterMgr::Remove(ParticleEmitter* emitter) {
  if (!emitter) return;
  for (ParticleEmitter*& e : m_emitters) {
    if (e == emitter) {
      e->ReleaseParticles();
      delete e;
      e = nullptr;
      return;
    }
  }
}

void EmmiterMgr::StopLooping() {
  for (ParticleEmitter* e : m_emitters) {
    if (e && !e->m_finished && e->m_loopCounter != 0) e->m_finished = true;
  }
}

void EmmiterMgr::Update(int32_t dtMs) {
  // If an emitter's update adds others, the vector may move, so slots are reached by index; with
  // the count fixed, those appended now wait for the next update.
  const size_t count = m_emitters.size();
  for (size_t i = 0; i < count; ++i) {
    ParticleEmitter* e = m_emitters[i];
    if (!e) continue;
    e->Update(dtMs);
    if (e->m_finished && e->m_deleteWhenFinished && e->m_liveParticles <= 0) {
      e->ReleaseParticles();
      delete e;
      m_emitters[i] = nullptr;
    }
  }
}

void EmmiterMgr::UpdateLod(const Vector3& cameraPosition) {
  for (ParticleEmitter* e : m_emitters) {
    if (e) e->UpdateLod(cameraPosition);
  }
}
