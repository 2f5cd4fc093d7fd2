// The social-login service's client.
#include "host/social/SocialLogin.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "host/Keychain.h"
#include "host/Log.h"
#include "host/RunLoop.h"

namespace host {
namespace social {

// Talks to the social-login service: requests are signed, sent as form POSTs through
// Session::Post, and answered with text rows that ParseRows and ErrorOf turn into data or an error
// for a delegate. A session begins either in Resume, from the keychain, or in the login dialog,
// whose success fills m_uid and m_sessionKey and stores them; Logout clears both. Answers run
// later on the main run loop, so they check a weak pointer to m_alive before touching the session.
const char kSecretItem[] = "social-login-secret";
const char kSessionItem[] = "social-login-session";

namespace {
// What the game ships with (32 hexadecimal digits).
const char kDefaultSecret[] = "5b4dc976c9530d3fcefe8c1255c6c7a4";
// ParseRows stops at this many rows, which bounds the list a long reply can build.
constexpr size_t kMaxRows = 5000;

// The error of a reply: its code (-1 for a reply that is not the service's), 0 when none.
int ErrorOf(const HttpResult& result, const std::vector<Row>& rows, std::string* message) {
  // The service's own error row is looked at before the HTTP status, so
  // "error_code=102&error_msg=x" sent with status 500 still gives 102 and its message.
  if (!rows.empty()) {
    auto code = rows[0].find("error_code");
    if (code != rows[0].end()) {
      auto msg = rows[0].find("error_msg");
      *message = msg == rows[0].end() ? "" : msg->second;
      const int n = std::atoi(code->second.c_str());
      // atoi gives 0 for text that is no number; -1 keeps such a row an error, as 0 would mean
      // success.
      return n == 0 ? -1 : n;
    }
  }
  if (!result.Ok()) {
    *message = result.error.empty() ? "the service answered " + std::to_string(result.status) : result.error;
    return -1;
  }
  return 0;
}
}  // namespace

// A non-empty secret in the keychain takes precedence over the built-in one.
std::string ApplicationSecret() {
  std::string secret;
  if (KeychainLoad(kSecretItem, &secret) && !secret.empty()) return secret;
  return kDefaultSecret;
}

// HMAC-SHA256 over the sorted name=value pairs, joined with nothing between them, as 64 lowercase
// hex digits. Fields v=1.0 and api_key=k are signed as "api_key=kv=1.0", whatever order they came
// in. The values are signed raw, before FormBody encodes them.
std::string Sign(const Fields& fields, const std::string& secret) {
  std::vector<std::string> parts;
  for (const auto& f : fields)
    if (f.first != "sig") parts.push_back(f.first + "=" + f.second);
  std::sort(parts.begin(), parts.end());
  std::string text;
  for (const auto& p : parts) text += p;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &size);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[mac[i] >> 4];
    hex += kHex[mac[i] & 15];
  }
  return hex;
}

// Keeps the order of the fields: a = "x y" and b = "1" give "a=x%20y&b=1".
std::string FormBody(const Fields& fields) {
  std::string body;
  for (const auto& f : fields) {
    if (!body.empty()) body += '&';
    body += FormEncode(f.first) + "=" + FormEncode(f.second);
  }
  return body;
}

// Each non-empty line becomes one row: "uid=5&name=A+B" gives uid "5" and name "A B". Pieces
// without "=" or with an empty name are skipped, and a repeated name keeps its last value.
std::vector<Row> ParseRows(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line) && rows.size() < kMaxRows;) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    Row row;
    size_t start = 0;
    // With "<=" a line ending in "&" gives one last empty piece, which is skipped. After the final
    // piece start is size + 1, which ends the loop.
    while (start <= line.size()) {
      size_t end = line.find('&', start);
      if (end == std::string::npos) end = line.size();
      const std::string pair = line.substr(start, end - start);
      const size_t eq = pair.find('=');
      // Decoded only after splitting, so an escaped "%26" or "%3D" stays part of its value.
      if (eq != std::string::npos && eq > 0) row[FormDecode(pair.substr(0, eq))] = FormDecode(pair.substr(eq + 1));
      start = end + 1;
    }
    if (!row.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

SessionDelegate::~SessionDelegate() = default;
// The empty bodies here and below let a delegate leave these callbacks out.
void SessionDelegate::SessionDidNotLogin(Session*) {}
void SessionDelegate::SessionDidLogout(Session*) {}
RequestDelegate::~RequestDelegate() = default;
DialogDelegate::~DialogDelegate() = default;
void DialogDelegate::DialogDidSucceed() {}
void DialogDelegate::DialogDidNotComplete() {}
void DialogDelegate::DialogDidFail(const std::string&) {}

Session::Session(Config config, SessionDelegate* delegate)
    : m_config(std::move(config)), m_delegate(delegate), m_http(std::make_unique<AsyncHttp>(&MainRunLoop())) {}

Session::~Session() {
  CloseLoginDialog();
  // Destroyed here by hand: this cancels the transfers and waits for the workers while the other
  // members still exist.
  m_http.reset();
}

// The one way out to the service. It adds the common fields, signs, and sends; `answer` is dropped
// if the session is gone by then.
void Session::Post(const std::string& path, Fields fields, std::function<void(const HttpResult&)> answer) {
  fields.emplace_back("api_key", m_config.apiKey);
  fields.emplace_back("call_id", std::to_string(++m_callId));
  fields.emplace_back("v", "1.0");
  // Added last, so that the signature covers the three fields above as well.
  fields.emplace_back("sig", Sign(fields, m_config.secret));
  HttpRequest request;
  request.url = m_config.server + path;
  request.post = true;
  request.body = FormBody(fields);
  request.timeoutSeconds = 20;
  request.maxBytes = 1u << 20;
  std::weak_ptr<int> alive = m_alive;
  // Passing false for replaceOlder lets several requests be under way at once, each with its own
  // answer.
  m_http->Start(request, [alive, answer](const HttpResult& result) {
    if (!alive.expired()) answer(result);
  }, false);
}

// Restores what Remember stored, such as "1234\nabc" for uid 1234 and key "abc". A missing
// newline, an empty key or a uid that is not positive gives false and leaves the session as it
// was. The service is not asked, and the delegate is told before this returns.
bool Session::Resume() {
  std::string stored;
  if (!KeychainLoad(kSessionItem, &stored)) return false;
  const size_t nl = stored.find('\n');
  if (nl == std::string::npos || nl + 1 >= stored.size()) return false;
  const long long uid = std::atoll(stored.substr(0, nl).c_str());
  if (uid <= 0) return false;
  m_uid = uid;
  m_sessionKey = stored.substr(nl + 1);
  if (m_delegate) m_delegate->SessionDidLogin(this, uid);
  return true;
}

// The uid, a newline, then the key: Resume splits at the first newline, so the two must change
// together.
void Session::Remember() { KeychainStore(kSessionItem, std::to_string(m_uid) + "\n" + m_sessionKey); }

void Session::Logout() {
  // Has to come before the key is cleared; Post puts a copy into the request. The answer is
  // ignored, so the local logout does not depend on the service.
  if (IsConnected()) Post("/logout", {{"session_key", m_sessionKey}}, [](const HttpResult&) {});
  m_sessionKey.clear();
  m_uid = 0;
  KeychainDelete(kSessionItem);
  std::weak_ptr<int> alive = m_alive;
  // The delegate hears of it from a later event, not inside Logout, so the session may be gone by
  // then.
  ui::PostEvent([this, alive] {
    if (!alive.expired() && m_delegate) m_delegate->SessionDidLogout(this);
  });
}

// `delegate` is held as a plain pointer, so it must stay valid until the answer has run or the
// session is destroyed. Null is allowed and drops the outcome.
void Session::Call(const std::string& method, const Fields& params, RequestDelegate* delegate) {
  // Keeps the parameters as the caller gave them, without the method and session fields added
  // below.
  MethodCall call{method, params};
  Fields fields = params;
  fields.emplace_back("method", method);
  fields.emplace_back("session_key", m_sessionKey);
  Post("/method", fields, [call, delegate](const HttpResult& result) {
    const std::vector<Row> rows = ParseRows(result.body);
    std::string message;
    const int code = ErrorOf(result, rows, &message);
    if (!delegate) return;
    // Delegates get 0 for a failure without a usable service code; positive codes pass unchanged.
    if (code != 0) delegate->RequestDidFail(call, code < 0 ? 0 : code, message);
    else delegate->RequestDidLoad(call, rows);
  });
}

void Session::ShowPermissionDialog(const std::string& permission, DialogDelegate* delegate) {
  std::weak_ptr<int> alive = m_alive;
  ui::Alert::Show("Permission", "Allow this game to " + std::string(permission == "status_update" ? "update your status" : permission) + "?",
                  {"Don't Allow", "Allow"}, [this, alive, permission, delegate](int index) {
                    if (alive.expired()) return;
                    // Index 1 is "Allow"; any other index counts as a refusal, and nothing is
                    // sent.
                    if (index != 1) {
                      if (delegate) delegate->DialogDidNotComplete();
                      return;
                    }
                    // The answer uses only `delegate`, and Post already drops it once the session
                    // is gone.
                    Post("/method",
                         {{"method", "permission.grant"}, {"session_key", m_sessionKey}, {"ext_perm", permission}},
                         [delegate](const HttpResult& result) {
                           const std::vector<Row> rows = ParseRows(result.body);
                           std::string message;
                           if (ErrorOf(result, rows, &message) != 0) {
                             if (delegate) delegate->DialogDidFail(message);
                           } else if (delegate) {
                             delegate->DialogDidSucceed();
                           }
                         });
                  });
}

// Builds the dialog over the whole of `parent` and replaces one already open. The buttons and the
// password field lead to SubmitLogin or CancelLogin.
void Session::ShowLoginDialog(ui::View* parent, DialogDelegate* delegate) {
  using namespace ui;
  m_dialogDelegate = delegate;
  if (!parent) return;
  CloseLoginDialog();
  m_dialogDelegate = delegate;
  // SubmitLogin does nothing while this is set, so a new dialog has to start with it off.
  m_loggingIn = false;
  m_dialog = std::make_unique<View>(parent->Bounds());
  m_dialog->SetName("social-login-dialog");
  m_dialog->SetBackgroundColor(Color::Rgb(0, 0, 0, 0.45f));
  // m_dialogParts owns the views while the view tree gets plain pointers; CloseLoginDialog can
  // therefore free them all at once.
  auto keep = [this](std::unique_ptr<View> v) {
    View* raw = v.get();
    m_dialogParts.push_back(std::move(v));
    return raw;
  };
  View* box = keep(std::make_unique<View>(Rect{20, 70, 280, 236}));
  box->SetBackgroundColor(Color::White());
  m_dialog->AddSubview(box);
  auto label = [&](const Rect& frame, const std::string& text, const Font& font, const Color& color) {
    auto l = std::make_unique<Label>(frame, text);
    l->SetFont(font);
    l->SetTextColor(color);
    l->SetUserInteractionEnabled(false);
    Label* raw = l.get();
    box->AddSubview(keep(std::move(l)));
    return raw;
  };
  View* bar = keep(std::make_unique<View>(Rect{0, 0, 280, 36}));
  bar->SetBackgroundColor(Color::Rgb(0.23f, 0.35f, 0.6f));
  box->AddSubview(bar);
  Label* title = label(Rect{12, 0, 256, 36}, "Connect", Font{16, true}, Color::White());
  title->SetName("title");
  label(Rect{12, 44, 256, 18}, "Email", Font{13, false}, Color::Rgb(0.3f, 0.3f, 0.3f));
  auto field = [&](const Rect& frame, const char* name) {
    auto f = std::make_unique<TextField>(frame);
    f->SetBackgroundColor(Color::Rgb(0.93f, 0.94f, 0.96f));
    f->SetFont(Font{15, false});
    f->SetName(name);
    TextField* raw = f.get();
    box->AddSubview(keep(std::move(f)));
    return raw;
  };
  m_email = field(Rect{12, 64, 256, 30}, "email");
  label(Rect{12, 100, 256, 18}, "Password", Font{13, false}, Color::Rgb(0.3f, 0.3f, 0.3f));
  m_password = field(Rect{12, 120, 256, 30}, "password");
  m_password->SetSecure(true);
  // Submitting from the password field does the same as the "Log In" button.
  m_password->SetOnSubmit([this](TextField*) { SubmitLogin(); });
  m_message = label(Rect{12, 154, 256, 34}, "", Font{12, false}, Color::Rgb(0.75f, 0.1f, 0.1f));
  m_message->SetNumberOfLines(0);
  m_message->SetName("message");
  auto button = [&](const Rect& frame, const char* text, const Color& color, const char* name,
                    std::function<void(Button*)> action) {
    auto b = std::make_unique<Button>(frame);
    b->SetTitle(text);
    b->SetBackgroundColor(color);
    b->SetName(name);
    b->SetAction(std::move(action));
    box->AddSubview(keep(std::move(b)));
  };
  button(Rect{12, 194, 124, 32}, "Cancel", Color::Rgb(0.55f, 0.57f, 0.6f), "cancel", [this](Button*) { CancelLogin(); });
  button(Rect{144, 194, 124, 32}, "Log In", Color::Rgb(0.23f, 0.35f, 0.6f), "login", [this](Button*) { SubmitLogin(); });
  parent->AddSubview(m_dialog.get());
  m_email->SetFocused(true);
}

// Does nothing harmful when no dialog is open, as in the destructor or before the first one. The
// dialog leaves its parent before it is destroyed, because the parent was given only a plain
// pointer.
void Session::CloseLoginDialog() {
  if (m_dialog) m_dialog->RemoveFromSuperview();
  // These point into m_dialogParts and would dangle once it is cleared.
  m_email = m_password = nullptr;
  m_message = nullptr;
  // Parts first: they are the dialog's subviews.
  m_dialogParts.clear();
  m_dialog.reset();
}

// Ignored while a login is under way, so pressing "Log In" twice sends one request.
void Session::SubmitLogin() {
  if (!m_dialog || m_loggingIn) return;
  const std::string email = m_email->Text(), password = m_password->Text();
  if (email.empty() || password.empty()) {
    m_message->SetText("Enter your email and password.");
    return;
  }
  m_loggingIn = true;
  m_message->SetText("Logging in...");
  std::weak_ptr<int> alive = m_alive;
  Post("/login", {{"email", email}, {"password", password}}, [this, alive](const HttpResult& result) {
    if (alive.expired()) return;
    m_loggingIn = false;
    const std::vector<Row> rows = ParseRows(result.body);
    std::string message;
    const int code = ErrorOf(result, rows, &message);
    long long uid = 0;
    std::string key;
    if (code == 0 && !rows.empty()) {
      auto u = rows[0].find("uid"), k = rows[0].find("session_key");
      if (u != rows[0].end()) uid = std::atoll(u->second.c_str());
      if (k != rows[0].end()) key = k->second;
    }
    // A reply without an error still fails if it lacks a positive uid or a session key.
    if (code != 0 || uid <= 0 || key.empty()) {
      if (code == -1 && !result.Ok()) Log("social login: the service did not answer (%s)", LogText(message).c_str());
      // m_message is null if the dialog was closed while the answer was on its way. The service's
      // own text is shown only for a positive code; other failures get the general sentence.
      if (m_message) m_message->SetText(code > 0 && !message.empty() ? message : "The login did not succeed. Try again.");
      if (code == 0) Log("social login: the service's answer has no uid or session");
      // With a positive code the delegate is not told, and the dialog stays open for another try.
      if (m_dialogDelegate && code <= 0) m_dialogDelegate->DialogDidFail(message);
      return;
    }
    m_uid = uid;
    m_sessionKey = key;
    // Stored before any delegate runs, so the keychain already holds the new session when they are
    // called.
    Remember();
    DialogDelegate* delegate = m_dialogDelegate;
    CloseLoginDialog();
    // The dialog is closed by now; its delegate hears first, then the session's.
    if (delegate) delegate->DialogDidSucceed();
    if (m_delegate) m_delegate->SessionDidLogin(this, uid);
  });
}

// Without an open dialog nothing is reported, so a second cancel does not reach the delegates
// again.
void Session::CancelLogin() {
  if (!m_dialog) return;
  DialogDelegate* delegate = m_dialogDelegate;
  CloseLoginDialog();
  if (delegate) delegate->DialogDidNotComplete();
  if (m_delegate) m_delegate->SessionDidNotLogin(this);
}

}  // namespace social
}  // namespace host
