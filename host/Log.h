// The host layer's own complaints (a device that cannot open, a file that cannot be written):
// one line each on standard error, where the person at the terminal sees it (host/RunLog.h).
// The host layer stands below the engine and cannot use its log.
#pragma once

namespace host {

// printf-style; the line is cut at 1 KB and ends with a newline.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace host
