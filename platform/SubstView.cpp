// The movie overlay's skip button, fade and subtitle labels.
#include "platform/SubstView.h"

#include <algorithm>

#include "core/Platform.h"
#include "platform/AppController.h"
#include "platform/Bridges.h"

namespace {
bool Inside(const host::Rect& r, float x, float y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// A frame turned by a quarter turn about its centre: the box it then covers.
host::Rect QuarterTurned(const host::Rect& r) {
  const float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  return {cx - r.height / 2, cy - r.width / 2, r.height, r.width};
}
}  // namespace

host::Rect SubstView::SkipFrame() { return QuarterTurned({260, 20, 70, 40}); }
// The label is made (0, 40, 320, 40), turned, then given its width and a new frame.
host::Rect SubstView::LabelFrame() { return {0, 10, QuarterTurned({0, 40, 320, 40}).width, 450}; }
host::Rect SubstView::ShadowFrame() { return {-2, 12, QuarterTurned({0, 40, 320, 40}).width, 450}; }

SubstView::SubstView(host::RunLoop& loop, bool flipped) : m_loop(loop), m_flipped(flipped) {
  std::weak_ptr<bool> alive = m_alive;
  const int id = m_loop.AddTimer(kSkipDelayMs, [this, alive] {
    if (alive.lock()) ActivateSkip();
  });
  if (id) m_timers.push_back(id);
}

SubstView::~SubstView() {
  Log("In DE-alloc!!!");
  m_alive.reset();
  for (int id : m_timers) m_loop.CancelTimer(id);
}

void SubstView::OverlayToView(float x, float y, float* vx, float* vy) const {
  *vx = m_flipped ? 320.0f - x : x;
  *vy = m_flipped ? 480.0f - y : y;
}

void SubstView::ActivateSkip() {
  m_enableSkip = true;
  // Systems before 3.2 show the banner over the movie.
  if (!AppController::OsAtLeast32()) FlipAds2();
}

void SubstView::TouchBegan(uint32_t id, float viewX, float viewY) {
  float x = 0, y = 0;
  OverlayToView(viewX, viewY, &x, &y);  // the half turn is its own inverse
  // A showing button takes the touch under it; a hidden one lets it through to the overlay.
  if (m_skipAlpha > 0.0f && m_skipButtonEnabled && Inside(SkipFrame(), x, y)) {
    m_pressed = true;
    m_pressedTouch = id;
    return;
  }
  if (!m_enableSkip) return;
  if (m_skipAlpha != 0.0f) {
    m_skipAlpha = 0.0f;
    m_skipButtonEnabled = false;
    return;
  }
  m_btnsTimeBeforeFade = kTicksBeforeFade;
  m_skipAlpha = 1.0f;
  m_skipButtonEnabled = true;
  std::weak_ptr<bool> alive = m_alive;
  auto timer = std::make_shared<int>(0);
  *timer = m_loop.AddTimer(
      kFadeTickMs,
      [this, alive, timer] {
        if (alive.lock()) FadeStep(*timer);
      },
      kFadeTickMs);
  if (*timer) m_timers.push_back(*timer);
}

bool SubstView::TouchEnded(uint32_t id, float viewX, float viewY) {
  if (!m_pressed || id != m_pressedTouch) return false;
  m_pressed = false;
  float x = 0, y = 0;
  OverlayToView(viewX, viewY, &x, &y);
  return m_skipButtonEnabled && Inside(SkipFrame(), x, y);
}

void SubstView::FadeStep(int timer) {
  m_btnsTimeBeforeFade -= 1.0f;
  if (m_btnsTimeBeforeFade <= 0.0f) m_skipAlpha = std::max(0.0f, m_skipAlpha - kFadeStep);
  // Float steps of 0.05 land a hair above zero: the last step counts as the end of the fade.
  if (m_skipAlpha <= 0.001f) {
    m_skipAlpha = 0.0f;
    m_skipButtonEnabled = false;
    m_loop.CancelTimer(timer);
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
  }
}

void SubstView::SetSubstText(const std::string& text) { m_text = text; }

void SubstView::HideSubtitle() { m_labelsHidden = true; }

void SubstView::BtnTappedSubtitles() { m_labelAlpha = m_labelAlpha == 0.0f ? 1.0f : 0.0f; }
