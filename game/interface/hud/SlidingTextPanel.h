// SlidingTextPanel: a HUD notice of one or two lines. A panel slides in across the screen from
// the right for a second, stays two seconds and slides out to the left; a second line rides a
// second panel that moves the opposite way. Places come from the HUD layout: row 24 the panel,
// row 25 the second panel's y, rows 26 and 27 the text boxes.
#pragma once
#include <cstdint>

class SlidingTextPanel {
 public:
  enum State : int32_t { kIdle = -1, kSlidingIn = 0, kShowing = 1, kSlidingOut = 2 };

  // Starts again from the slide-in. The texts are not copied: the owner keeps them alive while
  // the panel shows them. text2 null: one line.
  void Show(const char* text1, const char* text2);
  void Update(int32_t dtMs);
  void Draw(int32_t dx, int32_t dy) const;
  // The first panel's horizontal offset from its place for a viewport of that width.
  int32_t GetOffset(int32_t width) const;

  int32_t GetState() const { return m_state; }
  float GetProgress() const { return m_progress; }
  const char* GetText1() const { return m_text1; }
  const char* GetText2() const { return m_text2; }

 private:
  int32_t m_state = kIdle;
  float m_progress = 0.0f;
  const char* m_text1 = nullptr;  // not owned
  const char* m_text2 = nullptr;  // not owned
};
