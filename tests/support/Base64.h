// Test helper: RFC 4648 Base64 decoding ('=' and anything after it ends the text), as a server
// reads what the client encoded.
#pragma once
#include <string>

namespace ss_test {

inline std::string Base64Decode(const std::string& text) {
  static const std::string abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, value = 0;
  for (char c : text) {
    const size_t at = abc.find(c);
    if (at == std::string::npos) break;
    value = ((value << 6) | static_cast<int>(at)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace ss_test
