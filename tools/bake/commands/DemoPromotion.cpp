// The demo bundle's cross-promotion pages ("html"): the start page and style sheet of the page
// cache, and one response file per promotion language holding the page lists and the pages
// (our own small pages about the demo). `bake dump promo FILE` shows a response file as the
// game's list scanner reads it.
#include <cstdio>
#include <filesystem>

#include "host/Surface.h"
#include "online/arcnet/ArcnetSettings.h"
#include "promotion/XprHtmlViewController.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/MovieWriter.h"

namespace bake {
namespace {

struct PromoTexts {
  const char* code;
  const char* title;
  const char* games;
  const char* about;
  const char* close;
};

// The promotion languages: EN, FR, DE, IT, SP, JP.
const PromoTexts kTexts[] = {
    {"EN", "More games", "Stormspear 2 demo: three levels, two bosses.", "Made with the demo bundle.", "Back to the game"},
    {"FR", "Plus de jeux", "Démo de Stormspear 2 : trois niveaux, deux boss.", "Fait avec le paquet de démo.",
     "Retour au jeu"},
    {"DE", "Mehr Spiele", "Stormspear 2 Demo: drei Level, zwei Bosse.", "Mit dem Demo-Paket gemacht.", "Zurück zum Spiel"},
    {"IT", "Altri giochi", "Demo di Stormspear 2: tre livelli, due boss.", "Fatto con il pacchetto demo.",
     "Torna al gioco"},
    {"SP", "Más juegos", "Demo de Stormspear 2: tres niveles, dos jefes.", "Hecho con el paquete de demostración.",
     "Volver al juego"},
    {"JP", "その他のゲーム", "Stormspear 2 デモ：3つのレベル、2体のボス。", "デモバンドルで作りました。", "ゲームに戻る"},
};

const char kStartPage[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"style.css\">"
    "<title>STS2</title></head>\n<body class=\"lang-LANG\">\n"
    "<h1>FROM</h1>\n<p>LANG / COUNTRY</p>\n<p><a href=\"games.htm\">&#9654;</a></p>\n"
    "<p class=\"small\">VERSION DEVICE FIRMWARE</p>\n"
    "<script>var page = \"start\"; var IsVideoButtonPlayed = \"false\";</script>\n</body></html>\n";

const char kStyle[] =
    "body { margin: 0; padding: 24px; background: #f08020; color: #201008; font-family: sans-serif; }\n"
    "h1 { font-size: 28px; } a { color: #102060; } .small { font-size: 10px; }\n";

// The close link is the redirect server's "/redir", which the screen takes as "close".
std::string Page(const PromoTexts& t, const char* body, const std::string& closeLink) {
  return std::string("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" "
                     "href=\"style.css\"></head>\n<body>\n<h1>") +
         t.title + "</h1>\n<p>" + body + "</p>\n<p><a href=\"about.htm\">?</a></p>\n<p><a href=\"" + closeLink +
         "\">" + t.close + "</a></p>\n</body></html>\n";
}

// The redirect server of the bundle's settings ("RedirURL" of oconf.bar, port included), as an
// attribute value; empty when the settings name none.
std::string RedirectServer(const std::string& assets) {
  std::string text, server;
  if (!ArcnetReadSmallFile(assets + "/oconf.bar", &text)) return "";
  ArcnetForEachConfigLine(text, [&](const char* key, const char* value) {
    if (std::string(key) == "RedirURL") server = value;
  });
  while (!server.empty() && server.back() == '/') server.pop_back();
  std::string attribute;
  for (char c : server) {
    if (c == '&') attribute += "&amp;";
    else if (c == '"') attribute += "&quot;";
    else if (c == '<') attribute += "&lt;";
    else attribute += c;
  }
  return attribute;
}

// A lettered plate as a PNG picture.
bool WritePlate(const std::string& path, int w, int h, const std::string& text, uint32_t fill, int pixels) {
  const std::string rgba = LetteredButton(w, h, w, h, text, fill, DemoTrailerPlan().typeface, pixels);
  return !rgba.empty() && host::WritePng(path, w, h, std::vector<uint8_t>(rgba.begin(), rgba.end()));
}

// The freemium window's pictures: a header per language and the close button; and the entry
// button that opens it, plain and highlighted (while pressed).
bool DemoFreemiumPictures(const std::string& bundle) {
  static const char* const kCodes[] = {"en", "fr", "de", "it", "sp", "jp", "kr", "cn", "br", "ru"};
  std::error_code error;
  std::filesystem::create_directories(bundle + "/FREEMIUMXPR_RES", error);
  bool ok = !error;
  for (const char* code : kCodes) {
    std::string title = std::string("MORE GAMES  ") + code;
    for (char& c : title) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    ok = ok && WritePlate(bundle + "/FREEMIUMXPR_RES/window_" + code + ".png", 456, 300, title, 0xF0E08020u, 24);
  }
  ok = ok && WritePlate(bundle + "/FREEMIUMXPR_RES/close_but.png", 45, 34, "X", 0xF0402020u, 20) &&
       WritePlate(bundle + "/FREEMIUMXPR_RES/close_but_low.png", 35, 39, "X", 0xF0402020u, 16) &&
       WritePlate(bundle + "/FREEMIUMXPR_RES/VN_button_00.png", 55, 55, "VN", 0xE0C02020u, 22) &&
       WritePlate(bundle + "/FREEMIUMXPR_RES/VN_button_01.png", 55, 55, "VN", 0xF0F07050u, 22);
  if (!ok) std::fprintf(stderr, "bake demo: the freemium window's pictures could not be written\n");
  return ok;
}

bool DemoPromotion(const std::string& assets, const std::string& bundle) {
  // The pages are written here, a few lines per language; only the settings come from assets.
  const std::string server = RedirectServer(assets);
  if (server.empty()) {
    std::fprintf(stderr, "bake demo: %s/oconf.bar names no RedirURL, which the promotion pages close through\n",
                 assets.c_str());
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(bundle + "/html/core", error);
  bool ok = !error && WriteWholeFile(bundle + "/html/core/redir.htm", kStartPage) &&
            WriteWholeFile(bundle + "/html/core/style.css", kStyle);
  for (const PromoTexts& t : kTexts) {
    const std::string response = std::string(";;games.htm;;about.htm;;\n##SS2D##\n??SS1F??\n") + "lists" +
                                 "<SEPARATOR>" + Page(t, t.games, server + "/redir") + "<SEPARATOR>" +
                                 Page(t, t.about, server + "/redir") +
                                 "<SEPARATOR>\nversion=1.0\n";
    ok = ok && WriteWholeFile(bundle + "/html/response_" + t.code + ".txt", response);
  }
  if (!ok) std::fprintf(stderr, "bake demo: the promotion pages could not be written\n");
  return ok && DemoFreemiumPictures(bundle);
}

// What the list scanner reads in a response file: its lists and how many pages it holds.
int DumpPromo(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: bake dump promo FILE\n");
    return 2;
  }
  bool ok = false;
  const std::string text = ReadWholeFile(args[0], &ok);
  if (!ok) {
    std::fprintf(stderr, "bake dump promo: %s cannot be read\n", args[0].c_str());
    return 1;
  }
  xprhtmlViewController reader;
  reader.SetResponse(text);
  size_t p = reader.readHeader(0, ';', xprhtmlViewController::kPageList);
  p = reader.readHeader(p, '#', xprhtmlViewController::kPaidList);
  reader.readHeader(p, '?', xprhtmlViewController::kFreeList);
  const char* names[] = {"", "pages", "paid games", "free games"};
  for (int kind = 1; kind <= 3; ++kind) {
    const auto& list = reader.List(kind);
    std::printf("%s (%zu in use):", names[kind], list.empty() ? 0 : list.size() - 1);
    for (size_t i = 0; i + 1 < list.size(); ++i) std::printf(" %s", list[i].c_str());
    std::printf("\n");
  }
  size_t separators = 0;
  for (size_t at = text.find("<SEPARATOR>"); at != std::string::npos; at = text.find("<SEPARATOR>", at + 1)) ++separators;
  std::printf("pages in the text: %zu\n", separators >= 2 ? separators - 1 : 0);
  const size_t eq = text.rfind('=');
  if (eq != std::string::npos) std::printf("version: %s\n", text.substr(eq + 1, text.find('\n', eq) - eq - 1).c_str());
  return 0;
}

Registrar promoDump("promo", "FILE", "a promotion response file as the page cache reads it: lists, pages, version",
                    DumpPromo, true);
Registrar promoStep(47, "promotion pages", DemoPromotion);

}  // namespace
}  // namespace bake
