// The achievement list screen: paging, the cell tap and the grid.
#include "game/interface/menus/AchievementListScreen.h"

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/GameApp.h"
#include "game/application/MathHelpers.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Sprite.h"

// Shows the achievements page by page and tracks which one is selected. CreateButtons derives the
// cells per page and the page count from the grid sprite's frame, so it must run before Update or
// DrawGrid divide by them. Update turns pages from the clicked rows and then resolves a tap on a
// cell; DrawGrid uses the same frame rectangles for drawing, so icons and tap areas coincide. Page
// and selection are independent: a selection survives a page turn unless a tap changes it.
void AchievementListScreen::CreateButtons() {
  MenuScreen::CreateButtons();
  GuiManager* gui = GuiManager::GetInstance();
  m_touchManager = gui->GetScreenTouchManager();
  int32_t x = 0, y = 0, frame = 0;
  Sprite* bank = nullptr;
  // Rectangle 0 of the frame is not a cell, hence the minus one; cells are rectangles 1 to
  // m_perPage.
  m_perPage = GridFrame(&x, &y, &bank, &frame) ? bank->GetFrameRectCount(frame) - 1 : 0;
  // A grid frame without cell rectangles would give pages of nothing: one cell a page then.
  if (m_perPage < 1) {
    Log("achievements: the grid of layout %d has no cells; one achievement a page", m_layout);
    m_perPage = 1;
  }
  // Rounds up so that a partly filled last page counts: 52 achievements at 12 a page give 63 / 12
  // = 5 pages.
  m_pageCount = (kAchievementCount + m_perPage - 1) / m_perPage;
  m_selected = -1;
}

bool AchievementListScreen::GridFrame(int32_t* x, int32_t* y, Sprite** bank, int32_t* frame) const {
  GuiManager* gui = GuiManager::GetInstance();
  int32_t bankIndex = -1;
  // Callers must not use the outputs after a false result: the bank may still be null and the
  // position unset.
  if (!gui->GetRowSprite(m_layout, kGridRow, x, y, &bankIndex, frame)) return false;
  *bank = gui->GetSpriteBank(bankIndex);
  return *bank != nullptr;
}

void AchievementListScreen::SetState(int32_t code) {
  // Only entering goes back to the first page; the other state codes keep the page the player was
  // on.
  if (code == kEnter) m_page = 0;
  StandardSetState(code);
}

bool AchievementListScreen::IsLocked(int32_t j) {
  // The list is searched by each definition's own index, so its order does not matter and null
  // entries are skipped.
  for (const AchievementDef* def : GetAchievementList())
    if (def && def->index == j) return def->pending != 0;
  return true;
}

void AchievementListScreen::HandleCellTap() {
  if (!m_touchManager || !m_touchManager->m_enabled) return;
  int count = 0;
  const TouchManager::TouchPoint* ended = m_touchManager->GetEndedTouches(&count);
  if (count < 1) return;
  int32_t gx = 0, gy = 0, frame = 0;
  Sprite* bank = nullptr;
  if (!GridFrame(&gx, &gy, &bank, &frame)) return;
  // Cleared before the search, so a tap that hits no cell removes the selection and its texts.
  m_selected = -1;
  for (int32_t c = 1; c <= m_perPage; ++c) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!bank->GetFrameRect(frame, c, &x, &y, &w, &h)) continue;
    if (PointInRect(gx + x, gy + y, gx + x + w, gy + y + h, ended[0].x, ended[0].y)) {
      // The third cell of page 2 with 12 cells a page is 2 * 12 + 2 = 26.
      m_selected = m_page * m_perPage + (c - 1);
      PlayUiSound(kSoundChange);
      return;
    }
  }
}

int32_t AchievementListScreen::Update(int32_t dtMs) {
  const int32_t result = StandardUpdate(dtMs);
  if (m_state == kActive) {
    if (m_clickedRows & (1u << kPreviousRow)) {
      // Paging wraps both ways: back from page 0 goes to the last page, and the modulo below
      // brings the last page round to 0.
      m_page = m_page == 0 ? m_pageCount - 1 : m_page - 1;
      PlayUiSound(kSoundChange);
    } else if (m_clickedRows & (1u << kNextRow)) {
      m_page = (m_page + 1) % m_pageCount;
      PlayUiSound(kSoundChange);
    } else if (m_clickedRows & (1u << kBackRow)) {
      GuiManager::GetInstance()->PopScreen();
    }
  }
  // Runs after the paging, so a touch ending in the same step is matched against the new page. It
  // also runs in the states where the rows are ignored.
  HandleCellTap();
  return result;
}

void AchievementListScreen::Draw(int32_t dx, int32_t dy) {
  if (m_state == kEnter || m_state == kCovered || m_state == kExit) dx += static_cast<int32_t>(m_slide.GetOffset());
  MenuScreen::Draw(dx, dy);
  DrawGrid(dx, dy);
}

void AchievementListScreen::DrawGrid(int32_t dx, int32_t dy) {
  GuiManager* gui = GuiManager::GetInstance();
  GameApp* app = GameApp::GetInstance();
  Sprite** images = app ? app->GetAchievementImages() : nullptr;
  int32_t gx = 0, gy = 0, frame = 0;
  Sprite* grid = nullptr;
  if (GridFrame(&gx, &gy, &grid, &frame)) {
    gx += dx;
    gy += dy;
    Sprite* highlight = gui->GetSpriteBank(kHighlightBank);
    // The second bound ends the page and the first cuts the last page short: with 12 cells a page,
    // page 4 draws only 48 to 51.
    for (int32_t j = m_page * m_perPage; j < kAchievementCount && j < (m_page + 1) * m_perPage; ++j) {
      int32_t x = 0, y = 0, w = 0, h = 0;
      if (!grid->GetFrameRect(frame, j % m_perPage + 1, &x, &y, &w, &h)) continue;
      const int32_t cx = gx + x + (w >> 1), cy = gy + y + (h >> 1);
      // Every locked achievement shares image 0, while an earned one has its own at 2 + 2 * j:
      // number 0 uses image 2, number 51 image 104.
      const int32_t entry = IsLocked(j) ? 0 : 2 + 2 * j;
      Sprite* icon = images && entry < GameApp::kAchievementImageCount ? images[entry] : nullptr;
      int32_t ix = 0, iy = 0, iw = 0, ih = 0;
      // The size check keeps the scale below from dividing by zero.
      if (icon && icon->GetFrameRect(0, 0, &ix, &iy, &iw, &ih) && iw > 0 && ih > 0) {
        // Stretches the icon to the cell, so a 40 pixel wide icon in a 60 pixel cell gets 1.5. The
        // scale is put back afterwards because the sprite object is reused, as image 0 is by each
        // locked cell.
        icon->SetScale(static_cast<float>(w) / static_cast<float>(iw), static_cast<float>(h) / static_cast<float>(ih), 1.0f);
        icon->DrawFrame(0, cx, cy, 384);
        icon->SetScale(1.0f, 1.0f, 1.0f);
      }
      if (j == m_selected && highlight) {
        // The blend mode is set on the Sprite class, not on this sprite, so it has to return to 0
        // before anything else is drawn.
        Sprite::SetBlendMode(1);
        highlight->DrawFrame(kHighlightFrame, cx, cy, 0);
        Sprite::SetBlendMode(0);
      }
    }
  }
  gui->DrawTextInRow(kTitleText, m_layout, kTitleRow, dx, dy);
  // A tap on an empty cell of the last page can select a number of 52 or more, which has no texts.
  if (m_selected >= 0 && m_selected < kAchievementCount) {
    // Names and descriptions alternate in the text table: achievement 3 has its name at 144 and
    // its description at 145.
    gui->DrawTextInRow(kFirstNameText + 2 * m_selected, m_layout, kNameRow, dx, dy);
    gui->DrawRowTextBoxById(kFirstNameText + 2 * m_selected + 1, m_layout, kDescriptionRow, dx, dy);
  }
  int32_t px = 0, py = 0, dotBank = -1, dot = 0;
  if (!gui->GetRowSprite(m_layout, kDotsRow, &px, &py, &dotBank, &dot)) return;
  Sprite* dots = gui->GetSpriteBank(dotBank);
  if (!dots) return;
  int32_t s = 0, unused = 0;
  // The x of the dot frame's marker 0 is the spacing between dots. The row is centred on px: five
  // dots 20 apart start at px - 40 and end at px + 40.
  dots->GetMarkerPosition(dot, 0, &s, &unused);
  for (int32_t k = 0; k < m_pageCount; ++k)
    dots->DrawFrame(k == m_page ? dot + 1 : dot, dx + px + k * s - (m_pageCount - 1) * (s >> 1), dy + py, 0);
}
