// `kinnetViewController`: the social client on screen. The client is a web application shown in
// a window of its own (portrait, 320 x 480 points) over the game: native chrome (a header with a
// title, back, close and one page-dependent action button; four tabs, three with count badges)
// around a stack of web views. Pages ask for native actions by navigating to signal addresses,
// which the request filter refuses as loads, and publish JavaScript globals that the client reads
// after each load. The game thread skips its frames while the client is up (IsInKinnet).
//
// Everything but NotifyTrophy, startAlert, reloadPage and IsInKinnet runs on the main thread.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/ui/Views.h"
#include "online/kinnet/AddressBook.h"
#include "online/kinnet/KinnetSettings.h"

namespace host {
class Window;
class AppObject;
}  // namespace host

class BadgeNumber;
class ChooseAvatarViewController;
class FaceBookSessionViewController;
class FaceBookFriendsTableViewController;
class InteractViewController;
class SendMailViewController;
class SendSmsViewController;
struct FaceBookUsersFields;

// The address the next gotoUrlAddress opens (set by the controller and the native screens).
extern std::string urlAddressKinnet;

class kinnetViewController : public host::ui::WebViewDelegate {
 public:
  static kinnetViewController* sharedSingleton();

  // Opening (startKINNET:::, ::::, :::::) and closing.
  void StartKINNET(int language, host::Window* parent, host::AppObject* application);
  void StartKINNET(int language, host::Window* parent, host::AppObject* application, const std::string& deviceToken,
                   bool accountCreation = false);
  void quitKINNET();
  // From the client's opening until it closes. Any thread.
  bool IsInKinnet() const { return m_isInKinnet.load(); }
  // An unlocked trophy (game thread): recorded by the client's state, open or not.
  void NotifyTrophy(int trophy);
  bool ReadUserInfo(char* name, int nameSize, char* password, int passwordSize);
  bool SaveUserInfo(bool rememberMe, const char* name, const char* password);

  // Tabs and header.
  void footerActionMethod(host::ui::Button* sender);
  void resetButtonsImage(int tab);
  void openLink(host::ui::Button* sender);

  // Activity indicator.
  void startActivityTimer();
  void stopActivityTimer();
  bool browser_haveActivity() const { return m_browserHaveActivity; }
  void setBrowser_haveActivity(bool on) { m_browserHaveActivity = on; }

  // Alerts: startAlert from any thread; showAlert on the main thread.
  void startAlert(const std::string& message);
  void showAlert(const std::string& message);

  // Pages.
  void gotoUrlAddress(bool clearStack);
  void goBack();
  void reloadPage();
  void reloadCurrentWebView();
  void setNTransition(int n) { m_nTransition = n; }
  void setNPagesToRemove(int n) { m_nPagesToRemove = n; }
  int nTransition() const { return m_nTransition; }
  int nPagesToRemove() const { return m_nPagesToRemove; }

  // Web-view delegate of the top page.
  bool ShouldStartLoad(host::ui::WebView* view, const host::ui::WebRequest& request) override;
  void DidStartLoad(host::ui::WebView* view) override;
  void DidFinishLoad(host::ui::WebView* view) override;
  void DidFailLoad(host::ui::WebView* view, const std::string& error) override;

  // Bridges to the native screens.
  void facebookLogin(bool login);
  void setFaceBookStatus(const std::string& text);
  void getFacebookFriends();
  void sendForSearchFacebookData(const std::vector<FaceBookUsersFields>& friends);
  void viewFacebookFriends();
  void sendForSaveFacebookData(const std::string& id, const std::string& name);
  void sendForSaveFacebookDataFromAutoLogin(const std::string& id, const std::string& name);
  void gotoUrlForSaveFacebookData(const std::string& id, const std::string& name);
  void sendMails();
  void sendMail(bool unused, const std::string& gameId, const std::string& url);
  void sendNewMessage();
  void sendNewMessageToFriend(const std::string& userId, const std::string& userName);
  void friendInteract();
  void recommendGame();
  void uploadSaveFile(const std::string& name);
  void downloadSaveFile(const std::string& name);

  // The client's pictures: "KINNET_RES/<name>" in the bundle, else <name> in Documents (an
  // absolute name is taken as it is). Null when neither can be read.
  static host::ui::ImageRef loadImageFromRes(const std::string& name);
  static bool isFW3() { return true; }

  // Where store links go (the desktop's opener; the shell installs it).
  void SetLinkOpener(std::function<void(const std::string&)> opener) { m_linkOpener = std::move(opener); }
  // The address book for the mail invitations and searches (a vCard file).
  void SetAddressBookPath(const std::string& path) { m_addressBookPath = path; }
  const std::string& AddressBookPath() const { return m_addressBookPath; }
  // Reads the address book for `use`, asking the user first (once: the answer is kept in
  // Documents' "contacts-access"); a refusal gives no people.
  void WithAddressBook(std::function<void(std::vector<kinnet::AddressBookPerson> people)> use);

  // Read by the native screens, the shell and tests.
  const kinnet::WebSettings& Settings() const { return m_settings; }
  host::ui::Window* window() const { return m_window.get(); }
  host::ui::View* view() const { return m_view.get(); }
  host::ui::View* subView() const { return m_subVC.get(); }
  host::ui::WebView* TopWebView() const { return webViews.empty() ? nullptr : webViews.back().get(); }
  const std::vector<std::unique_ptr<host::ui::WebView>>& WebViews() const { return webViews; }
  const std::vector<std::string>& WebPagesTitles() const { return webPagesTitles; }
  int CurrentPage() const { return nCurrentPage; }
  int Language() const { return m_language; }
  const std::string& UserName() const { return mUsername; }
  bool Autologin() const { return bAutologin; }
  const std::vector<std::string>& IdsFromFBFriends() const { return m_IdsFromFBFriends; }
  host::ui::Label* TitleLabel() const { return m_titleLabel; }
  host::ui::ImageView* BlankView() const { return blankView.get(); }
  host::ui::ActivityIndicator* Indicator() const { return activityIndicator.get(); }
  BadgeNumber* Badge(int tab) const;
  host::ui::Button* TabButton(int tab) const;
  // The header's named parts ("close", "back", "edit", "add-friends", "new-message", "info",
  // "interact", "recommend", "social-friends"), or null.
  host::ui::View* HeaderPart(const std::string& name) const;
  // The native screens built in this opening.
  ChooseAvatarViewController* avatarViewController() const { return m_avatar.get(); }
  FaceBookSessionViewController* faceBookViewController() const { return m_faceBook.get(); }
  FaceBookFriendsTableViewController* facebookFriendsTableView() const { return m_friendsTable.get(); }
  InteractViewController* interactViewController() const { return m_interact.get(); }
  SendMailViewController* sendMailViewController() const { return m_sendMail.get(); }
  SendSmsViewController* smsController() const { return m_sms.get(); }
  host::ui::WebView* FakeWebView() const { return m_fakeWebView.get(); }

  // The first page's address for an opening (the login link filled in).
  std::string FirstPageAddress(bool accountCreation);
  // The address with its "DATA_DATA" replaced by this opening's encrypted login data.
  std::string FillLoginData(const std::string& address);
  // The last page transition: its direction (0 none, 1 from the right, 2 from the left, 3 from
  // the top, 4 from the bottom) and animation key; -1 before any.
  int LastTransition() const { return m_lastTransition; }
  const std::string& LastTransitionKey() const { return m_lastTransitionKey; }
  // Slides what the client shows now in over what it showed before, from a side (1 from the
  // right, 2 from the left, 3 from the top, 4 from the bottom; 0 none), 0.3 s: the pages and
  // header, or the given view (a screen moving in over them).
  void Transition(int direction, const char* key, host::ui::View* layer = nullptr,
                  host::ui::SlideTiming timing = host::ui::SlideTiming::kEaseInOut);

 private:
  kinnetViewController();
  ~kinnetViewController() override;
  void BuildViews();
  void releaseAllObjectsFromSuperview();
  void startActivityNotificationMethod();
  void showHTTPErrorConnection();
  void showHTTPNotConnected();
  void RestartConnectionTimer();
  void CancelTimer(int* id);
  // Header action buttons.
  void RemoveActionButtons(bool closeToo);
  void ShowActionButtons(const std::string& sButton);
  void PutOnHeader(host::ui::View* part);
  // The back button and its label with the title of the page below, or hidden (null).
  void ShowBackButton(const std::string* title);
  void ShowNoConnectionAlert();
  bool IsFriendSearchPage(const std::string& url) const;
  // The origin a page speaks for: its own once shown; before that its opener's, for the address
  // it was asked to load (a request of another address speaks for nobody).
  std::string PageOrigin(host::ui::WebView* view, const std::string& request = std::string()) const;
  bool FromBase(host::ui::WebView* view, const std::string& request = std::string()) const;
  // Signal addresses: true when the request was a signal and is refused.
  bool HandleSignal(host::ui::WebView* view, const std::string& url, bool* goOn);
  bool HandleLinkSignal(host::ui::WebView* view, const std::string& url);
  std::unique_ptr<host::ui::WebView> MakePage(const host::ui::Rect& frame, const std::string& openerOrigin);
  void Retire(std::unique_ptr<host::ui::View> view);
  void PostToTop(const std::string& path, const std::string& body);
  void SendBackgroundPost(const std::string& path, const std::string& body);
  void ReadPageValues(host::ui::WebView* view);
  host::ui::Button* MakeButton(const host::ui::Rect& frame, const char* normal, const char* highlighted,
                               std::function<void(host::ui::Button*)> action, const char* name);
  host::ui::Label* MakeLabel(const host::ui::Rect& frame, const std::string& text, float size,
                             const host::ui::Color& color, const char* name);
  std::string ValueOfTop(const std::string& expression);
  void EnsureFaceBook();
  void EnsureSms();

  std::atomic<bool> m_isInKinnet{false};
  int m_language = 0;
  kinnet::WebSettings m_settings;
  host::AppObject* m_application = nullptr;
  int orientationBefore = 1;
  std::string deviceToken;
  std::string mUsername;
  std::string mPassword;
  std::string saveFileName;
  bool bAutologin = false;
  std::function<void(const std::string&)> m_linkOpener;
  std::string m_addressBookPath;

  // Views (rebuilt at each opening). Owned here; the tree only refers to them.
  std::unique_ptr<host::ui::Window> m_window;
  std::unique_ptr<host::ui::View> m_view;
  std::unique_ptr<host::ui::View> m_subVC;
  std::unique_ptr<host::ui::View> m_contentView;
  std::vector<std::unique_ptr<host::ui::View>> m_owned;
  host::ui::ImageView* m_headerGrayBarView = nullptr;
  host::ui::ImageView* m_headerView = nullptr;
  host::ui::Label* m_titleLabel = nullptr;
  host::ui::Button* m_backButton = nullptr;
  host::ui::Label* back_button_label = nullptr;
  host::ui::Button* m_closeButton = nullptr;
  bool showCloseButton = false;
  host::ui::Button* m_EditButton = nullptr;
  host::ui::Label* m_EditLabel = nullptr;
  host::ui::Button* m_AddFriends = nullptr;
  host::ui::Button* m_NewMessage = nullptr;
  host::ui::Button* m_infoButton = nullptr;
  host::ui::Button* m_interactFriendButton = nullptr;
  host::ui::Button* m_recommendGameButton = nullptr;
  host::ui::Button* m_facebookFriendsButton = nullptr;
  host::ui::Label* m_facebookFriendsLabel = nullptr;
  host::ui::ImageView* m_footerView = nullptr;
  host::ui::Button* m_tabButtons[4] = {};
  host::ui::ImageView* m_tabIcons[4] = {};
  host::ui::Label* m_tabLabels[4] = {};
  host::ui::ImageView* selectedImage = nullptr;
  host::ui::ImageView* unselectedImage[4] = {};
  BadgeNumber* m_badges[4] = {};
  int nCurrentPage = 0;

  std::vector<std::unique_ptr<host::ui::WebView>> webViews;
  std::map<const host::ui::WebView*, std::string> m_openerOrigin;
  std::vector<std::string> webPagesTitles;
  std::unique_ptr<host::ui::ImageView> blankView;
  int m_nTransition = 1;
  int m_lastTransition = -1;
  std::string m_lastTransitionKey;
  int m_nPagesToRemove = 0;
  bool bNoBackground = false;
  std::unique_ptr<host::ui::WebView> m_fakeWebView;
  std::vector<std::unique_ptr<host::ui::View>> m_retired;

  std::unique_ptr<host::ui::ActivityIndicator> activityIndicator;
  bool m_browserHaveActivity = false;
  int activityNotificationTimer = 0;
  int kinnet_timer = 0;
  int connectionTimer = 0;
  bool connection_was_ok = false;
  bool isStillConnected = true;

  std::unique_ptr<ChooseAvatarViewController> m_avatar;
  std::unique_ptr<FaceBookSessionViewController> m_faceBook;
  std::unique_ptr<FaceBookFriendsTableViewController> m_friendsTable;
  std::unique_ptr<InteractViewController> m_interact;
  std::unique_ptr<SendMailViewController> m_sendMail;
  std::unique_ptr<SendSmsViewController> m_sms;
  std::vector<std::string> m_IdsFromFBFriends;
};
