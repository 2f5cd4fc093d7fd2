// The string pool behind InternedString: a Boost unordered map from text to count whose node
// addresses stay put, so handles can point at an entry's key and count directly.
#include "core/InternedString.h"

#include <boost/unordered_map.hpp>
#include <cstdlib>
#include <cstring>

namespace {

struct PoolHash {
  size_t operator()(const char* text) const { return InternedString::Hash(text); }
};
struct PoolEqual {
  bool operator()(const char* a, const char* b) const {
    size_t la = std::strlen(a), lb = std::strlen(b);
    if (la != lb) return false;
    for (size_t i = 0; i < la; ++i)
      if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    return true;
  }
};

using Pool = boost::unordered_map<char*, int32_t, PoolHash, PoolEqual>;

Pool& StringPool() {
  // Never destroyed: handles in static objects may be released after exit handlers run.
  static Pool* pool = [] {
    Pool* p = new Pool(11);
    p->max_load_factor(1.0f);
    p->emplace(strdup(""), 1);  // the empty text lives for ever
    return p;
  }();
  return *pool;
}

}  // namespace

const InternedString InternedString::Null;

uint32_t InternedString::Hash(std::string_view text) {
  uint32_t h = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    // The signed byte value enters the hash, so bytes from 0x80 up count as negative.
    int32_t c = static_cast<signed char>(AsciiToUpper(text[i]));
    h ^= (h >> 2) + (h << 6) + static_cast<uint32_t>(c) + 0x9E3779B9u;
  }
  return h;
}

size_t InternedString::PoolSize() { return StringPool().size(); }

InternedString::InternedString(const char* text) { SetText(text); }
InternedString::InternedString(const std::string& text) { SetText(std::string_view(text)); }
InternedString::InternedString(const InternedString& other) { Assign(other); }
InternedString& InternedString::operator=(const InternedString& other) {
  Assign(other);
  return *this;
}
InternedString::~InternedString() { Release(); }

void InternedString::SetText(const char* text) {
  if (!text) {
    Release();
    return;
  }
  SetText(std::string_view(text));
}

void InternedString::SetText(std::string_view view) {
  // The pool keys are C strings; a text with an embedded zero byte interns its prefix.
  std::string text(view.data(), strnlen(view.data(), view.size()));
  Pool& pool = StringPool();
  auto it = pool.find(const_cast<char*>(text.c_str()));
  if (it == pool.end()) it = pool.emplace(strdup(text.c_str()), 0).first;
  ++it->second;
  Drop();
  m_text = &it->first;
  m_count = &it->second;
}

void InternedString::Assign(const InternedString& other) {
  if (this == &other || m_text == other.m_text) return;
  if (other.m_count) ++*other.m_count;
  Drop();
  m_text = other.m_text;
  m_count = other.m_count;
}

void InternedString::Release() { Drop(); }

void InternedString::Drop() {
  if (!m_text) return;
  char* const* text = m_text;
  int32_t* count = m_count;
  m_text = nullptr;
  m_count = nullptr;
  if (--*count > 0) return;
  Pool& pool = StringPool();
  auto it = pool.find(*text);
  if (it != pool.end() && &it->second == count) {
    char* owned = it->first;
    pool.erase(it);
    std::free(owned);
  }
}

size_t InternedString::length() const { return m_text ? std::strlen(*m_text) : 0; }

bool InternedString::EqualsNoCase(const InternedString& handle, std::string_view text) {
  if (handle.IsNull()) return text.empty();
  return CompareNoCase(handle.c_str(), text) == 0;
}

bool InternedString::EqualsNoCaseCStr(const InternedString& handle, const char* text) {
  return EqualsNoCase(handle, text ? std::string_view(text) : std::string_view());
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t la = strnlen(a.data(), a.size());
  size_t n = la < b.size() ? la : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(AsciiToLower(a[i]));
    int cb = static_cast<unsigned char>(AsciiToLower(b[i]));
    if (ca != cb) return ca - cb;
  }
  if (la > b.size()) return 1;
  if (la < b.size()) return -1;
  return 0;
}
