// OrbMgr: the singleton that owns the pool of 100 orbs for pickups spawned at run time and keeps
// the collectable progress carried from level to level in the profile: four counters (health
// gems, mana gems, maximum-health bonus, maximum-mana bonus), the picked-up flags of level-placed
// orbs (one per saveId 0-49) and the twelve sign slots (value, seen flag, and the collectable id
// of each sign in the current level).
#pragma once
#include <cstdint>

#include "game/level/Orb.h"

class Stream;

class OrbMgr {
 public:
  static constexpr int32_t kCounterCount = 4;
  static constexpr int32_t kPickedUpCount = 50;
  static constexpr int32_t kSignCount = 12;
  static constexpr int32_t kPoolSize = 100;
  // Bytes of the saved record: 4 int32, 50 bytes, 12 x (int32, byte).
  static constexpr int32_t kSavedSize = kCounterCount * 4 + kPickedUpCount + kSignCount * 5;
  enum Counter : int32_t { kHealthGems = 0, kManaGems = 1, kMaxHealthBonus = 2, kMaxManaBonus = 3 };

  // The singleton, created when missing.
  static OrbMgr* Get();
  // The singleton or null.
  static OrbMgr* Peek();
  static void Destroy();

  // Sets up the first disabled orb of the pool; null (dropped) when all 100 are in use or no
  // collectable has the id.
  Orb* Spawn(int32_t collectableId, const float (&position)[3]);
  // The first sign met but not owned (seen, value 0) that has a definition in this level: a pool
  // orb of it at the position. 1 when such a sign exists (also when no orb is free), else 0.
  int32_t SpawnSignReward(const float (&position)[3]);
  // Level set-up: every definition of the first 100 set up once on a pool orb and removed again
  // (models and effects warmed), then the sign definition ids of this level.
  void PrepareLevel();
  // One step of every enabled orb of the pool.
  void Update(int32_t dtMs);
  // Orb::Remove on every enabled pool orb (a checkpoint restore).
  void RemoveAll();
  // Null outside 0..99.
  Orb* GetOrb(int32_t i) { return i >= 0 && i < kPoolSize ? &m_orbs[i] : nullptr; }
  int32_t CountEnabled() const;

  // Writes the saved record; false when the stream fell short.
  bool SaveState(Stream& out) const;
  // Reads the saved record; nothing is applied unless all of it was read (false, logged).
  bool LoadState(Stream& in);
  // Clears the counters, picked-up flags, sign values and seen flags; the sign ids stay.
  void ResetProgress();

  // Out-of-range indices read 0 (ids -1) and are not written.
  int32_t GetCounter(int32_t i) const;
  void SetCounter(int32_t i, int32_t value);
  int32_t GetSignValue(int32_t sign) const;
  void SetSignValue(int32_t sign, int32_t value);
  uint8_t GetSignSeen(int32_t sign) const;
  void SetSignSeen(int32_t sign, uint8_t seen);
  int32_t GetSignDefId(int32_t sign) const;
  void SetSignDefId(int32_t sign, int32_t id);
  uint8_t IsPickedUp(int32_t saveId) const;
  void SetPickedUp(int32_t saveId, uint8_t picked);

 private:
  Orb m_orbs[kPoolSize];
  int32_t m_counters[kCounterCount] = {};
  uint8_t m_pickedUp[kPickedUpCount] = {};
  int32_t m_signValues[kSignCount] = {};
  uint8_t m_signSeen[kSignCount] = {};
  int32_t m_signDefIds[kSignCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
