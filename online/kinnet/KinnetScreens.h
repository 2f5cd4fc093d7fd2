// The social client's native screens, opened by page signals and header buttons over the pages:
// the avatar chooser, the social-login screen and its friends table, the interaction sheet, the
// mail invitation composer and the friend message composer. Each is a view the controller puts
// on its own view and that takes itself off when done.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/net/AsyncHttp.h"
#include "host/social/SocialLogin.h"
#include "host/ui/Views.h"
#include "online/kinnet/AddressBook.h"
#include "online/kinnet/KinnetTable.h"


// One friend of the social network.
struct FaceBookUsersFields {
  std::string uid;
  std::string urlToPicture;
  host::ui::ImageRef pictureImage;
  std::string name;
  std::string email;
};

class KinnetScreen {
 public:
  explicit KinnetScreen(const char* name, const host::ui::Rect& frame = host::ui::Rect{0, 0, 320, 480});
  virtual ~KinnetScreen();
  KinnetScreen(const KinnetScreen&) = delete;
  KinnetScreen& operator=(const KinnetScreen&) = delete;
  host::ui::View* view() { return &m_view; }
  // Takes the screen off the client's view.
  void Dismiss() { m_view.RemoveFromSuperview(); }
  bool IsShown() const { return m_view.Superview() != nullptr; }

 protected:
  host::ui::View m_view;
};

class ChooseAvatarViewController : public KinnetScreen {
 public:
  ChooseAvatarViewController();
  bool makePhoto = false;
  // Starts choosing a picture file over the window (there is no camera: a camera photo gets the
  // no-camera alert); false when nothing was shown.
  bool startPhotoLibraryPiker(host::ui::Window* parent, bool doPhoto);
  // The chooser's answer: a picture file, or "" when the user cancelled.
  void didFinishPicking(const std::string& path);
  // The last chosen picture, 64 x 64.
  const host::ui::ImageRef& myImage() const { return m_image; }
  // The picture stretched to exactly width x height (bilinear; the aspect ratio is not kept).
  static host::ui::ImageRef ResizeImage(const host::ui::Image& image, int width, int height);
  // PNG bytes of a picture; empty when it cannot be encoded.
  static std::vector<uint8_t> UIImageToPNGBuffer(const host::ui::Image& image);

 private:
  host::ui::ImageRef m_image;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The social-login screen: drives the sign-in, sign-out, status and friend-search flows through
// the social-login client, whose dialogs are all the user sees of it.
class FaceBookSessionViewController : public KinnetScreen,
                                      public host::social::SessionDelegate,
                                      public host::social::RequestDelegate,
                                      public host::social::DialogDelegate {
 public:
  FaceBookSessionViewController();
  ~FaceBookSessionViewController() override;
  bool m_bIsLoggedIn = false;
  bool m_bSearchFriends = false;
  bool m_bSetStatus = false;
  bool m_bLogin = false;
  bool m_bLogout = false;
  std::string userName;
  std::string statusString;
  std::vector<FaceBookUsersFields> facebookFriends;
  void setStatusString(const std::string& text) { statusString = text; }
  // Restores a stored sign-in of the social network (its login event comes at once); false
  // when there is none.
  bool resume();
  void initView();
  host::social::Session* session() const { return _session.get(); }

  // The flows' calls.
  void askForStatusPermission();
  void askPermission();
  void setStatus();
  void getFriendsIds();
  void getFriendsInfo();

  // The client's reports.
  void SessionDidLogin(host::social::Session* session, long long uid) override;
  void SessionDidNotLogin(host::social::Session* session) override;
  void SessionDidLogout(host::social::Session* session) override;
  void RequestDidLoad(const host::social::MethodCall& call, const std::vector<host::social::Row>& rows) override;
  void RequestDidFail(const host::social::MethodCall& call, int code, const std::string& message) override;
  void DialogDidSucceed() override;
  void DialogDidNotComplete() override;
  void DialogDidFail(const std::string& error) override;

  // The service's address, key and secret as the settings give them.
  static host::social::Config ServiceConfig();

 private:
  void startActivityIndicator();
  void stopActivityIndicator();
  void FriendsComplete();
  std::unique_ptr<host::social::Session> _session;
  std::unique_ptr<host::AsyncHttp> m_pictures;
  int m_picturesPending = 0;
  int m_statusRetries = 0;
  bool m_permissionOpen = false;
  bool m_retryAfterPermission = false;
};

// A list screen: a search bar over a table of items in 27 letter sections, whose search first
// dims the list and then filters it (the social friends list and the contact picker).
class KinnetListScreen : public KinnetScreen {
 public:
  using KinnetScreen::KinnetScreen;
  ~KinnetListScreen() override;
  const std::vector<std::vector<int>>& listOfItemsBySections() const { return m_sections; }
  const std::vector<int>& tableData() const { return m_tableData; }
  bool searching() const { return m_searching; }
  bool letUserSelectRow() const { return m_letUserSelectRow; }
  kinnet::KinnetTable* table() const { return m_table.get(); }
  // The search bar's events.
  void searchBarTextDidBeginEditing();
  void searchBarTextDidChange(const std::string& text);
  void searchBarTextDidEndEditing();
  void searchBarCancelButtonClicked();

 protected:
  virtual size_t ItemCount() const = 0;
  virtual bool MatchesSearch(size_t item, const std::string& text) const = 0;
  virtual kinnet::KinnetTable::Row RowOf(size_t item) const = 0;
  // Sorts the items into the sections by their names, lists them all, and shows the table
  // (made on first use) in browsing state.
  void ShowItems(const std::function<std::string(size_t item)>& nameOf, const host::ui::Rect& searchFrame,
                 const host::ui::Rect& tableFrame, float rowHeight, float imageSize);
  void ReloadTable();
  void ListAll();
  void DimTable();

  std::vector<std::vector<int>> m_sections;
  std::vector<int> m_tableData;
  std::vector<std::string> m_alphabet;
  bool m_searching = false;
  bool m_letUserSelectRow = true;
  std::unique_ptr<kinnet::KinnetTable> m_table;
};

// The social friends the web application did not know yet: a list with a letter index and a
// search bar under a navigation bar with "Back".
class FaceBookFriendsTableViewController : public KinnetListScreen {
 public:
  FaceBookFriendsTableViewController();
  ~FaceBookFriendsTableViewController() override;
  // The list (sorted by name) before the view is shown; builds the sections and the views.
  void setListOfItems(const std::vector<FaceBookUsersFields>& items);
  const std::vector<FaceBookUsersFields>& listOfItems() const { return m_items; }
  void goBack();

 private:
  size_t ItemCount() const override { return m_items.size(); }
  bool MatchesSearch(size_t item, const std::string& text) const override;
  kinnet::KinnetTable::Row RowOf(size_t item) const override;
  std::vector<FaceBookUsersFields> m_items;
  std::vector<std::unique_ptr<host::ui::View>> m_parts;
};

class InteractViewController : public KinnetScreen {
 public:
  InteractViewController();
  std::string userIdString;
  std::string userNameString;
  std::string iGameid;
  std::string sGameName;
  std::string sMessage;
  bool bRecommendGame = false;
  bool bInteractFriend = false;
  bool bIsFriend = false;
  bool bShowRate = false;
  bool bShowAddFriend = false;
  // Shows the menu for the member or the game (nothing when neither flag is set).
  void showActionSheet();
  // A button of the menu (numbered from 0, "Cancel" last) or of its alerts, as the user picks it.
  void actionSheetClickedButtonAtIndex(int index);
  void alertViewClickedButtonAtIndex(int buttonCount, int index);
  // The buttons of the menu showActionSheet builds, and its title.
  std::vector<std::string> SheetButtons() const;
  std::string SheetTitle() const;

 private:
  void OpenPage(const std::string& path);
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The address-book contact picker: the people it is given in 27 letter sections with an index,
// a search bar that first dims the list and then filters it, and ticks on the chosen people.
class TableViewController : public KinnetListScreen {
 public:
  TableViewController();
  ~TableViewController() override;
  // The people to show, in the caller's order; builds the sections and the views.
  void setListOfItems(std::vector<kinnet::AddressBookPerson> people);
  const std::vector<kinnet::AddressBookPerson>& listOfItems() const { return m_items; }
  // Indexes into listOfItems, in the order ticked.
  const std::vector<int>& selectedItems() const { return m_selected; }
  host::ui::TextField* mySearchBar() const;
  // A row as the user selects it (toggles its person).
  void didSelectRow(int section, int row);

 private:
  size_t ItemCount() const override { return m_items.size(); }
  bool MatchesSearch(size_t item, const std::string& text) const override;
  kinnet::KinnetTable::Row RowOf(size_t item) const override;
  int PersonAt(int section, int row) const;
  std::vector<kinnet::AddressBookPerson> m_items;
  std::vector<int> m_selected;
};

// The recipients row of the composers: chips in rows under " To: ", with the add controls.
struct RecipientsRow {
  host::ui::ScrollView* area = nullptr;
  host::ui::Button* addButton = nullptr;
  host::ui::Button* touchArea = nullptr;
  std::vector<std::unique_ptr<host::ui::TextField>> chips;
  int cursorX = 40;
  int cursorY = 6;
};

// The mail invitation composer: the invitation page as a preview, its subject, and recipients
// from the address book or typed; "Send" posts their addresses and names to the page.
class SendMailViewController : public KinnetScreen, public host::ui::WebViewDelegate {
 public:
  SendMailViewController();
  ~SendMailViewController() override;
  void setUrlView(const std::string& url) { m_url = url; }
  void setGameId(const std::string& id) { m_gameId = id; }
  const std::string& UrlView() const { return m_url; }
  const std::string& GameId() const { return m_gameId; }
  // The invitation page's address: the template with the game id (encoded) for its "%@".
  std::string PageAddress() const;
  void reinit();
  // A tap on the recipients area: true when a typing field was opened.
  bool startAddMail();
  // The bar's buttons and the contact-add control.
  void cancelSendMail();
  void doneSendMail();
  void openAddressBook();
  void doneSelectMail();
  void cancelSelectMail();
  // Touching a chip takes its recipient away.
  void removeRecipient(int index);

  const std::vector<kinnet::AddressBookPerson>& recipientsNamesArray() const { return m_recipients; }
  const RecipientsRow& recipients() const { return m_row; }
  host::ui::TextField* textFieldForEdit() const { return m_typing.get(); }
  bool IsTyping() const { return m_typing && m_typing->Superview(); }
  host::ui::Label* subjectLabel() const { return m_subject; }
  host::ui::WebView* myWebView() const { return m_preview.get(); }
  host::ui::Label* barTitle() const { return m_barTitle; }
  TableViewController* mailController() const { return m_picker.get(); }
  // The request "Send" started last (its address and body), empty before.
  const std::string& SentUrl() const { return m_sentUrl; }
  const std::string& SentBody() const { return m_sentBody; }

  void DidStartLoad(host::ui::WebView* view) override;
  void DidFinishLoad(host::ui::WebView* view) override;

 private:
  void Build();
  void Layout();
  void AddChip(const std::string& text);
  void EndTyping(bool keepText);
  void ShowPicker(std::vector<kinnet::AddressBookPerson> people);
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  void ShowBar(bool choosing);
  std::string m_url;
  std::string m_gameId;
  std::vector<std::unique_ptr<host::ui::View>> m_parts;
  host::ui::Label* m_barTitle = nullptr;
  host::ui::Button* m_left = nullptr;
  host::ui::Button* m_right = nullptr;
  host::ui::Label* m_subject = nullptr;
  std::unique_ptr<host::ui::WebView> m_preview;
  RecipientsRow m_row;
  std::unique_ptr<host::ui::TextField> m_typing;
  bool m_ending = false;
  bool m_choosing = false;
  std::vector<kinnet::AddressBookPerson> m_recipients;
  std::unique_ptr<TableViewController> m_picker;
  std::unique_ptr<host::AsyncHttp> m_http;
  std::string m_sentUrl;
  std::string m_sentBody;
  std::string receivedData;
};

// The friend message composer: recipients chosen on the web application's friend list (or one
// preset), a message that grows to six lines, and "Send", which posts the ids and the text.
class SendSmsViewController : public KinnetScreen, public host::ui::WebViewDelegate {
 public:
  SendSmsViewController();
  ~SendSmsViewController() override;
  std::vector<std::string> recipientsNamesArray;
  std::vector<std::string> recipientsUsersIdArray;
  void setAllowAddRecipients(bool on) { m_allowAdd = on; }
  bool AllowAddRecipients() const { return m_allowAdd; }
  void initArrays();
  void addTextFieldWithString(const std::string& name);
  void refreshRecipientsList();
  // The add controls: the friend list over the screen.
  void openFriendList();
  void closeFriendList();
  void sendMessage();
  void cancel();
  void removeRecipient(int index);
  // After each change of the message.
  void textViewDidChange();

  host::ui::TextField* smsContentView() const { return m_message; }
  host::ui::View* backgroundView() const { return m_panel; }
  const RecipientsRow& recipients() const { return m_row; }
  host::ui::WebView* myWebView() const { return m_list.get(); }
  host::ui::Button* closeButton() const { return m_close; }
  int lineHeight() const { return m_lineHeight; }
  // The message scrolls inside its view (seven lines or more).
  bool MessageScrolls() const { return m_messageScrolls; }
  const std::string& SentBody() const { return m_sentBody; }

  bool ShouldStartLoad(host::ui::WebView* view, const host::ui::WebRequest& request) override;
  void DidFinishLoad(host::ui::WebView* view) override;

 private:
  void Build();
  bool m_allowAdd = true;
  std::vector<std::unique_ptr<host::ui::View>> m_parts;
  host::ui::TextField* m_message = nullptr;
  host::ui::View* m_panel = nullptr;
  host::ui::Button* m_close = nullptr;
  std::unique_ptr<host::ui::WebView> m_list;
  RecipientsRow m_row;
  int m_lineHeight = 20;
  bool m_messageScrolls = false;
  std::unique_ptr<host::AsyncHttp> m_http;
  std::string m_sentBody;
  std::string receivedData;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
