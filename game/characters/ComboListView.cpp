// Paging and drawing the moves list.
#include "game/characters/ComboListView.h"

#include "game/characters/ComboBuffer.h"
#include "game/interface/sprites/Sprite.h"

namespace {
// Shows one combo row at a time with the player's inputs beneath it. Update feeds the chosen row
// to the shared ComboBuffer, and Layout reads that buffer and ComboTable to build a list of
// frames, which Draw sends to the sprite in order, so backgrounds must come before their icons.
constexpr int32_t kPanelFrame = 0;
constexpr int32_t kFrameIcon = 4;
constexpr int32_t kFrameIconLit = 5;
constexpr int32_t kFrameIconWrong = 6;
constexpr int32_t kBackground = 1;
constexpr int32_t kBackgroundLit = 2;
constexpr int32_t kBackgroundWrong = 3;
constexpr int32_t kSmallStep = 48;
constexpr int32_t kLargeStep = 26;
}  // namespace

void ComboListView::Init(Sprite* sprite) {
  m_sprite = sprite;
  m_row = 0;
}

int32_t ComboListView::GetRowCount() const {
  const ComboTable* table = ComboTable::Get();
  return table ? table->GetRowCount() : 0;
}

void ComboListView::PrevRow() {
  if (--m_row < 0) m_row = GetRowCount() - 1;
}

void ComboListView::NextRow() {
  if (++m_row >= GetRowCount()) m_row = 0;
}

bool ComboListView::Update(int32_t dtMs) {
  ComboBuffer* buffer = ComboBuffer::Get();
  return buffer && buffer->Update(m_row, dtMs);
}

int32_t ComboListView::IconFor(int32_t flags, int32_t kind) {
  switch (kind) {
    case 0: return (flags & 0x1) ? 4 : -1;
    case 1:
      if (flags & 0x2) return 7;
      if (flags & 0x8) return 8;
      // The pair is tested before its single bits; otherwise 0xC0 would show icon 10 instead of
      // 13.
      if ((flags & 0xC0) == 0xC0) return 13;
      if (flags & 0x40) return 10;
      if (flags & 0x80) return 12;
      if (flags & 0x10) return 11;
      if (flags & 0x20) return 9;
      return -1;
    case 2: return (flags & 0x1) ? 15 : -1;
    case -1: return flags == -1 ? 7 : -1;
    default: return -1;
  }
}

void ComboListView::Layout(std::vector<DrawItem>* items) const {
  items->clear();
  // Added before the table and buffer are checked, so the panel appears even without them.
  items->push_back({kPanelFrame, 0, 0});
  int32_t x = 0;
  int32_t y = 0;
  if (m_sprite) m_sprite->GetMarkerPosition(kPanelFrame, 0, &x, &y);
  const ComboTable* table = ComboTable::Get();
  const ComboBuffer* buffer = ComboBuffer::Get();
  if (!table || !buffer) return;
  const int32_t entered = buffer->GetCount();
  const bool whole = buffer->MatchesRow(m_row);
  const int32_t inWindow = buffer->InWindowCount(m_row);
  for (int32_t i = 0; i < table->GetRowLength(m_row); ++i) {
    const int32_t e = IconFor(table->GetFlags(m_row, i), table->GetKind(m_row, i));
    const int32_t f = i < entered ? IconFor(buffer->GetFlags(i), buffer->GetKind(i)) : -1;
    if (e >= 0) {
      // Lights the whole row once completed, otherwise the input due next. After two inputs, the
      // second correct and still in its window, entry 2 is lit. Entry 1 is also lit when entry 0
      // has no icon to show.
      const bool lit = whole || (i == 0 && entered == 0) ||
                       (i == 1 && IconFor(table->GetFlags(m_row, 0), table->GetKind(m_row, 0)) < 0) ||
                       (i > 0 && i == inWindow && buffer->MatchesInput(m_row, i - 1));
      // Icons above 6 need a separate background; frame 4 has its own lit and wrong versions
      // instead.
      if (e > 6) {
        items->push_back({lit ? kBackgroundLit : kBackground, x, y});
        items->push_back({e, x, y});
      } else if (e == kFrameIcon) {
        items->push_back({lit ? kFrameIconLit : kFrameIcon, x, y});
      }
    }
    if (f >= 0) {
      const bool match = buffer->MatchesInput(m_row, i);
      if (f == kFrameIcon) {
        items->push_back({match ? kFrameIconLit : kFrameIconWrong, x, y + kEnteredRowOffset});
      } else if (f > 6) {
        items->push_back({match ? kBackgroundLit : kBackgroundWrong, x, y + kEnteredRowOffset});
        items->push_back({f, x, y + kEnteredRowOffset});
      }
    }
    // The expected icon alone sets the step, keeping both lines aligned. Icons 7, 4 and 8 start at
    // offsets 0, 26 and 74; an entry without an icon takes no space.
    if (e > 6) {
      x += kLargeStep;
    } else if (e == kFrameIcon) {
      x += kSmallStep;
    }
  }
}

void ComboListView::Draw() {
  if (!m_sprite) return;
  std::vector<DrawItem> items;
  Layout(&items);
  m_sprite->BeginDraw();
  for (const DrawItem& item : items) m_sprite->DrawFrame(item.frame, item.x, item.y, 0);
  m_sprite->EndDraw();
}
