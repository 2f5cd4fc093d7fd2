// The host layer's log line: a warning for the person at the terminal, in the run's log too.
#include "host/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/RunLog.h"

namespace host {

void Log(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  SayError(buffer);
}

namespace {
// The length of the UTF-8 sequence at text[i] that is neither a control (C1) nor malformed;
// 0 when the byte must be escaped.
size_t PrintableSequence(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c >= 0x20 && c < 0x7F) return 1;
  size_t n = 0;
  unsigned min = 0;
  unsigned code = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, min = 0x80, code = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, min = 0x800, code = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, min = 0x10000, code = c & 0x07;
  else return 0;
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // C1 controls (U+0080..U+009F) include a one-character CSI that terminals obey.
  if (code >= 0x80 && code <= 0x9F) return 0;
  return n;
}
}  // namespace

std::string LogText(const std::string& text, size_t max) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    std::string piece;
    const size_t n = PrintableSequence(text, i);
    if (n == 1 && text[i] == '\\') {
      piece = "\\\\";
    } else if (n > 0) {
      piece = text.substr(i, n);
    } else {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\n') piece = "\\n";
      else if (c == '\r') piece = "\\r";
      else if (c == '\t') piece = "\\t";
      else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        piece = hex;
      }
    }
    if (out.size() + piece.size() > max) {
      return out + "...(" + std::to_string(text.size()) + " bytes)";
    }
    out += piece;
    i += n > 0 ? n : 1;
  }
  return out;
}

}  // namespace host
