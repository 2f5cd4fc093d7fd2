// The freemium promotion window: its tables, its views, its load watchdog and its links.
#include "promotion/FreemiumXPRViewController.h"

#include <atomic>

#include "host/Log.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "promotion/PromoServices.h"
#include "promotion/XprHtmlViewController.h"

namespace {
namespace ui = host::ui;

// The entries stand in freemium language order, shared with kTimeOut, the header pictures and the
// bare index tests (4 for the button text, 0 to 5 for the borrowed messages); a language added or
// moved has to change in all of them together.
const char* const kCodes[] = {"EN", "FR", "DE", "IT", "SP", "JP", "KR", "CN", "BR", "RU"};
const char* const kTimeOut[] = {
    "Request timed out. Please check your connection or try again later.",
    "Délai de la demande expiré. Veuillez vérifier votre connexion ou réessayer plus tard.",
    "Zeitlimit für Anfrage überschritten. Überprüfe bitte deine Verbindung oder versuche es später erneut.",
    "Richiesta scaduta. Verifica la connessione a internet e riprova.",
    "El tiempo de petición ha expirado. Por favor, comprueba tu conexión o inténtalo de nuevo más tarde.",
    "タイムアウトしました 再度お試しください",
    "요청 시간이 만료되었습니다.연결을 확인하거나 나중에 다시 시도하세요.",
    "请求超时。请检查您的网络连接或稍后重试。",
    "O tempo da solicitação esgotou-se. Favor verificar sua conexão ou tentar novamente mais tarde.",
    "Прерывание запроса. Пожалуйста, проверьте соединение или попробуйте еще раз.",
};
std::atomic<int> s_language{0};
std::atomic<bool> s_promotionScreenStarted{false};

// Keeps the table lookups in range: 0 to 9 pass unchanged, while -1 or 10 become 0 and so give the
// English entries.
int Index(int language) { return language >= 0 && language <= 9 ? language : 0; }

ui::Rect R(float x, float y, float w, float h) { return ui::Rect{x, y, w, h}; }
}  // namespace

FreemiumXPRViewController::FreemiumXPRViewController(host::RunLoop* loop)
    : m_loop(loop ? loop : &host::MainRunLoop()) {}

FreemiumXPRViewController::~FreemiumXPRViewController() {
  StopTimer();
  CloseViews();
}

const char* FreemiumXPRViewController::LanguageCode(int language) { return kCodes[Index(language)]; }

const char* FreemiumXPRViewController::HeaderPicture(int language) {
  static const char* const kPictures[] = {"window_en.png", "window_fr.png", "window_de.png", "window_it.png",
                                          "window_sp.png", "window_jp.png", "window_kr.png", "window_cn.png",
                                          "window_br.png", "window_ru.png"};
  return kPictures[Index(language)];
}

// With the flag set, languages 0 to 5 take their text from the cross-promotion screen while 6 to 9
// stay with kTimeOut: language 3 then changes its source, language 7 does not.
std::string FreemiumXPRViewController::TimeOutMessage(int language) {
  const int i = Index(language);
  if (s_promotionScreenStarted && i <= 5) return xprhtmlViewController::NoNetworkMessage(i);
  return kTimeOut[i];
}

const char* FreemiumXPRViewController::AlertButton(int language) { return Index(language) == 4 ? "Acep." : "OK"; }

void FreemiumXPRViewController::SetPromotionScreenStarted(bool started) { s_promotionScreenStarted = started; }

int FreemiumXPRViewController::Language() const { return s_language; }

std::string FreemiumXPRViewController::FreemiumAddress(int language) {
  const PromoDevice device = CurrentPromoDevice();
  // The stored server address has no trailing slash, so the path begins with one. FillWords
  // replaces both VERSION marks, and the device's values pass through AddressValue because they do
  // not come from fixed text here.
  return CurrentPromoSettings().adServer +
         FillWords("/redir/freemium/ifreemium.php?from=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION"
                   "&d=DEVICE&f=FIRMWARE&ver=VERSION",
                   {{"VERSION", "1.0.3a"},
                    {"FROM", "STS2"},
                    {"LANG", LanguageCode(language)},
                    {"COUNTRY", AddressValue(device.country)},
                    {"DEVICE", AddressValue(device.machine)},
                    {"FIRMWARE", AddressValue(device.firmware)},
                    {"UDIDPHONE", AddressValue(device.udid)}});
}

bool FreemiumXPRViewController::ConnectedToNetwork() const { return xprhtmlViewController::NetworkStatus() == 1; }

void FreemiumXPRViewController::LoadView() {
  xpr_td_display_mode = 2;
  xpr_td_SHADOW_X = 0;
  xpr_td_SHADOW_Y = 0;
  screenOrientation = 4;
  // True means that no window is open. ButtonPressed builds one only in that state, and both ways
  // of closing set it back.
  b_is_in_mm = true;
  b_drawing_done = false;
  keyboard_is_shown = false;
  // The window's timer asks the network state; the check answers long before a tap.
  xprhtmlViewController::StartNetworkCheck();
}

host::ui::ImageRef FreemiumXPRViewController::Picture(const std::string& name) const {
  if (ui::ImageRef image = ui::LoadImageFile(host::BundleDir() + "/FREEMIUMXPR_RES/" + name)) return image;
  return ui::LoadImageFile(host::DocumentsDir() + "/" + name);
}

void FreemiumXPRViewController::StopTimer() {
  if (xprtimer) m_loop->CancelTimer(xprtimer);
  xprtimer = 0;
}

void FreemiumXPRViewController::ButtonPressed(int language) {
  s_language = Index(language);
  connection_was_ok = false;
  if (!b_is_in_mm) return;
  if (m_shownChanged) m_shownChanged(true);
  m_timerInterval = ConnectedToNetwork() ? 13000 : 2500;
  // The callback holds this object's address, so the old timer is cancelled before its id is
  // overwritten and lost. A page that loads does not stop the timer; later ticks find
  // connection_was_ok set and return.
  StopTimer();
  xprtimer = m_loop->AddTimer(m_timerInterval, [this] { TargetMethod(); }, m_timerInterval);

  // The window floats over the game's, landscape like it.
  m_window = std::make_unique<ui::Window>(R(0, 0, 480, 320));
  m_window->SetTitle("STS2");
  m_window->SetBackgroundColor(ui::Color::Clear());
  m_window->SetCloseRequestHandler([this] { QuitXPRTD(); });
  m_pageLayer = std::make_unique<ui::View>(R(-160, -240, 320, 480));
  my_image2 = std::make_unique<ui::ImageView>(R(0, 0, 480, 480),
                                              ui::MakeImage(1, 1, std::vector<uint8_t>{0, 0, 0, 128}, "backdrop"));
  // The members own the window and its views. AddSubview is given bare pointers, so a view has to
  // stay alive for as long as its parent shows it.
  m_pageLayer->AddSubview(my_image2.get());
  m_headerView = std::make_unique<ui::ImageView>(R(20, 105, 280, 220), Picture(HeaderPicture(s_language)));
  m_headerView->SetName("header");
  m_pageLayer->AddSubview(m_headerView.get());
  m_backButton = std::make_unique<ui::Button>(R(250, 127, 35, 39));
  m_backButton->SetName("close");
  const std::string system = CurrentPromoDevice().firmware;
  m_backButton->SetImages(Picture(system.compare(0, 2, "3.") == 0 ? "close_but_low.png" : "close_but.png"));
  m_backButton->SetAction([this](ui::Button*) { QuitXPRTD(); });
  m_pageLayer->AddSubview(m_backButton.get());
  xpr_td_webView = std::make_unique<ui::WebView>(R(23, 164, 274, 155));
  xpr_td_webView->SetName("freemium page");
  xpr_td_webView->SetBackgroundColor(ui::Color::Clear());
  xpr_td_webView->SetDelegate(this);
  m_pageLayer->AddSubview(xpr_td_webView.get());
  activityIndicator = std::make_unique<ui::ActivityIndicator>(R(145, 215, 32, 32));
  activityIndicator->StartAnimating();
  m_pageLayer->AddSubview(activityIndicator.get());
  m_window->AddSubview(m_pageLayer.get());
  b_is_in_mm = false;
  // The layout comes after the header, button, page, spinner and backdrop are made, because
  // DrawXPRTDBrowserWindow returns without doing anything when one of them is missing.
  DrawXPRTDBrowserWindow(screenOrientation, 0);
  // The page layer fills the landscape window: the turn a phone gives it is the window's here.
  static const char* const kNames[] = {"", "\nPORTRAIT\n", "\nUPSIDE DOWN\n", "\nROTATE LANDSCAPE RIGHT\n",
                                       "\nROTATE LANDSCAPE LEFT\n"};
  if (screenOrientation >= 1 && screenOrientation <= 4) PromoLog("%s", kNames[screenOrientation]);
  if (screenOrientation == 3 || screenOrientation == 4) m_pageLayer->SetFrame(R(0, 0, 480, 320));
  else m_pageLayer->SetFrame(R(0, 0, 320, 480));
  xpr_td_webView->LoadUrl(FreemiumAddress(s_language));
  m_window->Show();
}

void FreemiumXPRViewController::XprLandscapeLeft() { screenOrientation = 3; }
void FreemiumXPRViewController::XprLandscapeRight() { screenOrientation = 4; }

// Codes 1, 3 and 4 set new frames; any other code leaves the views where they are. The shift
// counts only in landscape and moves everything but the backdrop: with a = 20 the header's top
// goes from 10 to -10 and the page's from 58 to 38. The page layer's own frame is set in
// ButtonPressed, not here.
void FreemiumXPRViewController::DrawXPRTDBrowserWindow(int o, int a) {
  if (!m_headerView || !m_backButton || !xpr_td_webView || !activityIndicator || !my_image2) return;
  const float s = static_cast<float>(a);
  if (o == 1) {
    m_headerView->SetFrame(R(10, 65, 300, 245));
    m_backButton->SetFrame(R(255, 73, 45, 35));
    xpr_td_webView->SetFrame(R(13, 109, 294, 195));
    activityIndicator->SetFrame(R(145, 160, 32, 32));
    my_image2->SetFrame(R(0, -20, 320, 480));
  } else if (o == 3 || o == 4) {
    m_headerView->SetFrame(R(12, 10 - s, 456, 300));
    m_backButton->SetFrame(R(418, 15 - s, 45, 34));
    xpr_td_webView->SetFrame(R(22, 58 - s, 437, 242));
    activityIndicator->SetFrame(R(220, 140 - s, 32, 32));
    const float shadowY = static_cast<float>(xpr_td_SHADOW_Y) - (o == 3 ? 160.0f : 0.0f);
    my_image2->SetFrame(R(static_cast<float>(xpr_td_SHADOW_X), shadowY, 480, 320));
  }
}

void FreemiumXPRViewController::TargetMethod() {
  // A finished page or a link handed over has set this flag, so the tick leaves the window open. A
  // load that only failed does not set it and ends in the alert below.
  if (connection_was_ok) return;
  if (m_shownChanged) m_shownChanged(false);
  // One copy serves both calls, so the message and its button stay in the same language even if
  // s_language changes in between.
  const int language = s_language;
  ui::Alert::Show("", TimeOutMessage(language), {AlertButton(language)});
  StopTimer();
  CloseViews();
  // The window counts as closed before m_closed runs, so a handler that calls ButtonPressed gets a
  // new window instead of being turned away.
  b_is_in_mm = true;
  if (m_closed) m_closed();
}

void FreemiumXPRViewController::QuitXPRTD() {
  if (keyboard_is_shown) return;
  if (m_shownChanged) m_shownChanged(false);
  PromoLog("Quitting XPR...n");
  StopTimer();
  CloseViews();
  b_is_in_mm = true;
  if (m_closed) m_closed();
}

void FreemiumXPRViewController::CloseViews() {
  // The delegate goes first, so that stopping the load cannot call back into this object while its
  // views are taken down. The pointers are tested because the destructor also comes here when no
  // window was ever opened.
  if (xpr_td_webView) {
    xpr_td_webView->SetDelegate(nullptr);
    xpr_td_webView->StopLoading();
  }
  if (m_window) m_window->Close();
  activityIndicator.reset();
  xpr_td_webView.reset();
  my_image2.reset();
  m_backButton.reset();
  m_headerView.reset();
  m_pageLayer.reset();
  m_window.reset();
}

bool FreemiumXPRViewController::ShouldStartLoad(host::ui::WebView* view, const host::ui::WebRequest& request) {
  const std::string& url = request.url;
  // A tapped link is started again as a plain GET of type kOther, so this branch cannot catch the
  // new request a second time.
  if (request.type == ui::NavigationType::kLinkClicked) {
    view->LoadRequest(ui::WebRequest{url, ui::NavigationType::kOther, "GET", ""});
    return false;
  }
  // A refused navigation brings no finished page, so the flag is set here; otherwise the watchdog
  // could still close the window with a time-out alert after the link was handed over.
  auto handedOver = [this] {
    if (activityIndicator) activityIndicator->StopAnimating();
    connection_was_ok = true;
  };
  if (IsStoreAddress(url)) {
    OpenPromoLink(url);
    handedOver();
    return false;
  }
  if (url.compare(0, 5, "play:") == 0) {
    // The five characters of the mark are cut off, so "play:X" is passed on as "X", and
    // OpenPromoLink still checks what is left.
    OpenPromoLink(url.substr(5));
    handedOver();
    return false;
  }
  // The window shows web pages only.
  return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0 || url == "about:blank";
}

void FreemiumXPRViewController::DidStartLoad(host::ui::WebView*) {
  if (activityIndicator) activityIndicator->StartAnimating();
}

void FreemiumXPRViewController::DidFinishLoad(host::ui::WebView*) {
  if (activityIndicator) activityIndicator->StopAnimating();
  connection_was_ok = true;
}

void FreemiumXPRViewController::DidFailLoad(host::ui::WebView*, const std::string& error) {
  // connection_was_ok stays as it was, so a first page that fails is left to the watchdog, which
  // closes the window at its next tick.
  PromoLog("freemium: the page did not load (%s)", host::LogText(error).c_str());
}
