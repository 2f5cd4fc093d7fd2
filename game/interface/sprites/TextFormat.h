// FormatTextIntegers: a text of the text table used as a printf format for whole numbers. The
// texts are data, so only integer conversions (%d, %i, %u with flags and a width) and "%%" are
// expanded, each taking the next value (0 once they run out); any other conversion is copied as
// it stands. The result is cut to the buffer and always terminated.
#pragma once
#include <cstddef>
#include <cstdint>

const char* FormatTextIntegers(char* out, size_t size, const char* format, const int32_t* values, int32_t count);
