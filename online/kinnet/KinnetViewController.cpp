// The social client's controller: opening, the chrome, tabs, header buttons, the activity
// indicator, the connection watchdogs, closing, trophies and the picture loader.
#include "online/kinnet/KinnetViewController.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/DeviceId.h"
#include "host/DeviceInfo.h"
#include "host/Log.h"
#include "host/Paths.h"
#include "host/RunLoop.h"
#include "host/View.h"
#include "host/audio/AudioOutput.h"
#include "online/arcnet/SendInfoInterface.h"
#include "online/kinnet/BadgeNumber.h"
#include "online/kinnet/KinnetLogin.h"
#include "online/kinnet/KinnetManager.h"
#include "online/kinnet/KinnetScreens.h"
#include "online/kinnet/KinnetTexts.h"

using namespace host::ui;

// Runs one opening of the client at a time, from StartKINNET to releaseAllObjectsFromSuperview,
// with m_isInKinnet guarding both ends. Opening loads the settings and the stored login, builds
// the native views and puts the first page on the webViews stack. After that, a tab or header
// press writes its target into this shared address and calls gotoUrlAddress, so the address must
// be set before the call. The close button, the window's close request and the connection watchdog
// all end in the same teardown, which drops the views, timers, handlers and login data.
std::string urlAddressKinnet;

namespace {
const Color kBackground = Color::Rgb(0.43f, 0.58f, 0.65f);
const Color kTabUnselected = Color::Rgb(0.5f, 0.7f, 0.8f);
constexpr int64_t kWatchdogMs = 25000;
constexpr int64_t kSpinnerDelayMs = 500;
// Tabs are indexed 0 to 3 throughout, and these tables must keep the same order. The centres are
// 76 points apart for buttons 62 wide, which leaves 14 points between tabs and 15 at either edge
// of the 320-point window.
const float kTabCentres[4] = {46, 122, 198, 274};
const char* const kTabIcons[4] = {"home.png", "inbox.png", "friends.png", "games.png"};
// The gap in points between the top of the tab button and the top of its icon, as BuildViews
// centres the icon at half its height plus this.
const int kTabIconLift[4] = {3, 10, 6, 8};
const int kTabTextRows[4] = {kinnet::kTextHome, kinnet::kTextInbox, kinnet::kTextFriends, kinnet::kTextGames};
const char* const kTabNames[4] = {"home", "inbox", "friends", "games"};
}  // namespace

// The instance is made by the first call, and the language guarantees a single construction even
// if two threads arrive together.
kinnetViewController* kinnetViewController::sharedSingleton() {
  // Lives as long as the process: the run loop's timers and the shell may refer to it at exit.
  static kinnetViewController* controller = new kinnetViewController();
  return controller;
}

kinnetViewController::kinnetViewController() = default;
kinnetViewController::~kinnetViewController() = default;

// The bundle is tried first, so a picture in Documents is used only when the bundle has none that
// opens under that name. An empty name or a path over 255 characters gives null, and callers have
// to cope with a null image.
ImageRef kinnetViewController::loadImageFromRes(const std::string& name) {
  if (name.empty()) return nullptr;
  std::string path = name[0] == '/' ? name : host::BundleDir() + "/KINNET_RES/" + name;
  if (path.size() > 255) return nullptr;
  // Opened only to learn whether the file can be read; the picture itself is loaded from the path
  // below.
  std::ifstream probe(path, std::ios::binary);
  if (!probe) {
    path = host::DocumentsDirPath() + "/" + name;
    if (path.size() > 255) return nullptr;
  }
  return LoadImageFile(path);
}

void kinnetViewController::StartKINNET(int language, host::Window* parent, host::AppObject* application) {
  StartKINNET(language, parent, application, "", false);
}

// Needs m_settings and the login fields to be filled already, so StartKINNET calls it only after
// LoadWebSettings and ReadUserInfo.
std::string kinnetViewController::FirstPageAddress(bool accountCreation) {
  return FillLoginData(m_settings.base +
                       (accountCreation ? "/kinnet/account/creation/?data=DATA_DATA&enc=2" : "/kinnet/?data=DATA_DATA&enc=2"));
}

// Gathers the device, user and login values afresh on each call, then lets FillLoginLink put them
// into the address. An address without the placeholder can be passed too, as the home tab does.
std::string kinnetViewController::FillLoginData(const std::string& address) {
  kinnet::LoginLinkValues v;
  v.language = kinnet::KinnetText(kinnet::kTextLanguageCode, m_language);
  v.country = ArcnetCountryCode();
  v.macAddress = kinnet::MacAddress();
  v.device = host::MachineName();
  v.firmware = host::SystemVersion();
  v.udid = host::InstallId();
  KinnetManager* state = KinnetManager::Shared();
  // The game id is sent as "0" while the manager has no user.
  v.gameId = std::to_string(state->GetUser() ? state->GetUser()->GetGameId() : 0);
  v.deviceToken = deviceToken;
  v.userName = mUsername;
  v.password = mPassword;
  v.autologin = bAutologin;
  return kinnet::FillLoginLink(address, v, kinnet::LoginDataKey());
}

// The steps depend on each other: settings and login come before the first address, and BuildViews
// comes before the first page, which is added to m_contentView. A second call while the client is
// open only shows the window again; its language, token and accountCreation are ignored.
void kinnetViewController::StartKINNET(int language, host::Window*, host::AppObject* application,
                                       const std::string& token, bool accountCreation) {
  if (m_isInKinnet) {
    if (m_window) m_window->Show();
    return;
  }
  // Kept in range here because m_language is used for all captions of this opening: a language of
  // 12 becomes 0, English.
  m_language = language >= 0 && language < kinnet::kTextLanguages ? language : 0;
  kinnet::SetKinnetLanguage(m_language);
  m_isInKinnet = true;
  m_settings = kinnet::LoadWebSettings();

  KinnetManager* state = KinnetManager::Shared();
  // Both handlers are in place before StartThread, so the manager's thread finds them from its
  // start. They capture this controller and are taken out again when the client closes.
  state->SetAlertHandler([this](const std::string& text) { startAlert(text); });
  state->SetReloadPageHandler([this] { reloadPage(); });
  state->StartThread();

  deviceToken = token;
  m_application = application;
  // Made at the first opening and kept, since closing doesn't release it; later openings reuse the
  // same view.
  if (!m_fakeWebView) {
    m_fakeWebView = std::make_unique<WebView>(Rect{0, 0, 1, 1}, WebData::kNone);
    m_fakeWebView->LoadHtml("<html><body>Fake</body></html>");
  }
  // Reset for each opening: when the watchdog fires after 25 seconds, showHTTPErrorConnection
  // closes the client unless this has become true, for example through a tab press.
  connection_was_ok = false;
  kinnet_timer = host::MainRunLoop().AddTimer(kWatchdogMs, [this] { showHTTPErrorConnection(); }, kWatchdogMs);
  // Saved before it is overwritten, so that closing can restore it; 1 stands in when there is no
  // application object.
  orientationBefore = application ? application->statusBarOrientation : 1;
  if (application) application->statusBarOrientation = 1;

  mPassword.clear();
  mUsername.clear();
  bAutologin = false;
  // Zero-filled, so if ReadUserInfo writes nothing, both stay empty and the opening goes on
  // without a stored login.
  char name[16] = {}, password[16] = {};
  ReadUserInfo(name, sizeof name, password, sizeof password);
  // strnlen stops at the buffer's end, so a name that fills all 16 bytes without a terminator is
  // still read within bounds.
  if (name[0]) mUsername.assign(name, strnlen(name, sizeof name));
  if (password[0]) mPassword.assign(password, strnlen(password, sizeof password));
  std::memset(password, 0, sizeof password);
  // A stored name alone isn't enough for automatic login; there must be a password too.
  bAutologin = !mPassword.empty();

  BuildViews();
  // The page fills the space between the 44-point header and the footer at 418: 44 + 374 = 418.
  auto first = MakePage(Rect{0, 44, 320, 374}, kinnet::OriginOf(m_settings.base));
  urlAddressKinnet = FirstPageAddress(accountCreation);
  m_contentView->AddSubview(first.get());
  first->LoadUrl(urlAddressKinnet);
  first->SetDelegate(this);
  webViews.clear();
  // The stack owns its pages and its last element is the one TopWebView returns.
  webViews.push_back(std::move(first));
  webPagesTitles.clear();

  // Has the same frame as a page so that it can cover one exactly. It is only built here, not yet
  // added to the view tree.
  blankView = std::make_unique<ImageView>(Rect{0, 44, 320, 374}, loadImageFromRes("background_loading.png"));
  blankView->SetName("blank");
  m_nTransition = 1;
  activityIndicator = std::make_unique<ActivityIndicator>(Rect{142, 192, 36, 36});
  activityIndicator->SetName("activity");
  // Added to m_view after m_subVC, so the indicator lies over the pages and not inside them. Its
  // centre is 142 + 18 = 160, the middle of the window.
  m_view->AddSubview(activityIndicator.get());
  m_window->Show();
  host::Log("social: the client is open (language %s)", kinnet::KinnetText(kinnet::kTextLanguageCode, m_language));
}

// The button goes into m_owned and the caller gets a plain pointer, valid until the client closes.
// It isn't added to any parent, so it stays off screen until the caller or PutOnHeader does that.
// A null picture name leaves that state without an image, as the tab buttons use.
Button* kinnetViewController::MakeButton(const Rect& frame, const char* normal, const char* highlighted,
                                          std::function<void(Button*)> action, const char* name) {
  auto button = std::make_unique<Button>(frame);
  button->SetImages(normal ? loadImageFromRes(normal) : nullptr, highlighted ? loadImageFromRes(highlighted) : nullptr);
  button->SetAction(std::move(action));
  button->SetName(name);
  Button* raw = button.get();
  m_owned.push_back(std::move(button));
  return raw;
}

// Ownership works as in MakeButton: m_owned keeps the label, and the caller places it in the tree.
Label* kinnetViewController::MakeLabel(const Rect& frame, const std::string& text, float size, const Color& color,
                                        const char* name) {
  auto label = std::make_unique<Label>(frame, text);
  label->SetFont(Font{size, true});
  label->SetTextColor(color);
  label->SetAlignment(TextAlign::kCenter);
  label->SetName(name);
  // Captions take no presses: the button beneath them does.
  label->SetUserInteractionEnabled(false);
  Label* raw = label.get();
  m_owned.push_back(std::move(label));
  return raw;
}

// The order of AddSubview calls sets what lies over what, so captions are added after their
// buttons. Header buttons that depend on the page are made here but left out of the tree. The
// heights add up to the window: 418 for the content and 62 for the footer make 480.
void kinnetViewController::BuildViews() {
  m_window = std::make_unique<Window>(Rect{0, 0, 320, 480});
  m_window->SetTitle(kinnet::KinnetText(kinnet::kTextServiceName, m_language));
  m_window->SetCloseRequestHandler([this] { quitKINNET(); });
  m_view = std::make_unique<View>(Rect{0, 0, 320, 480});
  m_view->SetName("controller");
  m_window->AddSubview(m_view.get());
  m_subVC = std::make_unique<View>(Rect{0, 0, 320, 480});
  m_subVC->SetName("sub");
  m_subVC->SetBackgroundColor(kBackground);
  m_view->AddSubview(m_subVC.get());
  m_contentView = std::make_unique<View>(Rect{0, 0, 320, 418});
  m_contentView->SetName("content");
  m_contentView->SetBackgroundColor(kBackground);
  m_subVC->AddSubview(m_contentView.get());

  // Makes a picture that takes no presses, so one laid over a button, such as a tab icon, doesn't
  // block it. As with MakeButton, m_owned holds it.
  auto image = [this](const Rect& frame, const char* picture, const char* name) {
    auto view = std::make_unique<ImageView>(frame, loadImageFromRes(picture));
    view->SetName(name);
    view->SetUserInteractionEnabled(false);
    ImageView* raw = view.get();
    m_owned.push_back(std::move(view));
    return raw;
  };
  m_headerGrayBarView = image(Rect{0, 0, 320, 44}, "footer.png", "header-bar");
  m_contentView->AddSubview(m_headerGrayBarView);
  m_headerView = image(Rect{0, 0, 320, 44}, "header.png", "header");
  m_contentView->AddSubview(m_headerView);
  m_titleLabel = MakeLabel(Rect{70, 7, 180, 30}, kinnet::KinnetText(kinnet::kTextServiceName, m_language), 18,
                           Color::White(), "title");
  m_titleLabel->SetAdjustsFontSizeToFitWidth(true);
  m_contentView->AddSubview(m_titleLabel);

  m_recommendGameButton = MakeButton(Rect{259, 4, 61, 34}, "recommend.png", "recommend_on.png",
                                     [this](Button*) { recommendGame(); }, "recommend");
  m_facebookFriendsButton = MakeButton(Rect{259, 4, 61, 34}, "interact.png", "interact_on.png",
                                       [this](Button*) { viewFacebookFriends(); }, "social-friends");
  m_facebookFriendsLabel = MakeLabel(Rect{262, 4, 55, 34}, "FBFriends", 14, Color::White(), "social-friends-label");
  m_interactFriendButton = MakeButton(Rect{259, 4, 61, 34}, "interact_new.png", "interact_new_on.png",
                                      [this](Button*) { friendInteract(); }, "interact");
  m_backButton = MakeButton(Rect{0, 4, 72, 33}, "back_button.png", "back_button_on.png", [this](Button*) { goBack(); },
                            "back");
  // The first page has nothing below it on the stack, so there is nowhere to go back to.
  m_backButton->SetHidden(true);
  m_backButton->SetEnabled(false);
  m_contentView->AddSubview(m_backButton);
  back_button_label = MakeLabel(Rect{10, 4, 60, 33}, " Home ", 14, Color::White(), "back-label");
  back_button_label->SetHidden(true);
  m_contentView->AddSubview(back_button_label);
  m_closeButton = MakeButton(Rect{255, 2, 70, 35}, "back.png", "back_on.png", [this](Button*) { quitKINNET(); }, "close");
  m_contentView->AddSubview(m_closeButton);
  // The edit, add-friends and new-message buttons share the frame of the close button. Only one of
  // them can be on the header at a time, which is why RemoveActionButtons can take the close
  // button off as well.
  m_EditButton = MakeButton(Rect{255, 2, 70, 35}, "interact.png", "interact_on.png",
                            [this](Button* b) { openLink(b); }, "edit");
  m_EditLabel = MakeLabel(Rect{260, 2, 60, 35}, kinnet::KinnetText(kinnet::kTextEdit, m_language), 14, Color::White(),
                          "edit-label");
  m_AddFriends = MakeButton(Rect{255, 2, 70, 35}, "add.png", "add_on.png", [this](Button* b) { openLink(b); },
                            "add-friends");
  m_NewMessage = MakeButton(Rect{255, 2, 70, 35}, "inbox-new_msg.png", "inbox-new_msg_on.png",
                            [this](Button*) { sendNewMessage(); }, "new-message");
  m_infoButton = MakeButton(Rect{0, 2, 70, 35}, "info.png", "info_on.png", [this](Button* b) { openLink(b); }, "info");

  m_footerView = image(Rect{0, 418, 320, 62}, "footer.png", "footer");
  m_subVC->AddSubview(m_footerView);
  selectedImage = image(Rect{0, 0, 0, 0}, "selected.png", "selected");
  // The highlight takes the size of its picture, or that of a tab button when the picture can't be
  // loaded.
  if (ImageRef pic = selectedImage->GetImage())
    selectedImage->SetFrame(Rect{0, 0, static_cast<float>(pic->width), static_cast<float>(pic->height)});
  else
    selectedImage->SetFrame(Rect{0, 0, 62, 56});
  // 449 is the middle of the footer: 418 + 62 / 2.
  selectedImage->SetCenter(kTabCentres[0], 449);

  for (int tab = 0; tab < 4; ++tab) {
    ImageView* unselected = image(Rect{0, 0, 62, 56}, "unselected.png", "unselected");
    if (ImageRef pic = unselected->GetImage())
      unselected->SetFrame(Rect{0, 0, static_cast<float>(pic->width), static_cast<float>(pic->height)});
    unselected->SetCenter(kTabCentres[tab], 449);
    // The home tab starts selected, so its unselected picture is hidden from the beginning.
    unselected->SetHidden(tab == 0);
    unselectedImage[tab] = unselected;
    m_subVC->AddSubview(unselected);
    // Placed under everything added later, including the unselected pictures of tabs 1 to 3. When
    // the highlight moves to one of those tabs, it shows only because footerActionMethod hides
    // that tab's unselected picture.
    if (tab == 0) m_subVC->AddSubview(selectedImage);

    Button* button = MakeButton(Rect{0, 0, 62, 56}, nullptr, nullptr, [this](Button* b) { footerActionMethod(b); },
                                kTabNames[tab]);
    button->SetCenter(kTabCentres[tab], 449);
    m_tabButtons[tab] = button;
    ImageView* icon = image(Rect{0, 0, 0, 0}, kTabIcons[tab], "icon");
    ImageRef pic = icon->GetImage();
    const float w = pic ? static_cast<float>(pic->width) : 0, h = pic ? static_cast<float>(pic->height) : 0;
    icon->SetFrame(Rect{0, 0, w, h});
    // In the button's own coordinates: 31 is half its width. An inbox icon 30 points high gets
    // centre 15 + 10 = 25 and so covers 10 to 40. Without a picture its size is zero.
    icon->SetCenter(31, h / 2 + kTabIconLift[tab]);
    m_tabIcons[tab] = icon;
    button->AddSubview(icon);
    m_subVC->AddSubview(button);
    Label* label = MakeLabel(Rect{0, 0, 62, 15}, kinnet::KinnetText(kTabTextRows[tab], m_language), 10,
                             tab == 0 ? Color::White() : kTabUnselected, "tab-label");
    label->SetCenter(kTabCentres[tab], 469);
    m_tabLabels[tab] = label;
    m_subVC->AddSubview(label);
    // The home tab has no badge, so m_badges[0] stays null and Badge(0) returns null. The inbox
    // badge is the only red one, and each starts with a count of 0.
    if (tab > 0) {
      auto badge = std::make_unique<BadgeNumber>(Rect{0, 0, 62, 56});
      badge->setTopRightX(62);
      badge->setOnButton(button);
      badge->setBRed(tab == 1);
      badge->drawWithCount(0);
      button->AddSubview(badge.get());
      m_badges[tab] = badge.get();
      m_owned.push_back(std::move(badge));
    }
  }
  nCurrentPage = 0;
  showCloseButton = true;
}

// Also null while the client is closed, because the teardown clears the array; callers must check
// the result.
BadgeNumber* kinnetViewController::Badge(int tab) const { return tab >= 1 && tab <= 3 ? m_badges[tab] : nullptr; }
Button* kinnetViewController::TabButton(int tab) const { return tab >= 0 && tab <= 3 ? m_tabButtons[tab] : nullptr; }

// Searches from m_contentView, so a header button that exists but hasn't been put on the header
// isn't found.
View* kinnetViewController::HeaderPart(const std::string& name) const {
  return m_contentView ? m_contentView->Find(name) : nullptr;
}

void kinnetViewController::PutOnHeader(View* part) {
  if (part && m_contentView) m_contentView->AddSubview(part);
}

// Takes the buttons out of the tree without deleting them: m_owned still holds them, so
// PutOnHeader can bring them back for another page. The social-friends button and its label aren't
// in the list and have to be removed separately.
void kinnetViewController::RemoveActionButtons(bool closeToo) {
  for (View* v : std::initializer_list<View*>{m_EditButton, m_EditLabel, m_AddFriends, m_NewMessage,
                                              m_interactFriendButton, m_recommendGameButton, m_infoButton})
    if (v) v->RemoveFromSuperview();
  if (closeToo && m_closeButton) m_closeButton->RemoveFromSuperview();
}

// Only adds buttons, so those of the page before must have been removed first. The case of the
// name doesn't matter: "Edit-Account" puts up the edit button and its caption. An unknown name
// adds nothing.
void kinnetViewController::ShowActionButtons(const std::string& sButton) {
  std::string b = sButton;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (b == "edit-account") {
    PutOnHeader(m_EditButton);
    PutOnHeader(m_EditLabel);
  } else if (b == "add-friend") {
    PutOnHeader(m_AddFriends);
  } else if (b == "send-message") {
    PutOnHeader(m_NewMessage);
  } else if (b == "interact-friend") {
    PutOnHeader(m_interactFriendButton);
  } else if (b == "close-window") {
    PutOnHeader(m_closeButton);
    // The close and info buttons can be shown together because they sit at opposite ends of the
    // header.
    PutOnHeader(m_infoButton);
  } else if (b == "login") {
    PutOnHeader(m_closeButton);
  } else if (b == "recommend-game") {
    PutOnHeader(m_recommendGameButton);
  }
}

// Clears the header, opens the tab's page with an emptied stack, then moves the highlight. Tabs
// are told apart by comparing the sender with the button pointers.
void kinnetViewController::footerActionMethod(Button* sender) {
  connection_was_ok = true;
  back_button_label->SetHidden(true);
  m_backButton->SetHidden(true);
  m_backButton->SetEnabled(false);
  RemoveActionButtons(true);
  m_facebookFriendsButton->RemoveFromSuperview();
  m_facebookFriendsLabel->RemoveFromSuperview();
  int tab = 0;
  const std::string& base = m_settings.base;
  if (sender == m_tabButtons[1]) {
    // No slide: a tab replaces the whole stack instead of going deeper into it.
    m_nTransition = 0;
    urlAddressKinnet = base + "/kinnet/messages/";
    gotoUrlAddress(true);
    tab = 1;
  } else if (sender == m_tabButtons[2]) {
    m_nTransition = 0;
    urlAddressKinnet = base + "/kinnet/friends/";
    gotoUrlAddress(true);
    tab = 2;
  } else if (sender == m_tabButtons[3]) {
    m_nTransition = 0;
    urlAddressKinnet = base + "/kinnet/games/";
    gotoUrlAddress(true);
    tab = 3;
  } else if (sender == m_tabButtons[0]) {
    // Home puts back the close button that RemoveActionButtons took off above; the branches of the
    // other tabs leave it off.
    m_contentView->AddSubview(m_closeButton);
    showCloseButton = true;
    // The home page's address has no login data: the substitution leaves it as it is.
    urlAddressKinnet = FillLoginData(base + "/kinnet/");
    gotoUrlAddress(true);
  }
  for (ImageView* u : unselectedImage) u->SetHidden(false);
  unselectedImage[tab]->SetHidden(true);
  // Pressing the current tab again loads its page afresh, but the icon, colours and title stay as
  // they are. The unselected pictures are handled before this return, so they are right in both
  // cases.
  if (tab == nCurrentPage) return;
  // Must run before nCurrentPage changes, as it dims the label of the tab being left.
  resetButtonsImage(nCurrentPage);
  m_tabIcons[tab]->SetImage(loadImageFromRes(kTabIcons[tab]));
  // The highlight and the tab buttons share the parent m_subVC, so the button's frame can be used
  // without conversion.
  selectedImage->SetCenter(m_tabButtons[tab]->Frame().CentreX(), m_tabButtons[tab]->Frame().CentreY());
  m_tabLabels[tab]->SetTextColor(Color::White());
  m_titleLabel->SetText(kinnet::KinnetText(kTabTextRows[tab], m_language));
  nCurrentPage = tab;
}

void kinnetViewController::resetButtonsImage(int tab) {
  if (tab < 0 || tab > 3 || !m_tabLabels[tab]) return;
  m_tabLabels[tab]->SetTextColor(kTabUnselected);
}

// One action for three buttons, with the page chosen by which of them was pressed; another sender
// does nothing. The stack is kept, so the page opens over the present one, sliding in from the
// top.
void kinnetViewController::openLink(Button* sender) {
  std::string path;
  if (sender == m_EditButton) path = "/kinnet/account/edit/";
  else if (sender == m_AddFriends) path = "/kinnet/friends/add-friends/";
  else if (sender == m_infoButton) path = "/kinnet/info/";
  else return;
  m_nTransition = 3;
  urlAddressKinnet = m_settings.base + path;
  gotoUrlAddress(false);
  // The button leaves the header but stays in m_owned, so it still exists while its own action is
  // running.
  sender->RemoveFromSuperview();
}

// Each call starts the half second anew, dropping a timer that is still waiting. The delay keeps
// the indicator from flashing up on short loads: if m_browserHaveActivity is false again after 300
// ms, the timer at 500 ms shows nothing.
void kinnetViewController::startActivityTimer() {
  if (activityIndicator) activityIndicator->StopAnimating();
  CancelTimer(&activityNotificationTimer);
  activityNotificationTimer = host::MainRunLoop().AddTimer(kSpinnerDelayMs, [this] {
    // The timer has fired, so its id is forgotten; otherwise a later CancelTimer would cancel an
    // id that is no longer pending.
    activityNotificationTimer = 0;
    startActivityNotificationMethod();
  });
}

void kinnetViewController::startActivityNotificationMethod() {
  if (m_browserHaveActivity && activityIndicator) activityIndicator->StartAnimating();
}

// A timer still waiting isn't cancelled here; when it fires, startActivityNotificationMethod
// checks m_browserHaveActivity before it shows anything.
void kinnetViewController::stopActivityTimer() {
  if (activityIndicator) activityIndicator->StopAnimating();
}

// An id of 0 means no timer. Setting it to 0 afterwards makes a second cancel harmless, so the
// teardown can call this for timers that never ran.
void kinnetViewController::CancelTimer(int* id) {
  if (*id) host::MainRunLoop().CancelTimer(*id);
  *id = 0;
}

// The message is captured by value, because the caller's string may be gone by the time the main
// thread shows it.
void kinnetViewController::startAlert(const std::string& message) {
  host::PerformOnMainThread([this, message] { showAlert(message); }, false);
}

void kinnetViewController::showAlert(const std::string& message) {
  Alert::Show("", message, {kinnet::KinnetText(kinnet::kTextOk, m_language)});
}

// The views are torn down before the alert appears. The alert can still be in the right language,
// since m_language isn't cleared by the teardown.
void kinnetViewController::showHTTPErrorConnection() {
  if (connection_was_ok) return;
  releaseAllObjectsFromSuperview();
  ShowNoConnectionAlert();
}

void kinnetViewController::ShowNoConnectionAlert() {
  Alert::Show("", kinnet::KinnetText(kinnet::kTextNoConnection, m_language),
              {kinnet::KinnetText(kinnet::kTextOk, m_language)});
}

void kinnetViewController::showHTTPNotConnected() {
  if (isStillConnected) return;
  stopActivityTimer();
  // Set back to true so that further calls show no second alert until the flag has been cleared
  // again.
  isStillConnected = true;
  ShowNoConnectionAlert();
}

void kinnetViewController::quitKINNET() { releaseAllObjectsFromSuperview(); }

// Takes over a view, removes it from the tree and keeps it in m_retired until a posted event
// deletes it. A null pointer is ignored, so the teardown needs no checks of its own.
void kinnetViewController::Retire(std::unique_ptr<View> view) {
  if (!view) return;
  view->RemoveFromSuperview();
  if (auto* web = dynamic_cast<WebView*>(view.get())) {
    // The delegate goes first, so that stopping the load can't call back into this controller.
    web->SetDelegate(nullptr);
    web->StopLoading();
  }
  // Deleted at the next pump: a delegate call may still be on its way out of it.
  m_retired.push_back(std::move(view));
  PostEvent([this] { m_retired.clear(); });
}

// The single way out of an opening; a second call returns at once because m_isInKinnet is already
// false. Pages and controls are retired before the views that contain them, and the window goes
// last.
void kinnetViewController::releaseAllObjectsFromSuperview() {
  if (!m_isInKinnet) return;
  for (auto& page : webViews) Retire(std::move(page));
  webViews.clear();
  webPagesTitles.clear();
  Retire(std::move(blankView));
  Retire(std::move(activityIndicator));
  m_avatar.reset();
  m_faceBook.reset();
  m_friendsTable.reset();
  m_interact.reset();
  m_sendMail.reset();
  m_sms.reset();
  for (auto& v : m_owned) Retire(std::move(v));
  m_owned.clear();
  // The controls now only wait for deletion, so each plain pointer to them is cleared; accessors
  // such as TabButton then return null.
  for (Button*& b : m_tabButtons) b = nullptr;
  for (ImageView*& i : m_tabIcons) i = nullptr;
  for (Label*& l : m_tabLabels) l = nullptr;
  for (ImageView*& u : unselectedImage) u = nullptr;
  for (BadgeNumber*& b : m_badges) b = nullptr;
  m_headerGrayBarView = m_headerView = m_footerView = selectedImage = nullptr;
  m_titleLabel = back_button_label = m_EditLabel = m_facebookFriendsLabel = nullptr;
  m_backButton = m_closeButton = m_EditButton = m_AddFriends = m_NewMessage = m_infoButton = nullptr;
  m_interactFriendButton = m_recommendGameButton = m_facebookFriendsButton = nullptr;
  Retire(std::move(m_contentView));
  Retire(std::move(m_subVC));
  saveFileName.clear();
  m_IdsFromFBFriends.clear();
  // The timer callbacks use this controller and its views, so none may fire after the close. This
  // also covers the case where the watchdog itself started the teardown.
  CancelTimer(&kinnet_timer);
  CancelTimer(&connectionTimer);
  CancelTimer(&activityNotificationTimer);
  Retire(std::move(m_view));
  if (m_window) m_window->Close();
  Retire(std::move(m_window));
  m_isInKinnet = false;
  if (KinnetManager* state = KinnetManager::Shared()) {
    // The handlers are removed before the thread is stopped, so the manager no longer holds
    // callbacks into a closed client.
    state->SetAlertHandler(nullptr);
    state->SetReloadPageHandler(nullptr);
    state->StopThread();
  }
  // The login data is dropped with the client; the next opening reads the stored name and password
  // again.
  deviceToken.clear();
  mUsername.clear();
  mPassword.clear();
  if (m_application) m_application->statusBarOrientation = orientationBefore;
  host::Log("social: the client is closed");
}

// Goes straight to the manager and touches no views, so it works while the client is closed. A
// failure is only logged; the caller isn't told.
void kinnetViewController::NotifyTrophy(int trophy) {
  if (!KinnetManager::Shared()->NotifyTrophy(trophy)) host::Log("social: trophy %d not recorded", trophy);
}

// Only a result of 1 from the manager counts as success; any other value becomes false.
// SaveUserInfo follows the same rule.
bool kinnetViewController::ReadUserInfo(char* name, int nameSize, char* password, int passwordSize) {
  return KinnetManager::Shared()->ReadUserInfo(name, nameSize, password, passwordSize) == 1;
}

bool kinnetViewController::SaveUserInfo(bool rememberMe, const char* name, const char* password) {
  return KinnetManager::Shared()->SaveUserInfo(rememberMe, name, password) == 1;
}
