// The native composers and the contact picker on the recording views: the mail invitation's
// recipients (typed, picked from a vCard address book, removed), its alert and the body it posts to
// a loopback server; the message composer's friend list links, recipient rows, growth, alerts and
// its post; the picker's 27 sections, ticks and diacritic-insensitive search.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "host/DeviceId.h"
#include "online/kinnet/KinnetScreens.h"
#include "online/kinnet/KinnetTable.h"
#include "support/TempDir.h"

namespace ss_test {
namespace {

using host::ui::TextField;

class ComposersTest : public ClientFixture {
 protected:
  // The web application on a loopback server (the pages still come from the table).
  void OpenOnServer() {
    ASSERT_TRUE(m_server.IsListening());
    m_base = "http://127.0.0.1:" + std::to_string(m_server.Port());
    WriteKinnetOconf(KinnetOconf() + "KinnetURL: " + m_base + "/\n");
    m_server.Route("/kinnet/games/recommend-via-mail/id/12", LoopbackServer::WithLength("ok"));
    m_server.Route("/kinnet/messages/send-message", LoopbackServer::WithLength("ok"));
    Open();
    FinishTop();
  }
  bool Serve(const std::function<bool()>& done) { return ServeUntil(m_server, done); }
  void WriteContacts() {
    const std::string path = m_documents + "/contacts.vcf";
    ASSERT_TRUE(WriteFile(path,
                          "BEGIN:VCARD\nN:Zed;Amy\nEMAIL:amy@x.org\nEMAIL:other@x.org\nEND:VCARD\n"
                          "BEGIN:VCARD\nN:Ébert;Élise\nEMAIL:elise@x.org\nEND:VCARD\n"
                          "BEGIN:VCARD\nN:NoMail;Ned\nEND:VCARD\n"
                          "BEGIN:VCARD\nFN:2Pac\nEMAIL:two@x.org\nEND:VCARD\n"
                          "BEGIN:VCARD\nEMAIL:anon@x.org\nEND:VCARD\n"
                          "BEGIN:VCARD\nN:;Bo\nEMAIL:bo@x.org\nEND:VCARD\n"));
    c->SetAddressBookPath(path);
    ASSERT_TRUE(WriteFile(m_documents + "/contacts-access", "1"));  // the user allowed it before
  }
  LoopbackServer m_server{"127.0.0.1", 0};
  std::string m_base;
};

TEST_F(ComposersTest, MailInvitationTypedAndPickedRecipientsArePosted) {
  OpenOnServer();
  WriteContacts();
  c->sendMail(false, "12", m_base + "/kinnet/games/recommend-via-mail/id/%@");
  Step();
  SendMailViewController* mail = c->sendMailViewController();
  ASSERT_NE(mail, nullptr);
  EXPECT_TRUE(mail->IsShown());
  EXPECT_EQ(mail->barTitle()->Text(), "New message");
  // The preview loads the page; its subject comes from the page.
  RecordingWebEngine* preview = RecordingWebEngine::Of(mail->myWebView());
  EXPECT_EQ(preview->PendingUrl(), m_base + "/kinnet/games/recommend-via-mail/id/12");
  m_pages[m_base + "/kinnet/games/recommend-via-mail/id/12"] = {{"sSubject", "Play Stormspear with me"}};
  ASSERT_TRUE(preview->FinishLoad());
  EXPECT_EQ(mail->subjectLabel()->Text(), "Play Stormspear with me");

  // No recipient: the alert, the screen stays.
  mail->doneSendMail();
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Message(), "Please select at least one recipient");
  EXPECT_EQ(OpenAlerts()[0]->Buttons(), (std::vector<std::string>{"OK"}));
  OpenAlerts()[0]->Answer(0);
  EXPECT_TRUE(mail->IsShown());

  // A typed address ends at a comma, which is never part of it.
  ASSERT_TRUE(mail->recipients().area->TapByUser());
  ASSERT_TRUE(mail->IsTyping());
  mail->textFieldForEdit()->Type("ann@x.org");
  mail->textFieldForEdit()->Type(",");
  EXPECT_FALSE(mail->IsTyping());
  ASSERT_EQ(mail->recipients().chips.size(), 1u);
  EXPECT_EQ(mail->recipients().chips[0]->Text(), "ann@x.org");
  EXPECT_EQ(mail->recipients().chips[0]->Frame().x, 40);

  // Picked from the address book: only people with an address, sorted, in letter sections.
  mail->openAddressBook();
  TableViewController* picker = mail->mailController();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(mail->barTitle()->Text(), "Choose mail");
  ASSERT_EQ(picker->listOfItems().size(), 5u);
  kinnet::KinnetTable* table = picker->table();
  ASSERT_EQ(table->Sections(), 27);
  EXPECT_EQ(table->CellText(0, 0), "Amy Zed");
  EXPECT_EQ(table->CellText(4, 0), "Élise Ébert");
  EXPECT_EQ(table->CellText(1, 0), "Bo ");
  EXPECT_EQ(table->CellText(13, 0), "No Name");
  EXPECT_EQ(table->CellText(26, 0), "2Pac ");
  ASSERT_TRUE(table->Cell(4, 0)->Press());
  ASSERT_TRUE(table->Cell(0, 0)->Press());
  EXPECT_TRUE(table->CellTicked(4, 0));
  mail->doneSelectMail();
  EXPECT_EQ(mail->mailController(), nullptr);
  EXPECT_EQ(mail->barTitle()->Text(), "New message");
  // The same person again from a new picker: a recipient twice.
  mail->openAddressBook();
  mail->mailController()->table()->Cell(0, 0)->Press();
  mail->doneSelectMail();
  ASSERT_EQ(mail->recipients().chips.size(), 4u);

  // Touching a chip takes exactly that recipient away.
  mail->recipients().chips[3]->SetFocused(true);
  Step();
  ASSERT_EQ(mail->recipientsNamesArray().size(), 3u);
  // An address still being typed is sent too, named by itself.
  mail->startAddMail();
  mail->textFieldForEdit()->Type("zoe@y.org");
  mail->doneSendMail();
  EXPECT_FALSE(mail->IsShown());
  EXPECT_EQ(c->LastTransitionKey(), "reveal");
  const std::string body =
      "&email[]=ann%40x.org&email[]=elise%40x.org&email[]=amy%40x.org&email[]=zoe%40y.org"
      "&name[]=ann%40x.org&name[]=%C3%89lise%20%C3%89bert&name[]=Amy%20Zed&name[]=zoe%40y.org";
  ASSERT_TRUE(Serve([&] {
    for (const auto& r : m_server.Requests())
      if (r.path == "/kinnet/games/recommend-via-mail/id/12" && r.method == "POST") return true;
    return false;
  }));
  const RecordedRequest* post = nullptr;
  for (const auto& r : m_server.Requests())
    if (r.method == "POST") post = &r;
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->body, body);
  EXPECT_EQ(post->headers.at("content-type"), "application/x-www-form-urlencoded");

  // Reopened: empty again.
  c->sendMail(true, "1", m_base + "/kinnet/friends/show-invite-email");
  EXPECT_TRUE(mail->recipients().chips.empty());
  EXPECT_EQ(mail->PageAddress(), m_base + "/kinnet/friends/show-invite-email");
}

TEST_F(ComposersTest, MailRecipientsWrapAndScroll) {
  Open();
  c->sendMail(true, "1", kBase + "/kinnet/friends/show-invite-email");
  SendMailViewController* mail = c->sendMailViewController();
  // Recording measure: 8.5 points a character; 15 characters make a chip of 147.
  for (int i = 0; i < 3; ++i) {
    mail->startAddMail();
    mail->textFieldForEdit()->Type("abcdefghij@x.or");
    mail->textFieldForEdit()->Submit();
  }
  const auto& chips = mail->recipients().chips;
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[0]->Frame().width, 147);
  EXPECT_EQ(chips[1]->Frame().x, 8);
  EXPECT_EQ(chips[1]->Frame().y, 36);
  EXPECT_EQ(chips[2]->Frame().y, 66);
  EXPECT_TRUE(mail->recipients().area->ScrollEnabled());
  EXPECT_EQ(mail->recipients().area->ContentHeight(), 66 + 60);
  EXPECT_EQ(mail->recipients().area->Frame().height, 65);
  // A long address: the typing field is capped, the chip at 290.
  mail->startAddMail();
  mail->textFieldForEdit()->Type(std::string(60, 'x'));
  EXPECT_LE(mail->textFieldForEdit()->Frame().width, 290);
  mail->cancelSendMail();
  EXPECT_EQ(chips.size(), 3u) << "cancel drops the typed text";
  EXPECT_FALSE(mail->IsShown());
}

TEST_F(ComposersTest, ContactPickerSearchesWithoutDiacriticsAndKeepsTicks) {
  Open();
  WriteContacts();
  c->sendMail(true, "1", kBase + "/kinnet/friends/show-invite-email");
  SendMailViewController* mail = c->sendMailViewController();
  mail->openAddressBook();
  TableViewController* picker = mail->mailController();
  kinnet::KinnetTable* table = picker->table();
  EXPECT_EQ(picker->view()->Frame().y, 50);
  TextField* search = picker->mySearchBar();
  search->SetFocused(true);
  EXPECT_TRUE(table->OverlayShown());
  EXPECT_FALSE(table->Table()->ScrollEnabled());
  EXPECT_FALSE(picker->letUserSelectRow());
  table->Cell(0, 0)->Press();
  EXPECT_TRUE(picker->selectedItems().empty()) << "no selection while the list is dimmed";
  search->Type("EBE");
  ASSERT_EQ(table->Sections(), 1);
  ASSERT_EQ(table->Rows(0), 1);
  EXPECT_EQ(table->CellText(0, 0), "Élise Ébert");
  table->Cell(0, 0)->Press();
  EXPECT_TRUE(table->CellTicked(0, 0));
  search->EditedByUser("");
  EXPECT_TRUE(table->OverlayShown());
  table->Overlay()->Press();
  EXPECT_FALSE(table->OverlayShown());
  EXPECT_FALSE(search->IsFocused());
  ASSERT_EQ(table->Sections(), 27);
  EXPECT_TRUE(table->CellTicked(4, 0)) << "the tick lives in the chosen people";
  // Twice: unticked.
  table->Cell(4, 0)->Press();
  EXPECT_FALSE(table->CellTicked(4, 0));
  EXPECT_TRUE(picker->selectedItems().empty());
  // Cancel adds nobody.
  mail->cancelSelectMail();
  EXPECT_TRUE(mail->recipientsNamesArray().empty());
  // An empty address book: 27 empty sections and no match.
  c->SetAddressBookPath(m_documents + "/missing.vcf");
  mail->openAddressBook();
  table = mail->mailController()->table();
  EXPECT_EQ(table->Sections(), 27);
  for (int s = 0; s < 27; ++s) EXPECT_EQ(table->Rows(s), 0);
  mail->mailController()->mySearchBar()->Type("a");
  EXPECT_EQ(table->Rows(0), 0);
}

TEST_F(ComposersTest, MessageComposerRecipientsGrowthAndSending) {
  OpenOnServer();
  // One friend preset: no adding; touching the chip leaves nobody.
  c->sendNewMessageToFriend("7", "Kai");
  SendSmsViewController* sms = c->smsController();
  ASSERT_NE(sms, nullptr);
  ASSERT_EQ(sms->recipients().chips.size(), 1u);
  EXPECT_FALSE(sms->recipients().addButton->IsVisible());
  EXPECT_TRUE(sms->smsContentView()->IsFocused());
  sms->recipients().chips[0]->SetFocused(true);
  EXPECT_TRUE(sms->recipientsUsersIdArray.empty());
  sms->sendMessage();
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Message(), "You cannot send an empty message") << "the empty message first";
  OpenAlerts()[0]->Answer(0);
  sms->smsContentView()->Type("Hi");
  sms->sendMessage();
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Message(), "Please select at least one recipient");
  OpenAlerts()[0]->Answer(0);

  // New message: friends come from the friend list page's links.
  c->sendNewMessage();
  EXPECT_TRUE(sms->recipients().addButton->IsVisible());
  EXPECT_EQ(sms->smsContentView()->Text(), "");
  ASSERT_TRUE(sms->recipients().touchArea->Press());
  RecordingWebEngine* list = RecordingWebEngine::Of(sms->myWebView());
  ASSERT_NE(list, nullptr);
  Step();
  EXPECT_EQ(list->PendingUrl(), m_base + "/kinnet/friends/?select=yes&udid=" + host::InstallId());
  EXPECT_TRUE(sms->closeButton()->IsVisible());
  ASSERT_TRUE(list->FinishLoad());
  EXPECT_FALSE(sms->closeButton()->Superview()) << "only the page leads back now";
  list->TapLink(m_base + "/kinnet/friends/?user_name=Ann Lee&user_id=42");
  Step();
  EXPECT_FALSE(sms->myWebView()->Superview());
  EXPECT_EQ(sms->recipientsNamesArray, (std::vector<std::string>{"Ann Lee"}));
  EXPECT_EQ(sms->recipientsUsersIdArray, (std::vector<std::string>{"42"}));
  // The close address in other letters closes without anyone; a link naming nobody too.
  sms->openFriendList();
  list->TapLink(m_base + "/KINNET/Signal-Back");
  Step();
  sms->openFriendList();
  list->TapLink(m_base + "/kinnet/friends/?user_id=5&user_name=X");
  Step();
  EXPECT_EQ(sms->recipientsUsersIdArray.size(), 1u);
  EXPECT_FALSE(sms->myWebView()->Superview());

  // Two rows of chips: 71 high, still; three rows: scrolling.
  // (Recording measure: "Ann Lee" makes a chip of 79, "Alexandra Smith" one of 147.)
  sms->addTextFieldWithString("Alexandra Smith");
  EXPECT_EQ(sms->recipients().area->Frame().height, 41);
  sms->addTextFieldWithString("Alexandra Smith");
  EXPECT_EQ(sms->recipients().area->Frame().height, 71);
  EXPECT_FALSE(sms->recipients().area->ScrollEnabled());
  sms->addTextFieldWithString("Alexandra Smith");
  EXPECT_EQ(sms->recipients().area->Frame().height, 71);
  EXPECT_TRUE(sms->recipients().area->ScrollEnabled());
  EXPECT_EQ(sms->recipients().area->ContentHeight(), 66 + 30);
  EXPECT_EQ(sms->recipients().addButton->Frame().y, sms->recipients().chips.back()->Frame().y);
  for (int i = 3; i >= 1; --i) sms->removeRecipient(i);
  ASSERT_EQ(sms->recipientsUsersIdArray, (std::vector<std::string>{"42"}));

  // Growth: three lines raise the panel by one line, its lower edge stays.
  const int lh = sms->lineHeight();
  const float bottom = sms->backgroundView()->Frame().y + sms->backgroundView()->Frame().height;
  sms->smsContentView()->Type("one\ntwo\nthree");
  EXPECT_EQ(sms->smsContentView()->Frame().height, 3 * lh + 10);
  EXPECT_EQ(sms->backgroundView()->Frame().y + sms->backgroundView()->Frame().height, bottom);
  for (const char* line : {"\n4", "\n5", "\n6", "\n7", "\n8"}) sms->smsContentView()->Type(line);
  EXPECT_EQ(sms->smsContentView()->Frame().height, 6 * lh + 10) << "six lines at most";
  EXPECT_TRUE(sms->MessageScrolls());
  EXPECT_EQ(sms->backgroundView()->Frame().y + sms->backgroundView()->Frame().height, bottom);

  // Sent: the ids and the text, then the "sent" page with the stack cleared.
  sms->smsContentView()->SetText("Hi & bye");
  sms->sendMessage();
  EXPECT_FALSE(sms->IsShown());
  ASSERT_TRUE(Serve([&] { return c->TopWebView()->LoadedUrl() == m_base + "/kinnet/messages/sent/iDelete=1"; }));
  EXPECT_EQ(c->WebViews().size(), 1u);
  const RecordedRequest* post = nullptr;
  for (const auto& r : m_server.Requests())
    if (r.path == "/kinnet/messages/send-message") post = &r;
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->body, "&user_id[]=42&message=Hi%20%26%20bye");
}

}  // namespace
}  // namespace ss_test
