// The achievement popup's queue and timeline.
#include "game/application/AchievementPopup.h"

void AchievementPopup::Update(int32_t dtMs) {
  float dt = static_cast<float>(dtMs);
  switch (m_state) {
    case kIdle:
      if (m_queue.empty()) return;
      m_current = m_queue.back();
      m_queue.pop_back();
      m_state = kSlidingIn;
      m_phase = 0.0f;
      return;
    case kSlidingIn:
      m_phase += dt * 0.002f;
      if (m_phase >= 1.0f) {
        m_state = kHolding;
        m_phase = 0.0f;
      }
      return;
    case kHolding:
      m_phase += dt * 0.001f;
      if (m_phase >= 1.0f) {
        m_state = kSlidingOut;
        m_phase = 0.0f;
      }
      return;
    case kSlidingOut:
      m_phase += dt * 0.002f;
      if (m_phase >= 1.0f) {
        m_state = kIdle;
        m_phase = 0.0f;
      }
      return;
    default:
      m_state = kIdle;
      m_phase = 0.0f;
  }
}

void AchievementPopup::Clear() {
  if (m_state != kIdle) {
    m_state = kIdle;
    m_phase = 0.0f;
  }
  m_queue.clear();
  m_queue.shrink_to_fit();
}

int32_t AchievementPopup::GetSlideOffset(int32_t x, int32_t right) const {
  switch (m_state) {
    case kSlidingIn: return x - right + static_cast<int32_t>(m_phase * static_cast<float>(right));
    case kSlidingOut: return x - right + static_cast<int32_t>((1.0f - m_phase) * static_cast<float>(right));
    default: return x;
  }
}
