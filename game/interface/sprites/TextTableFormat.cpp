// Table texts as printf formats: a small parser that lets only integer conversions through.
#include "game/interface/sprites/TextTableFormat.h"

#include <cstdio>
#include <cstring>

#include "core/Platform.h"
#include "game/interface/sprites/TextTable.h"

namespace {

// Expands integer conversions in a table text and copies the rest, so a bad format in the data can
// never make snprintf read an argument that was not passed. FormatTextId looks the text up in the
// global table and hands it to FormatTableText, where all output goes through Append.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Appends n bytes, keeping room for the NUL.
void Append(char* out, int32_t size, int32_t* used, const char* text, int32_t n) {
  for (int32_t i = 0; i < n && *used + 1 < size; ++i) out[(*used)++] = text[i];
}

}  // namespace

int32_t FormatTableText(char* out, int32_t size, const char* format, const int32_t* values,
                        int32_t valueCount) {
  if (!out || size <= 0) return 0;
  int32_t used = 0;
  int32_t next = 0;
  bool refused = false;
  for (const char* p = format; p && *p;) {
    if (*p != '%') {
      Append(out, size, &used, p++, 1);
      continue;
    }
    if (p[1] == '%') {
      Append(out, size, &used, "%", 1);
      p += 2;
      continue;
    }
    // %[flags][width][.precision]conversion, widths and precisions of at most two digits.
    const char* q = p + 1;
    // Flags stop at five and digits at three, one past what is allowed, so that an overlong run is
    // noticed and refused.
    int flags = 0;
    while (*q && std::strchr("-+ 0", *q) && flags < 5) ++q, ++flags;
    int digits = 0;
    while (IsDigit(*q) && digits < 3) ++q, ++digits;
    bool ok = flags <= 4 && digits <= 2;
    if (ok && *q == '.') {
      ++q;
      digits = 0;
      while (IsDigit(*q) && digits < 3) ++q, ++digits;
      ok = digits <= 2;
    }
    ok = ok && (*q == 'd' || *q == 'i' || *q == 'u') && next < valueCount && values;
    if (!ok) {
      // Not a conversion the game asks for: the '%' is kept as a character.
      refused = true;
      // Only the '%' is consumed here. The characters after it are read again as plain text, and
      // no value is used up.
      Append(out, size, &used, p++, 1);
      continue;
    }
    char spec[16] = {};
    const int32_t specLength = static_cast<int32_t>(q - p) + 1;
    // The longest accepted spec, such as "%-+ 055.55d", is 11 characters, so it fits, and the
    // zeroed array supplies its NUL.
    std::memcpy(spec, p, static_cast<size_t>(specLength));
    char number[80] = {};
    const int n = *q == 'u' ? std::snprintf(number, sizeof number, spec, static_cast<unsigned>(values[next]))
                            : std::snprintf(number, sizeof number, spec, values[next]);
    ++next;
    // A precision of 99 asks for more digits than number holds, and snprintf returns the wanted
    // length, so it is cut to 79.
    if (n > 0) Append(out, size, &used, number, n < static_cast<int>(sizeof number) ? n : static_cast<int>(sizeof number) - 1);
    p = q + 1;
  }
  out[used] = '\0';
  if (refused) Log("text format \"%.40s\": only %%d, %%i, %%u and %%%% with values given are formatted; the rest is shown as written", format);
  return used;
}

int32_t FormatTextId(char* out, int32_t size, int32_t textId, std::initializer_list<int32_t> values) {
  TextTable* table = TextTable::GetInstance();
  const char* format = table ? table->GetText(textId) : nullptr;
  return FormatTableText(out, size, format, values);
}
