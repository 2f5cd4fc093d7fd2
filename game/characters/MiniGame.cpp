// The quick-time prompt's lifecycle and shown flag.
#include "game/characters/MiniGame.h"

namespace {
MiniGame* s_miniGame = nullptr;
}  // namespace

MiniGame* MiniGame::Get() {
  if (!s_miniGame) s_miniGame = new MiniGame();
  return s_miniGame;
}

MiniGame* MiniGame::Peek() { return s_miniGame; }

void MiniGame::Destroy() {
  delete s_miniGame;
  s_miniGame = nullptr;
}

void MiniGame::Start(int32_t type, int32_t tapsNeeded, float decay, int32_t durationMs, SoundDef* progressSound,
                     int32_t progressInterval) {
  m_type = type;
  m_shown = 1;
  m_meter = 0.0f;
  m_decay = decay;
  m_duration = durationMs;
  m_elapsed = 0;
  m_tapsNeeded = tapsNeeded;
  m_progressSound = progressSound;
  m_progressInterval = progressInterval;
  m_progressAccum = 0;
  m_warningSlot = -1;
}

void MiniGame::Init() {
  m_shown = 0;
  m_type = -1;
  m_meter = 0.0f;
  m_elapsed = 0;
}

void MiniGame::Update(int32_t dtMs) {
  if (!m_shown) return;
  if (m_missEffectTime > 0) m_missEffectTime -= dtMs;
  m_elapsed += dtMs;
  m_meter -= m_decay * static_cast<float>(dtMs) * 0.001f;
  if (m_meter < 0.0f) m_meter = 0.0f;
  if (m_duration > 0 && m_elapsed >= m_duration) Finish();
}

bool MiniGame::IsLost() const {
  if (m_type == 4) return m_duration > 0 && m_elapsed >= m_duration && !m_shown;
  if (m_type >= 0 && m_type <= 3) return m_duration > 0 && m_elapsed >= m_duration;
  return false;
}

void MiniGame::SetChord(int32_t mask, bool reset) {
  m_requiredChord = mask & 0x3F;
  if (reset) m_missEffect = false;
  m_chordMask = 0;
}

void MiniGame::ClearChord(bool completed) {
  if (m_requiredChord != 0 && !completed) {
    m_missEffect = true;
    m_missEffectTime = kMissEffectMs;
  }
  m_requiredChord = 0;
}

void MiniGame::Complete() {
  m_meter = 100.0f;
  Finish();
}

