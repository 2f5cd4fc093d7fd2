// SoundShowcase: the music and the timed effects of the demo scene.
#include "support/SoundShowcase.h"

#include <cmath>

#include "game/sound/SoundMgr.h"

constexpr int SoundShowcase::kEffects[SoundShowcase::kEffectCount];

SoundShowcase::~SoundShowcase() { Stop(); }

void SoundShowcase::Step(int32_t dtMs) {
  SoundMgr* sound = SoundMgr::PeekInstance();
  if (!sound || !sound->IsEnabled()) return;
  if (dtMs > 0) m_timeMs += dtMs;
  // The slot number may have gone to another sound once the music stopped.
  const SoundMgr::Slot music = sound->GetSlot(m_musicSlot);
  const bool musicOn = m_musicSlot >= 0 && music.active && music.sound == kMusicSound;
  if (!musicOn && sound->IsLoaded(kMusicSound))
    m_musicSlot = sound->Play(kMusicSound, SoundMgr::kMusicGroup, true, -1, 1.0f, nullptr, 0.0f, 0.8f, 1.0f);
  if (m_timeMs < m_nextEffectMs) return;
  m_nextEffectMs = m_timeMs + kEffectPeriodMs;
  const int effect = kEffects[m_effectsPlayed % kEffectCount];
  if (m_effectsPlayed % 2 == 0) {
    sound->Play(effect, SoundMgr::kEffectsGroup, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  } else {
    // A point on a circle around the listener, a quarter turn further each time.
    const float angle = static_cast<float>(m_effectsPlayed / 2 % 4) * 1.5707964f;
    const float position[3] = {kRadius * std::cos(angle), kRadius * std::sin(angle), 0.0f};
    sound->Play(effect, SoundMgr::kEffectsGroup, false, 0, 0.0f, position, kMaxDistance, 1.0f, 1.0f);
  }
  ++m_effectsPlayed;
}

void SoundShowcase::Stop() {
  SoundMgr* sound = SoundMgr::PeekInstance();
  if (sound && m_musicSlot >= 0) sound->Stop(m_musicSlot, 0.5f);
  m_musicSlot = -1;
}
