// The orb manager's pool and saved progress.
#include "game/level/OrbMgr.h"

#include <cstring>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/level/CollectableDef.h"

namespace {
// Hands out pickups from a fixed array of orbs and keeps the collectable progress beside it. A
// slot is free when its orb is disabled, so both spawn paths scan for the first disabled orb and
// Orb::Remove is all it takes to give one back. PrepareLevel runs before play, then Update steps
// the live orbs, while the seen flags and sign values decide what SpawnSignReward offers.
OrbMgr* s_orbMgr = nullptr;
bool InRange(int32_t i, int32_t n) { return i >= 0 && i < n; }
}  // namespace

OrbMgr* OrbMgr::Get() {
  if (!s_orbMgr) s_orbMgr = new OrbMgr();
  return s_orbMgr;
}

OrbMgr* OrbMgr::Peek() { return s_orbMgr; }

// The orbs live inside the manager, so pointers from Spawn or GetOrb die here. The next Get starts
// with zeroed progress.
void OrbMgr::Destroy() {
  delete s_orbMgr;
  s_orbMgr = nullptr;
}

Orb* OrbMgr::Spawn(int32_t collectableId, const float (&position)[3]) {
  for (Orb& orb : m_orbs) {
    if (orb.IsEnabled()) continue;
    // An unknown id would fail on every slot, so the first free orb settles the result and stays
    // free on failure.
    return orb.Setup(collectableId, position) ? &orb : nullptr;
  }
  return nullptr;
}

void OrbMgr::RemoveAll() {
  for (Orb& orb : m_orbs) {
    if (orb.IsEnabled()) orb.Remove();
  }
}

int32_t OrbMgr::CountEnabled() const {
  int32_t n = 0;
  for (const Orb& orb : m_orbs) n += orb.IsEnabled() ? 1 : 0;
  return n;
}

bool OrbMgr::SaveState(Stream& out) const {
  bool ok = true;
  // The write stands before "&& ok", so later fields are still written after a failure and the
  // result reports any failure.
  for (int32_t c : m_counters) ok = WriteS32(out, c) && ok;
  ok = out.Write(m_pickedUp, kPickedUpCount) == kPickedUpCount && ok;
  for (int32_t i = 0; i < kSignCount; ++i) {
    ok = WriteS32(out, m_signValues[i]) && ok;
    ok = WriteU8(out, m_signSeen[i]) && ok;
  }
  return ok;
}

bool OrbMgr::LoadState(Stream& in) {
  // The record is 16 + 50 + 60 = 126 bytes, read whole into a local buffer first so a short read
  // leaves the current progress untouched.
  uint8_t raw[kSavedSize];
  if (in.Read(raw, kSavedSize) != kSavedSize) {
    Log("orb progress: record cut short; not applied");
    return false;
  }
  const uint8_t* p = raw;
  for (int32_t& c : m_counters) {
    std::memcpy(&c, p, 4);
    p += 4;
  }
  std::memcpy(m_pickedUp, p, kPickedUpCount);
  p += kPickedUpCount;
  for (int32_t i = 0; i < kSignCount; ++i) {
    // Sign entries are 5 bytes apart starting at offset 66, so the values are not aligned and must
    // be copied by bytes.
    std::memcpy(&m_signValues[i], p, 4);
    m_signSeen[i] = p[4];
    p += 5;
  }
  return true;
}

void OrbMgr::ResetProgress() {
  std::memset(m_counters, 0, sizeof m_counters);
  std::memset(m_pickedUp, 0, sizeof m_pickedUp);
  std::memset(m_signValues, 0, sizeof m_signValues);
  std::memset(m_signSeen, 0, sizeof m_signSeen);
}

int32_t OrbMgr::GetCounter(int32_t i) const { return InRange(i, kCounterCount) ? m_counters[i] : 0; }
void OrbMgr::SetCounter(int32_t i, int32_t value) {
  if (InRange(i, kCounterCount)) m_counters[i] = value;
}
int32_t OrbMgr::GetSignValue(int32_t sign) const { return InRange(sign, kSignCount) ? m_signValues[sign] : 0; }
void OrbMgr::SetSignValue(int32_t sign, int32_t value) {
  if (InRange(sign, kSignCount)) m_signValues[sign] = value;
}
uint8_t OrbMgr::GetSignSeen(int32_t sign) const { return InRange(sign, kSignCount) ? m_signSeen[sign] : 0; }
void OrbMgr::SetSignSeen(int32_t sign, uint8_t seen) {
  if (InRange(sign, kSignCount)) m_signSeen[sign] = seen;
}
int32_t OrbMgr::GetSignDefId(int32_t sign) const { return InRange(sign, kSignCount) ? m_signDefIds[sign] : -1; }
void OrbMgr::SetSignDefId(int32_t sign, int32_t id) {
  if (InRange(sign, kSignCount)) m_signDefIds[sign] = id;
}
uint8_t OrbMgr::IsPickedUp(int32_t saveId) const { return InRange(saveId, kPickedUpCount) ? m_pickedUp[saveId] : 0; }
void OrbMgr::SetPickedUp(int32_t saveId, uint8_t picked) {
  if (InRange(saveId, kPickedUpCount)) m_pickedUp[saveId] = picked;
}

void OrbMgr::PrepareLevel() {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  if (!table) return;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < table->Count() && i < kPoolSize; ++i) {
    const CollectableDef* def = table->At(i);
    // Slot i is set up whether or not it is in use, so a live orb there would be replaced and
    // removed. Call this only while no pickups are out.
    if (def && m_orbs[i].Setup(def->m_id, origin)) m_orbs[i].Remove();
  }
  for (int32_t i = 0; i < table->Count(); ++i) {
    const CollectableDef* def = table->At(i);
    if (def && def->m_collectableType == CollectableDef::kSign) SetSignDefId(def->m_sign, def->m_id);
  }
}

int32_t OrbMgr::SpawnSignReward(const float (&position)[3]) {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  if (!table) return 0;
  for (int32_t sign = 0; sign < kSignCount; ++sign) {
    // A sign must be seen and still have value 0. With signs 2 and 5 seen and 2 owned, sign 5 is
    // chosen, provided this level defines it; otherwise the search goes on.
    if (!m_signSeen[sign] || m_signValues[sign] != 0) continue;
    for (int32_t i = 0; i < table->Count(); ++i) {
      const CollectableDef* def = table->At(i);
      if (!def || def->m_collectableType != CollectableDef::kSign || def->m_sign != sign) continue;
      for (Orb& orb : m_orbs) {
        if (orb.IsEnabled()) continue;
        orb.Setup(def->m_id, position);
        break;
      }
      return 1;
    }
  }
  return 0;
}

void OrbMgr::Update(int32_t dtMs) {
  for (int32_t i = 0; i < kPoolSize; ++i) {
    Orb& orb = m_orbs[i];
    // An orb enabled during this pass is stepped in it only if its slot comes later.
    if (orb.IsEnabled()) orb.Update(dtMs);
  }
}
