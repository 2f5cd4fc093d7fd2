// The social client's controller on the recording views, with its pages answered from a table
// and the main run loop on a clock of the test's own.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KinnetFixture.h"
#include "host/RunLoop.h"
#include "host/View.h"
#include "host/ui/Backend.h"
#include "online/kinnet/KinnetViewController.h"

namespace ss_test {

// Runs the shared controller with pages taken from m_pages and time taken from m_now, so a test
// decides when a load ends and when a timer falls due. SetUp writes the settings and makes the
// manager before it installs the page source and clock and fetches the controller; Open then
// starts the client. Tests navigate with Tap or through Top, end a load with FinishTop and move
// time with Advance, and these helpers use Step to deliver what was queued. TearDown closes the
// client before it removes the page source and clock, which capture the fixture.
const std::string kBase = "http://127.0.0.1:8123";

using host::ui::Button;
using host::ui::OpenAlerts;
using host::ui::PageValues;
using host::ui::RecordingWebEngine;
using host::ui::ShownWindows;
using host::ui::View;
using host::ui::WebRequest;

class ClientFixture : public KinnetFixture {
 protected:
  void SetUp() override {
    KinnetFixture::SetUp();
    WriteKinnetOconf(KinnetOconf() + "KinnetURL: " + kBase + "/\nStoreLinkPrefix: https://store.example/\n");
    NewManager();
    host::ui::SetBackend(nullptr);
    RecordingWebEngine::SetPageSource([this](const std::string& url, const WebRequest&) {
      // An address missing from the table still gets a page, titled "Page " and the address, so
      // tests list just the pages whose values matter.
      auto it = m_pages.find(url);
      return it == m_pages.end() ? PageValues{{"document.title", "Page " + url}} : it->second;
    });
    host::MainRunLoop().Restart();
    host::MainRunLoop().AttachToCurrentThread();
    host::MainRunLoop().SetClock([this] { return m_now; });
    c = kinnetViewController::sharedSingleton();
    c->SetLinkOpener([this](const std::string& a) { m_opened.push_back(a); });
  }
  void TearDown() override {
    // Closing can queue work and leave alerts open, so both are dealt with while the clock and
    // page source still stand.
    c->quitKINNET();
    Step();
    while (!OpenAlerts().empty()) OpenAlerts().front()->Answer(0);
    RecordingWebEngine::SetPageSource(nullptr);
    host::MainRunLoop().SetClock({});
    KinnetFixture::TearDown();
  }
  void Open(int language = 0) {
    c->StartKINNET(language, nullptr, &m_app);
    Step();
  }
  // Steps a loopback server, the main loop and the views until done() holds (20000 turns at most).
  template <typename Server>
  static bool ServeUntil(Server& server, const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      server.Step();
      host::MainRunLoop().RunOnce(1);
      host::ui::Pump();
    }
    // Asked once more, so a condition met by the last turn still counts.
    return done();
  }
  // Delivers queued events and due timers.
  void Step() {
    // Handling one event can queue another, so a single turn might leave work behind.
    for (int i = 0; i < 4; ++i) {
      host::MainRunLoop().RunOnce(0);
      host::ui::Pump();
    }
  }
  RecordingWebEngine* Top() { return RecordingWebEngine::Of(c->TopWebView()); }
  void FinishTop() {
    ASSERT_NE(Top(), nullptr);
    // A failed ASSERT leaves this helper but not the calling test.
    ASSERT_TRUE(Top()->FinishLoad()) << "nothing loading in the top page";
    Step();
  }
  void Advance(int64_t ms) {
    // Time jumps in one go: timers due on the way run with the clock already at the end.
    m_now += ms;
    Step();
  }
  bool OnHeader(const std::string& part) {
    // A part that doesn't exist counts as not visible.
    View* v = c->HeaderPart(part);
    return v && v->IsVisible();
  }
  void Tap(const std::string& url) {
    // A tap is a user's link, which the client treats differently from ScriptNavigate: some
    // signals answer to links alone.
    Top()->TapLink(url);
    Step();
  }

  kinnetViewController* c = nullptr;
  std::map<std::string, PageValues> m_pages;
  std::vector<std::string> m_opened;
  host::AppObject m_app;
  int64_t m_now = 1000;
};

}  // namespace ss_test
