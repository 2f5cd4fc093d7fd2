// The social client's page stack: opening pages, the request filter, loads, the values read from
// loaded pages, going back.
#include <cstdlib>
#include <cstring>

#include "host/Log.h"
#include "host/RunLoop.h"
#include "host/ui/Backend.h"
#include "online/kinnet/BadgeNumber.h"
#include "online/kinnet/KinnetManager.h"
#include "online/kinnet/KinnetScreens.h"
#include "online/kinnet/KinnetViewController.h"

using namespace host::ui;

namespace {
// Drawn behind each page until its own content covers it.
const Color kBackground = Color::Rgb(0.43f, 0.58f, 0.65f);
constexpr int64_t kWatchdogMs = 25000;

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char from a non-ASCII address can hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The leading integer of a text (0 when there is none).
int LeadingInt(const std::string& text) { return std::atoi(text.c_str()); }
}  // namespace

// Builds a page that is on neither the stack nor the screen yet; the caller sets its delegate,
// starts its load and pushes it. The opener's origin is stored under the view's address, so that
// PageOrigin can answer for the page before it has shown anything.
std::unique_ptr<WebView> kinnetViewController::MakePage(const Rect& frame, const std::string& openerOrigin) {
  // Pages are never cached: the cache is off before a new page's first request goes out.
  CurrentBackend().EmptyPageCache();
  auto page = std::make_unique<WebView>(frame, WebData::kNone);
  page->SetBackgroundColor(kBackground);
  page->SetName("page");
  m_openerOrigin[page.get()] = openerOrigin;
  return page;
}

// A null layer means the whole content view. Direction 0 is still recorded as the last transition
// but slides nothing.
void kinnetViewController::Transition(int direction, const char* key, View* layer, SlideTiming timing) {
  m_lastTransition = direction;
  m_lastTransitionKey = key;
  if (!layer) layer = m_contentView.get();
  if (layer && direction != 0) SlideIn(layer, direction, 300, timing);
}

// Gives an empty text when the stack is empty, so callers need no check of their own.
std::string kinnetViewController::ValueOfTop(const std::string& expression) {
  WebView* top = TopWebView();
  return top ? top->Evaluate(expression) : std::string();
}

bool kinnetViewController::IsFriendSearchPage(const std::string& url) const {
  // The search page's address less its last 10 characters: ".../kinnet/friends/sear".
  const std::string page = m_settings.base + "/kinnet/friends/search-friends";
  // The shortened address may stand anywhere in the url, so query values after it do not matter.
  return url.find(page.substr(0, page.size() - 10)) != std::string::npos;
}

// Decides on whose behalf a view speaks. A page already shown answers with its own origin, whoever
// opened it; one not yet shown answers with its opener's, but only for the address it was told to
// load. An empty result means that nobody vouches for the request.
std::string kinnetViewController::PageOrigin(WebView* view, const std::string& request) const {
  if (!view) return std::string();
  const std::string shown = view->PageUrl();
  if (!shown.empty()) return kinnet::OriginOf(shown);
  // A page not yet shown speaks, for the address it was asked to load (not where that address
  // sends it on), for whoever asked: the client itself, or the page whose link was tapped (the
  // sign-out link's page, whose first request is the signal again).
  if (!request.empty() && request != view->LoadedUrl()) return std::string();
  auto it = m_openerOrigin.find(view);
  return it == m_openerOrigin.end() ? std::string() : it->second;
}

bool kinnetViewController::FromBase(WebView* view, const std::string& request) const {
  const std::string origin = PageOrigin(view, request);
  // The test for an empty origin comes first because an unusable base address could also yield an
  // empty origin, and the two would then match.
  return !origin.empty() && origin == kinnet::OriginOf(m_settings.base);
}

void kinnetViewController::RestartConnectionTimer() {
  // Cancelling first keeps at most one watchdog pending; each request of the top page thus starts
  // the 25000 ms count afresh.
  CancelTimer(&connectionTimer);
  connectionTimer = host::MainRunLoop().AddTimer(kWatchdogMs, [this] { showHTTPNotConnected(); }, kWatchdogMs);
}

// A null title hides both the label and the button, and also disables the button.
void kinnetViewController::ShowBackButton(const std::string* title) {
  if (title) back_button_label->SetText(*title);
  back_button_label->SetHidden(!title);
  m_backButton->SetHidden(!title);
  m_backButton->SetEnabled(title != nullptr);
}

void kinnetViewController::gotoUrlAddress(bool clearStack) {
  if (!m_isInKinnet || !m_contentView) return;
  bNoBackground = false;
  startActivityTimer();
  m_browserHaveActivity = true;
  if (!webViews.empty()) {
    webViews.back()->SetDelegate(nullptr);
    // Each title on webPagesTitles belongs to a page lying under another, so the list is normally
    // one shorter than webViews: pages A, B, C go with titles A, B.
    webPagesTitles.push_back(webViews.back()->Evaluate("document.title"));
  }
  auto page = MakePage(Rect{0, 44, 320, 374}, kinnet::OriginOf(m_settings.base));
  page->SetDelegate(this);
  page->LoadUrl(urlAddressKinnet);
  // The title pushed above goes too, so a cleared stack ends with one page and no titles, which
  // leaves the back button hidden.
  if (clearStack) {
    for (auto& old : webViews) {
      old->StopLoading();
      Retire(std::move(old));
    }
    webViews.clear();
    webPagesTitles.clear();
  }
  webViews.push_back(std::move(page));
  m_view->AddSubview(blankView.get());
  blankView->SetFrame(Rect{0, 44, 320, 374});
}

// Returning true lets the view go on with the request; false drops it, either because it was a
// signal to the client or because a new page has taken it over. The markers in the address are
// read before the signals are handled, so they count even for a request that is then dropped.
bool kinnetViewController::ShouldStartLoad(WebView* view, const WebRequest& request) {
  if (view != TopWebView()) return false;
  bNoBackground = false;
  RestartConnectionTimer();
  m_browserHaveActivity = true;
  const std::string& url = request.url;
  if (url.empty()) return false;

  // The value runs to the end of the address, so the marker only works as its last part:
  // "transition=transition_left" sets 2, while "transition=transition_left&a=1" changes nothing.
  if (size_t at = url.find("transition="); at != std::string::npos) {
    const std::string rest = Lower(url.substr(at + std::strlen("transition=")));
    if (rest == "no_transition") m_nTransition = 0;
    else if (rest == "transition_left") m_nTransition = 2;
  }
  // Only noted here; DidFinishLoad removes the pages once the new one has loaded. "iDelete=2&a=1"
  // gives 2, as reading stops at the first character that is not a digit.
  if (size_t at = url.find("iDelete="); at != std::string::npos)
    m_nPagesToRemove = LeadingInt(url.substr(at + std::strlen("iDelete=")));
  if (url.find("bNoBackground") != std::string::npos) {
    bNoBackground = true;
    m_nTransition = 0;
  }

  bool goOn = false;
  if (HandleSignal(view, url, &goOn) && !goOn) return false;

  isStillConnected = !connection_was_ok;
  startActivityTimer();

  // Anything but a tapped link loads in the same view. This also lets through the first request of
  // a page pushed below, which is sent as kOther and so does not open yet another page.
  if (request.type != NavigationType::kLinkClicked) {
    const std::string& store = m_settings.storeLinkPrefix;
    // An empty prefix has to be ruled out, since it would match every address.
    if (!store.empty() && Lower(url).compare(0, store.size(), Lower(store)) == 0) {
      if (m_linkOpener) m_linkOpener(url);
      else host::Log("social: no opener for store links");
    }
    return true;
  }

  if (HandleLinkSignal(view, url)) {
    isStillConnected = true;
    return false;
  }
  // A tapped link is a new page over this one.
  WebView* top = webViews.back().get();
  // The delegate is cleared before the load is stopped, so nothing the halted page reports can
  // reach this controller. goBack sets it again when the page returns to the top.
  top->SetDelegate(nullptr);
  top->StopLoading();
  webPagesTitles.push_back(top->Evaluate("document.title"));
  // The new page inherits the origin of the page whose link was tapped, not that of the link's
  // target.
  auto page = MakePage(top->Frame(), PageOrigin(top));
  page->SetDelegate(this);
  page->LoadRequest(WebRequest{url, NavigationType::kOther, request.method, request.body});
  webViews.push_back(std::move(page));
  return false;
}

void kinnetViewController::DidStartLoad(WebView* view) {
  if (view != TopWebView()) return;
  CurrentBackend().EmptyPageCache();
  RemoveActionButtons(!showCloseButton);
  showCloseButton = false;
  // The view whose place the blank view takes: the page beneath when there is one, otherwise the
  // loading page itself.
  WebView* givingWay = view;
  if (webViews.size() < 2) {
    if (activityIndicator) activityIndicator->StartAnimating();
  } else {
    givingWay = webViews[webViews.size() - 2].get();
    if (IsFriendSearchPage(givingWay->PageUrl()) && LeadingInt(givingWay->Evaluate("iIdsNo")) > 0) {
      m_facebookFriendsButton->RemoveFromSuperview();
      m_facebookFriendsLabel->RemoveFromSuperview();
    }
  }
  if (!bNoBackground) {
    // The parent is looked up before the view is detached, because afterwards it has none. A page
    // that is not on screen falls back to the content view.
    View* parent = givingWay->Superview() ? givingWay->Superview() : m_contentView.get();
    givingWay->RemoveFromSuperview();
    blankView->SetFrame(givingWay->Frame());
    parent->AddSubview(blankView.get());
  }
  if (webViews.size() >= 2 && m_nTransition != 0)
    // A page pushed on moves in at an even pace; going back eases in and out.
    Transition(m_nTransition >= 1 && m_nTransition <= 4 ? m_nTransition : 0, "SwitchToView1", nullptr,
               SlideTiming::kLinear);
  // Back to the default for the next load; a marker in an address holds for one load only.
  m_nTransition = 1;
  if (activityIndicator) m_view->BringSubviewToFront(activityIndicator.get());
}

void kinnetViewController::DidFinishLoad(WebView* view) {
  if (view != TopWebView()) return;
  CurrentBackend().EmptyPageCache();
  stopActivityTimer();
  connection_was_ok = true;
  isStillConnected = true;
  m_titleLabel->SetText(view->Evaluate("document.title"));
  blankView->RemoveFromSuperview();
  m_contentView->AddSubview(view);

  // Takes pages out from directly beneath the top one, never the top itself. With pages A, B, C
  // and a count of 1, B is retired and titles A, B become A, so the back button below now names A.
  if (!webPagesTitles.empty() && m_nPagesToRemove > 0) {
    for (int n = 0; n < m_nPagesToRemove && webViews.size() >= 2; ++n) {
      auto it = webViews.end() - 2;
      Retire(std::move(*it));
      webViews.erase(it);
    }
    for (int n = 0; n < m_nPagesToRemove && !webPagesTitles.empty(); ++n) webPagesTitles.pop_back();
  }
  ShowBackButton(webPagesTitles.empty() ? nullptr : &webPagesTitles.back());
  ReadPageValues(view);
  bNoBackground = false;
  // Cleared so that a later load without the marker removes nothing.
  m_nPagesToRemove = 0;
  m_browserHaveActivity = false;
}

// Pulls the script variables a loaded page publishes. One that is missing is expected to read as
// empty text, which LeadingInt turns into 0.
void kinnetViewController::ReadPageValues(WebView* view) {
  ShowActionButtons(view->Evaluate("sButton"));
  if (IsFriendSearchPage(view->PageUrl())) {
    const int count = LeadingInt(view->Evaluate("iIdsNo"));
    if (count > 0) {
      PutOnHeader(m_facebookFriendsButton);
      PutOnHeader(m_facebookFriendsLabel);
      m_IdsFromFBFriends.clear();
      // Bounded: a page may publish any count.
      for (int i = 0; i < count && i < 5000; ++i)
        m_IdsFromFBFriends.push_back(view->Evaluate("aNotFoundIds[" + std::to_string(i) + "]"));
    }
  }
  // The user's identity and credentials come only from the service's own pages.
  const bool trusted = FromBase(view);
  const std::string uid = view->Evaluate("sUserUid");
  KinnetManager* state = KinnetManager::Shared();
  if (!uid.empty()) {
    if (trusted) {
      state->setUserUid(uid.c_str());
      state->setUserNumber(view->Evaluate("iUserId").c_str());
      // Asked for only after both identity values are set, since the network thread may act on the
      // request in its next pass.
      state->RequestTrophyUpload();
    } else {
      host::Log("social: a page from %s published a user id; ignored (not the service's address)",
                host::LogText(kinnet::OriginOf(view->PageUrl())).c_str());
    }
  }
  const std::string password = view->Evaluate("strPassword");
  if (!password.empty()) {
    if (trusted) {
      mPassword = password;
      mUsername = view->Evaluate("strUserName");
      bAutologin = LeadingInt(view->Evaluate("blnRememberMe")) == 1;
      SaveUserInfo(bAutologin, mUsername.c_str(), mPassword.c_str());
    } else {
      host::Log("social: a page from %s published credentials; ignored (not the service's address)",
                host::LogText(kinnet::OriginOf(view->PageUrl())).c_str());
    }
  }
  const std::string status = view->Evaluate("strFacebookMessage");
  if (!status.empty()) setFaceBookStatus(status);
  // The indexes do not follow the order of the calls: 1 is the inbox, 3 games, 2 friends. A count
  // of 0 is passed on as well, so an old number does not linger.
  if (m_badges[1]) m_badges[1]->drawWithCount(LeadingInt(view->Evaluate("iInboxMessages")));
  if (m_badges[3]) m_badges[3]->drawWithCount(LeadingInt(view->Evaluate("iGamesMessages")));
  if (m_badges[2]) m_badges[2]->drawWithCount(LeadingInt(view->Evaluate("iFriendsMessages")));
  if (Lower(view->Evaluate("bHasSentInvitation")) == "1" && m_interact) quitKINNET();
}

// Only logs; the stack, the blank view and the running timers stay as they are.
void kinnetViewController::DidFailLoad(WebView*, const std::string& error) {
  host::Log("social: a page did not load (%s)", host::LogText(error).c_str());
}

void kinnetViewController::goBack() {
  m_nPagesToRemove = 0;
  bNoBackground = false;
  isStillConnected = true;
  // The first page cannot be left this way; only the flags above are reset.
  if (webViews.size() < 2) return;
  stopActivityTimer();
  m_nTransition = 2;
  WebView* top = webViews.back().get();
  if (IsFriendSearchPage(top->PageUrl()) && LeadingInt(top->Evaluate("iIdsNo")) > 0) {
    m_facebookFriendsButton->RemoveFromSuperview();
    m_facebookFriendsLabel->RemoveFromSuperview();
  }
  top->StopLoading();
  top->SetDelegate(nullptr);
  // While the top page is still loading, the blank view may be on screen in its stead, and then
  // that is what has to make way.
  View* leaving = blankView && blankView->Superview() ? static_cast<View*>(blankView.get()) : top;
  View* parent = leaving->Superview() ? leaving->Superview() : m_contentView.get();
  leaving->RemoveFromSuperview();
  WebView* below = webViews[webViews.size() - 2].get();
  below->SetDelegate(this);
  parent->AddSubview(below);
  // Retired only after the page below is in place. The pointer to that page stays good through the
  // pop, as the stack holds owning pointers and not the views themselves.
  Retire(std::move(webViews.back()));
  webViews.pop_back();
  Transition(2, "SwitchToView1");
  m_nTransition = 1;
  // Titles are read before the last one is dropped. Going back from C with titles A, B shows B as
  // the heading and A on the back button, then leaves A. From B with only A, the button is hidden.
  if (!webPagesTitles.empty()) m_titleLabel->SetText(webPagesTitles.back());
  ShowBackButton(webPagesTitles.size() >= 2 ? &webPagesTitles[webPagesTitles.size() - 2] : nullptr);
  RemoveActionButtons(true);
  ShowActionButtons(below->Evaluate("sButton"));
  if (!webPagesTitles.empty()) webPagesTitles.pop_back();
}

void kinnetViewController::reloadPage() {
  // Views are touched on the main thread only, so the reload is handed over and callers may be on
  // another thread.
  host::PerformOnMainThread([this] { reloadCurrentWebView(); }, false);
}

void kinnetViewController::reloadCurrentWebView() {
  if (WebView* top = TopWebView()) top->Reload();
}
