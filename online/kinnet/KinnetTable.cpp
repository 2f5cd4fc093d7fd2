// The social client's sectioned lists.
#include "online/kinnet/KinnetTable.h"

#include "online/kinnet/AddressBook.h"
#include "online/kinnet/KinnetViewController.h"

using namespace host::ui;

namespace kinnet {

namespace {
// Builds a scrolling list in sections, with a search field above it and an index strip at its
// right edge, out of plain UI views. Reload discards the row views and rebuilds them, filling the
// cell, text and section-top lists in step, so that a section and row number address the same row
// in each; the queries, SetTick and PressIndex rely on that. Row views are owned by m_rowsViews
// while their parents and the cell records hold raw pointers, so views are detached before they
// are deleted. Touches and edits leave through the callback members.
constexpr float kHeaderHeight = 22;
// Used twice: for the strip itself and for the space each row's label leaves free beneath it.
constexpr float kIndexWidth = 20;
const Color kSearchGray = Color::Rgb(0.69f, 0.73f, 0.78f);
const Color kHeaderGray = Color::Rgb(0.6f, 0.65f, 0.7f, 0.9f);
const Color kLineGray = Color::Rgb(0.85f, 0.85f, 0.87f);
}  // namespace

std::vector<std::string> SectionAlphabet() {
  std::vector<std::string> titles;
  const std::string text = "A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P|Q|R|S|T|U|V|W|X|Y|Z|#";
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    // The last title has no bar after it, so the npos case takes the rest of the text and ends the
    // loop.
    titles.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return titles;
}

// The result is also the position of the title in SectionAlphabet: "Bob" gives 'b' - 'a' = 1,
// while "42nd" and an empty name give 26, the "#" section.
int SectionOfName(const std::string& name) {
  const std::string folded = FoldForSearch(name);
  if (folded.empty()) return 26;
  const char c = folded[0];
  return c >= 'a' && c <= 'z' ? c - 'a' : 26;
}

bool NameContains(const std::string& name, const std::string& text) {
  // A text that folds to nothing is found at position 0, so an empty search matches every name.
  return FoldForSearch(name).find(FoldForSearch(text)) != std::string::npos;
}

KinnetTable::KinnetTable(View* parent, const Rect& searchFrame, const Rect& tableFrame, float rowHeight, float imageSize)
    : m_parent(parent), m_rowHeight(rowHeight), m_imageSize(imageSize) {
  m_searchBack = std::make_unique<View>(searchFrame);
  m_searchBack->SetBackgroundColor(kSearchGray);
  m_searchBack->SetName("search-bar");
  // Inset by 8 at the sides and 9 above and below: a 320 x 44 bar holds a 304 x 26 field.
  m_search = std::make_unique<TextField>(Rect{8, 9, searchFrame.width - 16, searchFrame.height - 18});
  m_search->SetBackgroundColor(Color::White());
  m_search->SetCornerRadius(8);
  m_search->SetPlaceholder("Search");
  m_search->SetName("search");
  // The callback member is read when the event arrives, not now, so a screen can set or replace it
  // after construction.
  m_search->SetOnFocus([this](TextField*, bool focused) {
    if (onSearchFocus) onSearchFocus(focused);
  });
  m_search->SetOnChange([this](TextField* f) {
    if (onSearchText) onSearchText(f->Text());
  });
  m_searchBack->AddSubview(m_search.get());
  m_table = std::make_unique<ScrollView>(tableFrame);
  m_table->SetBackgroundColor(Color::White());
  m_table->SetName("table");
  m_index = std::make_unique<View>(Rect{tableFrame.x + tableFrame.width - kIndexWidth, tableFrame.y, kIndexWidth, tableFrame.height});
  m_index->SetName("section-index");
  parent->AddSubview(m_searchBack.get());
  parent->AddSubview(m_table.get());
  parent->AddSubview(m_index.get());
  m_tickImage = kinnetViewController::loadImageFromRes("selected_check.png");
}

KinnetTable::~KinnetTable() {
  ClearRows();
  // These views are members and are deleted after this body, so they must leave the parent first.
  // The overlay is null if it was never shown.
  for (View* v : std::initializer_list<View*>{m_overlay.get(), m_index.get(), m_table.get(), m_searchBack.get()})
    if (v) v->RemoveFromSuperview();
}

// Takes ownership and returns a plain pointer for AddSubview; that pointer is good until the next
// ClearRows.
View* KinnetTable::Keep(std::unique_ptr<View> view) {
  View* raw = view.get();
  m_rowsViews.push_back(std::move(view));
  return raw;
}

void KinnetTable::ClearRows() {
  for (auto& v : m_rowsViews) v->RemoveFromSuperview();
  // The views are deleted after the pump that may still be delivering a press to one of them.
  auto old = std::make_shared<std::vector<std::unique_ptr<View>>>(std::move(m_rowsViews));
  PostEvent([old] {});
  m_rowsViews.clear();
  m_cells.clear();
  m_texts.clear();
  m_sectionTops.clear();
  m_indexTitles.clear();
}

void KinnetTable::Reload(const std::vector<std::string>& titles, const std::vector<std::vector<Row>>& sections,
                         bool showIndex) {
  const float offset = m_table->OffsetY();
  ClearRows();
  const float width = m_table->Frame().width;
  float y = 0;
  for (size_t s = 0; s < sections.size(); ++s) {
    // Recorded before the header, and for empty sections too. With 44-high rows, two in A, none in
    // B and one in C, A starts at 0 and both B and C at 22 + 88 = 110.
    m_sectionTops.push_back(y);
    // An empty section shows no header (its index title leads to where it would be).
    const bool titled = s < titles.size() && !titles[s].empty() && !sections[s].empty();
    if (titled) {
      auto header = std::make_unique<View>(Rect{0, y, width, kHeaderHeight});
      header->SetBackgroundColor(kHeaderGray);
      header->SetUserInteractionEnabled(false);
      header->SetName("header");
      auto letter = std::make_unique<Label>(Rect{12, 0, width - 24, kHeaderHeight}, titles[s]);
      letter->SetFont(Font{15, true});
      letter->SetTextColor(Color::White());
      header->AddSubview(Keep(std::move(letter)));
      m_table->AddSubview(Keep(std::move(header)));
      y += kHeaderHeight;
    }
    // An empty section still gets its own lists, which keeps section numbers matching the
    // caller's.
    m_cells.emplace_back();
    m_texts.emplace_back();
    for (size_t r = 0; r < sections[s].size(); ++r) {
      const Row& row = sections[s][r];
      CellParts parts;
      auto button = std::make_unique<Button>(Rect{0, y, width, m_rowHeight});
      button->SetBackgroundColor(Color::White());
      button->SetName("cell");
      const int si = static_cast<int>(s), ri = static_cast<int>(r);
      button->SetAction([this, si, ri](Button*) {
        // Rows are reported by position, not by content. allowSelection is checked at the press,
        // so changing it needs no reload.
        if (allowSelection && onSelect) onSelect(si, ri);
      });
      parts.button = button.get();
      float textX = 12;
      if (row.image && m_imageSize > 0) {
        auto image = std::make_unique<ImageView>(Rect{6, (m_rowHeight - m_imageSize) / 2, m_imageSize, m_imageSize}, row.image);
        image->SetUserInteractionEnabled(false);
        parts.image = image.get();
        button->AddSubview(Keep(std::move(image)));
        textX = 12 + m_imageSize;
      }
      // With a 32-wide image in a 320-wide table, the image ends at 38, the text starts at 44 and
      // the label is 320 - 44 - 20 - 34 = 222 wide.
      auto label = std::make_unique<Label>(Rect{textX, 0, width - textX - kIndexWidth - 34, m_rowHeight}, row.text);
      label->SetFont(Font{17, true});
      label->SetUserInteractionEnabled(false);
      parts.label = label.get();
      button->AddSubview(Keep(std::move(label)));
      auto line = std::make_unique<View>(Rect{0, m_rowHeight - 1, width, 1});
      line->SetBackgroundColor(kLineGray);
      line->SetUserInteractionEnabled(false);
      button->AddSubview(Keep(std::move(line)));
      m_table->AddSubview(Keep(std::move(button)));
      m_cells.back().push_back(parts);
      m_texts.back().push_back(row.text);
      // Must follow the push_back calls: SetTick checks the row number against m_cells and would
      // ignore a row not yet listed.
      if (row.ticked) SetTick(si, ri, true);
      y += m_rowHeight;
    }
  }
  m_table->SetContentSize(width, y);
  // Puts back the scroll position read before the rows were cleared, once the new content height
  // is known, so a reload keeps the user's place.
  m_table->SetOffsetY(offset);
  m_index->SetHidden(!showIndex);
  if (showIndex) {
    m_indexTitles = titles;
    // Titles shrink to fit but never spread out: for 27 titles a 460-high strip would allow about
    // 17 each and is capped at 14, while a 270-high strip gives 10.
    const float step = titles.empty() ? 0 : std::min(14.0f, m_index->Frame().height / titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
      auto b = std::make_unique<Button>(Rect{0, 4 + step * i, kIndexWidth, step});
      b->SetTitle(titles[i]);
      b->SetTitleFont(Font{10, true});
      b->SetTitleColor(Color::Rgb(0.2f, 0.3f, 0.55f));
      b->SetName("index");
      const int section = static_cast<int>(i);
      // Title i leads to section i, so titles and sections must be passed in the same order.
      b->SetAction([this, section](Button*) { PressIndex(section); });
      m_index->AddSubview(Keep(std::move(b)));
    }
  }
}

void KinnetTable::SetTick(int section, int row, bool on) {
  if (section < 0 || section >= Sections() || row < 0 || row >= Rows(section)) return;
  CellParts& parts = m_cells[section][row];
  // An old tick is removed first, so ticking a row twice never stacks two images. The detached
  // view stays in m_rowsViews until the next ClearRows.
  if (parts.tick) {
    parts.tick->RemoveFromSuperview();
    parts.tick = nullptr;
  }
  if (!on) return;
  const float w = m_tickImage ? static_cast<float>(m_tickImage->width) : 24;
  const float h = m_tickImage ? static_cast<float>(m_tickImage->height) : 24;
  // Centred on x = 270 whatever the table's width, and on the middle of the row: a 24-high tick in
  // a 44-high row starts at y = 22 - 12 = 10.
  auto tick = std::make_unique<ImageView>(Rect{270 - w / 2, m_rowHeight / 2 - h / 2, w, h}, m_tickImage);
  tick->SetUserInteractionEnabled(false);
  tick->SetName("tick");
  tick->SetTag(77);
  parts.tick = tick.get();
  parts.button->AddSubview(Keep(std::move(tick)));
}

void KinnetTable::ShowOverlay(const Rect& frame) {
  if (!m_overlay) {
    m_overlay = std::make_unique<Button>(frame);
    m_overlay->SetName("overlay");
    m_overlay->SetAction([this](Button*) {
      if (onOverlayTouch) onOverlayTouch();
    });
  }
  // Set on every call, since an overlay made earlier may now have to cover a different area.
  m_overlay->SetFrame(frame);
  m_overlay->SetBackgroundColor(Color::Rgb(0.5f, 0.5f, 0.5f, 0.5f));
  m_parent->AddSubview(m_overlay.get());
}

void KinnetTable::HideOverlay() {
  // Only detached, not deleted, so the next ShowOverlay reuses it with its action, and
  // OverlayShown can tell by the missing parent.
  if (m_overlay) m_overlay->RemoveFromSuperview();
}

// Returns 0 for a section out of range, so the row checks in the methods below also reject a bad
// section before m_cells is indexed.
int KinnetTable::Rows(int section) const {
  return section >= 0 && section < Sections() ? static_cast<int>(m_cells[section].size()) : 0;
}

Button* KinnetTable::Cell(int section, int row) const {
  return row >= 0 && row < Rows(section) ? m_cells[section][row].button : nullptr;
}

const std::string& KinnetTable::CellText(int section, int row) const {
  // The method returns a reference, so the empty answer needs a string that outlives the call.
  static const std::string none;
  return row >= 0 && row < Rows(section) ? m_texts[section][row] : none;
}

bool KinnetTable::CellTicked(int section, int row) const {
  return row >= 0 && row < Rows(section) && m_cells[section][row].tick != nullptr;
}

bool KinnetTable::CellHasImage(int section, int row) const {
  return row >= 0 && row < Rows(section) && m_cells[section][row].image != nullptr;
}

float KinnetTable::SectionTop(int section) const {
  return section >= 0 && section < static_cast<int>(m_sectionTops.size()) ? m_sectionTops[section] : 0;
}

// A title with no matching section scrolls to the top, because SectionTop answers 0 for it.
void KinnetTable::PressIndex(int section) { m_table->SetOffsetY(SectionTop(section)); }

}  // namespace kinnet
