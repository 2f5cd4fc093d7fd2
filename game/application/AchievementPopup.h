// AchievementPopup: the HUD's sliding notice of a completed achievement. Completed indices queue
// up and show newest first: 500 ms sliding in from the left edge, 1000 ms holding, 500 ms
// sliding out. The popup is busy while one shows or any wait; the level end waits for it.
// Each popup loads its own image bank from the "achievements" pack and frees it at its end.
#pragma once
#include <cstdint>
#include <vector>

class Sprite;

class AchievementPopup {
 public:
  enum State : int32_t { kIdle = -1, kSlidingIn = 0, kHolding = 1, kSlidingOut = 2 };

  AchievementPopup() = default;
  ~AchievementPopup() { Clear(); }
  AchievementPopup(const AchievementPopup&) = delete;
  AchievementPopup& operator=(const AchievementPopup&) = delete;

  void Push(int32_t index) { m_queue.push_back(index); }
  // Idle: takes the newest queued index, loads its image bank and plays its sound (this
  // call's dt is not applied). Otherwise advances the phase; each state change drops the
  // remainder beyond 1, and the end frees the image bank.
  void Update(int32_t dtMs);
  // The image right-aligned in row 22 of the HUD layout and the title in row 23, slid by the
  // timeline. Nothing while idle.
  void Draw(int32_t x, int32_t y);
  // Stops a popup that shows (freeing its image bank) and empties the queue.
  void Clear();
  // The image bank of the popup that shows, or null.
  Sprite* GetImageBank() const;

  bool IsBusy() const { return m_state != kIdle || !m_queue.empty(); }
  int32_t GetState() const { return m_state; }
  float GetPhase() const { return m_phase; }
  int32_t GetCurrent() const { return m_current; }
  const std::vector<int32_t>& GetQueue() const { return m_queue; }
  // The horizontal offset of the popup for a box whose right edge is `right`, drawn at x:
  // sliding in x - right + trunc(phase * right), holding x, sliding out
  // x - right + trunc((1 - phase) * right).
  int32_t GetSlideOffset(int32_t x, int32_t right) const;

  static constexpr int32_t kSound = 200;
  static constexpr int32_t kBoxRow = 22;
  static constexpr int32_t kTitleRow = 23;
  // The plate under the popup and its caption ("Trophy unlocked"), drawn first when the HUD
  // layout has them.
  static constexpr int32_t kPlateRow = 29;
  static constexpr int32_t kCaptionRow = 30;
  static constexpr int32_t kFirstTitleText = 138;

 private:
  // Entry 2 x index + 2 of the achievement image table, or -1 outside it.
  int32_t ImageEntry() const;
  void FreeImageBank();

  int32_t m_state = kIdle;
  float m_phase = 0.0f;
  int32_t m_current = -1;
  std::vector<int32_t> m_queue;
};
