// The host layer's own complaints (a device that cannot open, a file that cannot be written):
// one line each on standard error, where the person at the terminal sees it (host/RunLog.h).
// The host layer stands below the engine and cannot use its log.
#pragma once
#include <cstddef>
#include <string>

namespace host {

// printf-style; the line is cut at 1 KB and ends with a newline.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text from outside the game (a server's reply, a page's value, a name from a package, a keyword)
// as it may stand in a log line: control characters (C0, DEL, C1) and bytes that are not UTF-8
// become \n, \r, \t or \xNN, a backslash is doubled, and the result is cut to about `max` bytes
// with "..." and the full length. Such text goes into a line only through this.
std::string LogText(const std::string& text, size_t max = 160);

}  // namespace host
