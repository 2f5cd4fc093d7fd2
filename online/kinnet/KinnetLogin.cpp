// The login link: the query, DES and the hardware address.
#include "online/kinnet/KinnetLogin.h"

#include <dirent.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "host/Log.h"
#include "online/arcnet/ArcnetSettings.h"
#include "online/kinnet/KinnetManager.h"

namespace kinnet {

// Turns the device, game and login values into the encrypted text that the first page's address
// carries. FillLoginLink drives the work: FillLoginQuery fills the template below, EncryptDes
// encrypts the result, and the Base64 form of that goes into the address. The template is handled
// as a list of pieces, so that text from a value is kept apart from text still to be searched.
// Encryption and decryption share RunDes and one OpenSSL library context, created at first use.
// MacAddress stands apart and reads the system's network interface entries.
const char kLoginQueryTemplate[] =
    "from=FROM&ver=VERSION&lg=LANG&country=COUNTRY&d=DEVICE&f=FIRMWARE&udid=UDIDPHONE&QID=QIDGAME&"
    "device_token=DEV_TOKEN&username=USER_NAME&pass=PASSWORD&remember_me=AUTOLOGIN&mac_addr=MAC_ADDRESS";
const char kLoginDataPlaceholder[] = "DATA_DATA";

namespace {
struct Piece {
  std::string text;
  bool inserted;
};

// Replaces the word in the pieces not yet inserted.
void Replace(std::vector<Piece>* pieces, const std::string& word, const std::string& value) {
  // Text around a match is split off and stays searchable, while the value becomes a closed piece.
  // Replacing LANG by EN in "lg=LANG&d=DEVICE" gives "lg=", the closed "EN" and "&d=DEVICE". A
  // user name that contains PASSWORD is therefore left as it is when that word's turn comes.
  std::vector<Piece> out;
  for (const Piece& p : *pieces) {
    if (p.inserted) {
      out.push_back(p);
      continue;
    }
    size_t from = 0;
    for (size_t at; (at = p.text.find(word, from)) != std::string::npos; from = at + word.size()) {
      out.push_back({p.text.substr(from, at - from), false});
      out.push_back({value, true});
    }
    out.push_back({p.text.substr(from), false});
  }
  *pieces = std::move(out);
}

// Single DES lives in OpenSSL's legacy provider; a library context of our own loads it without
// touching the process's defaults.
OSSL_LIB_CTX* DesContext() {
  static OSSL_LIB_CTX* context = [] {
    OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
    // Loading a provider explicitly stops OpenSSL from adding the default one by itself, so both
    // are named. After a failed load the context is still returned, and RunDes reports false if
    // the cipher cannot be fetched.
    if (ctx && (!OSSL_PROVIDER_load(ctx, "legacy") || !OSSL_PROVIDER_load(ctx, "default"))) {
      host::Log("social: OpenSSL's legacy provider (single DES) is not available");
    }
    return ctx;
  }();
  return context;
}

bool RunDes(const std::string& key, const std::string& in, bool encrypt, std::string* out) {
  if (key.size() != 8) return false;
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(DesContext(), "DES-ECB", nullptr);
  if (!cipher) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Padding adds 1 to 8 bytes: 10 bytes of input encrypt to 16, and 16 bytes to 24. The 16 spare
  // bytes cover that.
  std::vector<unsigned char> buffer(in.size() + 16);
  int n1 = 0, n2 = 0;
  const bool ok = ctx &&
                  EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                                    encrypt ? 1 : 0) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, 1) == 1 &&
                  EVP_CipherUpdate(ctx, buffer.data(), &n1, reinterpret_cast<const unsigned char*>(in.data()),
                                   static_cast<int>(in.size())) == 1 &&
                  EVP_CipherFinal_ex(ctx, buffer.data() + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  if (!ok) return false;
  out->assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n1 + n2));
  return true;
}
}  // namespace

std::string FillLoginQuery(const LoginLinkValues& v) {
  std::vector<Piece> pieces{{kLoginQueryTemplate, false}};
  const std::pair<const char*, std::string> order[] = {
      {"VERSION", v.version},     {"FROM", v.from},          {"LANG", v.language},         {"COUNTRY", v.country},
      {"MAC_ADDRESS", v.macAddress}, {"DEVICE", v.device},   {"FIRMWARE", v.firmware},     {"UDIDPHONE", v.udid},
      {"QIDGAME", v.gameId},      {"DEV_TOKEN", v.deviceToken}, {"USER_NAME", v.userName}, {"PASSWORD", v.password},
      {"AUTOLOGIN", v.autologin ? "1" : "0"}};
  for (const auto& [word, value] : order) Replace(&pieces, word, ArcnetPercentEncode(value));
  std::string text;
  for (const Piece& p : pieces) text += p.text;
  return text;
}

bool EncryptDes(const std::string& key, const std::string& plain, std::string* out) { return RunDes(key, plain, true, out); }

bool DecryptDes(const std::string& key, const std::string& cipher, std::string* out) {
  return RunDes(key, cipher, false, out);
}

std::string FillLoginLink(const std::string& address, const LoginLinkValues& values, const std::string& key) {
  // Without the placeholder there is nothing to fill, so the query with its password is not even
  // built.
  if (address.find(kLoginDataPlaceholder) == std::string::npos) return address;
  std::string data;
  std::string cipher;
  if (EncryptDes(key, FillLoginQuery(values), &cipher) && !cipher.empty()) {
    data = KinnetManager::Base64(reinterpret_cast<const uint8_t*>(cipher.data()), static_cast<int>(cipher.size()));
  } else {
    host::Log("social: the login data could not be encrypted; the first page opens without it");
  }
  std::string out = address;
  const std::string word = kLoginDataPlaceholder;
  // The search goes on behind the inserted data. With empty data the position stays put, but the
  // word is gone, so the loop still ends.
  for (size_t at = 0; (at = out.find(word, at)) != std::string::npos; at += data.size()) out.replace(at, word.size(), data);
  return out;
}

std::string MacAddress() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/sys/class/net")) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.' && std::strcmp(e->d_name, "lo") != 0) names.push_back(e->d_name);
    closedir(dir);
  }
  // readdir gives no fixed order; sorting makes the choice the same on each call while the
  // interfaces stay the same.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::ifstream file("/sys/class/net/" + name + "/address");
    std::string text;
    if (!std::getline(file, text)) continue;
    std::string hex;
    for (char c : text)
      if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Six pairs of digits with their colons dropped give 12. Longer or shorter addresses and the
    // all-zero one are passed over for the next interface.
    if (hex.size() == 12 && hex != "000000000000") return hex;
  }
  return std::string();
}

}  // namespace kinnet
