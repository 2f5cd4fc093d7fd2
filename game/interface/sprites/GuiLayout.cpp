// GuiLayout: reading the rows, the cell operations, and the sprite and text passes.
#include "game/interface/sprites/GuiLayout.h"

#include "core/BoundedReader.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Sprite.h"
#include "render/RenderDriver.h"

// Everything is parsed into locals first and the members are set only once all rows check out, so
// a failure leaves the layout empty as Destroy left it.
bool GuiLayout::Load(Stream& stream, int32_t byteSize) {
  Destroy();
  if (byteSize < 0) byteSize = 0;
  int32_t wordCount = byteSize / 2;
  std::vector<int16_t> words(static_cast<size_t>(wordCount));
  int32_t start = stream.Tell();
  BoundedReader in(stream);
  for (int32_t i = 0; i < wordCount; ++i) {
    words[i] = in.S16();
    if (!in.Ok()) {
      Log("GuiLayout: stream ends at word %d of %d", i, wordCount);
      stream.Seek(start, kSeekSet);
      return false;
    }
  }
  std::vector<int32_t> rowStart;
  for (int32_t pos = 0; pos < wordCount;) {
    // The count word must exist before it is read: with 4 words left, index pos + 4 is already
    // past the end.
    if (pos + kColParamCount >= wordCount) {
      Log("GuiLayout: row at word %d is cut off before its parameter count", pos);
      stream.Seek(start, kSeekSet);
      return false;
    }
    int32_t params = words[pos + kColParamCount];
    // A row takes 5 + P words, so P = 3 at word 0 puts the next row at word 8. P = 0 is valid, and
    // since pos grows by at least 5 the loop ends.
    if (params < 0 || pos + 5 + params > wordCount) {
      Log("GuiLayout: row at word %d has %d parameters, the file holds %d words", pos, params,
          wordCount);
      stream.Seek(start, kSeekSet);
      return false;
    }
    rowStart.push_back(pos);
    pos += 5 + params;
  }
  m_loaded = std::move(words);
  m_rowStart = std::move(rowStart);
  // A sprite row with a value in column 8 is drawn by its screen, not by the frame pass.
  for (int32_t r = 0; r < GetRowCount(); ++r) {
    int32_t base = m_rowStart[r];
    // The length test needs at least 9 words, so column 8 is inside the row. The frame is changed
    // in the loaded copy, before Reset copies it, so neither Reset nor ResetValue brings the
    // sprite back.
    if (m_loaded[base] == kSprite && GetRowLength(r) > kColHidden && m_loaded[base + kColHidden] >= 0)
      m_loaded[base + kColFrame] = -1;
  }
  stream.Seek(start, kSeekSet);
  Reset();
  return true;
}

void GuiLayout::Reset() {
  // The copy comes first because the loop reads types from it. The touch list is built only here:
  // a type changed through SetValue does not alter it.
  m_current = m_loaded;
  m_touchRows.clear();
  for (int32_t r = 0; r < GetRowCount(); ++r) {
    int32_t type = m_current[m_rowStart[r]];
    if (type == kButton || type == kButtonAlt) m_touchRows.push_back(r);
  }
}

void GuiLayout::Destroy() {
  m_current.clear();
  m_loaded.clear();
  m_rowStart.clear();
  m_touchRows.clear();
}

int32_t GuiLayout::GetRowLength(int32_t row) const {
  if (row < 0 || row >= GetRowCount()) return 0;
  // The count comes from the loaded copy, so writing to column 4 with SetValue cannot move the
  // bounds that IsCell checks.
  return 5 + m_loaded[m_rowStart[row] + kColParamCount];
}

bool GuiLayout::IsCell(int32_t row, int32_t column) const {
  return column >= 0 && column < GetRowLength(row);
}

int32_t GuiLayout::GetValue(int32_t row, int32_t column) const {
  return IsCell(row, column) ? m_current[m_rowStart[row] + column] : kNoValue;
}

void GuiLayout::SetValue(int32_t row, int32_t column, int32_t value) {
  // Only the low 16 bits are kept: 40000 reads back as -25536.
  if (IsCell(row, column)) m_current[m_rowStart[row] + column] = static_cast<int16_t>(value);
}

void GuiLayout::ResetValue(int32_t row, int32_t column) {
  if (IsCell(row, column)) m_current[m_rowStart[row] + column] = m_loaded[m_rowStart[row] + column];
}

// The fallback 0 is also a real row index, so callers that must tell the two apart compare n with
// GetTouchRowCount first.
int32_t GuiLayout::FindTouchRow(int32_t n) const {
  return n >= 0 && n < GetTouchRowCount() ? m_touchRows[n] : 0;
}

int32_t GuiLayout::GetTouchRowValue(int32_t n, int32_t column) const {
  // Checked here and not through FindTouchRow, whose fallback would read row 0.
  if (n < 0 || n >= GetTouchRowCount()) return kNoValue;
  return GetValue(m_touchRows[n], column);
}

void GuiLayout::DrawTexts(int32_t xOffset, int32_t yOffset, int32_t layoutIndex) const {
  GuiManager* gui = GuiManager::GetInstance();
  for (int32_t r = 0; r < GetRowCount(); ++r) {
    if (GetValue(r, kColType) != kText) continue;
    // A row too short for these columns reads -1, which slides with the offset and draws as a
    // single line.
    int32_t dx = GetValue(r, kColTextSlide) == 1 ? -xOffset : xOffset;
    int32_t textId = GetValue(r, kColTextId);
    if (GetValue(r, kColTextKind) == 1)
      gui->DrawRowTextBoxById(textId, layoutIndex, r, dx, yOffset);
    else
      gui->DrawTextInRow(textId, layoutIndex, r, dx, yOffset);
  }
}

void GuiLayout::DrawSprites(int32_t xOffset, int32_t yOffset) const {
  GuiManager* gui = GuiManager::GetInstance();
  const float screenScale = GetRenderScreenScale();
  for (int32_t r = 0; r < GetRowCount(); ++r) {
    if (GetValue(r, kColType) != kSprite) continue;
    const int32_t frame = GetValue(r, kColFrame);
    if (frame < 0) continue;
    Sprite* sprite = gui->GetSpriteBank(GetValue(r, kColBank));
    if (!sprite) continue;
    const int32_t mode = GetValue(r, kColDrawMode);
    if (mode == kModeScaleOne && screenScale != 1.0f) continue;
    if (mode == kModeHighRes && screenScale <= 1.0f) continue;
    const int32_t slide = GetValue(r, kColSpriteSlide);
    // With xOffset 40 the three directions give -40, 0 and 40.
    const int32_t d = slide == kSlideAgainst ? -xOffset : slide == kSlideStays ? 0 : xOffset;
    // The blend mode is global and is read when the batch is flushed, so it is set before
    // DrawFrame and put back to alpha after it.
    Sprite::SetBlendMode(mode == kModeAdditive ? Sprite::kBlendAdditive : Sprite::kBlendAlpha);
    if (mode == kModeHighRes) {
      sprite->SetScale(0.5f, 0.5f, 1.0f);
      sprite->DrawFrame(frame, d, yOffset, 0);
      // The scale stays on the sprite after the draw, so it must return to 1 before the sprite is
      // used again.
      sprite->SetScale(1.0f, 1.0f, 1.0f);
    } else {
      sprite->DrawFrame(frame, GetValue(r, kColX) + d, GetValue(r, kColY) + yOffset, 0);
    }
    Sprite::SetBlendMode(Sprite::kBlendAlpha);
  }
}
