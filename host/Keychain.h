// The keychain: one secret per item name. Kept in the desktop's keyring (the Secret Service:
// GNOME Keyring, KWallet) under one schema of the game's, an item per name; where no Secret
// Service answers (a headless machine, CI), in a file of mode 0600 in a folder of mode 0700 under
// Documents ("keychain/<item>"), which the game says once in its log. A secret left in such a
// file moves into the keyring the next time it is read there. Secrets are never logged.
#pragma once
#include <string>

namespace host {
// Item names are plain names (letters, digits, '.', '-', '_'); others are refused.
bool KeychainStore(const std::string& item, const std::string& secret);
// False when the item does not exist or cannot be read.
bool KeychainLoad(const std::string& item, std::string* secret);
// True when the item is gone afterwards.
bool KeychainDelete(const std::string& item);

// Where the secrets go: "Secret Service" or "files" (decided at the first use).
const char* KeychainStoreName();
// Keeps the secrets in the files whatever the desktop offers, from now on (tests that must not
// reach the keyring of the person running them).
void KeychainUseFiles();

// The keyring's schema and the attribute that holds the item name.
constexpr const char* kKeychainSchema = "org.stormspear.Keychain";
constexpr const char* kKeychainItemAttribute = "item";
}  // namespace host
