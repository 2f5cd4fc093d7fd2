// Interned strings: every name in the engine and game is a handle into one global pool that
// keeps each distinct text once (case-insensitively) with a reference count. Two handles name
// the same text exactly when they refer to the same pool entry, so comparing names is one
// pointer comparison. The null handle stands for "no name"; a handle made from "" is not null.
// Not thread-safe: handles live on the game thread (and at start-up before it exists).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class InternedString {
 public:
  InternedString() = default;
  InternedString(const char* text);  // NOLINT: names are made from literals everywhere
  InternedString(const std::string& text);
  InternedString(const InternedString& other);
  InternedString& operator=(const InternedString& other);
  ~InternedString();

  // Null text makes the handle null; otherwise it refers to the pooled text (added with
  // count 1 when absent). The old reference is dropped after the new one is taken.
  void SetText(const char* text);
  void SetText(std::string_view text);
  void Copy(const InternedString& other) { Assign(other); }
  // Self-assignment does nothing.
  void Assign(const InternedString& other);
  // Drops the reference (the entry is removed when its count reaches 0); the handle becomes null.
  void Release();

  bool IsNull() const { return m_text == nullptr; }
  // The text; the empty string for the null handle.
  const char* c_str() const { return m_text ? *m_text : ""; }
  size_t length() const;
  // Current reference count of the entry (0 for the null handle); for tests and tools.
  int32_t RefCount() const { return m_count ? *m_count : 0; }

  bool operator==(const InternedString& other) const { return m_text == other.m_text; }
  bool operator!=(const InternedString& other) const { return m_text != other.m_text; }

  // A null handle equals exactly the empty string; otherwise a case-insensitive comparison.
  static bool EqualsNoCase(const InternedString& handle, std::string_view text);
  static bool EqualsNoCaseCStr(const InternedString& handle, const char* text);

  // Always null; lookups that fail return a copy of it.
  static const InternedString Null;

  // Pool hash of a text (every second character, ASCII upper-cased); exposed for tests.
  static uint32_t Hash(std::string_view text);
  // Number of entries in the pool (the empty text included).
  static size_t PoolSize();

 private:
  void Drop();
  char* const* m_text = nullptr;
  int32_t* m_count = nullptr;
};

// Three-way comparison without regard to ASCII letter case. At the first difference returns
// tolower(a[i]) - tolower(b[i]); otherwise 1, -1 or 0 by length. A zero byte ends `a`.
int CompareNoCase(std::string_view a, std::string_view b);

// ASCII-only case folding: bytes outside A-Z / a-z are returned unchanged.
inline char AsciiToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char AsciiToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
