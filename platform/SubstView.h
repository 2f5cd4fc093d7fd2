// The overlay over a playing movie: a skip button the player calls up by tapping once the
// movie has run 8 seconds, and a subtitle line (white text over a black copy). Positions are
// the overlay's own portrait points (320 x 480); the overlay lies turned by a quarter turn so
// it reads in landscape, and by half a turn more when flipped. Its timers run on the game
// thread's run loop, which also delivers its touches, so it is only ever used on that thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/RunLoop.h"
#include "host/View.h"

class SubstView {
 public:
  static constexpr int64_t kSkipDelayMs = 8000;
  static constexpr int64_t kFadeTickMs = 50;
  static constexpr float kFadeStep = 0.05f;
  static constexpr float kTicksBeforeFade = 20.0f;

  // The button's and the labels' frames, in the overlay's points once turned.
  static host::Rect SkipFrame();
  static host::Rect LabelFrame();
  static host::Rect ShadowFrame();

  SubstView(host::RunLoop& loop, bool flipped);
  ~SubstView();
  SubstView(const SubstView&) = delete;
  SubstView& operator=(const SubstView&) = delete;

  // A touch at a point of the game view (portrait points). Began calls the skip button up or
  // hides it, or presses it when it shows under the finger; ended over a pressed button
  // answers true: the movie is to be skipped.
  void TouchBegan(uint32_t id, float viewX, float viewY);
  bool TouchEnded(uint32_t id, float viewX, float viewY);

  void SetSubstText(const std::string& text);
  const std::string& Text() const { return m_text; }
  void HideSubtitle();
  void BtnTappedSubtitles();
  bool LabelsHidden() const { return m_labelsHidden; }
  float LabelAlpha() const { return m_labelAlpha; }

  bool SkipEnabledToShow() const { return m_enableSkip; }
  float SkipAlpha() const { return m_skipAlpha; }
  bool SkipButtonEnabled() const { return m_skipButtonEnabled; }
  bool IsFlipped() const { return m_flipped; }
  // A point of the overlay in the game view's portrait points (the flip applied) and back.
  void OverlayToView(float x, float y, float* vx, float* vy) const;

 private:
  void ActivateSkip();
  void FadeStep(int timer);

  host::RunLoop& m_loop;
  bool m_flipped = false;
  std::string m_text;
  bool m_labelsHidden = false;
  float m_labelAlpha = 1.0f;
  float m_skipAlpha = 0.0f;
  bool m_skipButtonEnabled = true;
  float m_btnsTimeBeforeFade = 0.0f;
  bool m_enableSkip = false;
  uint32_t m_pressedTouch = 0;
  bool m_pressed = false;
  std::vector<int> m_timers;
  // Timer tasks already taken by the loop check this before touching the overlay.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
