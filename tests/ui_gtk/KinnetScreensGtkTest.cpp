// The social client's native screens in a real GTK window over pages served from 127.0.0.1:
// the social-login dialog signing in against a loopback login service, the social friends list
// and its search, the mail invitation composer with its chips and the contact picker over a vCard
// file, the friend message composer, each shot for the record.
#include <gtest/gtest.h>

#include <fstream>

#include "GtkFixture.h"
#include "host/Keychain.h"
#include "host/Paths.h"
#include "host/View.h"
#include "host/social/SocialLogin.h"
#include "host/ui/Backend.h"
#include "online/kinnet/KinnetScreens.h"
#include "online/kinnet/KinnetTable.h"
#include "online/kinnet/KinnetViewController.h"
#include "support/DemoBundle.h"
#include "support/TempDir.h"

using namespace host::ui;
using ss_test::LoopbackServer;
using ss_test::RecordedRequest;

namespace {

// The pages steer the client through script variables: the header button, the ids not found and
// the mail subject are set this way.
std::string Html(const std::string& title, const std::string& script, const std::string& body) {
  return "<html><head><meta name='viewport' content='width=320'><title>" + title + "</title><script>" + script +
         "</script></head><body style='margin:0;font-family:sans-serif;background:#f4f1e8'>" + body + "</body></html>";
}

// Replies of the login service are lines of form-encoded fields, one row a line. The added line
// end closes the last row as well.
ss_test::ScriptedReply Rows(const std::string& text) { return LoopbackServer::WithLength(text + "\n"); }

// The stages build on one another: the sign-in gives the session that the friend list needs, so
// their order cannot be changed freely.
TEST(KinnetScreensGtk, LoginFriendsComposersAndPicker) {
  const std::string& demo = ss_test::DemoBundle();
  ASSERT_FALSE(demo.empty()) << "the demo bundle did not bake";
  LoopbackServer server("127.0.0.1", 0);
  ASSERT_TRUE(server.IsListening());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  // Both the pages and the login service are pointed at the loopback server, whose port is known
  // only once it listens.
  const std::string bundle = ss_test::BundleWithSocialConfig(
      demo, "QID: 5\nArcPlayURL: http://127.0.0.1/kinnet/arcplay.php\nRXPHPVerNo: 1\nGameVer: 1.0.0\nKinnetURL: " + base +
                "\nSocialLoginURL: " + base + "/social\n");
  ASSERT_FALSE(bundle.empty());
  host::SetBundleDir(bundle);
  const std::string documents = ss_test::TempDir("kinnet-screens-gtk");
  host::SetDocumentsDir(documents);
  server.Route("/kinnet/", ss_test::Page(Html("Friends", "var sButton='send-message';",
                                              "<h3 style='margin:8px'>Your friends</h3>")));
  // The path carries what the login service replied: uid 1001 from the login and the name from the
  // query that follows, where "Ann+Lee" decodes to "Ann Lee" and appears here as "Ann_Lee".
  // Another id or name would miss this route.
  server.Route("/kinnet/account/facebook-login/id/1001/name/Ann_Lee",
               ss_test::Page(Html("Signed in", "", "<p style='margin:8px'>Signed in as Ann Lee</p>")));
  // The four ids are the ones the friends call below returns, so every friend counts as unknown to
  // the service and is listed.
  server.Route("/kinnet/friends/search-friends",
               ss_test::Page(Html("Found", "var iIdsNo=4; var aNotFoundIds=['1','2','3','4'];",
                                  "<p style='margin:8px'>4 of your friends play too.</p>")));
  server.Route("/kinnet/friends/show-invite-email",
               ss_test::Page(Html("Invite", "var sSubject='Come and play Stormspear';",
                                  "<p style='margin:8px'>Hello! I am playing Stormspear 2 and would like you "
                                  "to join me.</p>")));
  server.Route("/social/login", Rows("uid=1001&session_key=s-9"));
  std::vector<std::string> methods;
  // One address serves several calls, told apart by the "method" field of the form body.
  server.Route("/social/method", LoopbackServer::Handler([&](const RecordedRequest& r) {
                 const auto form = host::social::ParseRows(r.body);
                 // A body without rows or without that field gives an empty name, which falls
                 // through to the error reply instead of throwing from at().
                 const std::string method = form.empty() ? "" : form[0].count("method") ? form[0].at("method") : "";
                 methods.push_back(method);
                 if (method == "facebook.fql.query") return Rows("uid=1001&name=Ann+Lee");
                 if (method == "facebook.friends.get") return Rows("uid=1\nuid=2\nuid=3\nuid=4");
                 // The names come unsorted, in mixed case and with a percent-encoded accent
                 // (%C3%89 is É in UTF-8), so the list has to decode and order them itself.
                 if (method == "facebook.users.getinfo")
                   return Rows("name=Zoe+Kim\nname=%C3%89mile+Roy\nname=adam+West\nname=Bea+Lund");
                 return Rows("error_code=3&error_msg=unknown");
               }));
  // The cards are out of alphabetical order too, and one family name starts with an accented
  // letter. The picker's cells used below depend on these family names.
  ASSERT_TRUE(ss_test::WriteFile(documents + "/contacts.vcf",
                                 "BEGIN:VCARD\nN:Zed;Amy\nEMAIL:amy@x.org\nEND:VCARD\n"
                                 "BEGIN:VCARD\nN:Ébert;Élise\nEMAIL:elise@x.org\nEND:VCARD\n"
                                 "BEGIN:VCARD\nN:Berg;Bo\nEMAIL:bo@x.org\nEND:VCARD\n"
                                 "BEGIN:VCARD\nN:Cole;Cy\nEMAIL:cy@x.org\nEND:VCARD\n"));

  ASSERT_TRUE(ss_test::WriteFile(documents + "/contacts-access", "1"));
  host::AppObject app;
  kinnetViewController* c = kinnetViewController::sharedSingleton();
  // Set before the client starts, so that the picker reads this file.
  c->SetAddressBookPath(documents + "/contacts.vcf");
  c->StartKINNET(0, nullptr, &app);
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == "Friends"; }, &server));

  // Signing in: the login dialog over the client, filled and sent with a click.
  c->facebookLogin(true);
  FaceBookSessionViewController* screen = c->faceBookViewController();
  ASSERT_NE(screen, nullptr);
  host::social::Session* session = screen->session();
  // The dialog must exist as soon as facebookLogin returns, since its fields are filled without
  // running the loop first.
  ASSERT_NE(session->LoginDialogView(), nullptr);
  session->LoginEmailField()->SetText("ann@example.org");
  session->LoginPasswordField()->SetText("secret");
  ss_test::RunUntil([] { return false; }, &server, 300);
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), ss_test::ShotPath("social_login_dialog.png")));
  ss_test::Click(session->LoginDialogView()->Find("login"));
  // This title can appear only when the login, the name query and the page request have all been
  // answered, so the one wait covers the whole chain.
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == "Signed in"; }, &server));
  // The view is asked for again rather than kept in a variable, because the dialog is gone once
  // the sign-in succeeds.
  EXPECT_EQ(session->LoginDialogView(), nullptr);

  // The friend search, then the friends the service did not know, by letter.
  c->getFacebookFriends();
  // Waits for the button as well as the title, because the click that follows needs a header part
  // that exists.
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->TitleLabel()->Text() == "Found" && c->HeaderPart("social-friends"); },
                                &server));
  ss_test::Click(c->HeaderPart("social-friends"));
  // The table view may not exist yet while the friend calls are running, so the pointer is tested
  // before IsShown.
  ASSERT_TRUE(ss_test::RunUntil([&] { return c->facebookFriendsTableView() && c->facebookFriendsTableView()->IsShown(); },
                                &server));
  kinnet::KinnetTable* friends = c->facebookFriendsTableView()->table();
  // Sections stand for letters, counted from A = 0, and letters without names keep their number: E
  // is 4 although only A and B come before it here. É is filed under E.
  EXPECT_EQ(friends->CellText(4, 0), "Émile Roy");
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), ss_test::ShotPath("social_friends.png")));
  friends->SearchBar()->SetFocused(true);
  ss_test::RunUntil([] { return false; }, &server, 200);
  EXPECT_TRUE(friends->OverlayShown());
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), ss_test::ShotPath("social_friends_search.png")));
  // "em" matches "Émile" without regard to case or accent, and none of the other three names
  // contains it. The result is one section, so the same friend moves from cell (4, 0) to (0, 0).
  friends->SearchBar()->EditedByUser("em");
  ASSERT_EQ(friends->Sections(), 1);
  ASSERT_EQ(friends->Rows(0), 1);
  EXPECT_EQ(friends->CellText(0, 0), "Émile Roy");
  ss_test::Click(c->facebookFriendsTableView()->view()->Find("back"));
  ASSERT_TRUE(ss_test::RunUntil([&] { return !c->facebookFriendsTableView()->IsShown(); }, &server));

  // The mail invitation: typed and picked recipients as chips, and the picker itself.
  c->sendMail(true, "1", base + "/kinnet/friends/show-invite-email");
  SendMailViewController* mail = c->sendMailViewController();
  // The subject is taken from the page's sSubject variable, so it appears only after the
  // invitation page has loaded.
  ASSERT_TRUE(ss_test::RunUntil([&] { return mail->subjectLabel()->Text() == "Come and play Stormspear"; }, &server));
  // A tap on the recipients row opens the typing field; the keys typed into the window reach it,
  // and the return key makes the address a chip.
  ss_test::Click(mail->view()->Find("recipients"));
  // Keys go to whatever holds the focus, so typing before the field has it would lose the first
  // letters.
  ASSERT_TRUE(ss_test::RunUntil([&] { return mail->textFieldForEdit()->IsFocused(); }, &server));
  ss_test::TypeKeys(c->window(), "ann@example.org");
  // The whole address must have arrived before return is pressed, or a partial one would become
  // the chip.
  ASSERT_TRUE(ss_test::RunUntil([&] { return mail->textFieldForEdit()->Text() == "ann@example.org"; }, &server))
      << "typed: \"" << mail->textFieldForEdit()->Text() << "\"";
  ss_test::TypeKeys(c->window(), "\n");
  ASSERT_TRUE(ss_test::RunUntil([&] { return mail->recipients().chips.size() == 1; }, &server));
  // A second tap below the chip opens the typing field again, and a second address reaches it.
  ss_test::Click(mail->view()->Find("recipients"), 150, 55);
  ASSERT_TRUE(ss_test::RunUntil([&] { return mail->textFieldForEdit()->IsFocused(); }, &server));
  ss_test::TypeKeys(c->window(), "bo@example.org");
  ASSERT_TRUE(ss_test::RunUntil([&] { return mail->textFieldForEdit()->Text() == "bo@example.org"; }, &server))
      << "typed: \"" << mail->textFieldForEdit()->Text() << "\"";
  ss_test::TypeKeys(c->window(), "\n");
  ASSERT_TRUE(ss_test::RunUntil([&] { return mail->recipients().chips.size() == 2; }, &server));
  ss_test::Click(mail->recipients().addButton);
  ASSERT_TRUE(ss_test::RunUntil([&] { return mail->mailController() != nullptr; }, &server));
  kinnet::KinnetTable* picker = mail->mailController()->table();
  // Sections are letters here as well, by family name: section 1 is B (Berg) and section 4 is E
  // (Ébert).
  ss_test::Click(picker->Cell(1, 0));
  ss_test::Click(picker->Cell(4, 0));
  // Both ticks must show before the picker is finished, because the picked contacts become
  // recipients.
  ASSERT_TRUE(ss_test::RunUntil([&] { return picker->CellTicked(1, 0) && picker->CellTicked(4, 0); }, &server));
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), ss_test::ShotPath("contact_picker.png")));
  mail->doneSelectMail();
  ss_test::RunUntil([] { return false; }, &server, 200);
  // Two typed addresses and two picked contacts make four chips; the picker adds to the recipients
  // instead of replacing them.
  EXPECT_EQ(mail->recipients().chips.size(), 4u);
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), ss_test::ShotPath("mail_composer.png")));
  mail->cancelSendMail();

  // The friend message composer for one friend, with a message of three lines.
  c->sendNewMessageToFriend("7", "Kai Lee");
  SendSmsViewController* sms = c->smsController();
  // The message view has the keys from the start.
  const std::string message = "Hello Kai!\nReady for level two?\nBring your spear.";
  ss_test::RunUntil([] { return false; }, &server, 100);
  // The line ends are typed like the rest of the text. Here they must stay in the message as line
  // breaks, unlike in the recipient field, where return ends an address.
  ss_test::TypeKeys(c->window(), message);
  ASSERT_TRUE(ss_test::RunUntil([&] { return sms->smsContentView()->Text() == message; }, &server))
      << "typed: \"" << sms->smsContentView()->Text() << "\"";
  // Gives the view time to take its new height before it is measured and shot.
  ss_test::RunUntil([] { return false; }, &server, 300);
  // The view has to grow with its text: three lines need more than a height of 52.
  EXPECT_GT(sms->smsContentView()->Frame().height, 52);
  EXPECT_TRUE(CurrentBackend().Snapshot(c->window(), ss_test::ShotPath("message_composer.png")));
  sms->cancel();

  c->quitKINNET();
  ss_test::RunUntil([] { return true; });
  // The keychain outlives the client, so the session item is removed to keep a later test from
  // starting signed in.
  host::KeychainDelete(host::social::kSessionItem);
}

}  // namespace
