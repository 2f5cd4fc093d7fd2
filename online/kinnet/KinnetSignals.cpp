// The social client's page signals and the bridges to its native screens.
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "host/JoinedThreads.h"
#include "host/Log.h"
#include "host/Paths.h"
#include "online/kinnet/KinnetTexts.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/kinnet/AddressBook.h"
#include "online/kinnet/KinnetLogin.h"
#include "online/kinnet/KinnetManager.h"
#include "online/kinnet/KinnetScreens.h"
#include "online/kinnet/KinnetViewController.h"

using namespace host::ui;

namespace {
// Folds both sides of the address comparisons below. The cast to unsigned char matters because
// tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads a page's flag as a number: "1" is true, while "", "0" and "true" are false, since atoi
// gives 0 for text without leading digits.
bool IsOne(const std::string& text) { return std::atoi(text.c_str()) == 1; }

// A post whose reply nobody reads, off the main thread, with the connection's 10 s bound. The
// threads are joined as later posts start and, once done, at exit.
void PostAndForget(const std::string& url, const std::string& body) {
  // Static, so the set of threads outlives the call that started them.
  static host::JoinedThreads posts;
  // The strings are captured by value because the thread runs after the caller's arguments may be
  // gone. libcurl does not copy CURLOPT_POSTFIELDS, so body has to live until the transfer ends,
  // which the capture ensures.
  posts.Start([url, body] {
    CURL* curl = curl_easy_init();
    if (!curl) return;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    // Without this, libcurl may use signals for its timeouts, which is unsuitable in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Claims every byte as consumed. Without a write function libcurl would print the reply to
    // stdout, and a smaller count would abort the transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
  });
}
}  // namespace

// Returns false when the address is no signal of this group, so the caller can treat it otherwise.
// A recognised signal returns true, even when refused, and logout alone sets *goOn.
bool kinnetViewController::HandleSignal(WebView* view, const std::string& url, bool* goOn) {
  *goOn = false;
  const std::string& base = m_settings.base;
  const std::string address = Lower(url);
  // The whole address has to match, ignoring case, so one with a query string added is not taken
  // as the signal.
  auto is = [&](const char* path) { return address == Lower(base + path); };
  const bool choosePhoto = is("/kinnet/account/signal-choose-photo");
  const bool camera = is("/kinnet/account/signal-user-camera");
  // Logout is matched as a substring, unlike the others, so an address with more after
  // "/kinnet/logout" counts too.
  const bool logout = address.find(Lower(base + "/kinnet/logout")) != std::string::npos;
  const bool upload = is("/kinnet/account/signal-upload");
  const bool download = is("/kinnet/account/signal-download");
  const bool fbLogin = is("/kinnet/account/facebook-login");
  const bool fbLogout = is("/kinnet/account/facebook-logout");
  const bool fbInvite = is("/kinnet/friends/signal-facebook-invite");
  if (!(choosePhoto || camera || logout || upload || download || fbLogin || fbLogout || fbInvite)) return false;
  // Every signal acts on the signed-in user's account: only the service's own pages may send one.
  if (!FromBase(view, url)) {
    const std::string origin = PageOrigin(view, url);
    host::Log("social: refused the signal %s from a page of %s (not the service's address)",
              host::LogText(url).c_str(), origin.empty() ? "no address" : host::LogText(origin).c_str());
    return true;
  }
  if (choosePhoto || camera) {
    // The screen is created on first use and kept, so makePhoto must be set anew for each signal:
    // true for the camera, false for the library.
    if (!m_avatar) m_avatar = std::make_unique<ChooseAvatarViewController>();
    m_avatar->makePhoto = camera;
    m_subVC->AddSubview(m_avatar->view());
    const bool started = m_avatar->startPhotoLibraryPiker(m_window.get(), m_avatar->makePhoto);
    m_browserHaveActivity = false;
    // The view was added before the picker started, so it has to be taken off again when nothing
    // opens.
    if (!started) m_avatar->view()->RemoveFromSuperview();
    return true;
  }
  if (logout) {
    char name[16] = {}, password[16] = {};
    ReadUserInfo(name, sizeof name, password, sizeof password);
    // strnlen bounds the copy at 16 bytes, so a name or password that fills its buffer without a
    // terminating zero is not read past the end.
    mUsername.assign(name, strnlen(name, sizeof name));
    mPassword.assign(password, strnlen(password, sizeof password));
    std::memset(password, 0, sizeof password);
    // The stored name and password are written back with the first argument false, and the logout
    // address is then allowed to go on.
    SaveUserInfo(false, mUsername.c_str(), mPassword.c_str());
    *goOn = true;
    return true;
  }
  if (upload) uploadSaveFile(saveFileName);
  else if (download) downloadSaveFile(saveFileName);
  else if (fbLogin) facebookLogin(true);
  else if (fbLogout) facebookLogin(false);
  else if (fbInvite) {
    // The invitation text is a script variable of the page that sent the signal. When it is empty,
    // no status is posted.
    const std::string invite = view->Evaluate("strFacebookInvite");
    if (!invite.empty()) setFaceBookStatus(invite);
  }
  return true;
}

// The counterpart of HandleSignal for three friend-search addresses, with the same rules: exact
// match ignoring case, and a refused signal still counts as handled. It has no goOn, as none of
// these addresses needs to be loaded.
bool kinnetViewController::HandleLinkSignal(WebView* view, const std::string& url) {
  const std::string& base = m_settings.base;
  const std::string address = Lower(url);
  auto is = [&](const char* path) { return address == Lower(base + path); };
  const bool inviteMail = is("/kinnet/friends/show-invite-email");
  const bool mailSearch = is("/kinnet/friends/signal-email-search");
  const bool socialSearch = is("/kinnet/friends/signal-facebook-search");
  if (!(inviteMail || mailSearch || socialSearch)) return false;
  if (!FromBase(view, url)) {
    host::Log("social: refused the signal %s from a page of %s (not the service's address)",
              host::LogText(url).c_str(), host::LogText(kinnet::OriginOf(view->PageUrl())).c_str());
    return true;
  }
  // The signal's own address goes along to sendMail, which hands it to the mail screen through
  // setUrlView.
  if (inviteMail) sendMail(true, "1", url);
  else if (mailSearch) sendMails();
  else getFacebookFriends();
  return true;
}

// An upload goes through the manager's loadSaveFile and a download through its saveSaveFile. Keep
// that pairing in mind when changing either, and note that an empty name stops before the manager.
void kinnetViewController::uploadSaveFile(const std::string& name) {
  if (name.empty()) {
    host::Log("social: the page asked to upload the save file, but none is named; nothing sent");
    return;
  }
  KinnetManager::Shared()->loadSaveFile(name.c_str());
}

void kinnetViewController::downloadSaveFile(const std::string& name) {
  if (name.empty()) {
    host::Log("social: the page asked to download the save file, but none is named; nothing asked");
    return;
  }
  KinnetManager::Shared()->saveSaveFile(name.c_str());
}

// The session screen is created once and shared by login, logout, status posts and friend search.
// Each entry point therefore sets all four task flags, or the previous task's choice would still
// steer the replies.
void kinnetViewController::EnsureFaceBook() {
  if (!m_faceBook) m_faceBook = std::make_unique<FaceBookSessionViewController>();
}

// Starts a login or a logout. The flags are read later, when the session's replies arrive in
// FaceBookSessionViewController::RequestDidLoad, so they must be in place before those replies
// come.
void kinnetViewController::facebookLogin(bool login) {
  EnsureFaceBook();
  m_browserHaveActivity = false;
  FaceBookSessionViewController& fb = *m_faceBook;
  fb.m_bSearchFriends = false;
  fb.m_bSetStatus = false;
  fb.m_bLogin = login;
  fb.m_bLogout = !login;
  // With no session to resume there is nothing to sign out of, so the logout page is opened
  // directly. With one, SessionDidLogout opens the same page once the service has signed the user
  // out.
  if (!fb.resume() && fb.m_bLogout) {
    urlAddressKinnet = m_settings.base + "/kinnet/account/facebook-logout/after=" + "yes";
    m_nTransition = 0;
    m_nPagesToRemove = 1;
    gotoUrlAddress(false);
    return;
  }
  if (login) {
    // A login page may carry a status text as well. It is then posted after the login, because
    // RequestDidLoad handles the login and the status in one pass.
    const std::string status = ValueOfTop("strFacebookLoginStatus");
    if (!status.empty()) {
      fb.m_bSetStatus = true;
      fb.setStatusString(status);
    }
  }
  m_subVC->AddSubview(fb.view());
  fb.initView();
}

// Posts a status for the user. When the session resumes, the login callback leads to the post;
// otherwise initView opens the login dialog first.
void kinnetViewController::setFaceBookStatus(const std::string& text) {
  EnsureFaceBook();
  m_browserHaveActivity = false;
  FaceBookSessionViewController& fb = *m_faceBook;
  fb.m_bSearchFriends = false;
  fb.m_bSetStatus = true;
  fb.setStatusString(text);
  fb.m_bLogin = false;
  fb.m_bLogout = false;
  fb.resume();
  m_subVC->AddSubview(fb.view());
  fb.initView();
}

// Starts the friend search. Its result comes back through FriendsComplete, which calls
// sendForSearchFacebookData.
void kinnetViewController::getFacebookFriends() {
  EnsureFaceBook();
  FaceBookSessionViewController& fb = *m_faceBook;
  fb.resume();
  m_browserHaveActivity = false;
  fb.m_bSearchFriends = true;
  fb.m_bSetStatus = fb.m_bLogin = fb.m_bLogout = false;
  m_subVC->AddSubview(fb.view());
  fb.initView();
}

// Posts through the top web view, so the page there receives the reply. Without a top view the
// post is dropped silently.
void kinnetViewController::PostToTop(const std::string& path, const std::string& body) {
  if (WebView* top = TopWebView()) top->PostForm(m_settings.base + path, body);
}

void kinnetViewController::sendForSearchFacebookData(const std::vector<FaceBookUsersFields>& friends) {
  std::string body;
  // Each pair brings its own leading '&', so two friends give "&id[]=1&id[]=2" and no separator
  // logic is needed. An empty list still posts, with an empty body.
  for (const auto& f : friends) body += "&id[]=" + ArcnetPercentEncode(f.uid);
  PostToTop("/kinnet/friends/search-friends", body);
}

// Hands the contacts to use, asking the user once. The answer is kept as a single character in a
// file: '1' calls use at once with the contacts, '0' at once with an empty list, and a missing
// file or other content asks. After a question, use runs later, from the alert's callback, so
// callers must not rely on it having run on return.
void kinnetViewController::WithAddressBook(std::function<void(std::vector<kinnet::AddressBookPerson>)> use) {
  const std::string answerFile = host::DocumentsDirPath() + "/contacts-access";
  std::string answer;
  if (std::FILE* f = std::fopen(answerFile.c_str(), "rb")) {
    char c = 0;
    if (std::fread(&c, 1, 1, f) == 1) answer = c;
    std::fclose(f);
  }
  if (answer == "1") return use(kinnet::ReadAddressBook(m_addressBookPath));
  if (answer == "0") return use({});
  Alert::Show("", std::string("\"") + kinnet::KinnetText(kinnet::kTextServiceName, m_language) +
                      "\" would like to read your contacts to find your friends and invite them.",
              {"Don't Allow", kinnet::KinnetText(kinnet::kTextOk, m_language)}, [this, answerFile, use](int index) {
                // The index follows the button order above: 0 is "Don't Allow", 1 is OK.
                const bool allowed = index == 1;
                if (std::FILE* f = std::fopen(answerFile.c_str(), "wb")) {
                  std::fputc(allowed ? '1' : '0', f);
                  std::fclose(f);
                }
                // The answer is saved first, so it counts next time even if the user has left the
                // client before answering. The waiting task is then abandoned.
                if (!m_isInKinnet) return;
                use(allowed ? kinnet::ReadAddressBook(m_addressBookPath) : std::vector<kinnet::AddressBookPerson>());
              });
}

void kinnetViewController::sendMails() {
  WithAddressBook([this](std::vector<kinnet::AddressBookPerson> people) {
    std::string body;
    for (const auto& person : people)
      if (!person.emails.empty()) body += "&mail[]=" + ArcnetPercentEncode(person.emails.front());
    PostToTop("/kinnet/friends/search-friends", body);
  });
}

// Shows the fetched friends whose ids are in m_IdsFromFBFriends. The outer loop runs over the
// friends, so their order is kept, and the break adds a friend once even if its id is listed
// twice.
void kinnetViewController::viewFacebookFriends() {
  std::vector<FaceBookUsersFields> list = m_faceBook ? m_faceBook->facebookFriends : std::vector<FaceBookUsersFields>();
  std::vector<FaceBookUsersFields> shown;
  for (const auto& f : list)
    for (const auto& id : m_IdsFromFBFriends)
      if (f.uid == id) {
        shown.push_back(f);
        break;
      }
  m_friendsTable = std::make_unique<FaceBookFriendsTableViewController>();
  m_friendsTable->setListOfItems(shown);
  m_view->AddSubview(m_friendsTable->view());
}

// Unlike PostToTop, this leaves the page alone and needs no web view. The reply is discarded, so a
// failure goes unnoticed here.
void kinnetViewController::SendBackgroundPost(const std::string& path, const std::string& body) {
  PostAndForget(m_settings.base + path, body);
}

void kinnetViewController::sendForSaveFacebookData(const std::string& id, const std::string& name) {
  SendBackgroundPost("/kinnet/friends/save-facebook-data", "&id=" + ArcnetPercentEncode(id) + "&name=" + ArcnetPercentEncode(name));
}

void kinnetViewController::sendForSaveFacebookDataFromAutoLogin(const std::string& id, const std::string& name) {
  SendBackgroundPost("/kinnet/account/facebook-login", "&id=" + ArcnetPercentEncode(id) + "&name=" + ArcnetPercentEncode(name));
}

// Opens the login page with the account in the path. Spaces become underscores before the
// encoding, so "Ann Lee" is sent as "Ann_Lee" rather than "Ann%20Lee".
void kinnetViewController::gotoUrlForSaveFacebookData(const std::string& id, const std::string& name) {
  std::string shown = name;
  for (char& c : shown)
    if (c == ' ') c = '_';
  m_nTransition = 0;
  if (WebView* top = TopWebView())
    top->LoadUrl(m_settings.base + "/kinnet/account/facebook-login/id/" + ArcnetPercentEncode(id) + "/name/" +
                 ArcnetPercentEncode(shown));
}

// The first argument is ignored. The address and game id are set before reinit, so the screen is
// rebuilt with the current values when it is reused.
void kinnetViewController::sendMail(bool, const std::string& gameId, const std::string& url) {
  if (!m_sendMail) m_sendMail = std::make_unique<SendMailViewController>();
  m_subVC->AddSubview(m_sendMail->view());
  m_sendMail->setUrlView(url);
  m_sendMail->setGameId(gameId);
  m_sendMail->reinit();
  m_browserHaveActivity = false;
  Transition(3, "sendmail", m_sendMail->view());
}

// Besides creating the screen on first use, this shows it and starts the transition, so call it
// once per message and before touching m_sms.
void kinnetViewController::EnsureSms() {
  if (!m_sms) m_sms = std::make_unique<SendSmsViewController>();
  m_subVC->AddSubview(m_sms->view());
  Transition(3, "sendsms", m_sms->view());
}

void kinnetViewController::sendNewMessage() {
  EnsureSms();
  m_sms->setAllowAddRecipients(true);
  m_sms->initArrays();
}

void kinnetViewController::sendNewMessageToFriend(const std::string& userId, const std::string& userName) {
  EnsureSms();
  m_sms->setAllowAddRecipients(false);
  // The recipient is added after initArrays, and to both arrays, so that a name and its user id
  // share an index.
  m_sms->initArrays();
  m_sms->recipientsNamesArray.push_back(userName);
  m_sms->recipientsUsersIdArray.push_back(userId);
  m_sms->addTextFieldWithString(userName);
  m_sms->refreshRecipientsList();
}

// Fills the shared sheet from script variables of the top page. The sheet is also used by
// recommendGame, so both mode flags are set each time: exactly one of them is true.
void kinnetViewController::friendInteract() {
  if (!m_interact) m_interact = std::make_unique<InteractViewController>();
  m_subVC->AddSubview(m_interact->view());
  InteractViewController& sheet = *m_interact;
  sheet.userIdString = ValueOfTop("iUserId");
  sheet.userNameString = ValueOfTop("sUserName");
  sheet.bRecommendGame = false;
  sheet.bInteractFriend = true;
  sheet.bIsFriend = IsOne(ValueOfTop("bIsFriend"));
  sheet.bShowRate = IsOne(ValueOfTop("bShowEvaluate"));
  sheet.bShowAddFriend = IsOne(ValueOfTop("bShowAdd"));
  sheet.showActionSheet();
}

void kinnetViewController::recommendGame() {
  if (!m_interact) m_interact = std::make_unique<InteractViewController>();
  m_subVC->AddSubview(m_interact->view());
  InteractViewController& sheet = *m_interact;
  sheet.iGameid = ValueOfTop("iGameId");
  sheet.sGameName = ValueOfTop("sGameName");
  sheet.sMessage = ValueOfTop("sMessage");
  sheet.bRecommendGame = true;
  sheet.bInteractFriend = false;
  sheet.showActionSheet();
}
