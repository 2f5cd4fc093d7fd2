// The keychain: one secret per item name, kept in a file of mode 0600 in a folder of mode 0700
// under Documents ("keychain/<item>"). Secrets are never logged.
#pragma once
#include <string>

namespace host {
// Item names are plain names (letters, digits, '.', '-', '_'); others are refused.
bool KeychainStore(const std::string& item, const std::string& secret);
// False when the item does not exist or cannot be read.
bool KeychainLoad(const std::string& item, std::string* secret);
// True when the item is gone afterwards.
bool KeychainDelete(const std::string& item);
}  // namespace host
