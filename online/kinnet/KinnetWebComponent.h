// The social client's request component: the online library's web component on the client's
// own instance of the library (its sockets, its host cache, its rules), with the client's
// settings. Settings come from "KINNET_RES/oconf.bar" (nothing is downloaded); every GET text
// ends with '|'; the scrambling adds no character after input that ends on a group boundary;
// GET and POST both time out after 18000 ms; long reply tokens are cut to their buffers; a
// transaction that ends in error is reported without a Cancel.
#pragma once
#include <string>

#include "online/arcnet/ArcnetWebComponent.h"
#include "online/kinnet/KinnetRx.h"

namespace kinnet {

// The observer and the component base are the online library's own: the same operations.
using ArcnetObserver = ::ArcnetObserver;
using ArcnetComponent = ::ArcnetComponent;
using ArcnetHttp = ::ArcnetHttp;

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

class ArcnetWebComponent : public ::ArcnetWebComponent {
 public:
  // Reply tokens of the client's parsers are read into buffers of this size.
  static constexpr int kTokenSize = 1024;

  // Reads the settings, then makes the HTTP client for the configured host.
  ArcnetWebComponent();

  // 0 when "oconf.bar" is missing (texts empty, game id 0).
  int LoadConfig() override;

  void SetUID(const char* uid);
  std::string GetUID() const { return m_uid; }

 protected:
  std::string m_gameVersion;
  std::string m_uid;
};

}  // namespace kinnet
