// The back ends of the view tree. One is current for the process: the recording back end unless
// the shell installs another (the GTK one for windowed runs). Views made before a change keep the
// engines they were given, so the back end is chosen at start, before any view is made.
#pragma once
#include <memory>
#include <string>

#include "host/ui/Views.h"

namespace host {
namespace ui {

class Backend {
 public:
  virtual ~Backend();
  virtual const char* Name() const = 0;
  virtual std::unique_ptr<WebEngine> MakeWebEngine(WebView* view) = 0;
  // A window was shown or closed; an alert opened or was answered.
  virtual void WindowShown(Window* window) = 0;
  virtual void WindowClosed(Window* window) = 0;
  virtual void AlertShown(Alert* alert) = 0;
  // Brings the screen up to date with the trees of the shown windows and takes input (which
  // comes back as queued events).
  virtual void Update() = 0;
  // Writes what the window shows as a PNG file; false when the back end draws nothing.
  virtual bool Snapshot(Window* window, const std::string& path) = 0;
  // Asks the user for a picture file over the window; `done` gets its path, or "" when the user
  // cancels (at a later pump, never inside the call). False when no chooser can be shown.
  virtual bool ChooseImageFile(Window* parent, const std::string& title,
                               std::function<void(const std::string& path)> done);
  // Reads a picture file of any format the back end knows (PNG always); null when it cannot.
  virtual ImageRef LoadImage(const std::string& path);
  // The size in points of a text in a font, wrapped at maxWidth (line breaks kept). The base
  // measure is a fixed one: half the font size per narrow character, the size per wide one.
  virtual void MeasureText(const std::string& text, const Font& font, float maxWidth, float* width, float* height);
  // The distance between two lines of a font, in whole points.
  virtual int LineHeight(const Font& font);
  // The web views' shared page cache is emptied and keeps nothing, in memory or on disk, from
  // now on (pages that hand over a password must never lie in a cache).
  virtual void EmptyPageCache() { ++m_pageCacheEmptied; }
  int PageCacheEmptied() const { return m_pageCacheEmptied; }

 private:
  int m_pageCacheEmptied = 0;
};

// The current back end (never null).
Backend& CurrentBackend();
// Installs a back end for the process (null: the recording one again).
void SetBackend(std::unique_ptr<Backend> backend);

// A ready-made page for the recording back end: the values its JavaScript globals publish
// ("document.title" included); a global not listed has no value.
using PageValues = std::map<std::string, std::string>;

// The back end that draws nothing: loads wait until FinishLoad, page values come from the
// page source, and tests press buttons and type into fields through the views themselves.
class RecordingBackend : public Backend {
 public:
  const char* Name() const override { return "recording"; }
  std::unique_ptr<WebEngine> MakeWebEngine(WebView* view) override;
  void WindowShown(Window*) override {}
  void WindowClosed(Window*) override {}
  void AlertShown(Alert* alert) override;
  void Update() override {}
  bool Snapshot(Window*, const std::string&) override { return false; }
  bool ChooseImageFile(Window* parent, const std::string& title,
                       std::function<void(const std::string& path)> done) override;
  // The file choice the test answers: its title, and the answer ("" cancels). False when none waits.
  bool HasFileChoice() const { return static_cast<bool>(m_choice); }
  const std::string& FileChoiceTitle() const { return m_choiceTitle; }
  bool AnswerFileChoice(const std::string& path);
  // For runs where nobody can answer an alert (a headless game): each alert is answered with
  // its first button at the next pump, and the log says so. Off, alerts wait for Answer (tests).
  void SetAnswersAlerts(bool on) { m_answersAlerts = on; }
  bool AnswersAlerts() const { return m_answersAlerts; }

 private:
  std::function<void(const std::string&)> m_choice;
  std::string m_choiceTitle;
  bool m_answersAlerts = false;
};

// The recording engine of a web view (null for another back end's).
class RecordingWebEngine : public WebEngine {
 public:
  explicit RecordingWebEngine(WebView* view);
  void Load(const WebRequest& request) override;
  void LoadHtml(const std::string& html, const std::string& baseUrl) override;
  void Reload() override;
  void Stop() override;
  bool Evaluate(const std::string& expression, std::string* text) override;
  bool IsLoading() const override { return m_loading; }
  std::string PageUrl() const override { return m_pageUrl; }

  // What the page at an address publishes (for every recording web view of the process).
  static void SetPageSource(std::function<PageValues(const std::string& url, const WebRequest& request)> source);
  static RecordingWebEngine* Of(WebView* view);

  // A link tap in the page: the policy question with a link-clicked request, then the load
  // when it is allowed. Queued: it happens at the next Pump.
  void TapLink(const std::string& url);
  // A page script's navigation (not a link).
  void ScriptNavigate(const std::string& url);
  // The load under way ends: the page on show becomes it and the delegate hears. Delivered at
  // once (a test step). False when nothing was loading.
  bool FinishLoad();
  bool FailLoad(const std::string& error = "failed");
  // The values of the page on show, changed as a page script would.
  void SetValue(const std::string& expression, const std::string& text);
  const PageValues& Values() const { return m_values; }
  const std::string& PendingUrl() const { return m_pending.url; }
  const WebRequest& PendingRequest() const { return m_pending; }
  // Every request this view started loading, in order, and every expression evaluated.
  const std::vector<WebRequest>& Loads() const { return m_loads; }
  const std::vector<std::string>& Evaluated() const { return m_evaluated; }
  const std::string& Html() const { return m_html; }

 private:
  void Navigate(const WebRequest& request);
  WebView* m_view;
  std::weak_ptr<ViewHandle> m_handle;
  bool m_loading = false;
  WebRequest m_pending;
  std::string m_pageUrl;
  std::string m_html;
  PageValues m_values;
  std::vector<WebRequest> m_loads;
  std::vector<std::string> m_evaluated;
};

}  // namespace ui
}  // namespace host
