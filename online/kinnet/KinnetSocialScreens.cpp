// The social-login screen and the social friends list.
#include <algorithm>
#include <cstdlib>

#include "host/Log.h"
#include "host/Surface.h"
#include "host/RunLoop.h"
#include "host/net/AsyncHttp.h"
#include "online/kinnet/AddressBook.h"
#include "online/kinnet/KinnetScreens.h"
#include "online/kinnet/KinnetTable.h"
#include "online/kinnet/KinnetViewController.h"

using namespace host::ui;
using host::social::MethodCall;
using host::social::Row;

namespace {
// A status post the service keeps refusing for want of the permission is sent again at most
// this often (the phone's client sent it again for ever).
constexpr int kMaxStatusRetries = 3;

// An absent column reads as an empty string, so callers test for empty instead of handling missing
// columns separately.
std::string Field(const Row& row, const char* name) {
  auto it = row.find(name);
  return it == row.end() ? std::string() : it->second;
}

// A friend's picture from its reply; null when none came or it is not a PNG.
ImageRef PictureOf(const host::HttpResult& result) {
  if (!result.Ok()) return nullptr;
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!host::ReadPngBytes(result.body, &w, &h, &rgba)) return nullptr;
  return MakeImage(w, h, std::move(rgba));
}

// Folds both names before comparing, so the list order follows the same folding as the search.
bool LessByName(const FaceBookUsersFields& a, const FaceBookUsersFields& b) {
  return kinnet::FoldForSearch(a.name) < kinnet::FoldForSearch(b.name);
}
}  // namespace

// Runs while the screen is being constructed, and the session receives the result then. An
// existing session is not given later changes of the settings. The fallbacks cover settings whose
// social fields are empty, as in a WebSettings that did not come from ParseWebSettings.
host::social::Config FaceBookSessionViewController::ServiceConfig() {
  const kinnet::WebSettings& settings = kinnetViewController::sharedSingleton()->Settings();
  host::social::Config config;
  config.server = settings.socialLoginServer.empty() ? settings.base + "/social-login" : settings.socialLoginServer;
  config.apiKey = settings.socialLoginKey.empty() ? kinnet::kDefaultSocialLoginKey : settings.socialLoginKey;
  config.secret = host::social::ApplicationSecret();
  return config;
}

FaceBookSessionViewController::FaceBookSessionViewController() : KinnetScreen("social-login", Rect{0, 0, 0, 0}) {
  m_view.SetBackgroundColor(Color::Black());
  // The session reports back to this screen through the pointer, and the screen owns the session.
  _session = std::make_unique<host::social::Session>(ServiceConfig(), this);
}

FaceBookSessionViewController::~FaceBookSessionViewController() = default;

bool FaceBookSessionViewController::resume() { return _session->Resume(); }

// Begins the task chosen by the flags, after resume has had its chance to set m_bIsLoggedIn. The
// friends and the retry count of an earlier task are dropped first, since the screen is reused.
void FaceBookSessionViewController::initView() {
  facebookFriends.clear();
  m_statusRetries = 0;
  if ((m_bSearchFriends || m_bSetStatus) && m_bIsLoggedIn) return;  // the resumed login runs the task
  // Signed in already: the resumed login hands the account over; a second dialog would only
  // repeat it.
  if (m_bLogin && !m_bIsLoggedIn) {
    _session->ShowLoginDialog(kinnetViewController::sharedSingleton()->view(), this);
    return;
  }
  // Past this point a search or status task has no session yet, so the user must sign in first. A
  // logout needs no dialog.
  if (m_bLogin || m_bLogout || m_bIsLoggedIn) return;
  _session->ShowLoginDialog(kinnetViewController::sharedSingleton()->view(), this);
}

// Sets the busy flag and timer on the shared controller. Each service call below starts them, and
// both RequestDidLoad and RequestDidFail stop them, so a new reply path has to do the same.
void FaceBookSessionViewController::startActivityIndicator() {
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  c->setBrowser_haveActivity(true);
  c->startActivityTimer();
}

void FaceBookSessionViewController::stopActivityIndicator() {
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  c->setBrowser_haveActivity(false);
  c->stopActivityTimer();
}

void FaceBookSessionViewController::askForStatusPermission() {
  startActivityIndicator();
  _session->Call("facebook.users.hasAppPermission", {{"ext_perm", "status_update"}}, this);
}

void FaceBookSessionViewController::askPermission() {
  startActivityIndicator();
  // Marks the dialog as open, so that a status refused meanwhile waits for the user's answer
  // instead of using up a retry.
  m_permissionOpen = true;
  _session->ShowPermissionDialog("status_update", this);
}

void FaceBookSessionViewController::setStatus() {
  startActivityIndicator();
  _session->Call("facebook.users.setStatus", {{"status", statusString}, {"status_includes_verb", "true"}}, this);
}

void FaceBookSessionViewController::getFriendsIds() {
  startActivityIndicator();
  _session->Call("facebook.friends.get", {}, this);
}

void FaceBookSessionViewController::getFriendsInfo() {
  std::string uids;
  // Every id is followed by a comma, the last one too: ids 12 and 34 give "12,34,".
  for (const auto& f : facebookFriends) uids += f.uid + ",";
  startActivityIndicator();
  _session->Call("facebook.users.getinfo", {{"uids", uids}, {"fields", "name,pic_square"}}, this);
}

// First step of every task, logout included: it asks for the user's own id and name, and the reply
// in RequestDidLoad branches on the flags.
void FaceBookSessionViewController::SessionDidLogin(host::social::Session*, long long uid) {
  m_bIsLoggedIn = true;
  startActivityIndicator();
  _session->Call("facebook.fql.query", {{"query", "select uid,name from user where uid == " + std::to_string(uid)}}, this);
}

void FaceBookSessionViewController::SessionDidNotLogin(host::social::Session*) {
  m_bIsLoggedIn = false;
  stopActivityIndicator();
  // A search or status task keeps the screen, while a login or logout has nothing left to do.
  if (m_bLogin || m_bLogout) Dismiss();
}

// Finishes the logout begun in RequestDidLoad. When the session ends outside a logout task, only
// the signed-in state changes.
void FaceBookSessionViewController::SessionDidLogout(host::social::Session*) {
  m_bIsLoggedIn = false;
  if (!m_bLogout) return;
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  urlAddressKinnet = c->Settings().base + "/kinnet/account/facebook-logout/after=" + "yes";
  c->setNTransition(0);
  c->setNPagesToRemove(1);
  c->gotoUrlAddress(false);
  Dismiss();
}

// Drives each task step by step, one reply starting the next call. A search goes from the user
// query to friends.get, getinfo and the pictures; a status goes from the user query to
// hasAppPermission and setStatus.
void FaceBookSessionViewController::RequestDidLoad(const MethodCall& call, const std::vector<Row>& rows) {
  stopActivityIndicator();
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  const std::string& method = call.method;
  if (method == "facebook.fql.query") {
    // An empty reply gives an empty row, so the name and id become empty strings instead of
    // reading past the end.
    const Row first = rows.empty() ? Row() : rows[0];
    const std::string name = Field(first, "name"), uid = Field(first, "uid");
    userName = name;
    if (!m_bLogout) {
      c->sendForSaveFacebookData(uid, name);
      c->sendForSaveFacebookDataFromAutoLogin(uid, name);
    }
    if (m_bLogin) {
      c->gotoUrlForSaveFacebookData(uid, name);
      Dismiss();
    } else if (m_bLogout) {
      // The account was queried first even here; SessionDidLogout then opens the page and
      // dismisses the screen.
      _session->Logout();
    }
    // A separate test, not an else, because a login may also carry a status to post.
    if (m_bSearchFriends) getFriendsIds();
    else if (m_bSetStatus) askForStatusPermission();
  } else if (method == "facebook.users.hasAppPermission") {
    if (rows.empty() || Field(rows[0], "result") != "1") askPermission();
    // The status is sent even when the permission dialog has just opened. If it is refused with
    // code 250 while the dialog is open, RequestDidFail notes it and DialogDidSucceed sends it
    // again.
    setStatus();
  } else if (method == "facebook.users.setStatus") {
    if (m_bSetStatus) Dismiss();
  } else if (method == "facebook.friends.get") {
    for (const Row& row : rows) {
      FaceBookUsersFields f;
      f.uid = Field(row, "uid");
      // Friends without an id are left out, as getFriendsInfo has nothing to ask for them.
      if (!f.uid.empty()) facebookFriends.push_back(f);
    }
    getFriendsInfo();
  } else if (method == "facebook.users.getinfo") {
    m_pictures = std::make_unique<host::AsyncHttp>(&host::MainRunLoop());
    m_picturesPending = 0;
    // Row i is taken as friend i, so this relies on the reply keeping the order in which the ids
    // were sent. The double bound copes with a reply that is shorter or longer than the list.
    for (size_t i = 0; i < rows.size() && i < facebookFriends.size(); ++i) {
      FaceBookUsersFields& f = facebookFriends[i];
      f.urlToPicture = Field(rows[i], "pic_square");
      f.name = Field(rows[i], "name");
      f.pictureImage = nullptr;
      // An empty or "null" picture is the service's null marker.
      if (f.urlToPicture.empty() || f.urlToPicture == "null") continue;
      // Fetched beside the main thread (the list waits for them), each to its friend.
      host::HttpRequest request;
      request.url = f.urlToPicture;
      // The list is complete only after the last picture, so each one is limited to 5 seconds and
      // 512u << 10 = 524288 bytes.
      request.timeoutSeconds = 5;
      request.maxBytes = 512u << 10;
      ++m_picturesPending;
      // The callback finds its friend by a copied id, not through f, since initView may clear the
      // list before the reply arrives.
      const std::string uid = f.uid;
      m_pictures->Start(request, [this, uid](const host::HttpResult& result) {
        for (auto& friendRecord : facebookFriends)
          if (friendRecord.uid == uid && !friendRecord.pictureImage) {
            // A failed or unreadable picture leaves this null, yet the count below still drops, so
            // one bad picture cannot keep the list from completing.
            friendRecord.pictureImage = PictureOf(result);
            break;
          }
        if (--m_picturesPending == 0) FriendsComplete();
      }, false);
    }
    // With no picture to fetch, no callback would ever finish the list, so it is finished here.
    if (m_picturesPending == 0) FriendsComplete();
  }
}

// Ends the friend search: the ids are sent in the service's order, and the list is then sorted by
// name for viewFacebookFriends. The sort is stable, so equal names keep the service's order.
void FaceBookSessionViewController::FriendsComplete() {
  if (m_bSearchFriends) {
    Dismiss();
    kinnetViewController::sharedSingleton()->sendForSearchFacebookData(facebookFriends);
  }
  std::stable_sort(facebookFriends.begin(), facebookFriends.end(), LessByName);
}

void FaceBookSessionViewController::RequestDidFail(const MethodCall& call, int code, const std::string& message) {
  stopActivityIndicator();
  host::Log("social login: %s failed (%d %s)", call.method.c_str(), code, host::LogText(message).c_str());
  // Other failures end here: the task stops, and the screen is not dismissed.
  if (call.method != "facebook.users.setStatus" || code != 250) return;
  // Without the permission yet: once the user has answered the permission dialog, or again
  // now, a bounded number of times.
  if (m_permissionOpen) {
    m_retryAfterPermission = true;
  } else if (m_statusRetries < kMaxStatusRetries) {
    // With a limit of 3 the count goes 0, 1, 2, 3, so the status is sent four times at most
    // without a dialog; the log line adds 1 to count the first send. initView resets the count.
    ++m_statusRetries;
    setStatus();
  } else {
    host::Log("social login: the status was refused %d times for want of the permission; not sent again",
              m_statusRetries + 1);
  }
}

// The flag is cleared before the status goes out, so a further refusal takes the counted path in
// RequestDidFail instead of waiting for a dialog that has closed.
void FaceBookSessionViewController::DialogDidSucceed() {
  stopActivityIndicator();
  m_permissionOpen = false;
  if (m_retryAfterPermission) {
    m_retryAfterPermission = false;
    setStatus();
  }
}

// Without the permission the pending status is dropped, so a later dialog does not send it
// unexpectedly.
void FaceBookSessionViewController::DialogDidNotComplete() {
  stopActivityIndicator();
  m_permissionOpen = false;
  m_retryAfterPermission = false;
}

void FaceBookSessionViewController::DialogDidFail(const std::string&) { DialogDidNotComplete(); }

// The friends list.

FaceBookFriendsTableViewController::FaceBookFriendsTableViewController() : KinnetListScreen("social-friends-table") {
  m_view.SetBackgroundColor(Color::White());
}

FaceBookFriendsTableViewController::~FaceBookFriendsTableViewController() {
  // The table goes first, while this class still exists, because its callbacks lead to the item
  // functions overridden here. The parts are then taken out of the view before m_parts frees them.
  m_table.reset();
  for (auto& p : m_parts) p->RemoveFromSuperview();
}

bool FaceBookFriendsTableViewController::MatchesSearch(size_t item, const std::string& text) const {
  // An item without a name matches every search, so it stays in the list whatever is typed.
  return m_items[item].name.empty() || kinnet::NameContains(m_items[item].name, text);
}

kinnet::KinnetTable::Row FaceBookFriendsTableViewController::RowOf(size_t item) const {
  const FaceBookUsersFields& f = m_items[item];
  // The picture is scaled to 40 by 40 each time a row is built; the full-size one stays in the
  // item. A friend without a picture gets a null image.
  return kinnet::KinnetTable::Row{f.name, f.pictureImage ? ChooseAvatarViewController::ResizeImage(*f.pictureImage, 40, 40) : nullptr,
                                  false};
}

// May be called again with a new list: the bar is built the first time, and ShowItems rebuilds the
// sections and rows for the new items.
void FaceBookFriendsTableViewController::setListOfItems(const std::vector<FaceBookUsersFields>& items) {
  m_items = items;
  if (m_parts.empty()) {
    auto bar = std::make_unique<View>(Rect{0, 0, 320, 50});
    bar->SetBackgroundColor(Color::Rgb(0.3f, 0.42f, 0.58f));
    bar->SetName("navigation-bar");
    auto title = std::make_unique<Label>(Rect{80, 0, 160, 50}, "Facebook friends");
    title->SetFont(Font{18, true});
    title->SetTextColor(Color::White());
    title->SetAlignment(TextAlign::kCenter);
    title->SetAdjustsFontSizeToFitWidth(true);
    title->SetUserInteractionEnabled(false);
    auto back = std::make_unique<Button>(Rect{6, 10, 60, 30});
    back->SetTitle("Back");
    back->SetTitleFont(Font{13, true});
    back->SetBackgroundColor(Color::Rgb(0.22f, 0.32f, 0.46f));
    back->SetName("back");
    back->SetAction([this](Button*) { goBack(); });
    // Subviews are added by raw pointer, and m_parts keeps the ownership. The pointers must be
    // used before the moves below, which leave these variables null.
    bar->AddSubview(title.get());
    bar->AddSubview(back.get());
    m_view.AddSubview(bar.get());
    m_parts.push_back(std::move(title));
    m_parts.push_back(std::move(back));
    m_parts.push_back(std::move(bar));
  }
  // From the top: the bar takes 50, the search field 50 and the table the remaining 380, ending at
  // 480.
  ShowItems([this](size_t i) { return m_items[i].name; }, Rect{0, 50, 320, 50}, Rect{0, 100, 320, 380}, 44, 40);
}

void FaceBookFriendsTableViewController::goBack() { Dismiss(); }

// The list screens' search.

KinnetListScreen::~KinnetListScreen() { m_table.reset(); }

// Lists the items afresh and ends a running search. nameOf is used during this call and not kept.
// The table is built the first time, so frames and sizes passed by later calls have no effect.
void KinnetListScreen::ShowItems(const std::function<std::string(size_t)>& nameOf, const Rect& searchFrame,
                                 const Rect& tableFrame, float rowHeight, float imageSize) {
  m_alphabet = kinnet::SectionAlphabet();
  // Each item in one section: the first letter of its name, or "#".
  m_sections.assign(m_alphabet.size(), {});
  // Sections and m_tableData hold indexes into the items, not copies. Whoever changes the items
  // must call this function again, or the rows would show the wrong ones or read past the end.
  for (size_t i = 0; i < ItemCount(); ++i) m_sections[kinnet::SectionOfName(nameOf(i))].push_back(static_cast<int>(i));
  ListAll();
  m_searching = false;
  m_letUserSelectRow = true;
  if (!m_table) {
    m_table = std::make_unique<kinnet::KinnetTable>(&m_view, searchFrame, tableFrame, rowHeight, imageSize);
    m_table->onSearchFocus = [this](bool focused) {
      if (focused) searchBarTextDidBeginEditing();
      else searchBarTextDidEndEditing();
    };
    m_table->onSearchText = [this](const std::string& text) { searchBarTextDidChange(text); };
    m_table->onOverlayTouch = [this] { searchBarCancelButtonClicked(); };
  }
  ReloadTable();
}

void KinnetListScreen::ListAll() {
  m_tableData.clear();
  for (size_t i = 0; i < ItemCount(); ++i) m_tableData.push_back(static_cast<int>(i));
}

// Builds the rows from the current state: one untitled section of the matches during a search,
// otherwise a section for each letter, empty ones included, so that they line up with m_alphabet.
// ShowItems must have created the table before.
void KinnetListScreen::ReloadTable() {
  std::vector<std::vector<kinnet::KinnetTable::Row>> rows;
  if (m_searching) {
    rows.emplace_back();
    for (int i : m_tableData) rows.back().push_back(RowOf(i));
    m_table->Reload({""}, rows, false);
  } else {
    for (const auto& section : m_sections) {
      rows.emplace_back();
      for (int i : section) rows.back().push_back(RowOf(i));
    }
    m_table->Reload(m_alphabet, rows, true);
  }
  // Applied after each reload, so the table follows the current search state.
  m_table->allowSelection = m_letUserSelectRow;
}

void KinnetListScreen::DimTable() {
  // Starts at the table's top edge, which leaves the search field above it uncovered and usable. A
  // touch on the overlay cancels the search.
  m_table->ShowOverlay(Rect{0, m_table->Table()->Frame().y, m_view.Frame().width, m_view.Frame().height});
}

// Until something is typed, the table is dimmed and can be neither scrolled nor selected from.
void KinnetListScreen::searchBarTextDidBeginEditing() {
  m_searching = true;
  m_table->Table()->SetScrollEnabled(false);
  m_letUserSelectRow = false;
  m_table->allowSelection = false;
  DimTable();
}

// Every change filters all items again, not the previous matches, so deleting a letter brings
// items back. Emptied text returns to the dimmed full list, as when editing began.
void KinnetListScreen::searchBarTextDidChange(const std::string& text) {
  const bool empty = text.empty();
  m_searching = !empty;
  m_letUserSelectRow = !empty;
  m_table->Table()->SetScrollEnabled(!empty);
  if (empty) {
    DimTable();
    ListAll();
  } else {
    m_table->HideOverlay();
    // Matches keep the order of the items, as the loop runs through them in sequence.
    m_tableData.clear();
    for (size_t i = 0; i < ItemCount(); ++i)
      if (MatchesSearch(i, text)) m_tableData.push_back(static_cast<int>(i));
  }
  ReloadTable();
}

void KinnetListScreen::searchBarTextDidEndEditing() {
  m_searching = false;
  m_table->HideOverlay();
}

// Undoes everything the search changed: selection, scrolling, the filtered list, the focus, the
// text and the overlay.
void KinnetListScreen::searchBarCancelButtonClicked() {
  m_searching = false;
  m_letUserSelectRow = true;
  m_table->Table()->SetScrollEnabled(true);
  ListAll();
  ReloadTable();
  // Losing the focus can run searchBarTextDidEndEditing, which is harmless here because the list
  // is already restored.
  m_table->SearchBar()->SetFocused(false);
  m_table->SearchBar()->SetText("");
  m_table->HideOverlay();
}
