// The first page's login link: a fixed query of the device, the game and the remembered login,
// each value percent-encoded, encrypted with single DES (ECB, PKCS#7 padding) under the login-data
// key setting, Base64-encoded and put in place of "DATA_DATA" in the first page's address.
#pragma once
#include <cstdint>
#include <string>

namespace kinnet {

// The values of the query's placeholders.
struct LoginLinkValues {
  std::string version = "1.0.0";
  std::string from = "TEST";
  std::string language;  // "EN", "FR", ...
  std::string country;
  std::string macAddress;
  std::string device;
  std::string firmware;
  std::string udid;
  std::string gameId;
  std::string deviceToken;
  std::string userName;
  std::string password;
  bool autologin = false;
};

extern const char kLoginQueryTemplate[];
extern const char kLoginDataPlaceholder[];

// The plaintext query: each placeholder replaced, in order, by its encoded value; an inserted
// value is never searched again.
std::string FillLoginQuery(const LoginLinkValues& values);
// DES-ECB with PKCS#7 padding under an 8-byte key; false on any failure.
bool EncryptDes(const std::string& key, const std::string& plain, std::string* out);
bool DecryptDes(const std::string& key, const std::string& cipher, std::string* out);
// The address with every "DATA_DATA" replaced by the encrypted, Base64-encoded query (by nothing
// when the encryption fails: the address is still loaded and the server shows its sign-in).
std::string FillLoginLink(const std::string& address, const LoginLinkValues& values, const std::string& key);
// The hardware address of the first network interface that has one (loopback aside), as 12
// upper-case hex digits; empty when there is none.
std::string MacAddress();

}  // namespace kinnet
