// EmmiterMgr: the level's list of running particle emitters. An emitter's index is its slot and
// stays valid until the slot is freed; spawned emitters (delete when finished) are deleted once
// finished and without live particles, others stay idle in their slots until removed.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class ParticleEmitter;

// A reference to an emitter that the manager may delete behind its holder's back (a finished
// spawned copy, the level's end): Get answers null once that emitter is gone, never another one
// that took its slot since.
class EmitterHandle {
 public:
  EmitterHandle() = default;
  // The emitter in the manager's slot now; an empty handle when there is none.
  static EmitterHandle FromIndex(int32_t index);
  ParticleEmitter* Get() const;
  // The manager's slot the emitter was given; -1 for an empty handle.
  int32_t GetIndex() const { return m_index; }
  bool IsEmpty() const { return m_index < 0; }
  void Reset() { *this = EmitterHandle(); }

 private:
  int32_t m_index = -1;
  uint64_t m_serial = 0;
};

class EmmiterMgr {
 public:
  // The singleton, created empty on first use; null when out of memory.
  static EmmiterMgr* Get();
  static EmmiterMgr* Peek() { return s_instance; }
  // Releases and deletes every emitter, then the singleton.
  static void Destroy();

  // Takes ownership; the first free slot, else a new one. -1 for a null emitter. Every emitter
  // added gets a serial of its own, never given again, that its handles check.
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
  static inline uint64_t s_nextSerial = 1;
};
