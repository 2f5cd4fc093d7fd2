// EmmiterMgr: the level's list of running particle emitters. An emitter's index is its slot and
// stays valid until the slot is freed; spawned emitters (delete when finished) are deleted once
// finished and without live particles, others stay idle in their slots until removed.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class ParticleEmitter;

class EmmiterMgr {
 public:
  // The singleton, created empty on first use; null when out of memory.
  static EmmiterMgr* Get();
  static EmmiterMgr* Peek() { return s_instance; }
  // Releases and deletes every emitter, then the singleton.
  static void Destroy();

  // Takes ownership; the first free slot, else a new one. -1 for a null emitter.
  int32_t Add(ParticleEmitter* emitter);
  // Null for a negative, out-of-range or free index.
  ParticleEmitter* GetEmitter(int32_t index) const;
  // Marks the emitter finished (bad indices and free slots are ignored).
  void Kill(int32_t index);
  void KillByPointer(ParticleEmitter* emitter);
  // Releases the particles of the first slot holding the emitter, deletes it, frees the slot.
  void Remove(ParticleEmitter* emitter);
  // Finishes every running emitter with passes or a time limit; endless ones run on.
  void StopLooping();
  void Update(int32_t dtMs);
  void UpdateLod(const Vector3& cameraPosition);
  int32_t GetSlotCount() const { return static_cast<int32_t>(m_emitters.size()); }

 private:
  EmmiterMgr() = default;
  ~EmmiterMgr();

  std::vector<ParticleEmitter*> m_emitters;
  static inline EmmiterMgr* s_instance = nullptr;
};
