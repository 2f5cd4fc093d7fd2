// The social-login flows against a loopback social-login service: signing in through the login
// dialog (and cancelling it), the permission retry of a status post, the friend search with its
// pictures, the friends list's sections, index and search, and signing out.
#include <gtest/gtest.h>

#include <fstream>

#include "ClientFixture.h"
#include "host/Keychain.h"
#include "host/Surface.h"
#include "host/social/SocialLogin.h"
#include "online/kinnet/KinnetScreens.h"
#include "online/kinnet/KinnetSettings.h"
#include "online/kinnet/KinnetTable.h"

namespace ss_test {
namespace {

using host::social::Row;

// The service: remembers the calls, answers each method from a table, checks every signature.
class SocialLoginTest : public ClientFixture {
 protected:
  // The service listens on a port the system picks, so its address can be put into the settings
  // only after the server is up. The settings are written here, before a test opens the client
  // through OpenOnPage.
  void SetUp() override {
    ClientFixture::SetUp();
    ASSERT_TRUE(m_server.IsListening());
    m_service = "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/social";
    WriteKinnetOconf(KinnetOconf() + "KinnetURL: " + kBase + "/\nSocialLoginURL: " + m_service + "\n");
    // One handler serves the three paths; Answer tells them apart by the recorded path.
    for (const char* path : {"/social/login", "/social/method", "/social/logout"})
      m_server.Route(path, LoopbackServer::Handler([this](const RecordedRequest& r) { return Answer(r); }));
    // Setting bytes 0 and 3 of every four gives opaque red pixels. The file is written and read
    // back so that the service sends a real PNG, whose width of 16 the friend search test checks
    // after decoding.
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 255, rgba[i + 3] = 255;
    ASSERT_TRUE(host::WritePng(m_documents + "/face.png", 16, 16, rgba));
    std::ifstream in(m_documents + "/face.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty());
    m_server.Route("/face.png", LoopbackServer::WithLength(png));
  }

  // Takes the posted form as the first parsed row and checks signature and key before recording,
  // so a badly signed call gets error 104 and shows up in neither m_calls nor m_forms. After that,
  // login is judged by its password, logout succeeds, and a method call is answered from
  // m_answers.
  ScriptedReply Answer(const RecordedRequest& r) {
    const std::vector<Row> rows = host::social::ParseRows(r.body);
    Row form = rows.empty() ? Row() : rows[0];
    // The copy still contains sig. Sign leaves that field out, as RowsAndSignatures checks, so the
    // result can be compared with the value that was sent.
    host::social::Fields fields(form.begin(), form.end());
    if (form["sig"] != host::social::Sign(fields, host::social::ApplicationSecret()) ||
        form["api_key"] != kinnet::kDefaultSocialLoginKey)
      return Reply("error_code=104&error_msg=Incorrect+signature");
    // Method calls share one path and are therefore recorded by method name, the other two by
    // path. Count takes the same mix: "permission.grant" but "/social/login".
    m_calls.push_back(r.path == "/social/method" ? form["method"] : r.path);
    m_forms.push_back(form);
    if (r.path == "/social/login")
      return form["password"] == "right" ? Reply("uid=1001&session_key=s-77") : Reply("error_code=401&error_msg=Wrong+password");
    if (r.path == "/social/logout") return Reply("result=1");
    std::string method = form["method"];
    auto it = m_answers.find(method);
    if (it == m_answers.end()) return Reply("error_code=3&error_msg=Unknown+method");
    // Answers are used up in order until one is left, and that one is repeated. With
    // {"error_code=250...", "result=1"} the first call is refused and every later one succeeds.
    std::string text = it->second.front();
    if (it->second.size() > 1) it->second.erase(it->second.begin());
    return Reply(text);
  }
  static ScriptedReply Reply(const std::string& text) { return LoopbackServer::WithLength(text + "\n"); }

  // Steps the service, the main loop and the views until done() holds.
  bool Serve(const std::function<bool()>& done) { return ServeUntil(m_server, done); }
  // Steps as Serve does, a fixed number of times.
  void Settle(int steps) {
    // Meant for showing that nothing further happens, where there is no condition to wait for.
    for (int i = 0; i < steps; ++i) {
      m_server.Step();
      host::MainRunLoop().RunOnce(1);
      host::ui::Pump();
    }
  }
  int Count(const std::string& call) const { return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), call)); }
  FaceBookSessionViewController* Screen() { return c->faceBookViewController(); }
  // The page's scripted values are registered before the navigation, and FinishTop completes the
  // load, so a test starts on a loaded friends page.
  void OpenOnPage() {
    m_pages[kBase + "/kinnet/friends/"] = {{"document.title", "Friends"}};
    Open();
    Top()->ScriptNavigate(kBase + "/kinnet/friends/");
    Step();
    FinishTop();
  }
  // Needs OpenOnPage first. It ends as soon as the account page's address is loaded into the top
  // view, without finishing that load; a test that needs it finished calls FinishTop itself. A
  // failed ASSERT in here leaves this helper but not the calling test.
  void SignIn() {
    // Set before the button is pressed, because the name query follows a successful login without
    // another action by the test.
    m_answers["facebook.fql.query"] = {"uid=1001&name=Ann+Lee"};
    Tap(kBase + "/kinnet/account/facebook-login");
    ASSERT_NE(Screen(), nullptr);
    host::social::Session* session = Screen()->session();
    ASSERT_NE(session->LoginDialogView(), nullptr);
    session->LoginEmailField()->Type("ann@example.org");
    session->LoginPasswordField()->Type("right");
    ASSERT_TRUE(static_cast<Button*>(session->LoginDialogView()->Find("login"))->Press());
    ASSERT_TRUE(Serve([&] { return c->TopWebView()->LoadedUrl().find("/facebook-login/id/") != std::string::npos; }));
  }

  LoopbackServer m_server{"127.0.0.1", 0};
  std::string m_service;
  // Replies by method name. A list must hold at least one text, since Answer reads its front
  // without checking.
  std::map<std::string, std::vector<std::string>> m_answers;
  std::vector<std::string> m_calls;
  // Runs parallel to m_calls: Answer appends to both for each accepted call, so back() is the form
  // of the latest one.
  std::vector<Row> m_forms;
};

TEST_F(SocialLoginTest, SignInThroughTheDialogHandsTheAccountToThePage) {
  OpenOnPage();
  // Cancelled: the screen goes, nothing is remembered.
  Tap(kBase + "/kinnet/account/facebook-login");
  ASSERT_NE(Screen(), nullptr);
  // The same session serves the later taps in this test, so the pointer is fetched once. The
  // dialog is different: it is gone after cancelling and must be asked for again.
  host::social::Session* session = Screen()->session();
  ASSERT_NE(session->LoginDialogView(), nullptr);
  EXPECT_TRUE(session->LoginDialogView()->IsVisible());
  EXPECT_TRUE(Screen()->IsShown());
  ASSERT_TRUE(static_cast<Button*>(session->LoginDialogView()->Find("cancel"))->Press());
  EXPECT_EQ(session->LoginDialogView(), nullptr);
  EXPECT_FALSE(Screen()->IsShown());
  std::string stored;
  EXPECT_FALSE(host::KeychainLoad(host::social::kSessionItem, &stored));

  // A wrong password keeps the dialog with the service's word.
  Tap(kBase + "/kinnet/account/facebook-login");
  session->LoginEmailField()->Type("ann@example.org");
  session->LoginPasswordField()->Type("wrong");
  session->SubmitLogin();
  ASSERT_TRUE(Serve([&] { return session->LoginMessage()->Text() == "Wrong password"; }));
  ASSERT_NE(session->LoginDialogView(), nullptr);
  // The right one: the account's name is asked, recorded and the page shows it.
  m_answers["facebook.fql.query"] = {"uid=1001&name=Ann+Lee"};
  // The dialog stayed open after the refusal, so only the password is replaced. The email typed
  // earlier is still sent, as the second login's form shows below.
  session->LoginPasswordField()->SetText("right");
  session->SubmitLogin();
  ASSERT_TRUE(Serve([&] { return c->TopWebView()->LoadedUrl().find("/facebook-login/id/") != std::string::npos; }));
  // The space in "Ann Lee" becomes an underscore in the address, while userName keeps the space.
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/account/facebook-login/id/1001/name/Ann_Lee");
  // The last two accepted calls are the login and then the name query, so the login's form is the
  // one before the last.
  EXPECT_EQ(m_forms[m_forms.size() - 2]["email"], "ann@example.org");
  EXPECT_EQ(m_forms.back()["query"], "select uid,name from user where uid == 1001");
  EXPECT_EQ(m_forms.back()["session_key"], "s-77");
  EXPECT_EQ(m_forms.back().count("secret"), 0u) << "the secret never travels";
  EXPECT_FALSE(Screen()->IsShown());
  EXPECT_EQ(Screen()->userName, "Ann Lee");
  ASSERT_TRUE(host::KeychainLoad(host::social::kSessionItem, &stored));
  // The stored item is the uid and the session key from the login reply, separated by a line
  // break.
  EXPECT_EQ(stored, "1001\ns-77");
  // One wrong and one right password make two; the cancelled dialog sent nothing. The same count
  // at the end shows that the remembered sign-in needs no further login.
  EXPECT_EQ(Count("/social/login"), 2);
  // Signed in already: the remembered sign-in hands the account over again, without a dialog.
  FinishTop();
  Tap(kBase + "/kinnet/account/facebook-login");
  EXPECT_EQ(session->LoginDialogView(), nullptr);
  ASSERT_TRUE(Serve([&] { return Count("facebook.fql.query") == 2 && !Screen()->IsShown(); }));
  EXPECT_EQ(Count("/social/login"), 2);
}

TEST_F(SocialLoginTest, AStatusWithoutThePermissionAsksAndIsSentAgain) {
  OpenOnPage();
  SignIn();
  m_answers["facebook.users.hasAppPermission"] = {"result=0"};
  // The refusal is used up by the first post, so the second post meets the success.
  m_answers["facebook.users.setStatus"] = {"error_code=250&error_msg=Permission+missing", "result=1"};
  m_answers["permission.grant"] = {"result=1"};
  c->setFaceBookStatus("Playing Stormspear");
  // The stored sign-in runs the task: the permission dialog opens and the status goes at once.
  ASSERT_TRUE(Serve([&] { return Count("facebook.users.setStatus") == 1 && !OpenAlerts().empty(); }));
  // Its refusal comes back while the dialog is open; nothing more is sent meanwhile.
  Settle(300);
  EXPECT_EQ(Count("facebook.users.setStatus"), 1) << "refused for want of the permission: sent again once it is given";
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Buttons(), (std::vector<std::string>{"Don't Allow", "Allow"}));
  // The answer is a position in the button list checked above: 0 is "Don't Allow", 1 is "Allow".
  OpenAlerts()[0]->Answer(1);
  ASSERT_TRUE(Serve([&] { return Count("facebook.users.setStatus") == 2 && !Screen()->IsShown(); }));
  EXPECT_EQ(Count("permission.grant"), 1);
  EXPECT_EQ(m_forms.back()["status"], "Playing Stormspear");
  EXPECT_EQ(m_forms.back()["status_includes_verb"], "true");
}

TEST_F(SocialLoginTest, FriendSearchPostsTheIdsAndTheListShowsThemBySection) {
  OpenOnPage();
  SignIn();
  const std::string picture = "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/face.png";
  m_answers["facebook.friends.get"] = {"uid=3\nuid=1\nuid=2"};
  // The service answers in the order asked. %C3%89 is the UTF-8 form of É; "null" and an empty
  // address both stand for having no picture.
  m_answers["facebook.users.getinfo"] = {"uid=3&name=Zoe+Kim&pic_square=" + picture +
                                         "\nuid=1&name=adam&pic_square=null\nuid=2&name=%C3%89mile&pic_square=\nuid=9&name=Extra"};
  Top()->TapLink(kBase + "/kinnet/friends/signal-facebook-search");
  ASSERT_TRUE(Serve([&] { return Top()->PendingRequest().method == "POST" && !Screen()->IsShown(); }));
  EXPECT_EQ(Top()->PendingRequest().url, kBase + "/kinnet/friends/search-friends");
  // The ids keep the order of the friends reply, 3, 1, 2, and not the sorted order in which the
  // friends are kept.
  EXPECT_EQ(Top()->PendingRequest().body, "&id[]=3&id[]=1&id[]=2");
  EXPECT_EQ(m_forms.back()["uids"], "3,1,2,");
  EXPECT_EQ(m_forms.back()["fields"], "name,pic_square");
  // By position, then sorted by name; the extra row is ignored; only a real picture loads.
  const auto& friends = Screen()->facebookFriends;
  ASSERT_EQ(friends.size(), 3u);
  // Plain byte order would give Zoe, adam, Émile, because capital Z comes before small a and É
  // starts with a byte above both. The expected order ignores case and accents.
  EXPECT_EQ(friends[0].name, "adam");
  EXPECT_EQ(friends[1].name, "Émile");
  EXPECT_EQ(friends[2].uid, "3");
  EXPECT_EQ(friends[0].pictureImage, nullptr);
  ASSERT_NE(friends[2].pictureImage, nullptr);
  EXPECT_EQ(friends[2].pictureImage->width, 16);

  // The result page names the ids it did not know: the friends button shows those friends.
  m_pages[kBase + "/kinnet/friends/search-friends"] = {
      {"document.title", "Found"}, {"iIdsNo", "3"}, {"aNotFoundIds[0]", "2"}, {"aNotFoundIds[1]", "3"}, {"aNotFoundIds[2]", "1"}};
  FinishTop();
  ASSERT_TRUE(OnHeader("social-friends"));
  ASSERT_TRUE(static_cast<Button*>(c->HeaderPart("social-friends"))->Press());
  FaceBookFriendsTableViewController* list = c->facebookFriendsTableView();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsShown());
  kinnet::KinnetTable* table = list->table();
  // Sections 0 to 25 are the letters A to Z and 26 is "#". So adam is in section 0, Émile in 4 and
  // Zoe Kim in 25, and letters without friends keep empty sections.
  ASSERT_EQ(table->Sections(), 27);
  EXPECT_EQ(table->IndexTitles().front(), "A");
  EXPECT_EQ(table->IndexTitles().back(), "#");
  EXPECT_EQ(table->Rows(0), 1);
  EXPECT_EQ(table->CellText(4, 0), "Émile") << "diacritics are ignored for the letter";
  EXPECT_EQ(table->CellText(25, 0), "Zoe Kim");
  EXPECT_TRUE(table->CellHasImage(25, 0));
  EXPECT_FALSE(table->CellHasImage(0, 0));
  EXPECT_EQ(table->Rows(26), 0);
  // Three friends fit the table: the index has nothing to scroll.
  EXPECT_GT(table->SectionTop(25), 0);
  table->PressIndex(25);
  EXPECT_EQ(table->Table()->OffsetY(), 0);

  // Search: the overlay first, then the matches, then the overlay again with the table still.
  table->SearchBar()->SetFocused(true);
  EXPECT_TRUE(table->OverlayShown());
  EXPECT_FALSE(table->Table()->ScrollEnabled());
  EXPECT_FALSE(list->letUserSelectRow());
  // Capital "EMI" finds "Émile": the search ignores case and accents. Matches form a single
  // section without an index.
  table->SearchBar()->Type("EMI");
  EXPECT_FALSE(table->OverlayShown());
  ASSERT_EQ(table->Sections(), 1);
  ASSERT_EQ(table->Rows(0), 1);
  EXPECT_EQ(table->CellText(0, 0), "Émile");
  EXPECT_TRUE(table->IndexTitles().empty());
  table->SearchBar()->Type("x");
  EXPECT_EQ(table->Rows(0), 0);
  // Emptying the text does not end the search. The overlay returns and scrolling stays off until
  // the overlay is pressed, which brings back the 27 sections and clears the bar.
  table->SearchBar()->EditedByUser("");
  EXPECT_TRUE(table->OverlayShown());
  EXPECT_FALSE(table->Table()->ScrollEnabled());
  ASSERT_TRUE(table->Overlay()->Press());
  EXPECT_FALSE(table->OverlayShown());
  EXPECT_EQ(table->Sections(), 27);
  EXPECT_TRUE(table->Table()->ScrollEnabled());
  EXPECT_EQ(table->SearchBar()->Text(), "");
  ASSERT_TRUE(static_cast<Button*>(list->view()->Find("back"))->Press());
  EXPECT_FALSE(list->IsShown());
}

TEST_F(SocialLoginTest, SigningOutForgetsTheSignInAndOpensTheSignOutPage) {
  OpenOnPage();
  SignIn();
  FinishTop();
  m_answers["facebook.fql.query"] = {"uid=1001&name=Ann+Lee"};
  // Counted before the tap, so an equal count at the end means the page opened for signing out was
  // balanced by one dropped.
  const size_t pages = c->WebViews().size();
  Tap(kBase + "/kinnet/account/facebook-logout");
  // Waits for the page and the service call together, so the test does not depend on which comes
  // first.
  ASSERT_TRUE(Serve([&] {
    return c->TopWebView()->LoadedUrl() == kBase + "/kinnet/account/facebook-logout/after=yes" && Count("/social/logout") == 1;
  }));
  Step();
  std::string stored;
  EXPECT_FALSE(host::KeychainLoad(host::social::kSessionItem, &stored));
  EXPECT_FALSE(Screen()->IsShown());
  FinishTop();
  EXPECT_EQ(c->WebViews().size(), pages) << "the page below is dropped";
}

TEST(SocialLoginProtocol, RowsAndSignatures) {
  // The blank line and the line without a field are skipped, leaving two rows. The first shows '+'
  // read as a space, %C3%A9 as é, and the carriage return kept out of the name.
  const auto rows = host::social::ParseRows("uid=1&name=Ann+L%C3%A9e\r\n\nnot a row\nerror_code=250\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("name"), "Ann Lée");
  EXPECT_EQ(rows[1].at("error_code"), "250");
  // The order of the fields does not change the signature; the key does.
  const std::string a = host::social::Sign({{"b", "2"}, {"a", "1"}}, "k");
  EXPECT_EQ(a, host::social::Sign({{"a", "1"}, {"b", "2"}, {"sig", "x"}}, "k"));
  EXPECT_NE(a, host::social::Sign({{"a", "1"}, {"b", "2"}}, "other"));
  EXPECT_EQ(a.size(), 64u);
  // A space is written as %20, although ParseRows also reads '+' as one; '&' is escaped so that it
  // cannot split the field.
  EXPECT_EQ(host::social::FormBody({{"q", "a b&c"}}), "q=a%20b%26c");
}

}  // namespace
}  // namespace ss_test
