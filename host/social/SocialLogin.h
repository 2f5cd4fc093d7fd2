// The social-login service's client: there is no such client package on this platform, so this
// small one speaks to the service named by the settings over HTTP. Like the phone's package it
// has a login object that remembers the sign-in, a login dialog and a permission dialog, and
// method calls, each reporting to a delegate on the main thread.
//
// The protocol: every request is a form POST of text fields that carries the application's key,
// a call number, the protocol version "1.0" and a signature: the lower-case hex HMAC-SHA256, keyed
// with the application's secret, of the fields' "name=value" texts sorted by name and joined
// (the secret itself never travels). "<server>/login" takes "email" and "password" and answers
// "uid" and "session_key"; "<server>/method" takes "method", "session_key" and the call's own
// fields; "<server>/logout" takes "session_key". A reply is one row per line, each row a form text
// ("uid=7&name=Ann+Lee"); an error is a row with "error_code" and "error_msg".
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/net/AsyncHttp.h"
#include "host/ui/Views.h"

namespace host {
namespace social {

struct Config {
  std::string server;  // "http(s)://host[:port][/path]", no trailing '/'
  std::string apiKey;
  std::string secret;  // never logged
};
// The keychain item of the secret and the one of the remembered sign-in.
extern const char kSecretItem[];
extern const char kSessionItem[];
// The application's secret: the keychain item when set, else the game's own.
std::string ApplicationSecret();

using Fields = std::vector<std::pair<std::string, std::string>>;
using Row = std::map<std::string, std::string>;

// The signature of a field list (see above).
std::string Sign(const Fields& fields, const std::string& secret);
// A form text of fields (values percent-encoded).
std::string FormBody(const Fields& fields);
// A reply's rows; a line that is not a form text is skipped.
std::vector<Row> ParseRows(const std::string& text);

class Session;
class SessionDelegate {
 public:
  virtual ~SessionDelegate();
  virtual void SessionDidLogin(Session* session, long long uid) = 0;
  // The login dialog was cancelled.
  virtual void SessionDidNotLogin(Session* session);
  virtual void SessionDidLogout(Session* session);
};

struct MethodCall {
  std::string method;
  Fields params;
};
class RequestDelegate {
 public:
  virtual ~RequestDelegate();
  virtual void RequestDidLoad(const MethodCall& call, const std::vector<Row>& rows) = 0;
  // code: the service's error code, or 0 when no reply came.
  virtual void RequestDidFail(const MethodCall& call, int code, const std::string& message) = 0;
};

class DialogDelegate {
 public:
  virtual ~DialogDelegate();
  virtual void DialogDidSucceed();
  virtual void DialogDidNotComplete();
  virtual void DialogDidFail(const std::string& error);
};

class Session {
 public:
  Session(Config config, SessionDelegate* delegate);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const Config& GetConfig() const { return m_config; }
  // Restores the remembered sign-in; the delegate hears of it before this returns. False when
  // none is remembered.
  bool Resume();
  bool IsConnected() const { return !m_sessionKey.empty(); }
  long long Uid() const { return m_uid; }
  // Forgets the sign-in here and at the service; the delegate hears at the next pump.
  void Logout();

  // The login dialog over a view (the client's window); it calls the service itself.
  void ShowLoginDialog(ui::View* parent, DialogDelegate* delegate = nullptr);
  // The permission dialog ("status_update" and the like) for the signed-in user.
  void ShowPermissionDialog(const std::string& permission, DialogDelegate* delegate);
  // A method call for the signed-in user; the delegate hears on the main thread.
  void Call(const std::string& method, const Fields& params, RequestDelegate* delegate);

  // The login dialog's views while it is shown (tests and the window fill it in).
  ui::View* LoginDialogView() const { return m_dialog.get(); }
  ui::TextField* LoginEmailField() const { return m_email; }
  ui::TextField* LoginPasswordField() const { return m_password; }
  ui::Label* LoginMessage() const { return m_message; }
  // Presses of the dialog's buttons.
  void SubmitLogin();
  void CancelLogin();

 private:
  void Post(const std::string& path, Fields fields, std::function<void(const HttpResult&)> answer);
  void CloseLoginDialog();
  void Remember();

  Config m_config;
  SessionDelegate* m_delegate;
  long long m_uid = 0;
  std::string m_sessionKey;
  long m_callId = 0;
  std::unique_ptr<AsyncHttp> m_http;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  // Login dialog.
  std::unique_ptr<ui::View> m_dialog;
  std::vector<std::unique_ptr<ui::View>> m_dialogParts;
  ui::TextField* m_email = nullptr;
  ui::TextField* m_password = nullptr;
  ui::Label* m_message = nullptr;
  DialogDelegate* m_dialogDelegate = nullptr;
  bool m_loggingIn = false;
};

}  // namespace social
}  // namespace host
