// The social client's controller on the recording views: the chrome of an opening, the login
// link, tabs, the page stack and its transitions, page values, badges, signals and their native
// actions, the origin rule for credentials, the watchdogs, the texts.
#include <gtest/gtest.h>

#include <map>

#include "ClientFixture.h"
#include "host/DeviceId.h"
#include "support/Base64.h"
#include "support/TempDir.h"
#include "host/Log.h"
#include "host/RunLoop.h"
#include "host/Surface.h"
#include "host/View.h"
#include "host/ui/Backend.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/kinnet/AddressBook.h"
#include "online/kinnet/BadgeNumber.h"
#include "online/kinnet/KinnetLogin.h"
#include "online/kinnet/KinnetScreens.h"
#include "online/kinnet/KinnetSettings.h"
#include "online/kinnet/KinnetTexts.h"
#include "online/kinnet/KinnetViewController.h"

using namespace host::ui;

namespace ss_test {
namespace {

using ClientTest = ClientFixture;


// The query the service decrypts from a first-page address.
std::string LoginQuery(const std::string& address) {
  const size_t at = address.find("?data=");
  // The data sits between the two markers, and the 6 below is the length of "?data=". The Base64
  // text is decoded as it stands, with no percent-decoding first.
  const size_t end = address.find("&enc=2");
  if (at == std::string::npos || end == std::string::npos) return "<no data>";
  std::string plain;
  if (!kinnet::DecryptDes(kinnet::LoginDataKey(), Base64Decode(address.substr(at + 6, end - at - 6)), &plain))
    return "<not decrypted>";
  return plain;
}

// Finds a value by its whole key and returns it still encoded. A missing key gives "<absent>",
// which can't be confused with a key whose value is empty.
std::string QueryValue(const std::string& query, const std::string& key) {
  const std::string k = key + "=";
  // The search includes the '&' so that a key can't match the tail of a longer one; a key at the
  // very start is caught by the compare. The last occurrence wins: in "a=1&a=2", "&a=" is found at
  // 3, the key starts at 4 and the value is "2".
  size_t at = query.rfind("&" + k) != std::string::npos ? query.rfind("&" + k) + 1 : (query.compare(0, k.size(), k) ? std::string::npos : 0);
  if (at == std::string::npos) return "<absent>";
  const size_t end = query.find('&', at);
  // The last value has no '&' after it and runs to the end of the query.
  return query.substr(at + k.size(), end == std::string::npos ? std::string::npos : end - at - k.size());
}

TEST_F(ClientTest, OpeningBuildsTheChromeAndLoadsTheLoginLink) {
  // Set before opening, so there is a value other than the client's own 1 to give back at the end.
  m_app.statusBarOrientation = 3;
  Open(4);
  ASSERT_TRUE(c->IsInKinnet());
  ASSERT_NE(c->window(), nullptr);
  EXPECT_TRUE(c->window()->IsShown());
  EXPECT_EQ(m_app.statusBarOrientation, 1);
  EXPECT_EQ(c->TitleLabel()->Text(), "Kinnet");
  EXPECT_TRUE(OnHeader("close"));
  EXPECT_FALSE(OnHeader("back"));
  EXPECT_FALSE(c->HeaderPart("back")->IsVisible());
  // Tabs: four buttons 62 x 56 centred on the footer, the Spanish labels, three empty badges.
  const char* labels[4] = {"Inicio", "Mensajes", "Amigos", "Juegos"};
  const float centres[4] = {46, 122, 198, 274};
  int tab = 0;
  // Labels are met in the order of the subviews, which must be the order of the tabs; other
  // subviews are passed over by name. The count after the loop catches a label that is missing.
  for (View* v : c->subView()->Subviews())
    if (v->Name() == "tab-label") EXPECT_EQ(static_cast<Label*>(v)->Text(), labels[tab++]);
  EXPECT_EQ(tab, 4);
  for (int t = 0; t < 4; ++t) {
    // Neighbouring centres are 76 apart, a 62-wide button and a gap of 14, and the four lie evenly
    // around x = 160.
    EXPECT_FLOAT_EQ(c->TabButton(t)->Frame().CentreX(), centres[t]);
    EXPECT_FLOAT_EQ(c->TabButton(t)->Frame().CentreY(), 449);
    // The first tab has no badge, so the badge checks begin at 1. The inbox badge is the one
    // marked red.
    if (t > 0) {
      EXPECT_EQ(c->Badge(t)->count(), 0);
      EXPECT_TRUE(c->Badge(t)->Picture().IsHidden());
      EXPECT_EQ(c->Badge(t)->bRed(), t == 1);
    }
  }
  // The first page: the login link, decrypted as the service does.
  ASSERT_EQ(c->WebViews().size(), 1u);
  const std::string address = c->TopWebView()->LoadedUrl();
  // rfind with position 0 can match just at the start, so this is a prefix test.
  EXPECT_EQ(address.rfind(kBase + "/kinnet/?data=", 0), 0u) << address;
  const std::string query = LoginQuery(address);
  EXPECT_EQ(QueryValue(query, "from"), "TEST");
  EXPECT_EQ(QueryValue(query, "ver"), "1.0.0");
  EXPECT_EQ(QueryValue(query, "lg"), "SP");
  EXPECT_EQ(QueryValue(query, "QID"), "77");
  // No login has been saved, so name and password are present but empty and remember-me is 0.
  EXPECT_EQ(QueryValue(query, "username"), "");
  EXPECT_EQ(QueryValue(query, "pass"), "");
  EXPECT_EQ(QueryValue(query, "remember_me"), "0");
  EXPECT_EQ(QueryValue(query, "device_token"), "");
  EXPECT_EQ(QueryValue(query, "udid"), host::InstallId());
  // Closing restores the game's orientation and ends the client.
  c->quitKINNET();
  Step();
  EXPECT_FALSE(c->IsInKinnet());
  EXPECT_EQ(m_app.statusBarOrientation, 3);
  EXPECT_TRUE(ShownWindows().empty());
}

TEST_F(ClientTest, LoginQueryValuesTravelEncodedAndAlone) {
  kinnet::LoginLinkValues v;
  v.language = "BR";
  // Left unencoded, "&pass=x" inside the name would read as a second password parameter. Encoded,
  // '&' becomes %26, '=' becomes %3D, the space %20 and é its two UTF-8 bytes, %C3%A9. The word
  // USER_NAME must come through as ordinary text.
  v.userName = "Zoé&pass=x USER_NAME";
  v.password = "p=1";
  v.autologin = true;
  const std::string q = kinnet::FillLoginQuery(v);
  EXPECT_EQ(QueryValue(q, "username"), "Zo%C3%A9%26pass%3Dx%20USER_NAME");
  EXPECT_EQ(QueryValue(q, "pass"), "p%3D1");
  EXPECT_EQ(QueryValue(q, "remember_me"), "1");
  EXPECT_EQ(QueryValue(q, "lg"), "BR");
  // Twelve separators mean thirteen parameters. An ampersand leaking out of the name would make it
  // thirteen separators.
  EXPECT_EQ(std::count(q.begin(), q.end(), '&'), 12);
  // A 16-byte text takes a whole padding block: 24 bytes.
  std::string cipher;
  ASSERT_TRUE(kinnet::EncryptDes("12345678", std::string(16, 'a'), &cipher));
  EXPECT_EQ(cipher.size(), 24u);
  std::string plain;
  ASSERT_TRUE(kinnet::DecryptDes("12345678", cipher, &plain));
  EXPECT_EQ(plain, std::string(16, 'a'));
  // DES takes a key of 8 bytes; the 5 bytes here are refused instead of being padded.
  EXPECT_FALSE(kinnet::EncryptDes("short", "x", &cipher));
  // An address without the placeholder is left alone; the encoded data goes in as it is.
  EXPECT_EQ(kinnet::FillLoginLink(kBase + "/kinnet/", v, "12345678"), kBase + "/kinnet/");
  const std::string link = kinnet::FillLoginLink("x?data=DATA_DATA&enc=2", v, "12345678");
  EXPECT_EQ(link.find("DATA_DATA"), std::string::npos);
  // The Base64 data isn't percent-encoded, which is why LoginQuery can decode it straight from the
  // address.
  EXPECT_EQ(link.find('%'), std::string::npos);
}

TEST_F(ClientTest, RememberedLoginGoesIntoTheLinkAndAutologin) {
  // Saved before Open, because the login link is built during the opening.
  ASSERT_TRUE(c->SaveUserInfo(true, "ana", "secret"));
  Open();
  EXPECT_TRUE(c->Autologin());
  std::string query = LoginQuery(c->TopWebView()->LoadedUrl());
  EXPECT_EQ(QueryValue(query, "username"), "ana");
  EXPECT_EQ(QueryValue(query, "pass"), "secret");
  EXPECT_EQ(QueryValue(query, "remember_me"), "1");
  // The sign-out page keeps the name but turns remember-me off: the next opening has no password.
  FinishTop();
  // The address is a signal, yet unlike most signals it also has to load, since the service must
  // end its own session. The page count shows that a new page was pushed for it.
  Tap(kBase + "/kinnet/logout/");
  EXPECT_EQ(c->WebViews().size(), 2u) << "the sign-out address loads as a page";
  // The new page's own first request is the signal again: it loads, and the page comes.
  ASSERT_TRUE(Top()->IsLoading());
  EXPECT_EQ(Top()->PendingUrl(), kBase + "/kinnet/logout/");
  FinishTop();
  EXPECT_EQ(c->TopWebView()->PageUrl(), kBase + "/kinnet/logout/");
  // The loading indicator must not keep running after the sign-out page has arrived.
  EXPECT_FALSE(c->Indicator()->IsAnimating());
  c->quitKINNET();
  Step();
  Open();
  EXPECT_FALSE(c->Autologin());
  query = LoginQuery(c->TopWebView()->LoadedUrl());
  EXPECT_EQ(QueryValue(query, "username"), "ana");
  EXPECT_EQ(QueryValue(query, "pass"), "");
  EXPECT_EQ(QueryValue(query, "remember_me"), "0");
}

TEST_F(ClientTest, TabsClearTheStackAndSwitchTheirLooks) {
  Open();
  FinishTop();
  Tap(kBase + "/kinnet/page-b");
  FinishTop();
  ASSERT_EQ(c->WebViews().size(), 2u);
  // Pressing a tab drops both pages and leaves one new page, so nothing from the old tab remains
  // to go back to.
  ASSERT_TRUE(c->TabButton(1)->Press());
  Step();
  ASSERT_EQ(c->WebViews().size(), 1u);
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/messages/");
  // The page is still loading here, so the title is the tab's own text and not yet the page's.
  EXPECT_EQ(c->TitleLabel()->Text(), "Inbox");
  EXPECT_EQ(c->CurrentPage(), 1);
  // The close button belongs to the home tab and goes away on the others.
  EXPECT_FALSE(OnHeader("close"));
  FinishTop();
  // The selected tab again: navigates, looks unchanged.
  c->TitleLabel()->SetText("changed by a page");
  ASSERT_TRUE(c->TabButton(1)->Press());
  Step();
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/messages/");
  EXPECT_EQ(c->TitleLabel()->Text(), "changed by a page");
  // A press on the friends badge is a press on the friends tab.
  c->Badge(2)->drawWithCount(3);
  ASSERT_TRUE(c->Badge(2)->Press());
  Step();
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/friends/");
  EXPECT_EQ(c->CurrentPage(), 2);
  // Home brings the close button back, with the home address.
  ASSERT_TRUE(c->TabButton(0)->Press());
  Step();
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/");
  EXPECT_TRUE(OnHeader("close"));
  FinishTop();
  EXPECT_TRUE(OnHeader("close")) << "the first load after home keeps it";
}

TEST_F(ClientTest, PageStackTransitionsDeletionsAndGoingBack) {
  // The table is keyed by the whole address, query included, so the page for /d needs its
  // transition parameter in the key.
  m_pages[kBase + "/a"] = {{"document.title", "A"}};
  m_pages[kBase + "/b"] = {{"document.title", "B"}};
  m_pages[kBase + "/c"] = {{"document.title", "C"}, {"sButton", "CLOSE-WINDOW"}};
  m_pages[kBase + "/d?transition=transition_left"] = {{"document.title", "D"}};
  Open();
  // A script's navigation replaces the content of the same page, so the stack stays at one and no
  // back button appears. The taps further down push new pages.
  Top()->ScriptNavigate(kBase + "/a");
  Step();
  FinishTop();
  EXPECT_EQ(c->TitleLabel()->Text(), "A");
  EXPECT_FALSE(OnHeader("back"));
  Tap(kBase + "/b");
  EXPECT_TRUE(c->BlankView()->IsVisible()) << "the loading picture stands in for the page";
  // The pages and header slide in from the right over 0.3 s at an even pace.
  View* content = c->subView()->Find("content");
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(IsSliding(content));
  EXPECT_FLOAT_EQ(content->SlideX(), 320);
  // A quarter of the 300 ms has passed, so a quarter of the 320 units is done: 320 - 80 = 240.
  Advance(75);
  EXPECT_FLOAT_EQ(content->SlideX(), 240);
  Advance(75);
  EXPECT_FLOAT_EQ(content->SlideX(), 160);
  Advance(150);
  EXPECT_FLOAT_EQ(content->SlideX(), 0);
  EXPECT_FALSE(IsSliding(content));
  FinishTop();
  EXPECT_FALSE(c->BlankView()->Superview());
  EXPECT_EQ(c->LastTransition(), 1);
  EXPECT_TRUE(OnHeader("back"));
  // The back button names the page below the top one, here A under B.
  EXPECT_EQ(static_cast<Label*>(c->HeaderPart("back-label"))->Text(), "A");
  Tap(kBase + "/c");
  FinishTop();
  EXPECT_TRUE(OnHeader("close") && OnHeader("info")) << "sButton is compared without case";
  // The parameter in the address picks transition 2; /b had none and got 1.
  Tap(kBase + "/d?transition=transition_left");
  FinishTop();
  EXPECT_EQ(c->LastTransition(), 2);
  ASSERT_EQ(c->WebViews().size(), 4u);
  // Titles are kept for the pages below the top, so four pages give three titles.
  EXPECT_EQ(c->WebPagesTitles(), (std::vector<std::string>{"A", "B", "C"}));

  // iDelete=2 on D: the stack becomes A, B, new; the back label shows B.
  Tap(kBase + "/e?iDelete=2");
  FinishTop();
  ASSERT_EQ(c->WebViews().size(), 3u);
  EXPECT_EQ(c->WebPagesTitles(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(static_cast<Label*>(c->HeaderPart("back-label"))->Text(), "B");

  // Back while the top page still loads: the loading picture goes, B comes back as it was.
  Tap(kBase + "/f?transition=transition_left&x=1");
  EXPECT_EQ(c->LastTransition(), 1) << "the whole rest after transition= must match";
  // B's address in memory is kept to prove that going back shows the same view and not a new one.
  WebView* b = c->WebViews()[1].get();
  // Two presses are needed: the first drops the unfinished F, the second drops E and uncovers B.
  ASSERT_TRUE(static_cast<Button*>(c->HeaderPart("back"))->Press());
  Step();
  ASSERT_TRUE(static_cast<Button*>(c->HeaderPart("back"))->Press());
  Step();
  ASSERT_EQ(c->WebViews().size(), 2u);
  EXPECT_EQ(c->TopWebView(), b);
  EXPECT_TRUE(IsSliding(content));
  EXPECT_FLOAT_EQ(content->SlideX(), -320) << "back slides in from the left";
  // Easing in and out: slow at first, halfway at half time.
  Advance(75);
  // The curve is t * t * (3 - 2t). At t = 0.25 that is 0.15625, so the content stands at -270,
  // where an even pace would have it at -240.
  EXPECT_FLOAT_EQ(content->SlideX(), -320 * (1 - 0.25f * 0.25f * (3 - 2 * 0.25f)));
  Advance(75);
  EXPECT_FLOAT_EQ(content->SlideX(), -160);
  Advance(150);
  // The uncovered page has to report to the controller again, or its later loads and links would
  // go unnoticed.
  EXPECT_EQ(c->TopWebView()->Delegate(), c);
  EXPECT_TRUE(b->IsVisible());
  EXPECT_FALSE(c->BlankView()->Superview());
  EXPECT_EQ(c->LastTransition(), 2);
  EXPECT_EQ(c->TitleLabel()->Text(), "B");
  // One load in total: B kept its content while it was covered.
  EXPECT_EQ(RecordingWebEngine::Of(b)->Loads().size(), 1u) << "not reloaded";

  // bNoBackground: the old page stays on screen while the new one loads.
  Tap(kBase + "/g?bNoBackground");
  EXPECT_TRUE(b->IsVisible());
  EXPECT_FALSE(c->BlankView()->IsVisible());
}

TEST_F(ClientTest, PageValuesSetBadgesAndIdentity) {
  // Each picture gets a width of its own, so the badge's frame tells which one was used.
  for (const char* name : {"badge1.png", "badge2.png", "badge3.png", "badge1_blue.png", "badge2_blue.png", "badge3_blue.png"}) {
    // name[5] is the digit after "badge": 1 gives 20, 2 gives 26 and 3 gives 32.
    const int w = name[5] == '1' ? 20 : name[5] == '2' ? 26 : 32;
    ASSERT_TRUE(host::WritePng(m_bundle + "/KINNET_RES/" + name, w, 18, std::vector<uint8_t>(w * 18 * 4, 200)));
  }
  // The counts cover one digit, three digits and a negative number. They land on badges 1, 3 and 2
  // for inbox, games and friends.
  m_pages[kBase + "/v"] = {{"document.title", "V"},       {"iInboxMessages", "9"},   {"iGamesMessages", "100"},
                           {"iFriendsMessages", "-3"},    {"sUserUid", "u-42"},      {"iUserId", "42"},
                           {"strPassword", "pw"},         {"strUserName", "bob"},    {"blnRememberMe", "1"}};
  Open();
  Top()->ScriptNavigate(kBase + "/v");
  Step();
  FinishTop();
  EXPECT_EQ(c->Badge(1)->count(), 9);
  EXPECT_EQ(c->Badge(1)->Picture().GetImage()->source, m_bundle + "/KINNET_RES/badge1.png");
  // The picture is aligned to the right edge of the 62-wide tab: with a width of 20 it starts at
  // 42.
  EXPECT_FLOAT_EQ(c->Badge(1)->Picture().Frame().x, 62 - 20);
  EXPECT_EQ(c->Badge(3)->Picture().GetImage()->source, m_bundle + "/KINNET_RES/badge3_blue.png");
  EXPECT_EQ(c->Badge(3)->Text().Text(), "100");
  EXPECT_FLOAT_EQ(c->Badge(3)->Text().Frame().y, 1);
  EXPECT_EQ(c->Badge(2)->Text().Text(), "-3");
  // The picture goes by value and not by the length of the text: "-3" has two characters but takes
  // the narrow one. 10 and 99 take the second picture, and 100 above took the third. The flag
  // chooses between the plain and the blue set.
  EXPECT_STREQ(BadgeNumber::PictureName(-3, false), "badge1_blue.png");
  EXPECT_STREQ(BadgeNumber::PictureName(10, true), "badge2.png");
  EXPECT_STREQ(BadgeNumber::PictureName(99, false), "badge2_blue.png");
  // The credentials were remembered; the identity went to the state.
  char name[16] = {}, password[16] = {};
  // The page is of the client's own origin and sets blnRememberMe to 1, so its login is stored as
  // if SaveUserInfo had been called with it.
  ASSERT_TRUE(c->ReadUserInfo(name, sizeof name, password, sizeof password));
  EXPECT_STREQ(name, "bob");
  EXPECT_STREQ(password, "pw");
  EXPECT_EQ(m_manager->GetUser()->GetUID(), "u-42");
  // An empty count clears the badge.
  m_pages[kBase + "/w"] = {{"document.title", "W"}, {"iInboxMessages", ""}};
  Top()->ScriptNavigate(kBase + "/w");
  Step();
  FinishTop();
  EXPECT_EQ(c->Badge(1)->count(), 0);
  EXPECT_TRUE(c->Badge(1)->Picture().IsHidden());
}

TEST_F(ClientTest, AnotherOriginsCredentialsAndSignalsAreRefused) {
  // The page publishes the same kinds of values as an accepted one; its origin is the one
  // difference that matters.
  m_pages["http://elsewhere.example/p"] = {{"document.title", "X"}, {"strPassword", "stolen"},
                                           {"strUserName", "eve"},   {"sUserUid", "evil"}};
  Open();
  Top()->ScriptNavigate("http://elsewhere.example/p");
  Step();
  // Capturing starts before the load ends, because the page's values are read, and refused, when
  // it finishes.
  testing::internal::CaptureStderr();
  FinishTop();
  // Both signal addresses lie on the client's own host. They are refused because of the page that
  // asks, once by a link and once by a script.
  Tap(kBase + "/kinnet/logout/");
  Top()->ScriptNavigate(kBase + "/kinnet/account/signal-upload");
  Step();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("published credentials; ignored"), std::string::npos) << log;
  EXPECT_NE(log.find("refused the signal " + kBase + "/kinnet/logout/ from a page of http://elsewhere.example"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("refused the signal " + kBase + "/kinnet/account/signal-upload"), std::string::npos) << log;
  char name[16] = {}, password[16] = {};
  // Nothing was stored, so the name stays empty whatever the read returns.
  c->ReadUserInfo(name, sizeof name, password, sizeof password);
  EXPECT_STREQ(name, "");
  EXPECT_NE(m_manager->GetUser()->GetUID(), "evil");
  // The refused sign-out opened no page either; from a page of the right origin the same tap
  // pushes one.
  EXPECT_EQ(c->WebViews().size(), 1u);
}

TEST_F(ClientTest, SignalsStartTheirActionsAndAreNotLoaded) {
  const std::string contacts = m_documents + "/contacts.vcf";
  // Three cards for three cases: two addresses, no address, and a full name only, with a '+' in
  // the address.
  ASSERT_TRUE(WriteFile(contacts,
                        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zed;Amy;;;\r\nEMAIL:amy@x.org\r\nEMAIL:second@x.org\r\nEND:VCARD\r\n"
                        "BEGIN:VCARD\r\nN:None;Noah\r\nEND:VCARD\r\n"
                        "BEGIN:VCARD\r\nFN:Bo Ek\r\nEMAIL;TYPE=home:bo+1@y.org\r\nEND:VCARD\r\n"));
  c->SetAddressBookPath(contacts);
  // The invite value is there but empty, so the Facebook signal below finds nothing to send.
  m_pages[kBase + "/kinnet/p"] = {{"document.title", "P"}, {"strFacebookInvite", ""}};
  Open();
  Top()->ScriptNavigate(kBase + "/kinnet/p");
  Step();
  FinishTop();
  // Kept to show at the end that ordinary navigations still reached the page, while signals don't
  // count as loads.
  const size_t loads = Top()->Loads().size();

  // Capitals still match; a trailing '/' is an ordinary page.
  Tap(kBase + "/KINNET/account/SIGNAL-USER-CAMERA");
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Message(), "Your device does not have a Camera");
  OpenAlerts()[0]->Answer(0);
  EXPECT_FALSE(c->avatarViewController()->IsShown());
  EXPECT_EQ(c->WebViews().size(), 1u);
  Tap(kBase + "/kinnet/account/signal-upload");
  Tap(kBase + "/kinnet/friends/signal-facebook-invite");
  EXPECT_EQ(c->faceBookViewController(), nullptr) << "an empty invite does nothing";
  Tap(kBase + "/kinnet/account/facebook-logout");
  // No stored social sign-in: straight to the sign-out page, dropping the page below.
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/account/facebook-logout/after=yes");
  // Once loaded, the sign-out page is alone on the stack, so there is no way back to a page of the
  // ended session.
  FinishTop();
  EXPECT_EQ(c->WebViews().size(), 1u);

  // Link-only signals: the mail composer; the same by a page script loads as a page.
  Tap(kBase + "/kinnet/friends/show-invite-email");
  ASSERT_NE(c->sendMailViewController(), nullptr);
  EXPECT_TRUE(c->sendMailViewController()->IsShown());
  EXPECT_EQ(c->sendMailViewController()->UrlView(), kBase + "/kinnet/friends/show-invite-email");
  EXPECT_EQ(c->sendMailViewController()->GameId(), "1");
  // The composer leaves its own transition key, so the controller can tell it from a page change.
  EXPECT_EQ(c->LastTransitionKey(), "sendmail");
  // Closed before the next signal, so the composer doesn't cover what follows.
  c->sendMailViewController()->Dismiss();
  // The address book is read only once the user allows it.
  Tap(kBase + "/kinnet/friends/signal-email-search");
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Buttons(), (std::vector<std::string>{"Don't Allow", "OK"}));
  // While the question is open nothing may be sent; the POST appears after the answer.
  EXPECT_NE(Top()->PendingRequest().method, "POST");
  // Button 1 is "OK"; 0 would refuse the access.
  OpenAlerts()[0]->Answer(1);
  Step();
  const WebRequest post = Top()->PendingRequest();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.url, kBase + "/kinnet/friends/search-friends");
  // Sorted by name; the first address of each person; none for a person without one.
  EXPECT_EQ(post.body, "&mail[]=amy%40x.org&mail[]=bo%2B1%40y.org");
  EXPECT_EQ(c->WebViews().size(), 1u) << "the search result shows in the same page";
  FinishTop();
  Tap(kBase + "/kinnet/friends/signal-email-search");
  EXPECT_TRUE(OpenAlerts().empty()) << "asked once";
  EXPECT_EQ(Top()->PendingRequest().body, post.body);
  FinishTop();
  // It starts like a signal but isn't one, and it ends in '/', so it takes the way of an ordinary
  // page.
  Top()->ScriptNavigate(kBase + "/kinnet/account/signal-x-not-a-signal/");
  Step();
  Top()->ScriptNavigate(kBase + "/kinnet/friends/show-invite-email");
  Step();
  // The address that opened the composer when tapped is now pending as a load, since it came from
  // a script.
  EXPECT_EQ(Top()->PendingUrl(), kBase + "/kinnet/friends/show-invite-email");
  EXPECT_GT(Top()->Loads().size(), loads);

  // Store links from page scripts go to the desktop as well.
  Top()->ScriptNavigate("https://store.example/app/1");
  Step();
  EXPECT_EQ(m_opened, (std::vector<std::string>{"https://store.example/app/1"}));
}

TEST_F(ClientTest, TheAvatarChooserScalesTheChosenPictureAndUploadsItAsPng) {
  // A 640 x 480 picture: left half red, right half blue.
  std::vector<uint8_t> rgba(640 * 480 * 4);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Four bytes a pixel, row by row: the offset is (y * 640 + x) * 4. Red is byte 0, blue byte
      // 2, and alpha is full.
      uint8_t* p = &rgba[(static_cast<size_t>(y) * 640 + x) * 4];
      p[0] = x < 320 ? 255 : 0, p[1] = 0, p[2] = x < 320 ? 0 : 255, p[3] = 255;
    }
  const std::string picture = m_documents + "/holiday.png";
  ASSERT_TRUE(host::WritePng(picture, 640, 480, rgba));
  // The upload goes over a real loopback connection, so the server has to be stepped in the loop
  // below.
  LoopbackServer server;
  ASSERT_TRUE(server.IsListening());
  m_pages[kBase + "/kinnet/account/"] = {{"document.title", "Account"}};
  Open();
  Top()->ScriptNavigate(kBase + "/kinnet/account/");
  Step();
  FinishTop();
  // The file chooser can be answered only on the recording backend, so the test insists on having
  // that one.
  auto* recording = dynamic_cast<RecordingBackend*>(&CurrentBackend());
  ASSERT_NE(recording, nullptr);
  // Cancelled: nothing changes.
  Tap(kBase + "/kinnet/account/signal-choose-photo");
  ASSERT_TRUE(recording->HasFileChoice());
  EXPECT_TRUE(c->avatarViewController()->IsShown());
  EXPECT_EQ(c->WebViews().size(), 1u);
  // An empty path stands for a cancelled choice: the chooser closes and no picture is kept.
  recording->AnswerFileChoice("");
  Step();
  EXPECT_FALSE(c->avatarViewController()->IsShown());
  EXPECT_EQ(c->avatarViewController()->myImage(), nullptr);
  // Chosen: stretched to 64 x 64 (not cropped) and handed to the state, which uploads it.
  Tap(kBase + "/kinnet/account/signal-choose-photo");
  recording->AnswerFileChoice(picture);
  Step();
  const ImageRef image = c->avatarViewController()->myImage();
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, 64);
  ASSERT_EQ(image->height, 64);
  // Column 5 comes from around x = 50, in the red half, and column 58 from around x = 580, in the
  // blue one. Both lie well away from the seam at column 32, where scaling may mix the colours.
  EXPECT_EQ(image->rgba[(10 * 64 + 5) * 4 + 0], 255);
  EXPECT_EQ(image->rgba[(10 * 64 + 58) * 4 + 2], 255);
  EXPECT_EQ(image->rgba[(60 * 64 + 58) * 4 + 0], 0);
  const std::vector<uint8_t> png = ChooseAvatarViewController::UIImageToPNGBuffer(*image);
  ASSERT_GT(png.size(), 8u);
  // A PNG starts with a non-text byte, so the letters are looked for from the second byte on.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  std::string sent;
  // Server and run loop take turns, because neither side of the upload advances alone. The bound
  // ends the test with a failure instead of a hang when nothing is sent.
  for (int i = 0; i < 20000 && sent.empty(); ++i) {
    server.Step();
    for (const auto& r : server.Requests())
      if (RequestText(r).rfind("f|71|", 0) == 0) sent = RequestText(r);
    host::MainRunLoop().RunOnce(1);
  }
  // The picture is encoded again here and must match what was sent byte for byte, so the encoder
  // has to give the same output for the same pixels.
  const std::string quoted = "|d|\"" + KinnetManager::Base64(png.data(), static_cast<int>(png.size())) + "|";
  EXPECT_NE(sent.find(quoted), std::string::npos) << sent.substr(0, 80);
}

TEST_F(ClientTest, InteractionMenusOfferTheirButtonsAndOpenTheirPages) {
  // The id holds a space on purpose: it must appear as u%207 in the addresses built from it.
  m_pages[kBase + "/kinnet/member"] = {{"document.title", "Member"}, {"sButton", "interact-friend"},
                                       {"iUserId", "u 7"}, {"sUserName", "Kai"}, {"bIsFriend", "1"},
                                       {"bShowEvaluate", "1"}, {"bShowAdd", "0"}};
  Open();
  Top()->ScriptNavigate(kBase + "/kinnet/member");
  Step();
  FinishTop();
  ASSERT_TRUE(OnHeader("interact"));
  // Presses the interact button and returns the newest alert, or null when none opened.
  auto sheet = [&] {
    EXPECT_TRUE(static_cast<Button*>(c->HeaderPart("interact"))->Press());
    Step();
    return OpenAlerts().empty() ? nullptr : OpenAlerts().back();
  };
  Alert* menu = sheet();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Title(), "Interact");
  EXPECT_EQ(menu->Buttons(), (std::vector<std::string>{"Invite to play", "Send Message", "Compare Games", "Rate",
                                                        "Delete Friend", "Cancel"}));
  EXPECT_TRUE(c->interactViewController()->IsShown());
  menu->Answer(5);  // Cancel: the cover goes, nothing opens
  EXPECT_FALSE(c->interactViewController()->IsShown());
  EXPECT_EQ(c->WebViews().size(), 1u);
  // Each page opens over the member page; back returns to it and its menu.
  auto back = [&] {
    FinishTop();
    ASSERT_TRUE(static_cast<Button*>(c->HeaderPart("back"))->Press());
    Step();
  };
  // Button 0 is "Invite to play". The buttons are numbered by their place in this menu, so the
  // same number means something else once the list changes.
  sheet()->Answer(0);
  Step();
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/challenges/create-challenge?challenged_user_id=u%20" "7");
  back();
  sheet()->Answer(3);  // Rate
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Buttons(), (std::vector<std::string>{"Thumbs up", "Thumbs down", "Cancel"}));
  // Button 1 is "Thumbs down", sent as value 0.
  OpenAlerts()[0]->Answer(1);
  Step();
  // The address carries iDelete=1, so the member page is removed when this one opens. That is why
  // it is loaded afresh below instead of being reached with back().
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/friends/evaluate/fid/u%207/value/0/iDelete=1");
  FinishTop();
  EXPECT_EQ(c->WebViews().size(), 1u) << "the rating page replaces the member page";
  Top()->ScriptNavigate(kBase + "/kinnet/member");
  Step();
  FinishTop();
  // Changed after the load has finished: the menu reads the page's values when it is opened.
  // Without "Rate", number 3 becomes "Delete Friend".
  Top()->SetValue("bShowEvaluate", "0");
  sheet()->Answer(3);  // not ratable now: Delete Friend
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Buttons(), (std::vector<std::string>{"Cancel", "OK"}));
  // Here "Cancel" comes first, so 1 is the confirmation.
  OpenAlerts()[0]->Answer(1);
  Step();
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/friends/delete-friend/uid/u%207");
  back();
  // With bIsFriend at 0 and rating still off, inviting, rating and deleting all drop out of the
  // menu, and "Cancel" moves to 2.
  Top()->SetValue("bIsFriend", "0");
  Top()->SetValue("iUserId", "3");
  Top()->SetValue("sUserName", "Lu");
  Alert* other = sheet();
  EXPECT_EQ(other->Buttons(), (std::vector<std::string>{"Send Message", "Compare Games", "Cancel"}));
  const size_t pages = c->WebViews().size();
  other->Answer(2);
  EXPECT_EQ(c->WebViews().size(), pages);
  // Number 0 is now "Send Message". It opens the message controller with this member as its one
  // recipient, and no others can be added.
  sheet()->Answer(0);
  ASSERT_NE(c->smsController(), nullptr);
  EXPECT_EQ(c->smsController()->recipientsNamesArray, (std::vector<std::string>{"Lu"}));
  EXPECT_EQ(c->smsController()->recipientsUsersIdArray, (std::vector<std::string>{"3"}));
  EXPECT_FALSE(c->smsController()->AllowAddRecipients());
  // The game menu.
  InteractViewController* games = c->interactViewController();
  // The fields are set directly to get the game menu without a game page. bRecommendGame gives the
  // title and buttons checked below, and iGameid goes into the address and the composer.
  games->bRecommendGame = true;
  games->bInteractFriend = false;
  games->iGameid = "12";
  EXPECT_EQ(games->SheetTitle(), "Recommend game via");
  EXPECT_EQ(games->SheetButtons(), (std::vector<std::string>{"Email", "Twitter", "Facebook", "Cancel"}));
  // Number 2 is "Facebook", which opens a page; 0 is "Email", which opens the composer for game
  // 12.
  games->actionSheetClickedButtonAtIndex(2);
  Step();
  EXPECT_EQ(c->TopWebView()->LoadedUrl(), kBase + "/kinnet/games/show-game/gid/12/fb_send/yes");
  games->actionSheetClickedButtonAtIndex(0);
  EXPECT_EQ(c->sendMailViewController()->GameId(), "12");
}

TEST_F(ClientTest, FirstPageWatchdogClosesTheClientInItsLanguage) {
  Open(1);
  // The limit is 25 seconds: at 24000 ms the client is still open, and the next 1000 ms close it.
  Advance(24000);
  EXPECT_TRUE(c->IsInKinnet());
  Advance(1000);
  EXPECT_FALSE(c->IsInKinnet());
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Message(), kinnet::KinnetText(kinnet::kTextNoConnection, 1));
  EXPECT_EQ(OpenAlerts()[0]->Buttons(), (std::vector<std::string>{"OK"}));
  // Answered so that the next count of open alerts starts from none.
  OpenAlerts()[0]->Answer(0);

  // A tab tap disarms it: the tab's page that never finishes only warns, once.
  Open(4);
  ASSERT_TRUE(c->TabButton(2)->Press());
  Step();
  Advance(25000);
  EXPECT_TRUE(c->IsInKinnet());
  ASSERT_EQ(OpenAlerts().size(), 1u);
  OpenAlerts()[0]->Answer(0);
  FinishTop();
  // A page opened by a tap has a watchdog of its own: after 25 seconds it warns but leaves the
  // client open.
  Tap(kBase + "/slow");
  Advance(25000);
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0]->Buttons(), (std::vector<std::string>{"Acep."}));
  // Another full period brings no second warning, even though the first is still unanswered.
  Advance(25000);
  EXPECT_EQ(OpenAlerts().size(), 1u);
  EXPECT_TRUE(c->IsInKinnet());
}

TEST_F(ClientTest, OpeningTwiceRebuildsEverythingButTheFakePage) {
  Open();
  // The pointer is kept, because a rebuilt page would look the same by its content.
  WebView* fake = c->FakeWebView();
  ASSERT_NE(fake, nullptr);
  c->quitKINNET();
  Step();
  Open();
  EXPECT_EQ(c->FakeWebView(), fake);
  EXPECT_TRUE(c->window()->IsShown());
  EXPECT_EQ(c->WebViews().size(), 1u);
  // The manager's thread has to be running after the second opening too, not just the first.
  EXPECT_TRUE(m_manager->IsThreadRunning());
}

TEST(KinnetTexts, RowsAsStored) {
  EXPECT_STREQ(kinnet::KinnetText(kinnet::kTextDone, 1), "OK");
  EXPECT_STREQ(kinnet::KinnetText(kinnet::kTextDone, 5), "OK");
  EXPECT_STREQ(kinnet::KinnetText(kinnet::kTextDone, 8), "OK");
  EXPECT_STREQ(kinnet::KinnetText(kinnet::kTextOk, 4), "Acep.");
  EXPECT_STREQ(kinnet::KinnetText(kinnet::kTextRecommendVia, 2), "Wähle eine Option");
  EXPECT_STREQ(kinnet::KinnetText(kinnet::kTextThumbsDown, 6), "별로...");
  EXPECT_STREQ(kinnet::KinnetText(kinnet::kTextEdit, 9), "Редактировать");
  // Goes through each row in each language, so an entry left empty in the table fails here.
  for (int row = 0; row < kinnet::kTextRows; ++row)
    for (int lang = 0; lang < kinnet::kTextLanguages; ++lang) EXPECT_STRNE(kinnet::KinnetText(row, lang), "");
  // A row outside the table gives an empty text and not null, so callers can use the result
  // without a check.
  EXPECT_STREQ(kinnet::KinnetText(99, 0), "");
}

TEST(KinnetSettings, OriginsAndDefaults) {
  // Scheme and host are put in lower case, port 80 is dropped as the default of http, and path and
  // query are cut off. The next line keeps 8443, which isn't a default.
  EXPECT_EQ(kinnet::OriginOf("HTTP://Example.org:80/x?y"), "http://example.org");
  EXPECT_EQ(kinnet::OriginOf("https://a.b:8443"), "https://a.b:8443");
  // What stands before '@' is user information; the host is what follows it.
  EXPECT_EQ(kinnet::OriginOf("http://a@b.c/"), "http://b.c");
  // A file address has no host, and so no origin that could match the client's.
  EXPECT_EQ(kinnet::OriginOf("file:///etc/passwd"), "");
  // The final '/' is removed, because paths such as "/kinnet/" are appended to the base.
  EXPECT_EQ(kinnet::ParseWebSettings("KinnetURL: https://social.example/\n").base, "https://social.example");
  // A base that isn't a web address is dropped in favour of the default.
  EXPECT_EQ(kinnet::ParseWebSettings("KinnetURL: javascript:alert(1)\n").base, kinnet::kDefaultWebBase);
}

TEST(AddressBook, VCardsNamesAndSearchFolding) {
  const auto people = kinnet::ParseVCards(
      "BEGIN:VCARD\nN:Ébert;Élise\nEMAIL:e@x\n .org\nEND:VCARD\n"
      "BEGIN:VCARD\nFN:Solo\nEND:VCARD\nBEGIN:VCARD\nEND:VCARD\n"
      "BEGIN:VCARD\nN:;Ann\\, Jr.;;;\nitem1.EMAIL;type=INTERNET:a@b\nTEL:+1 555\nEND:VCARD\n");
  // The card with no fields still counts as a person, shown as "No Name".
  ASSERT_EQ(people.size(), 4u);
  // N holds the family name first, and the display turns the two around.
  EXPECT_EQ(kinnet::DisplayName(people[0]), "Élise Ébert");
  // A line that begins with a space continues the one before, so "e@x" and ".org" become one
  // address.
  EXPECT_EQ(people[0].emails, (std::vector<std::string>{"e@x.org"}));
  // The given name is followed by a space even when there is no family name, hence the space at
  // the end.
  EXPECT_EQ(kinnet::DisplayName(people[1]), "Solo ");
  EXPECT_EQ(kinnet::DisplayName(people[2]), "No Name");
  // "\," in a card is an escaped comma, part of the name and not a separator.
  EXPECT_EQ(kinnet::DisplayName(people[3]), "Ann, Jr. ");
  // The group prefix "item1." and the type parameter are skipped when the field is recognised.
  EXPECT_EQ(people[3].emails, (std::vector<std::string>{"a@b"}));
  EXPECT_EQ(people[3].phones, (std::vector<std::string>{"+1 555"}));
  // Accents and strokes are removed and case is levelled, so a search typed in plain letters finds
  // the name; ß becomes a single s.
  EXPECT_EQ(kinnet::FoldForSearch("Élise ŁÓDŹ ß"), "elise lodz s");
}

}  // namespace
}  // namespace ss_test
