// The cross-promotion screen's controller. This header holds its page cache: the pages ship in
// the bundle's "html" folder (a response file per language with the page lists and the pages),
// are copied to Documents/html on the first run and refreshed from the promotion server by an
// update thread, which posts the games it knows and has downloaded and gets back a newer page
// version, new design files, per-game packages and the pages themselves.
// Words: a "list" is a run of doubled-delimiter entries on one line (";" pages, "#" paid game
// codes, "?" free game codes, "^" new-design files); its last entry is empty and unused.
// "Response" is the text being scanned: the bundle's response file or the server's reply.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/ui/Views.h"

namespace host {
class RunLoop;
}

class xprhtmlViewController : public host::ui::WebViewDelegate {
 public:
  // List kinds of readHeader.
  enum ListKind { kDesignList = 0, kPageList = 1, kPaidList = 2, kFreeList = 3 };
  static constexpr size_t kMaxListEntries = 1024;
  static constexpr size_t kMaxNameBytes = 255;
  static constexpr size_t kMaxCodeBytes = 7;
  // What an update may store: one file (a page design file or a package picture), and one game's
  // package or one page design together. Real ones are a tenth of it.
  static constexpr size_t kMaxFileBytes = 1u << 20;
  static constexpr size_t kMaxPackageBytes = 2u << 20;
  // A page version as the server may send it: at most 255 visible ASCII characters or blanks.
  static bool IsVersionText(const std::string& text);
  // Hand-over states of the update (b_update_done).
  enum UpdateState { kUpdateIdle = 0, kUpdateWantsOverlay = 1, kOverlayShown = 2, kDesignCopied = 3, kOverlayHidden = 4 };

  // The screen's timers run on `loop` (the main thread's unless given).
  explicit xprhtmlViewController(host::RunLoop* loop = nullptr);
  // Tells the worker threads to stop and waits for them.
  ~xprhtmlViewController() override;
  xprhtmlViewController(const xprhtmlViewController&) = delete;
  xprhtmlViewController& operator=(const xprhtmlViewController&) = delete;

  // The promotion language (0 EN, 1 FR, 2 DE, 3 IT, 4 SP, 5 JP; anything else counts as 0).
  void SetLanguage(int language);
  int Language() const { return _gamelanguage; }
  static const char* LanguageCode(int language);

  // Finds the cache, detects the first run, loads the downloaded list and the version, and
  // builds the update address when the version is known.
  void getDefaultDocumentsPath();
  // First run: makes the cache folders and copies the bundle's "html/core" (less "RES") into
  // it, on its own thread; b_thread_done when finished, copied or not.
  void StartCopyThread();
  void saveAllResToDocumentsFolder();
  bool ThreadDone() const { return b_thread_done; }
  // First run: the version (when none is cached), the lists and the pages from the bundle's
  // response file.
  void makeHTMLFromBoundle(const std::string& responsePath);
  // Scans one list of `response` from `start`; the position where the next scan starts.
  size_t readHeader(size_t start, char delimiter, int kind);
  void getUpdateLinkAddress();
  // The update exchange on its own thread.
  void StartUpdateThread();
  void startUpdateHTML();
  void parseResponse(const std::string& responsePath);
  // Package downloads; true when every file was written.
  bool downloadGamePaid(const std::string& code);
  bool downloadGameFree(const std::string& code);
  bool downloadFileWithName(const std::string& code, const std::string& file, const std::string& folder, bool free);
  bool downloadResFromURL(const std::string& address, const std::string& path);
  // Says once which package failed, why (its first failed file) and what stays.
  void PackageFailed(const std::string& code);
  static void makeDir(const std::string& base, const std::string& sub);
  static bool makeDirWithPath(const std::string& path);

  // The hand-over with the screen's 0.2-s check: it moves 1 -> 2 (overlay shown) and 3 -> 4.
  int UpdateDone() const;
  void SetUpdateDone(int state);
  // The screen was closed: a pending or running update does nothing more (and stops waiting).
  void SetDontParse();
  // Waits for the copy and update threads (tests, teardown).
  void JoinWorkers();

  // What the cache holds and found.
  const std::string& DocumentsPath() const { return defaultDocumentsPath; }
  const std::string& BundleHtmlPath() const { return m_bundleHtml; }
  std::string ResponsePath() const;
  bool RunningFirstTime() const { return b_running_first_time; }
  const std::string& VersionHTML() const { return versionHTML; }
  const std::string& UpdateLinkAddress() const { return updateLinkAddress; }
  static std::string DownloadedGameList();
  static void SetDownloadedGameList(const std::string& list);
  const std::vector<std::string>& List(int kind) const;
  void SetResponse(const std::string& text) { response = text; }
  // The bundle value of the update request for the current paid and free lists.
  std::string BundleValue() const;
  // Whether the last update exchange changed the cache (tests).
  bool LastUpdateApplied() const { return m_lastUpdateApplied; }

  // ---- The screen's rules (XprHtmlScreen.cpp) ----
  // The module-wide texts by promotion language: the "Updating" overlay, the no-network alert's
  // message and button.
  static const char* OverlayText(int language);
  static const char* NoNetworkMessage(int language);
  static const char* AlertButton(int language);
  // The start page: "core/redir.htm" of the cache with its placeholders filled (empty when the
  // file is missing), and the file address it is shown from.
  std::string StartPageHtml() const;
  std::string StartPageAddress() const;
  // What a navigation does (answer of the web view's policy question).
  enum LinkAction {
    kQuitScreen,        // the maker's redirect address: the screen closes; refused
    kOpenStore,         // a store address, not a tap: handed to the store (outside); allowed
    kAllowLoad,         // allowed in the page
    kNoNetworkAlert,    // refused (a tap on the ad server's address without network) or
                        // allowed with the alert (a store address without network)
    kLoadItself,        // a tap: the web view loads the address itself; refused
    kRefused,           // outside the page cache and not an address the page may load
  };
  LinkAction LinkPolicy(const std::string& address, bool linkTap, bool networkAvailable) const;
  // Whether a file address stays inside the cache's or the bundle's "html" folder.
  bool IsPageFile(const std::string& address) const;
  // The network status: -1 unknown, 0 none, 1 reachable. The check runs on a worker thread
  // (a connect attempt to the reachability host); the watchdog, 5 s after the first check,
  // marks a check that has not answered as no network for the rest of the process.
  static void StartNetworkCheck();
  static int NetworkStatus();
  static void NetworkWatchdog();
  static void ResetNetworkState();

  // ---- The screen (XprHtmlView.cpp): a portrait 320 x 480 window over the game ----
  void loadView();
  // Once per process: the network check and its 5-s watchdog, the shared texts.
  void xprHtmlInit();
  void startXprHtmlWithLanguage(int language);
  void verifySaveDone();
  void verifyUpdateDesignEnded();
  void startXprHtml();
  void refreshWebView();
  void quitXprHtml();
  void removeAllWidgetsFromSuperview();
  static host::ui::Button* findButtonInView(host::ui::View* view);
  void SetKeyboardShown(bool shown) { keyboard_is_shown = shown; }
  // The shell's xprHtmlCloseRequested: called when the screen has closed.
  void SetCloseRequestHandler(std::function<void()> handler) { m_closeRequested = std::move(handler); }
  bool IsActive() const { return b_xpr_is_active; }
  bool IsInMainMenu() const { return b_is_in_mm; }
  int WebViewLoadTimes() const { return webview_load_times; }
  host::ui::Window* GetWindow() const { return m_window.get(); }
  static host::ui::WebView* SharedWebView();
  bool OverlayShown() const { return m_imgBlackView && !m_imgBlackView->IsHidden(); }
  host::ui::Label* OverlayLabel() const { return m_updateDesignLabel.get(); }

  // The web view's delegate.
  bool ShouldStartLoad(host::ui::WebView* view, const host::ui::WebRequest& request) override;
  void DidStartLoad(host::ui::WebView* view) override;
  void DidFinishLoad(host::ui::WebView* view) override;
  void DidFailLoad(host::ui::WebView* view, const std::string& error) override;

 protected:
  std::string defaultDocumentsPath;
  bool b_running_first_time = true;
  std::string versionHTML;
  bool b_dversion_must_be_read_from_bundle = true;
  std::string updateLinkAddress;
  std::string response;
  std::vector<std::string> filenameHTML, filenamePaid, filenameFree, filenameHTML_NEW_DESIGN;
  std::atomic<bool> b_thread_done{false};
  std::atomic<bool> b_dont_parse{false};
  int _gamelanguage = 0;

 private:
  std::vector<std::string>& ListOf(int kind);
  // Rewrites a page text and saves pieces 1 .. n-2 under the page names.
  void SavePages(const std::string& text);
  // Writes text to a cache file when its name is safe; false when refused or not written.
  bool SaveCacheFile(const std::string& folder, const std::string& name, const std::string& text);
  std::string Home() const;
  std::string TempFolder() const;

  void ShowNoNetworkAlert();
  void CancelTimer(int* id);

  host::RunLoop* m_loop;
  bool b_xpr_is_active = false;
  bool b_is_in_mm = true;
  int webview_load_times = 0;
  bool connection_was_ok = false;
  bool keyboard_is_shown = false;
  int xprhtml_timer = 0;
  int update_end_timer = 0;
  std::unique_ptr<host::ui::Window> m_window;
  std::unique_ptr<host::ui::ActivityIndicator> copyResToDocumentsFolderIndicator;
  std::unique_ptr<host::ui::ActivityIndicator> activityIndicator;
  std::unique_ptr<host::ui::View> m_subVC;
  std::unique_ptr<host::ui::ImageView> m_imgBlackView;
  std::unique_ptr<host::ui::Label> m_updateDesignLabel;
  std::function<void()> m_closeRequested;
  std::string m_bundleHtml;
  mutable std::mutex m_updateMutex;
  std::condition_variable m_updateChanged;
  int b_update_done = kUpdateIdle;
  std::atomic<bool> m_cancel{false};
  std::thread m_copyThread;
  std::thread m_updateThread;
  bool m_lastUpdateApplied = false;
  // Why the last download failed, and what the package being fetched holds so far (update
  // thread only).
  std::string m_downloadError;
  size_t m_packageBytes = 0;
};
