// Presentation: a full-screen still picture with texts that a level script shows over a stopped
// level: it fades in (500 ms), holds (4000 ms, with the texts of its layout), fades out (500 ms)
// and frees its picture. The picture is a sprite bank of the "sprites" pack whose slot in the
// application's bank table is also its pack entry: on high-resolution screens 2n + 28, else the
// bank column of row 0 of layout n.
#pragma once
#include <cstdint>

class Sprite;

class Presentation {
 public:
  enum State : int32_t { kIdle = -1, kFadingIn = 0, kHolding = 1, kFadingOut = 2 };
  static constexpr float kFadeRate = 0.002f;
  static constexpr float kHoldRate = 0.00025f;
  static constexpr int32_t kHighResEntryBase = 28;

  Presentation() = default;
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;

  // Loads the picture of presentation n and starts the fade-in. A number without a layout or
  // a picture still runs its timing (logged), showing what there is.
  void Start(int32_t n);
  // 0 in the step in which the fade-out ends (the picture is freed then), else 1.
  int32_t Update(int32_t dtMs);
  void Draw(int32_t dx, int32_t dy);

  int32_t GetState() const { return m_state; }
  int32_t GetIndex() const { return m_index; }
  float GetProgress() const { return m_progress; }
  int32_t GetHighResBase() const { return m_highResBase; }
  // The bank-table slot of the picture, -1 when it has none.
  int32_t GetSlot() const { return m_slot; }
  // The alpha the picture is drawn with now.
  int32_t GetAlpha() const;

 private:
  Sprite* Picture() const;
  void FreePicture();

  int32_t m_state = kIdle;
  int32_t m_index = 0;
  float m_progress = 0.0f;
  int32_t m_highResBase = 0;
  int32_t m_slot = -1;
  int32_t m_x = 0;
  int32_t m_y = 0;
};
