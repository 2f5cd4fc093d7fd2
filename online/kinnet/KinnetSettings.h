// The social client's settings: the web application's base address ("KinnetURL" in
// "KINNET_RES/oconf.bar", scheme and host, https allowed), the prefix of store links handed to
// the desktop ("StoreLinkPrefix"), and the login-data key, a secret kept in the keychain item
// "kinnet-login-key" (8 characters) whose default is the game's own. The key is never logged.
#pragma once
#include <string>

namespace kinnet {

struct WebSettings {
  std::string base;             // no trailing '/'
  std::string storeLinkPrefix;  // empty: no address is a store link
  // The social-login service ("SocialLoginURL", default the web application's base followed by
  // "/social-login") and the application's key there ("SocialLoginKey", 32 hexadecimal digits;
  // the game's own by default). Its secret is the keychain item "social-login-secret".
  std::string socialLoginServer;
  std::string socialLoginKey;
};
extern const char kDefaultSocialLoginKey[];

extern const char kDefaultWebBase[];
extern const char kLoginKeyItem[];

WebSettings ParseWebSettings(const std::string& oconfText);
// Read from the bundle's "KINNET_RES/oconf.bar" (defaults when it is missing).
WebSettings LoadWebSettings();
// The key of the login data (8 bytes).
std::string LoginDataKey();
// "scheme://host[:port]" in lower case; empty when the address has no scheme or host.
std::string OriginOf(const std::string& url);

}  // namespace kinnet
