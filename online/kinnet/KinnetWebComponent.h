// The social client's request component: the online library's '|'-token protocol with the
// client's own rules. Settings come from "KINNET_RES/oconf.bar" (nothing is downloaded); every GET
// text ends with '|'; the scrambling adds no character after input that ends on a group
// boundary; GET and POST both time out after 18000 ms; reply tokens are read into 1024-byte
// buffers; a transaction that ends in error is reported without a Cancel.
#pragma once
#include <string>

#include "online/arcnet/ArcnetComponent.h"
#include "online/kinnet/KinnetHttp.h"

namespace kinnet {

// The observer and the component base are the online library's own: the same operations.
using ArcnetObserver = ::ArcnetObserver;
using ArcnetComponent = ::ArcnetComponent;

// The text's bytes in 6-bit groups of the online library's alphabet, least significant bit first:
// ceil(8n/6) characters and no more. The caller deletes the result as an array.
char* SSEncDec_String2Blob(const char* text);

// What "KINNET_RES/oconf.bar" sets: the game id ("QID"), the service's URL ("ArcPlayURL", with
// its host and path), the script version sent as "&v=" ("RXPHPVerNo") and the game version
// ("GameVer", kept, not sent).
struct ClientSettings {
  int gameId = 0;
  std::string url;
  std::string host;
  std::string path;
  std::string version;
  std::string gameVersion;
};
ClientSettings ParseClientSettings(const std::string& text);

class ArcnetWebComponent : public ArcnetComponent {
 public:
  static constexpr int kRequestTimeoutMs = 18000;
  static constexpr int kFormSize = 1024;
  static constexpr int kTokenSize = 1024;

  // Reads the settings, then makes the HTTP client for the configured host.
  ArcnetWebComponent();
  ~ArcnetWebComponent() override;

  void Update() override;
  // 1 when sent; 0 when refused (reported as a network error at the next Update()).
  virtual int SendByGet(const char* request);
  virtual int SendByPost(const char* request);
  virtual void Cancel();
  virtual int OnUpdateParse();
  virtual int OnUpdateSuccess(int function);
  virtual int OnUpdateFailure(int function);
  // 0 when "oconf.bar" is missing (texts empty, game id 0).
  virtual int LoadConfig();

  void SetUID(const char* uid);
  std::string GetUID() const { return m_uid; }
  bool IsActive() const { return m_active; }
  const std::string& GetURL() const { return m_url; }
  ArcnetHttp* GetHttp() { return m_http; }

  // The next reply token (cut to size - 1 characters); its length before the cut.
  int GetNextResponseToken(char* out, int size);
  bool IsNextResponseStringToken(const char* text);
  int GetNextResponseIntToken();

 protected:
  int Send(const char* request, bool post);
  int RemainingReply() const;
  void NotifyNetworkError();

  std::string m_url;
  std::string m_host;
  std::string m_path;
  std::string m_version;
  std::string m_gameVersion;
  std::string m_uid;
  ArcnetHttp* m_http = nullptr;
  bool m_active = false;
  bool m_refused = false;
  int m_startTime = 0;
  int m_function = -1;
  char* m_cursor = nullptr;
  char* m_replyEnd = nullptr;
};

}  // namespace kinnet
