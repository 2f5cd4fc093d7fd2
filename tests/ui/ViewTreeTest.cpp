// The native view tree on the recording back end: the tree itself, presses and typing as a
// user makes them, web views whose loads, policy questions and page values the test drives,
// and alerts answered by the test.
#include <gtest/gtest.h>

#include "host/ui/Backend.h"
#include "host/ui/Views.h"

using namespace host::ui;

namespace {

// Checks views, controls, web views and alerts without a real screen: tests build a small tree,
// act on it as a user or the program would, and read back frames, logs and answers. A web view's
// delegate calls and automatic alert answers wait in a queue until Pump runs them, so a test pumps
// before it looks for them. The back end, the page source and the open alerts outlive a test. The
// fixture resets the first two and empties the queue, while alerts are answered or closed by the
// test that opens them.
class ViewTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetBackend(nullptr); }
  // Events left in the queue would otherwise run in the next test's first Pump. The loop is there
  // because one pump may not be enough when an event queues another.
  void TearDown() override {
    RecordingWebEngine::SetPageSource(nullptr);
    while (HasPendingEvents()) Pump();
  }
};

TEST_F(ViewTreeTest, TreeOrderVisibilityAndPlaces) {
  Window window;
  View content(Rect{0, 44, 320, 374});
  View a(Rect{10, 10, 50, 50}), b(Rect{20, 20, 50, 50});
  window.AddSubview(&content);
  content.AddSubview(&a);
  content.AddSubview(&b);
  // Subviews are listed from back to front, so bringing a view forward moves it to the end of the
  // list.
  EXPECT_EQ(content.Subviews(), (std::vector<View*>{&a, &b}));
  content.BringSubviewToFront(&a);
  EXPECT_EQ(content.Subviews(), (std::vector<View*>{&b, &a}));
  content.InsertSubviewAbove(&a, &b);
  EXPECT_EQ(content.Subviews().back(), &a);

  // Nothing is on screen before the window shows; a hidden ancestor hides the subtree.
  EXPECT_FALSE(a.IsVisible());
  window.Show();
  EXPECT_TRUE(a.IsVisible());
  content.SetHidden(true);
  EXPECT_FALSE(a.IsVisible());
  content.SetHidden(false);

  // content starts at y 44 and a at y 10 inside it, so a is at 54 in the window. content's x is 0,
  // so x stays 10.
  const Rect r = a.FrameInWindow();
  EXPECT_FLOAT_EQ(r.x, 10);
  EXPECT_FLOAT_EQ(r.y, 54);
  // The centre is given in the superview's coordinates, like the frame. a is 50 by 50, so its
  // corner lands at 46 - 25 = 21 and 449 - 25 = 424.
  a.SetCenter(46, 449);
  EXPECT_FLOAT_EQ(a.Frame().x, 21);
  EXPECT_FLOAT_EQ(a.Frame().y, 424);
  EXPECT_EQ(a.GetWindow(), &window);

  // A view cannot become its own ancestor's parent; a destroyed child leaves its parent.
  a.AddSubview(&content);
  // The refused call leaves content where it was. Accepting it would close a loop between a and
  // content, and a walk up the tree would not end.
  EXPECT_EQ(content.Superview(), &window);
  {
    View gone;
    b.AddSubview(&gone);
    EXPECT_EQ(b.Subviews().size(), 1u);
  }
  EXPECT_TRUE(b.Subviews().empty());
  window.Close();
  EXPECT_TRUE(ShownWindows().empty());
}

TEST_F(ViewTreeTest, ButtonsPressOnlyWhenAUserCouldPressThem) {
  Window window;
  Button button(Rect{0, 0, 62, 56});
  View badge(Rect{0, 0, 62, 56});
  button.AddSubview(&badge);
  window.AddSubview(&button);
  int pressed = 0;
  button.SetAction([&](Button*) { ++pressed; });

  EXPECT_FALSE(button.Press()) << "the window is not shown";
  window.Show();
  EXPECT_TRUE(button.Press());
  button.SetEnabled(false);
  EXPECT_FALSE(button.Press());
  button.SetEnabled(true);
  button.SetHidden(true);
  EXPECT_FALSE(button.Press());
  button.SetHidden(false);
  button.SetUserInteractionEnabled(false);
  EXPECT_FALSE(button.Press());
  // What a badge forwards reaches the action whatever the state.
  button.SendAction();
  // One from the only Press that succeeded while the window was shown, one from SendAction; the
  // refused presses add nothing.
  EXPECT_EQ(pressed, 2);

  // An action that destroys its own button is safe.
  auto* doomed = new Button(Rect{0, 0, 10, 10});
  window.AddSubview(doomed);
  bool ran = false;
  // The lambda still writes through its capture after deleting the button, so Press has to keep
  // the callable alive outside the button and must not touch the button once the action returns.
  doomed->SetAction([&](Button* self) {
    delete self;
    ran = true;
  });
  EXPECT_TRUE(doomed->Press());
  EXPECT_TRUE(ran);
}

TEST_F(ViewTreeTest, TextFieldsTellTypingButNotProgramChanges) {
  TextField field;
  std::vector<std::string> seen;
  int submitted = 0;
  field.SetOnChange([&](TextField* f) { seen.push_back(f->Text()); });
  field.SetOnSubmit([&](TextField*) { ++submitted; });
  field.SetText("set");
  field.Type("ab");
  // Type added "ab" to "set", so the field already holds "setab". Only a real difference in the
  // text is reported.
  field.EditedByUser("setab");  // the same text again: no change
  field.Submit();
  EXPECT_EQ(seen, (std::vector<std::string>{"setab"}));
  EXPECT_EQ(submitted, 1);
}

TEST_F(ViewTreeTest, FocusChangesAreToldOnceEachWay) {
  TextField field;
  std::vector<bool> told;
  field.SetOnFocus([&](TextField*, bool on) { told.push_back(on); });
  field.SetFocused(true);
  field.SetFocused(true);
  field.SetFocused(false);
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// The offset stays between 0 and the content height less the view's height, here 500 - 200 = 300.
// Turning scrolling off stops the user's scrolling but not taps.
TEST_F(ViewTreeTest, ScrollViewsKeepTheirOffsetInTheContentAndMoveTheirSubviews) {
  Window window;
  ScrollView table(Rect{0, 100, 320, 200});
  View cell(Rect{0, 250, 320, 44});
  window.AddSubview(&table);
  table.AddSubview(&cell);
  window.Show();
  table.SetContentSize(320, 500);
  EXPECT_TRUE(table.ScrollByUser(120));
  EXPECT_FLOAT_EQ(cell.FrameInWindow().y, 100 + 250 - 120);
  table.SetOffsetY(1000);
  EXPECT_FLOAT_EQ(table.OffsetY(), 300) << "not past the content's end";
  table.SetScrollEnabled(false);
  EXPECT_FALSE(table.ScrollByUser(-50));
  // The offset is still 300 here. Shrinking the content to 150, less than the view's 200, must
  // pull it back to 0 without another scroll call.
  table.SetContentSize(320, 150);
  EXPECT_FLOAT_EQ(table.OffsetY(), 0) << "a short content does not scroll";
  int taps = 0;
  table.SetOnTap([&](ScrollView*) { ++taps; });
  EXPECT_TRUE(table.TapByUser());
  table.SetHidden(true);
  EXPECT_FALSE(table.TapByUser());
  EXPECT_EQ(taps, 1);
  window.Close();
}

TEST_F(ViewTreeTest, TheBaseMeasureIsFixedAndWraps) {
  float w = 0, h = 0;
  CurrentBackend().MeasureText("abcd", Font{10, false}, 0, &w, &h);
  EXPECT_FLOAT_EQ(w, 20);
  EXPECT_FLOAT_EQ(h, 12);
  // "efgh ij" would be 7 * 5 = 35 wide, over the limit of 30, so it takes two lines. With "abcd"
  // that makes three.
  CurrentBackend().MeasureText("abcd\nefgh ij", Font{10, false}, 30, &w, &h);
  EXPECT_FLOAT_EQ(w, 30);
  EXPECT_FLOAT_EQ(h, 3 * 12);
}

// Writes each delegate call as one line of text, so a test can compare the order of a whole
// session at once. The url held in refuse is logged like the others, then turned down.
struct Recorder : WebViewDelegate {
  std::vector<std::string> log;
  std::string refuse;
  bool ShouldStartLoad(WebView*, const WebRequest& r) override {
    log.push_back(std::string(r.type == NavigationType::kLinkClicked ? "link " : "load ") + r.method + " " + r.url);
    return r.url != refuse;
  }
  // The start line takes the url from the engine's pending load, the finish line from the page the
  // view then shows.
  void DidStartLoad(WebView* v) override { log.push_back("start " + RecordingWebEngine::Of(v)->PendingUrl()); }
  void DidFinishLoad(WebView* v) override { log.push_back("finish " + v->PageUrl()); }
  void DidFailLoad(WebView*, const std::string& e) override { log.push_back("fail " + e); }
};

TEST_F(ViewTreeTest, RecordingWebViewsAskTheDelegateAndServePageValues) {
  RecordingWebEngine::SetPageSource([](const std::string& url, const WebRequest&) {
    PageValues v{{"document.title", "Title of " + url}};
    if (url == "http://127.0.0.1/a") v["sButton"] = "login";
    return v;
  });
  WebView web(Rect{0, 44, 320, 374});
  Recorder rec;
  web.SetDelegate(&rec);
  auto* engine = RecordingWebEngine::Of(&web);
  ASSERT_NE(engine, nullptr);

  // LoadedUrl changes inside the call, while the question to the delegate and the start wait for
  // Pump. The load then stays open until the test ends it with FinishLoad or FailLoad.
  web.LoadUrl("http://127.0.0.1/a");
  EXPECT_EQ(web.LoadedUrl(), "http://127.0.0.1/a");
  EXPECT_TRUE(rec.log.empty()) << "the delegate hears at the next pump, never inside the call";
  Pump();
  EXPECT_TRUE(web.IsLoading());
  EXPECT_TRUE(engine->FinishLoad());
  EXPECT_EQ(web.Evaluate("document.title"), "Title of http://127.0.0.1/a");
  EXPECT_EQ(web.Evaluate("sButton"), "login");
  EXPECT_EQ(web.Evaluate("undefinedGlobal"), "");

  // A refused link leaves the page; an allowed one loads in the same view.
  rec.refuse = "http://127.0.0.1/signal";
  engine->TapLink("http://127.0.0.1/signal");
  Pump();
  EXPECT_FALSE(web.IsLoading());
  engine->TapLink("http://127.0.0.1/b");
  Pump();
  EXPECT_TRUE(engine->FailLoad("no route"));
  web.PostForm("http://127.0.0.1/search", "&mail[]=a%40b.c");
  Pump();
  EXPECT_EQ(engine->PendingRequest().body, "&mail[]=a%40b.c");
  EXPECT_TRUE(engine->FinishLoad());
  // The refused link has a "link" line but no "start". The form post counts as a "load", since no
  // link was clicked.
  EXPECT_EQ(rec.log, (std::vector<std::string>{
                         "load GET http://127.0.0.1/a", "start http://127.0.0.1/a", "finish http://127.0.0.1/a",
                         "link GET http://127.0.0.1/signal", "link GET http://127.0.0.1/b",
                         "start http://127.0.0.1/b", "fail no route", "load POST http://127.0.0.1/search",
                         "start http://127.0.0.1/search", "finish http://127.0.0.1/search"}));
  // The loads of /a, /b and /search. The failed one counts, the refused one does not.
  EXPECT_EQ(engine->Loads().size(), 3u);
}

// The load's events are still queued when the view is destroyed, so they must not reach a dead
// view. rec is declared outside the block to outlive it.
TEST_F(ViewTreeTest, EventsForAViewThatIsGoneAreDropped) {
  Recorder rec;
  {
    WebView web;
    web.SetDelegate(&rec);
    web.LoadUrl("http://127.0.0.1/");
  }
  Pump();
  EXPECT_TRUE(rec.log.empty());
}

TEST_F(ViewTreeTest, AlertsAreAnsweredOnce) {
  // -2 is no button index, so it shows that no answer has come.
  int answer = -2;
  Alert* alert = Alert::Show("", "No internet connection available.", {"OK"}, [&](int i) { answer = i; });
  ASSERT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(OpenAlerts()[0], alert);
  EXPECT_EQ(alert->Buttons(), (std::vector<std::string>{"OK"}));
  alert->Answer(0);
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(OpenAlerts().empty());
}

// Title, message and buttons together decide whether two alerts are the same. A repeat returns the
// open alert and adds its callback, so no caller loses its answer.
TEST_F(ViewTreeTest, AnIdenticalAlertDoesNotPileOnTheOpenOne) {
  std::vector<int> answers;
  Alert* first = Alert::Show("", "Request timed out.", {"OK"}, [&](int i) { answers.push_back(i); });
  Alert* second = Alert::Show("", "Request timed out.", {"OK"}, [&](int i) { answers.push_back(10 + i); });
  EXPECT_EQ(second, first);
  // Another text, or other buttons, is another alert.
  Alert* other = Alert::Show("", "Request timed out.", {"OK", "Retry"});
  Alert* titled = Alert::Show("Stormspear 2", "Request timed out.", {"OK"});
  EXPECT_EQ(OpenAlerts(), (std::vector<Alert*>{first, other, titled}));
  first->Answer(0);
  // One Answer(0) runs both callbacks in the order they were added: the first stores 0, the second
  // 10 + 0.
  EXPECT_EQ(answers, (std::vector<int>{0, 10}));
  other->Close();
  titled->Close();
  EXPECT_TRUE(OpenAlerts().empty());
  // Once answered, the same text opens again.
  Alert::Show("", "Request timed out.", {"OK"});
  EXPECT_EQ(OpenAlerts().size(), 1u);
  CloseOpenAlerts();
  EXPECT_TRUE(OpenAlerts().empty());
}

TEST_F(ViewTreeTest, ARunWithoutAnyoneToAnswerAnswersItsAlertsWithTheFirstButton) {
  SetBackend(std::make_unique<RecordingBackend>());
  // The cast holds only because the line above has just installed a RecordingBackend.
  static_cast<RecordingBackend&>(CurrentBackend()).SetAnswersAlerts(true);
  int answer = -2;
  Alert::Show("Stormspear 2", "Bob invites you", {"Later", "Play"}, [&](int i) { answer = i; });
  // Never inside the caller: at the next pump.
  EXPECT_EQ(OpenAlerts().size(), 1u);
  EXPECT_EQ(answer, -2);
  Pump();
  EXPECT_TRUE(OpenAlerts().empty());
  EXPECT_EQ(answer, 0);
  // An alert the program closed first is not answered.
  answer = -2;
  Alert::Show("", "Gone", {"OK"}, [&](int i) { answer = i; })->Close();
  Pump();
  EXPECT_EQ(answer, -2);
  // Takes away the back end that answers by itself, so that later alerts wait for their test
  // again.
  SetBackend(nullptr);
}

}  // namespace
