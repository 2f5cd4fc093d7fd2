// bake texts OUT SRCDIR : the "texts" pack from SRCDIR/<lang>.txt (en fr de it es ja ko zh);
//                         lines "ID TEXT" (ID is TABLE.STRING or a text id), ';' comments,
//                         \n and \\ escapes. Every language must have every text English
//                         has and skip the credit lines English skips ('_'); every character
//                         must have a glyph in its language's fonts. Japanese and Chinese texts
//                         get the invisible break '|' between their characters.
// bake gui OUT SRCDIR   : the "gui" pack from SRCDIR/layout<INDEX>.txt, one row a line
//                         ("TYPE X Y PARAMETERS...", ';' comments). A row may end with
//                         ": ID[=N]...", the texts the game draws in it besides its own (N the
//                         number their %d shows at most); the text fit check reads them.
// bake fonts OUT TYPEFACE PIXELS GLYPHS : a "fonts" pack holding one font rasterised by
//                         FreeType from TYPEFACE at PIXELS, with the glyph list GLYPHS
//                         (latin, ja, kr or zh), in both slots of that language's set.
//                         The demo's pack is made from assets/demo/fonts/fonts.txt.
// bake dump texts FILE [LANGUAGE] (a code such as "ja" or an index), bake dump gui FILE,
// bake dump fonts FILE: what the readers see.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Font.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/SpriteData.h"
#include "game/interface/sprites/TextTable.h"
#include "host/Paths.h"
#include "tools/bake/Command.h"
#include "tools/bake/commands/TextFit.h"
#include "tools/bake/writers/FontWriter.h"
#include "tools/bake/writers/GuiLayoutWriter.h"
#include "tools/bake/writers/TextTableWriter.h"

namespace bake {
namespace {

const char* const kLanguageFiles[8] = {"en", "fr", "de", "it", "es", "ja", "ko", "zh"};

bool ParseId(const std::string& token, int32_t* id) {
  char* end = nullptr;
  long first = std::strtol(token.c_str(), &end, 10);
  if (end == token.c_str()) return false;
  if (*end == '.') {
    const char* rest = end + 1;
    long string = std::strtol(rest, &end, 10);
    if (end == rest || *end || first < 0 || first >= 22 || string < 0 || string >= 1024) return false;
    *id = static_cast<int32_t>(first * 1024 + string);
    return true;
  }
  if (*end || first < 0 || first >= 22 * 1024) return false;
  *id = static_cast<int32_t>(first);
  return true;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out.push_back(c == 'n' ? '\n' : c);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The first character of the text that the language's fonts cannot draw; 0 when none.
uint32_t FirstMissingGlyph(int language, const std::string& text) {
  const int set = FontSet::SetForLanguage(language);
  const char* p = text.c_str();
  while (*p) {
    // Markup draws nothing: '#' and the character after it are not glyphs.
    if (*p == '#' && p[1]) {
      p += 2;
      continue;
    }
    const uint32_t cp = DecodeUtf8(p);
    if (cp != '|' && !FontSetHasGlyph(set, cp)) return cp;
  }
  return 0;
}

// Japanese and Chinese write no spaces, and the game wraps only at a space or at the invisible
// break '|': a break goes between two characters of those scripts, never before a closing sign
// or a small kana and never after an opening one; nor before the last character of a line of
// the text, so that a wrap never leaves it alone with its closing signs ("す。", "か？").
bool IsWideScript(uint32_t cp) { return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFF60); }
bool NoBreakBefore(uint32_t cp) {
  static const char32_t kClosing[] = U"、。」』）！？：；，・ーぁぃぅぇぉっゃゅょァィゥェォッャュョ〕】》”";
  for (char32_t c : kClosing)
    if (c && c == cp) return true;
  return false;
}
bool NoBreakAfter(uint32_t cp) { return cp == 0x300C || cp == 0x300E || cp == 0xFF08 || cp == 0x300A || cp == 0x201C; }

std::string WithLineBreaks(const std::string& text) {
  // The text in pieces: a markup pair (kept as it is) or one character.
  struct Piece {
    std::string bytes;
    uint32_t cp = 0;  // 0 for markup
  };
  std::vector<Piece> pieces;
  for (const char* p = text.c_str(); *p;) {
    if (*p == '#' && p[1]) {
      pieces.push_back(Piece{std::string(p, 2), 0});
      p += 2;
      continue;
    }
    const char* start = p;
    const uint32_t cp = DecodeUtf8(p);
    pieces.push_back(Piece{std::string(start, p), cp});
  }
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const uint32_t previous = i > 0 ? pieces[i - 1].cp : 0, cp = pieces[i].cp;
    bool lastOfLine = true;
    for (size_t j = i + 1; j < pieces.size() && lastOfLine; ++j) {
      if (pieces[j].cp == '\n') break;
      lastOfLine = NoBreakBefore(pieces[j].cp);
    }
    if (previous && IsWideScript(previous) && IsWideScript(cp) && !NoBreakBefore(cp) && !NoBreakAfter(previous) &&
        !lastOfLine)
      out.push_back('|');
    out += pieces[i].bytes;
  }
  return out;
}

std::string IdName(int32_t id) { return std::to_string(id / 1024) + "." + std::to_string(id % 1024); }

// Credit lines (table 21) that begin with '_' are left out of the credits.
constexpr int32_t kCreditsTable = 21;
bool IsSkippedCredit(const std::string& text) { return text.empty() || text[0] == '_'; }

bool ReadTexts(const std::string& dir, TextTableWriter* writer) {
  for (int l = 0; l < 8; ++l) {
    std::string path = dir + "/" + kLanguageFiles[l] + ".txt";
    bool ok = false;
    std::string source = ReadWholeFile(path, &ok);
    if (!ok) {
      std::fprintf(stderr, "bake texts: %s is missing: every language needs its texts\n", path.c_str());
      return false;
    }
    const bool breaks = l == 5 || l == 7;
    std::istringstream in(source);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (line.empty() || line[0] == ';') continue;
      size_t space = line.find(' ');
      int32_t id = 0;
      std::string text = space == std::string::npos ? std::string() : Unescape(line.substr(space + 1));
      if (breaks) text = WithLineBreaks(text);
      if (space == std::string::npos || !ParseId(line.substr(0, space), &id) || !writer->Set(l, id, text)) {
        std::fprintf(stderr, "bake texts: %s:%d: expected \"ID TEXT\"\n", path.c_str(), n);
        return false;
      }
      if (uint32_t cp = FirstMissingGlyph(l, text)) {
        std::fprintf(stderr, "bake texts: %s:%d: U+%04X has no glyph in the %s fonts\n", path.c_str(), n, cp,
                     kLanguageFiles[l]);
        return false;
      }
    }
  }
  // Every language has every text English has, and skips the credit lines English skips.
  std::map<int32_t, std::string> english;
  writer->ForEachText(0, [&](int32_t id, const std::string& text) { english[id] = text; });
  for (int l = 1; l < 8; ++l) {
    std::map<int32_t, std::string> own;
    writer->ForEachText(l, [&](int32_t id, const std::string& text) { own[id] = text; });
    std::string missing;
    int count = 0;
    for (const auto& [id, text] : english) {
      auto found = own.find(id);
      if (found == own.end()) {
        if (++count <= 8) missing += (count > 1 ? ", " : "") + IdName(id);
        continue;
      }
      if (id / 1024 == kCreditsTable && IsSkippedCredit(text) != IsSkippedCredit(found->second)) {
        std::fprintf(stderr, "bake texts: %s/%s.txt: credit line %s must %sbegin with '_' as the English one %s\n",
                     dir.c_str(), kLanguageFiles[l], IdName(id).c_str(), IsSkippedCredit(text) ? "" : "not ",
                     IsSkippedCredit(text) ? "does" : "does not");
        return false;
      }
    }
    if (count > 0) {
      std::fprintf(stderr, "bake texts: %s/%s.txt lacks %d text%s that en.txt has: %s%s\n", dir.c_str(),
                   kLanguageFiles[l], count, count > 1 ? "s" : "", missing.c_str(), count > 8 ? ", ..." : "");
      return false;
    }
  }
  return true;
}

// One "ID" or "ID=N" of a row's drawn-text list (N fills every %d of the text; 88 without).
bool ParseDrawnText(const std::string& word, DrawnText* out) {
  const size_t equals = word.find('=');
  if (!ParseId(word.substr(0, equals), &out->id)) return false;
  if (equals == std::string::npos) return true;
  char* end = nullptr;
  const std::string number = word.substr(equals + 1);
  out->sample = static_cast<int32_t>(std::strtol(number.c_str(), &end, 10));
  return end != number.c_str() && !*end;
}

bool ReadLayouts(const std::string& dir, std::map<int, std::string>* layouts, LayoutTexts* drawn) {
  for (int k = 0; k < GuiManager::kLayoutCount; ++k) {
    std::string path = dir + "/layout" + std::to_string(k) + ".txt";
    bool ok = false;
    std::string source = ReadWholeFile(path, &ok);
    if (!ok) continue;
    GuiLayoutWriter writer;
    std::istringstream in(source);
    std::string line;
    int row = 0;
    for (int n = 1; std::getline(in, line); ++n) {
      if (line.empty() || line[0] == ';') continue;
      // "ROW : TEXTS": the texts the game draws in the row besides its own.
      const size_t colon = line.find(':');
      std::istringstream words(line.substr(0, colon));
      std::vector<int32_t> values;
      long v = 0;
      while (words >> v) {
        if (v < -32768 || v > 32767) break;
        values.push_back(static_cast<int32_t>(v));
      }
      bool good = values.size() >= 3 && words.eof();
      if (good && colon != std::string::npos) {
        std::istringstream list(line.substr(colon + 1));
        std::string word;
        int count = 0;
        while (good && list >> word) {
          DrawnText text;
          good = ParseDrawnText(word, &text);
          if (good && drawn) (*drawn)[{k, row}].push_back(text);
          ++count;
        }
        good = good && count > 0;
      }
      if (!good) {
        std::fprintf(stderr, "bake gui: %s:%d: expected \"TYPE X Y PARAMETERS... [: TEXT ID[=N]...]\"\n",
                     path.c_str(), n);
        return false;
      }
      writer.Row(values[0], values[1], values[2], std::vector<int32_t>(values.begin() + 3, values.end()));
      ++row;
    }
    (*layouts)[k] = writer.Build();
  }
  return true;
}

int TextsCommand(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake texts OUT SRCDIR\n");
    return 2;
  }
  TextTableWriter writer;
  if (!ReadTexts(args[1], &writer)) return 1;
  return WriteWholeFile(args[0], writer.BuildPack()) ? 0 : 1;
}

int GuiCommand(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake gui OUT SRCDIR\n");
    return 2;
  }
  std::map<int, std::string> layouts;
  if (!ReadLayouts(args[1], &layouts, nullptr)) return 1;
  return WriteWholeFile(args[0], BuildGuiPack(layouts)) ? 0 : 1;
}

int FontsCommand(const Args& args) {
  if (args.size() != 4) {
    std::fprintf(stderr, "usage: bake fonts OUT TYPEFACE PIXELS GLYPHS (GLYPHS: latin, ja, kr or zh)\n");
    return 2;
  }
  const int set = FontSetByName(args[3]);
  char* end = nullptr;
  const long pixels = std::strtol(args[2].c_str(), &end, 10);
  if (set < 0 || end == args[2].c_str() || *end) {
    std::fprintf(stderr, "bake fonts: expected a pixel size and latin, ja, kr or zh, not \"%s %s\"\n",
                 args[2].c_str(), args[3].c_str());
    return 2;
  }
  FontsDescription description;
  description.sources[set][0] = description.sources[set][1] = FontSource{args[1], static_cast<int>(pixels)};
  std::string pack, error;
  if (!BuildFontsPack(description, &pack, &error)) {
    std::fprintf(stderr, "bake fonts: %s\n", error.c_str());
    return 1;
  }
  return WriteWholeFile(args[0], pack) ? 0 : 1;
}

// Points the bundle at the file's folder; returns the file's name there.
std::string UseFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  host::SetBundleDir(slash == std::string::npos ? "." : path.substr(0, slash));
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PrintText(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\n')
      std::printf("\\n");
    else
      std::putchar(*p);
  }
}

int DumpTexts(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: bake dump texts FILE [LANGUAGE]\n");
    return 2;
  }
  int first = 0, last = 7;
  if (args.size() == 2) {
    if (!ParseLanguage(args[1], &first)) {
      std::fprintf(stderr, "bake dump texts: no language '%s' (en fr de it es ja ko zh, or 0 to 7)\n", args[1].c_str());
      return 2;
    }
    last = first;
  }
  DumpSource source;
  if (!source.Open("texts", args[0]) || !source.Expect("pack", "a text pack")) return 1;
  std::string name = UseFolderOf(args[0]);
  TextTable table(8, 22);
  int texts = 0;
  for (int l = first; l <= last; ++l) {
    if (!table.LoadLanguageFrom(name.c_str(), l)) {
      std::fprintf(stderr, "bake dump texts: cannot open %s\n", args[0].c_str());
      return 1;
    }
    std::printf("language %d (%s)\n", table.GetLanguage(), kLanguageFiles[table.GetLanguage()]);
    for (int t = 0; t < table.GetTableCount(); ++t)
      for (int s = 0; s < table.GetStringCount(t); ++s) {
        const char* text = table.GetText(TextTable::MakeId(t, s));
        if (!text) continue;
        ++texts;
        std::printf("  %d.%d (%d) ", t, s, TextTable::MakeId(t, s));
        PrintText(text);
        std::printf("\n");
      }
  }
  if (texts == 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "bake dump texts: %s is a pack without a text table: not a text pack\n", args[0].c_str());
    return 1;
  }
  return 0;
}

int DumpGui(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake dump gui FILE\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("gui", args[0]) || !source.Expect("pack", "a layout pack")) return 1;
  std::string name = UseFolderOf(args[0]);
  GuiManager* gui = GuiManager::GetInstance();
  int loaded = gui->LoadLayoutsFrom(name.c_str());
  if (loaded <= 0) {
    GuiManager::DestroyInstance();
    std::fflush(stdout);
    std::fprintf(stderr, "bake dump gui: %s is a pack without a readable layout: not a layout pack\n", args[0].c_str());
    return 1;
  }
  std::printf("gui %s: %d layouts\n", name.c_str(), loaded);
  for (int k = 0; k < GuiManager::kLayoutCount; ++k) {
    GuiLayout* layout = gui->GetLayout(k);
    if (layout->GetRowCount() == 0) continue;
    std::printf("layout %d (gui_level%d.level): %d rows, %d touch rows\n", k, k + 1,
                layout->GetRowCount(), layout->GetTouchRowCount());
    for (int r = 0; r < layout->GetRowCount(); ++r) {
      std::printf("  %3d:", r);
      for (int c = 0; c < layout->GetRowLength(r); ++c)
        if (c != 1 && c != GuiLayout::kColParamCount) std::printf(" %d", layout->GetValue(r, c));
      std::printf("\n");
    }
  }
  GuiManager::DestroyInstance();
  return 0;
}

int DumpFonts(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake dump fonts FILE\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("fonts", args[0]) || !source.Expect("pack", "a fonts pack")) return 1;
  std::string name = UseFolderOf(args[0]);
  ResourcePack pack;
  if (!pack.Open(name.c_str())) {
    std::fprintf(stderr, "bake dump fonts: cannot open %s\n", args[0].c_str());
    return 1;
  }
  int mapped = 0;
  int32_t mapSize = pack.GetEntrySize(0);
  if (const uint8_t* map = pack.ReadEntry(0, false))
    for (int32_t i = 0; i < mapSize; ++i) mapped += map[i] != 0;
  std::printf("fonts %s: byte map of %d code points, %d mapped to glyphs\n", name.c_str(), mapSize, mapped);
  const struct { int entry; const char* what; } kFonts[] = {
      {2, "Latin slot 2"}, {4, "Latin slot 4"},  {8, "Japanese slot 2"}, {10, "Japanese slot 4"},
      {14, "Chinese slot 2"}, {16, "Chinese slot 4"}, {20, "Korean slot 2"}, {22, "Korean slot 4"}};
  int fonts = 0;
  for (const auto& f : kFonts) {
    MemoryStream* stream = pack.OpenEntryStream(f.entry);
    SpriteData data;
    if (!stream || !data.Load(*stream) || !data.GetFramePart(0, 0) || !data.GetModule(0)) {
      std::printf("  entry %2d %-16s missing or unreadable\n", f.entry, f.what);
      continue;
    }
    // Glyphs run from frame 0's first frame-module to the end of the list.
    std::printf("  entry %2d %-16s %d glyphs, spacing %d, space %d, line spacing %d, line height %d, image %d bytes\n",
                f.entry, f.what, data.GetFrameModuleListSize() - data.GetFrame(0)->firstPart, data.GetFramePart(0, 0)->x,
                data.GetModule(0)->width, data.GetFramePart(0, 0)->y, data.GetModule(0)->height,
                pack.GetEntrySize(f.entry + 1));
    ++fonts;
  }
  if (fonts == 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "bake dump fonts: %s is a pack without a readable font: not a fonts pack\n", args[0].c_str());
    return 1;
  }
  return 0;
}

bool DemoTexts(const std::string& assets, const std::string& bundle) {
  TextTableWriter writer;
  return ReadTexts(assets + "/texts", &writer) && WriteWholeFile(bundle + "/texts", writer.BuildPack());
}

bool DemoGui(const std::string& assets, const std::string& bundle) {
  std::map<int, std::string> layouts;
  return ReadLayouts(assets + "/gui", &layouts, nullptr) && WriteWholeFile(bundle + "/gui", BuildGuiPack(layouts));
}

bool DemoFonts(const std::string& assets, const std::string& bundle) {
  const std::string path = assets + "/fonts/fonts.txt";
  bool ok = false;
  const std::string text = ReadWholeFile(path, &ok);
  FontsDescription description;
  std::string pack, error;
  if (!ok) error = "cannot read it";
  if (!ok || !ParseFontsDescription(text, &description, &error) || !BuildFontsPack(description, &pack, &error)) {
    std::fprintf(stderr, "bake fonts: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return WriteWholeFile(bundle + "/fonts", pack);
}

Registrar textsVerb("texts", "OUT SRCDIR", "write the text pack from one source file a language", TextsCommand);
Registrar guiVerb("gui", "OUT SRCDIR", "write the layout pack from layout sources", GuiCommand);
Registrar fontsVerb("fonts", "OUT TYPEFACE PIXELS GLYPHS",
                    "write a fonts pack of one font rasterised from a typeface (glyphs: latin, ja, kr, zh)",
                    FontsCommand);
Registrar textsDump("texts", "FILE [LANGUAGE]", "a text pack: every text of every language, or of one (ja or 5)",
                    DumpTexts, true);
Registrar guiDump("gui", "FILE", "a layout pack: every layout's rows", DumpGui, true);
Registrar fontsDump("fonts", "FILE", "a fonts pack: the code point map and each font's glyphs and metrics", DumpFonts,
                    true);
Registrar textsStep(36, "texts", DemoTexts);
Registrar guiStep(37, "gui", DemoGui);
Registrar fontsStep(38, "fonts", DemoFonts);

}  // namespace
}  // namespace bake

namespace bake {

bool ReadLayoutSources(const std::string& dir, std::map<int, std::string>* layouts, LayoutTexts* drawn) {
  return ReadLayouts(dir, layouts, drawn);
}

}  // namespace bake
