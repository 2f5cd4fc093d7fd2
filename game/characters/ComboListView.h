// ComboListView: the moves list of the practice screen: one combo row drawn as input icons from
// the icon sprite bank, the inputs entered so far underneath, and paging through the rows.
#pragma once
#include <cstdint>
#include <vector>

class Sprite;

class ComboListView {
 public:
  // One sprite frame placed by Draw.
  struct DrawItem {
    int32_t frame = 0;
    int32_t x = 0;
    int32_t y = 0;
  };
  // Gap between the row's icons and the entered inputs underneath.
  static constexpr int32_t kEnteredRowOffset = 26;

  ComboListView() = default;

  // Row 0 and the icon sprite (not owned).
  void Init(Sprite* sprite);
  void ReleaseSprite() { m_sprite = nullptr; }
  void ResetRow() { m_row = 0; }
  int32_t GetRow() const { return m_row; }
  int32_t GetRowCount() const;
  // Steps back, from row 0 to the last row (-1 with an empty table).
  void PrevRow();
  // Steps forward, from the last row to 0.
  void NextRow();
  // The matcher's step for the displayed row.
  bool Update(int32_t dtMs);
  void Draw();
  // What Draw places: the panel, then the row's icons and the entered inputs.
  void Layout(std::vector<DrawItem>* items) const;

  // The icon frame of an input (flags, kind); -1 for none.
  static int32_t IconFor(int32_t flags, int32_t kind);

 private:
  int32_t m_row = 0;
  Sprite* m_sprite = nullptr;  // not owned
};
