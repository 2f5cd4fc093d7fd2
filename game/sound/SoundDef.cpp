// SoundDef's loading, start rules (the two tracked places), per-step update and the ring.
#include "game/sound/SoundDef.h"

#include <cstring>

#include "core/InternedString.h"
#include "core/Random.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/LevelNode.h"
#include "game/sound/SoundMgr.h"

namespace {

// Decides when a sound definition may be heard and asks SoundMgr for the voice. Play stores the
// position, then either calls Start or leaves the start to Update, which has to run each step for
// delays, range checks and moving loops. A positional sound must first win one of these two shared
// places, judged by closeness to the camera. The places hold bare pointers, so a definition has to
// leave them before it is destroyed. The ring plays copies in turn, which lets one definition
// sound several times at once.
SoundDef* s_tracked[SoundDef::kTrackedPlaces] = {nullptr, nullptr};

uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

SoundDef::~SoundDef() {
  if (m_slot >= 0) {
    // PeekInstance, because the manager may already be deleted at this point and must not be
    // created again just to stop a slot.
    if (SoundMgr* mgr = SoundMgr::PeekInstance()) mgr->Stop(m_slot, 0.0f);
    m_slot = -1;
  }
  LeaveTrackedPlaces();
  delete[] m_position;
  m_position = nullptr;
}

void SoundDef::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(19, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    SoundDef* def = new SoundDef;
    if (!def) return nullptr;
    def->Load(record);
    // The table keeps the definition only when Add succeeds; a refused one is deleted here. The
    // factory gets null either way, since a SoundDef is not a LevelObject.
    if (!ObjectTable<SoundDef>::GetOrCreate()->Add(def, record.m_id)) delete def;
    return nullptr;
  });
}

void SoundDef::Load(const LevelNode& record) {
  record.GetPropertyInt(InternedString("SoundFile"), m_sound);
  record.GetPropertyBool(InternedString("Loop"), m_loop);
  record.GetPropertyFloat(InternedString("AttDist"), m_attenuationDistance);
  record.GetPropertyFloat(InternedString("Volume"), m_volume);
  record.GetPropertyFloat(InternedString("RandomizePith"), m_pitchRandomisation);
  record.GetPropertyInt(InternedString("Delay"), m_delay);
}

void SoundDef::CopyFrom(const SoundDef& source) {
  m_sound = source.m_sound;
  m_loop = source.m_loop;
  m_attenuationDistance = source.m_attenuationDistance;
  m_volume = source.m_volume;
  m_pitchRandomisation = source.m_pitchRandomisation;
  m_delay = source.m_delay;
  // Forgotten, not stopped: the voice of an earlier play runs on. A tracked place still naming
  // this object counts as free, because Start passes over holders with a negative slot.
  m_slot = -1;
  delete[] m_position;
  m_position = nullptr;
  m_playing = false;
  m_delayTime = 0;
  m_delayDone = false;
}

bool SoundDef::Equals(const SoundDef& o) const {
  return m_sound == o.m_sound && m_loop == o.m_loop && Bits(m_attenuationDistance) == Bits(o.m_attenuationDistance) &&
         Bits(m_volume) == Bits(o.m_volume) && Bits(m_pitchRandomisation) == Bits(o.m_pitchRandomisation) &&
         m_delay == o.m_delay;
}

// Halves the float's exponent by shifting its bits around those of 1.0. 16.0 is 0x41800000: less
// 0x3F800000 leaves 0x02000000, halved 0x01000000, and adding back gives 0x40800000, which is 4.0.
// 2.0 gives 1.5 instead of 1.414. Zero gives a tiny positive number, not 0.
float SoundDef::ApproxSqrt(float squared) {
  int32_t i = static_cast<int32_t>(Bits(squared));
  i -= 0x3F800000;
  i >>= 1;
  i += 0x3F800000;
  float out = 0.0f;
  std::memcpy(&out, &i, sizeof out);
  return out;
}

float SoundDef::ApproxDistance(const float* position) {
  float camera[3] = {0.0f, 0.0f, 0.0f};
  if (CameraMgr* mgr = CameraMgr::PeekInstance()) mgr->GetCameraPosition(camera);
  const float dx = position[0] - camera[0];
  const float dy = position[1] - camera[1];
  const float dz = position[2] - camera[2];
  return ApproxSqrt(dx * dx + dy * dy + dz * dz);
}

// 1 at the camera, 0 at the attenuation distance and negative beyond it: distance 4 with
// attenuation 16 gives 0.75.
float SoundDef::Closeness() const {
  if (!m_position || m_attenuationDistance <= 0.0f) return 0.0f;
  return 1.0f - ApproxDistance(m_position) / m_attenuationDistance;
}

void SoundDef::SetPosition(const float* position) {
  // Update passes m_position itself back through Play; without this test the buffer would be
  // deleted and then copied from.
  if (position == m_position) return;
  delete[] m_position;
  m_position = nullptr;
  if (!position) return;
  m_position = new float[3];
  if (m_position) std::memcpy(m_position, position, 3 * sizeof(float));
}

void SoundDef::LeaveTrackedPlaces() {
  for (SoundDef*& place : s_tracked)
    if (place == this) place = nullptr;
}

void SoundDef::ClearTrackedSounds() {
  for (SoundDef*& place : s_tracked) place = nullptr;
}

SoundDef* SoundDef::GetTrackedSound(int place) {
  return place >= 0 && place < kTrackedPlaces ? s_tracked[place] : nullptr;
}

int SoundDef::Play(const float* position) {
  // Start keeps a slot only for loops, so replaying a one-shot does not cut off its earlier voice.
  if (m_slot >= 0) {
    SoundMgr::GetInstance()->Stop(m_slot, 0.0f);
    LeaveTrackedPlaces();
    m_slot = -1;
    m_delayTime = 0;
    m_playing = false;
  }
  SetPosition(position);
  if (m_delay <= 0 && (!m_position || ApproxDistance(m_position) <= m_attenuationDistance)) Start();
  // Set even when nothing started: Update does nothing unless this is true, and it is what later
  // starts a delayed sound or a loop that comes into range.
  m_playing = true;
  return 1;
}

void SoundDef::Start() {
  SoundMgr* mgr = SoundMgr::GetInstance();
  if (m_position) {
    const float closeness = Closeness();
    int place = -1;
    for (int p = 0; p < kTrackedPlaces && place < 0; ++p) {
      SoundDef* held = s_tracked[p];
      // A one-shot gives up its slot number as soon as it starts, so it needs a place to begin but
      // does not keep it from others.
      if (!held || held == this || held->m_slot < 0 || !held->m_playing || !mgr->IsPlaying(held->m_slot)) place = p;
    }
    for (int p = 0; p < kTrackedPlaces && place < 0; ++p) {
      SoundDef* held = s_tracked[p];
      // Both places have live holders here, so held is not null. The first holder that is strictly
      // farther loses, not the farthest: 0.5 against 0.4 and 0.1 takes place 0. A tie keeps the
      // holder.
      if (held->Closeness() < closeness) {
        mgr->Stop(held->m_slot, 0.1f);
        // The stopped slot may soon carry another sound: the loser must not think it still owns it.
        held->m_slot = -1;
        s_tracked[p] = nullptr;
        place = p;
      }
    }
    if (place < 0) return;
    s_tracked[place] = this;
  }
  float pitch = 1.0f;
  // A value of 0.1 draws from -10 to 10 and gives a pitch between 0.9 and 1.1.
  if (m_pitchRandomisation != 0.0f)
    pitch = 1.0f + Random::RangeFloat(-100.0f * m_pitchRandomisation, 100.0f * m_pitchRandomisation) * 0.01f;
  m_slot = mgr->Play(m_sound, SoundMgr::kEffectsGroup, m_loop, -1, 0.0f, m_position, m_attenuationDistance,
                     m_volume * 0.01f, pitch);
  // A one-shot's voice ends by itself and SoundMgr then frees the slot for another sound, so the
  // number must not be kept. Stop and IsPlaying therefore cannot reach one-shots.
  if (!m_loop) m_slot = -1;
}

void SoundDef::Stop(float fadeTime) {
  if (m_slot >= 0) {
    if (SoundMgr* mgr = SoundMgr::PeekInstance()) mgr->Stop(m_slot, fadeTime);
  }
  LeaveTrackedPlaces();
  m_slot = -1;
  m_delayTime = 0;
  m_playing = false;
}

bool SoundDef::IsPlaying() const {
  if (m_slot == -1 || !m_playing) return false;
  SoundMgr* mgr = SoundMgr::PeekInstance();
  return mgr && mgr->IsPlaying(m_slot);
}

void SoundDef::Update(int32_t dtMs, const float* position) {
  if (!m_playing) return;
  if (g_hero && g_hero->m_dead) return;
  if (m_delay >= 1 && !m_delayDone && m_slot == -1) {
    m_delayTime += dtMs;
    // Whole steps are counted: a delay of 100 with steps of 40 starts on the third, at 120.
    if (m_delayTime >= m_delay) {
      Start();
      m_delayDone = true;
    }
  }
  if (m_position && m_slot >= 0 && m_attenuationDistance > 0.0f &&
      ApproxDistance(m_position) > m_attenuationDistance) {
    SoundMgr::GetInstance()->Stop(m_slot, 0.0f);
    m_slot = -1;
  }
  if (position && m_position && m_loop) {
    if (ApproxDistance(position) > m_attenuationDistance) return;
    std::memcpy(m_position, position, 3 * sizeof(float));
    SoundMgr* mgr = SoundMgr::GetInstance();
    if (m_slot >= 0) mgr->SetPosition(m_slot, m_position);
    if (m_slot >= 0 && m_playing && mgr->IsPlaying(m_slot)) return;
    // Reached when the loop has no live voice, for example after losing its place. Without a delay
    // it competes again each step while the source is in range.
    Play(m_position);
  }
}

// ---- Ring ----

SoundDefRing& SoundDefRing::GetInstance() {
  static SoundDefRing ring;
  return ring;
}

void SoundDefRing::Play(const SoundDef& definition, const float* position) {
  SoundDef& slot = m_slots[m_next];
  // Copying a slot onto itself would wipe its voice number before Play could stop that voice.
  if (&slot != &definition) slot.CopyFrom(definition);
  slot.Play(position);
  m_next = m_next >= kSize - 1 ? 0 : m_next + 1;
}

void SoundDefRing::Stop(const SoundDef& definition, float fadeTime) {
  SoundMgr* mgr = SoundMgr::PeekInstance();
  if (!mgr) return;
  for (SoundDef& s : m_slots)
    if (s.Equals(definition)) mgr->StopSound(s.m_sound, fadeTime);
}

void SoundDefRing::StopAll() {
  for (SoundDef& s : m_slots) s.Stop(0.0f);
}

void SoundDefRing::Update(int32_t dtMs) {
  for (SoundDef& s : m_slots) s.Update(dtMs, nullptr);
}
