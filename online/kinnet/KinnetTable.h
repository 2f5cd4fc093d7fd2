// The social client's lists (the social friends, the address-book people): a search bar over a
// table of rows in sections with letter headers and a section index at the right, and the gray
// overlay that dims the table while a search has no text yet. The screens decide what the rows
// are; the table shows them and reports selections, search edits and touches on the overlay.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/ui/Views.h"

namespace kinnet {

// The 27 section titles "A" .. "Z" and "#".
std::vector<std::string> SectionAlphabet();
// The section of a name: its first letter A-Z (case and diacritics ignored) as 0-25, else 26.
int SectionOfName(const std::string& name);
// Whether a name contains a text, case and diacritics ignored.
bool NameContains(const std::string& name, const std::string& text);

class KinnetTable {
 public:
  struct Row {
    std::string text;
    host::ui::ImageRef image;  // shown at imageSize x imageSize at the left; null: none
    bool ticked = false;
  };

  KinnetTable(host::ui::View* parent, const host::ui::Rect& searchFrame, const host::ui::Rect& tableFrame, float rowHeight,
              float imageSize);
  ~KinnetTable();
  KinnetTable(const KinnetTable&) = delete;
  KinnetTable& operator=(const KinnetTable&) = delete;

  // Sections with titles (their headers and the index show them), or one untitled section.
  void Reload(const std::vector<std::string>& titles, const std::vector<std::vector<Row>>& sections, bool showIndex);
  void SetTick(int section, int row, bool on);

  host::ui::TextField* SearchBar() const { return m_search.get(); }
  host::ui::ScrollView* Table() const { return m_table.get(); }
  // The overlay over the table's area (created on first use).
  void ShowOverlay(const host::ui::Rect& frame);
  void HideOverlay();
  bool OverlayShown() const { return m_overlay && m_overlay->Superview(); }
  host::ui::Button* Overlay() const { return m_overlay.get(); }

  // What the table shows now.
  int Sections() const { return static_cast<int>(m_cells.size()); }
  int Rows(int section) const;
  host::ui::Button* Cell(int section, int row) const;
  const std::string& CellText(int section, int row) const;
  bool CellTicked(int section, int row) const;
  bool CellHasImage(int section, int row) const;
  const std::vector<std::string>& IndexTitles() const { return m_indexTitles; }
  // A press on an index title: the table shows that section at its top.
  void PressIndex(int section);
  // The y of a section's header in the table's content.
  float SectionTop(int section) const;

  // Whether rows may be selected now (set by the screen).
  bool allowSelection = true;
  std::function<void(int section, int row)> onSelect;
  std::function<void(bool focused)> onSearchFocus;
  std::function<void(const std::string& text)> onSearchText;
  std::function<void()> onOverlayTouch;

 private:
  struct CellParts {
    host::ui::Button* button = nullptr;
    host::ui::Label* label = nullptr;
    host::ui::ImageView* image = nullptr;
    host::ui::ImageView* tick = nullptr;
  };
  host::ui::View* Keep(std::unique_ptr<host::ui::View> view);
  void ClearRows();

  host::ui::View* m_parent;
  float m_rowHeight;
  float m_imageSize;
  std::unique_ptr<host::ui::TextField> m_search;
  std::unique_ptr<host::ui::View> m_searchBack;
  std::unique_ptr<host::ui::ScrollView> m_table;
  std::unique_ptr<host::ui::View> m_index;
  std::unique_ptr<host::ui::Button> m_overlay;
  std::vector<std::unique_ptr<host::ui::View>> m_rowsViews;
  std::vector<std::vector<CellParts>> m_cells;
  std::vector<std::vector<std::string>> m_texts;
  std::vector<float> m_sectionTops;
  std::vector<std::string> m_indexTitles;
  host::ui::ImageRef m_tickImage;
};

}  // namespace kinnet
