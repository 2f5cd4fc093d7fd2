// DinamicModelMgr: the level's pool of 60 short-lived effect models (impact flashes, debris,
// prop and projectile models). A user spawns a model block at a position and rotation and gets a
// slot index; with auto-stop the slot frees itself when a one-shot animation ends. Freed slots
// keep their loaded model, so spawning the same model again reuses one instead of loading.
// Slot words: "active" is in use; a slot index stays valid until the slot is freed.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class ModelBlock;
class ModelInstance;

class DinamicModelMgr {
 public:
  static constexpr int kSlotCount = 60;

  struct Slot {
    int32_t modelId = 0;  // 0 when never used
    ModelInstance* instance = nullptr;  // owned, made on first use and kept
    int32_t timeStamp = 0;  // game time of the last allocation
    bool active = false;
    bool autoStop = false;  // users of an active slot may change it
  };

  // The singleton, created on first use with every slot empty; null when out of memory.
  static DinamicModelMgr* Get();
  static DinamicModelMgr* Peek() { return s_instance; }
  // Deletes the 60 instances and the singleton.
  static void Destroy();
  // Where the time stamps come from; null restores the application's simulated time.
  static void SetTimeSource(int32_t (*now)());

  void Init() {}
  // A slot holding model m, made active and shown; null when every slot is active or the model
  // cannot be loaded.
  ModelInstance* AllocateSlot(int32_t modelId, bool autoStop);
  // Shows the block's model at the position and rotation, plays its animation from 0 and applies
  // the material (-1 none). Returns the slot index; -1 for a block without a model or a full pool.
  int32_t Spawn(const ModelBlock& block, const Vector3& position, const Quaternion& rotation, int32_t materialId,
                bool autoStop);
  // Loads the block's model into a slot without showing it.
  void Preload(const ModelBlock& block);
  // Frees the slot: inactive, hidden, node scale 1. Indices outside the pool are ignored.
  void Stop(int32_t slot);
  // The instance of an active slot; null for a free slot or an index outside the pool.
  ModelInstance* GetModel(int32_t slot) const;
  void Update(int32_t dtMs);
  void PrepareRender();

  const Slot& GetSlot(int32_t slot) const { return m_slots[slot]; }
  Slot& GetSlot(int32_t slot) { return m_slots[slot]; }
  int32_t GetLastSlot() const { return m_lastSlot; }

 private:
  DinamicModelMgr() = default;
  ~DinamicModelMgr();

  Slot m_slots[kSlotCount];
  int32_t m_lastSlot = -1;
  static inline DinamicModelMgr* s_instance = nullptr;
};
