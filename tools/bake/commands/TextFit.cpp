// bake fit BUNDLE GUISRC : the text fit check of a baked bundle, with the drawn-text lists of the
//                          layout sources in GUISRC; `bake demo` runs it after the packs it reads.
#include "tools/bake/commands/TextFit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/TextFormat.h"
#include "game/interface/sprites/TextTable.h"
#include "host/Paths.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/MovieWriter.h"

namespace bake {
namespace {

// Used in messages only. The index is the language number handed to the font and text loaders, so
// the order must agree with theirs and the length with the loop in CheckTextFit.
const char* const kLanguageCodes[8] = {"en", "fr", "de", "it", "es", "ja", "ko", "zh"};
// RowBox gives a box to the text type and the two button types; it turns down any other row type.
enum RowType : int32_t { kSpriteRow = 0, kTextRow = 1, kButtonRow = 7, kButtonRow2 = 11 };
// Button row columns (the GUI manager's).
constexpr int32_t kColButtonBank = 6, kColAnimation = 7, kColButtonFont = 13, kColButtonText = 14;
// Taken off on both sides, so a button rectangle 100 pixels wide leaves 84 for its label.
constexpr int32_t kButtonLabelMargin = 8;

// A print sink that drops everything, installed around the loads below.
void Quiet(const char*, bool) {}

// The box a row draws its texts in: false for a row that draws none.
struct Box {
  int32_t width = 0;
  int32_t height = 0;
  int32_t font = 0;
  // Chooses how CheckText measures: wrapped text is broken to the box width, other text keeps only
  // its own line breaks. Button labels and the subtitle label leave this false.
  bool wrapped = false;
};

// Holds one bundle's sprites, layouts, fonts and texts. Load must succeed before CheckLanguage is
// called. The layouts live in the GuiManager singleton, which the destructor tears down, so two
// checkers must not exist at once. The drawn-text list is kept by reference and must outlive the
// checker.
class Checker {
 public:
  explicit Checker(const LayoutTexts& drawn) : m_drawn(drawn) {}
  // The GUI manager was handed the m_banks array, so it goes first and the sprites after it. Slots
  // that were not loaded are null, which delete accepts.
  ~Checker() {
    GuiManager::DestroyInstance();
    for (Sprite*& bank : m_banks) delete bank;
  }

  // Only the "gui" pack is required. If the sprites cannot be opened their banks stay null, and
  // RowBox then skips the button rows that need them.
  bool Load() {
    ResourcePack sprites;
    // The banks are read for their frames only: without a render driver their images are
    // refused, which says so once per image.
    SetPrintSink(Quiet);
    if (sprites.Open("sprites")) LoadSpritesFromPack(&sprites, m_banks, GameApp::kSpriteBankCount, 0, 0x7FFFFFFF);
    sprites.Close();
    GuiManager* gui = GuiManager::GetInstance();
    gui->SetSpriteBanks(m_banks, GameApp::kSpriteBankCount);
    const int32_t layouts = gui->LoadLayoutsFrom("gui");
    // The sink applies to the whole process, so each Quiet is undone before the function can
    // return.
    SetPrintSink(nullptr);
    if (layouts <= 0) {
      std::fprintf(stderr, "bake fit: the bundle has no readable \"gui\" pack\n");
      return false;
    }
    return true;
  }

  // Every text of one language; false when one does not fit.
  bool CheckLanguage(int language) {
    // Fonts and texts are loaded again for each language into the same members, while the layouts
    // and sprites from Load are reused.
    SetPrintSink(Quiet);
    const bool fontsOk = m_fonts.LoadFrom("fonts", language);
    const bool textsOk = m_texts.LoadLanguageFrom("texts", language);
    SetPrintSink(nullptr);
    if (!fontsOk || !textsOk) {
      // When both loads fail, only the fonts are named.
      std::fprintf(stderr, "bake fit: the bundle's %s for %s cannot be read\n", fontsOk ? "texts" : "fonts",
                   kLanguageCodes[language]);
      return false;
    }
    bool ok = true;
    GuiManager* gui = GuiManager::GetInstance();
    for (int32_t k = 0; k < GuiManager::kLayoutCount; ++k) {
      GuiLayout* layout = gui->GetLayout(k);
      // The layout pointer may be null; testing it in the loop condition skips such a slot.
      for (int32_t r = 0; layout && r < layout->GetRowCount(); ++r) {
        Box box;
        int32_t own = -1;
        if (!RowBox(*layout, r, &box, &own)) continue;
        std::vector<DrawnText> texts;
        // A negative id means the row has no text of its own. The 88 is the sample number: each %d
        // is measured as if it printed 88.
        if (own >= 0) texts.push_back(DrawnText{own, 88});
        // Texts listed for this layout and row are checked in the same box, in addition to the
        // row's own text, and also when it has none.
        auto named = m_drawn.find({k, r});
        if (named != m_drawn.end()) texts.insert(texts.end(), named->second.begin(), named->second.end());
        // CheckText stands to the left of && so that it still runs after an earlier misfit; one
        // run reports every text that is too large.
        for (const DrawnText& t : texts) ok = CheckText(language, k, r, box, t) && ok;
      }
    }
    // The trailer's subtitle lines, in the movie overlay's label.
    Box label;
    label.width = kTrailerLabelWidth;
    label.height = kTrailerLabelHeight;
    label.font = kTrailerFontSlot;
    // Only the number of lines is taken from the plan. The texts are looked up by consecutive ids
    // from kTrailerFirstText, so three lines use that id and the next two. The empty test guards
    // front(), which needs an element.
    const size_t lines = DemoTrailerPlan().subtitles.empty() ? 0 : DemoTrailerPlan().subtitles.front().lines.size();
    for (size_t i = 0; i < lines; ++i)
      ok = CheckText(language, -1, -1, label, DrawnText{kTrailerFirstText + static_cast<int32_t>(i), 88}) && ok;
    return ok;
  }

 private:
  // Fills the box and the row's own text id, which may be negative. On false the outputs must be
  // ignored, since a button row can fail after its lookup has begun.
  bool RowBox(const GuiLayout& layout, int32_t r, Box* box, int32_t* own) const {
    const int32_t type = layout.GetValue(r, GuiLayout::kColType);
    if (type == kTextRow) {
      box->width = layout.GetValue(r, GuiLayout::kColWidth);
      box->height = layout.GetValue(r, GuiLayout::kColHeight);
      box->font = layout.GetValue(r, GuiLayout::kColFont);
      // Text kind 1 is the wrapped one; every other kind is measured line by line.
      box->wrapped = layout.GetValue(r, GuiLayout::kColTextKind) == 1;
      *own = layout.GetValue(r, GuiLayout::kColTextId);
      return true;
    }
    if (type == kButtonRow || type == kButtonRow2) {
      // A button's text is drawn in rectangle 0 of its first frame.
      const int32_t bank = layout.GetValue(r, kColButtonBank);
      // The bank number comes from layout data, so its range is checked before it indexes the
      // array. An outside number is treated like an empty bank.
      Sprite* sprite = bank >= 0 && bank < GameApp::kSpriteBankCount ? m_banks[bank] : nullptr;
      int32_t x = 0, y = 0;
      if (!sprite || !sprite->GetFrameRect(sprite->GetAnimFrameIndex(layout.GetValue(r, kColAnimation), 0), 0, &x, &y,
                                           &box->width, &box->height))
        return false;
      // A label that runs into the button's rim reads as cut off: it keeps a margin each side.
      box->width -= 2 * kButtonLabelMargin;
      box->font = layout.GetValue(r, kColButtonFont);
      *own = layout.GetValue(r, kColButtonText);
      return true;
    }
    return false;
  }

  // Puts sample numbers into the text, measures it in the box's font and compares both sizes with
  // the box. An absent or empty text counts as fitting, so a missing translation is not reported
  // here.
  bool CheckText(int language, int32_t k, int32_t r, const Box& box, const DrawnText& t) {
    const char* source = m_texts.GetText(t.id);
    if (!source || !*source) return true;
    char formatted[512];
    const char* text = source;
    // The formatter gets the same sample four times, one for each of up to four numbers. Text
    // without %d is measured straight from the table.
    if (std::strstr(source, "%d")) {
      const int32_t samples[4] = {t.sample, t.sample, t.sample, t.sample};
      text = FormatTextIntegers(formatted, sizeof formatted, source, samples, 4);
    }
    int32_t width = 0, height = 0;
    std::string widest;
    if (box.wrapped) {
      TextLayout lines;
      // Supplies the total height and the end offset of each line; a negative end stands for the
      // end of the text.
      height = m_fonts.WrapText(text, box.width, &lines, box.font, false, 0);
      int32_t start = 0;
      for (int32_t i = 0; i < lines.lineCount; ++i) {
        int32_t end = lines.lineEnds[i] < 0 ? static_cast<int32_t>(std::strlen(text)) : lines.lineEnds[i];
        // Keeps the untrimmed end, because the next line starts there. In "Hello big world" broken
        // at offset 6, the first line is measured over 5 characters and the second still starts at
        // 6.
        const int32_t next = end;
        // A line broken at a space ends with it; it draws nothing at the line's end.
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '|')) --end;
        const int32_t w = m_fonts.GetLineWidth(text + start, end - start, box.font);
        // The widest line is remembered together with its width so that the message can quote the
        // line at fault.
        if (w > width) {
          width = w;
          widest.assign(text + start, static_cast<size_t>(end - start));
        }
        start = next;
      }
    } else {
      // Each turn measures from a line's start and then steps past the next newline; with none
      // left, the pointer becomes null and ends the loop. The widest line decides.
      for (const char* line = text; line; line = std::strchr(line, '\n') ? std::strchr(line, '\n') + 1 : nullptr)
        width = std::max(width, m_fonts.GetLineWidth(line, -1, box.font));
      height = m_fonts.GetTextHeight(text, -1, box.font);
    }
    // The last glyph's spacing is counted in the width but draws nothing.
    Font* font = m_fonts.GetFont(box.font);
    // With a spacing of 2, a measured width of 104 becomes 102 and fits a box 102 wide.
    if (font) width -= font->GetSpacing();
    // The limits are inclusive: text exactly as large as its box passes.
    if (width <= box.width && height <= box.height) return true;
    const std::string where = k < 0 ? "the movie's subtitle label" : "layout " + std::to_string(k) + " row " + std::to_string(r);
    // A text id is shown as its quotient and remainder by 1024, so id 2053 prints as 2.5. A
    // negative layout number selects the wording for the subtitle label.
    std::fprintf(stderr, "bake fit: %s text %d.%d does not fit %s: %d x %d pixels in %s box of %d x %d (font %d): \"",
                 kLanguageCodes[language], t.id / 1024, t.id % 1024, where.c_str(), width, height,
                 box.wrapped ? "a wrapped" : "a one-line", box.width, box.height, box.font);
    // Newlines are written as a visible \n and '|' is left out, which keeps the report on one
    // line.
    for (const char* p = text; *p; ++p) {
      if (*p == '\n') std::fputs("\\n", stderr);
      else if (*p != '|') std::fputc(*p, stderr);
    }
    std::fputs("\"", stderr);
    if (box.wrapped && width > box.width) std::fprintf(stderr, " (its widest line: \"%s\")", widest.c_str());
    std::fputs("\n", stderr);
    return false;
  }

  const LayoutTexts& m_drawn;
  // Starts out all null; RowBox and the destructor rely on that for banks that were never loaded.
  Sprite* m_banks[GameApp::kSpriteBankCount] = {};
  FontSet m_fonts;
  TextTable m_texts{8, 22};
};

// The layout sources are read just for their drawn-text lists; the compiled layouts that come with
// them are dropped, since the check uses those in the bundle.
int FitCommand(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake fit BUNDLE GUISRC\n");
    return 2;
  }
  std::map<int, std::string> layouts;
  LayoutTexts drawn;
  if (!ReadLayoutSources(args[1], &layouts, &drawn)) return 1;
  return CheckTextFit(args[0], drawn) ? 0 : 1;
}

// The same check as the verb, with the layout sources taken from the "gui" folder of the assets.
bool DemoFit(const std::string& assets, const std::string& bundle) {
  std::map<int, std::string> layouts;
  LayoutTexts drawn;
  return ReadLayoutSources(assets + "/gui", &layouts, &drawn) && CheckTextFit(bundle, drawn);
}

Registrar fitVerb("fit", "BUNDLE GUISRC",
                  "check that every text of every language fits the layout rows it is drawn in", FitCommand);
// The check opens the sprites, gui, fonts and texts packs in the bundle, so this step has to come
// after the ones that write them.
Registrar fitStep(48, "text fit", DemoFit);

}  // namespace

// The bundle folder must be set before Load, because the packs are opened by bare names such as
// "gui" and "fonts". The setting is not put back afterwards.
bool CheckTextFit(const std::string& bundle, const LayoutTexts& drawn) {
  host::SetBundleDir(bundle);
  Checker checker(drawn);
  if (!checker.Load()) return false;
  bool ok = true;
  // The check stands before && so that a misfit in one language does not keep the later ones from
  // being examined.
  for (int l = 0; l < 8; ++l) ok = checker.CheckLanguage(l) && ok;
  return ok;
}

}  // namespace bake
