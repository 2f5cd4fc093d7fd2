// The user information report: request 115 ("f|115|i|game id|u|Vantor|d|push token|udid|
// device id|l|LANGUAGE|s|free"), sent once per launch by the game's online-information
// sequence after the server configuration is in. Build it only after that configuration has
// been loaded: its address, script version and game id come from there.
#pragma once
#include "online/arcnet/ArcnetWebComponent.h"

class UserInfoComponent : public ArcnetWebComponent {
 public:
  static const int kFunction = 115;
  static const int kRequestSize = 4096;

  UserInfoComponent();
  ~UserInfoComponent() override = default;

  // Sends request 115 with the device identifier, the push token text (lower-case hex, empty
  // before registration) and the two lower-case letters of the language. 1 when sent; 0 when
  // refused (a field with '|', a request over 4096 bytes, no service address), which the next
  // Update() reports as a network error.
  int SendUserInfo(const char* udid, const char* deviceToken, const char* language);

  int OnUpdateSuccess(int id) override;
  int OnUpdateFailure(int id) override;
};

// The two-letter code request 115 takes for the device language number 0..9 ("en", "fr",
// "de", "sp", "it", "jp", "br", "zh", "kr", "sc"); "en" for any other number.
const char* ArcnetLanguageCode(int deviceLanguage);
