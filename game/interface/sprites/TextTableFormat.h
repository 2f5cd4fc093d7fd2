// Formatting of texts of the table that serve as printf formats ("Wave %d", "%d of %d"). The
// texts are data, so only the conversions the game expects are honoured: %d, %i and %u with
// the flags - + space 0, a width and a precision of at most two digits each, and %%. Anything
// else after a '%' (%s, %n, %x, a star, a length modifier) and a conversion past the last
// value is copied as it stands and logged; the result always fits the caller's buffer.
#pragma once
#include <cstdint>
#include <initializer_list>

// Writes the formatted text into out (size bytes with its NUL; truncated when longer) and
// returns its length. A null format writes an empty text.
int32_t FormatTableText(char* out, int32_t size, const char* format, const int32_t* values,
                        int32_t valueCount);

inline int32_t FormatTableText(char* out, int32_t size, const char* format,
                               std::initializer_list<int32_t> values) {
  return FormatTableText(out, size, format, values.begin(), static_cast<int32_t>(values.size()));
}

// The text of a text id of the global table, formatted as above; an empty text when the table
// or the text is missing.
int32_t FormatTextId(char* out, int32_t size, int32_t textId, std::initializer_list<int32_t> values);
