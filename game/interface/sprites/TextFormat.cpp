// Whole-number formatting of text-table formats.
#include "game/interface/sprites/TextFormat.h"

#include <cstdio>
#include <cstring>

// Copies a format text into the buffer in one pass, swapping each integer conversion for the next
// value. Literal characters, "%%" and printed numbers all go through put, which clips to the room
// left, so used never exceeds size - 1 and the closing NUL has a place. A null format gives an
// empty text.
const char* FormatTextIntegers(char* out, size_t size, const char* format, const int32_t* values, int32_t count) {
  if (!out || size == 0) return out;
  size_t used = 0;
  auto put = [&](const char* text, size_t n) {
    const size_t room = size - 1 - used;
    if (n > room) n = room;
    std::memcpy(out + used, text, n);
    used += n;
  };
  int32_t next = 0;
  for (const char* p = format ? format : ""; *p;) {
    if (*p != '%') {
      put(p++, 1);
      continue;
    }
    if (p[1] == '%') {
      put("%", 1);
      p += 2;
      continue;
    }
    // %[flags][width]conversion
    const char* q = p + 1;
    while (*q && std::strchr("-+ 0#", *q)) ++q;
    while (*q >= '0' && *q <= '9') ++q;
    if (*q == 'd' || *q == 'i' || *q == 'u') {
      char spec[16];
      const size_t length = static_cast<size_t>(q - p);
      // The letter and the NUL need two more bytes, so '%', flags and width may take 14
      // characters. A longer run is copied as text and uses up no value.
      if (length + 2 <= sizeof spec) {
        std::memcpy(spec, p, length);
        spec[length] = *q == 'u' ? 'u' : 'd';
        spec[length + 1] = '\0';
        char number[48];
        const int32_t value = next < count && values ? values[next] : 0;
        ++next;
        const int written = *q == 'u' ? std::snprintf(number, sizeof number, spec, static_cast<unsigned>(value))
                                      : std::snprintf(number, sizeof number, spec, value);
        if (written > 0) put(number, static_cast<size_t>(written) < sizeof number ? static_cast<size_t>(written) : sizeof number - 1);
        p = q + 1;
        continue;
      }
    }
    put(p++, 1);
  }
  out[used] = '\0';
  return out;
}
