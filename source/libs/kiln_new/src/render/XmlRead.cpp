// TinyXML helpers of the technique reader.
#include "render/XmlRead.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

namespace xmlread {

// Reads attribute text as numbers and keywords for the technique reader. Integers are parsed in 64
// bits and then clamped, so "3000000000" gives 2147483647, while text without digits gives 0 and
// leaves end at its start.
int32_t ParseInt(const char* text, const char** end) {
  char* stop = nullptr;
  long long v = std::strtoll(text, &stop, 10);
  if (end) *end = stop;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Int(const TiXmlElement* e, const char* name) {
  const char* t = Text(e, name);
  return t ? ParseInt(t, nullptr) : 0;
}

float Float(const TiXmlElement* e, const char* name) {
  const char* t = Text(e, name);
  return t ? std::strtof(t, nullptr) : 0.0f;
}

bool Is(const char* text, const char* keyword) { return text && strcasecmp(text, keyword) == 0; }

}  // namespace xmlread
