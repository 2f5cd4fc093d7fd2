// Where a run's words go. Everything written on standard output and standard error (the game's
// debug log, the libraries' messages) goes whole to the log file in the saves folder; the
// terminal keeps only the program's own lines (Say, and Log from host/Log.h for warnings),
// which the log file holds too, in their place. With verbose the terminal shows the whole log.
#pragma once
#include <string>

namespace host {

// How many earlier runs' logs are kept beside the current one (stormspear.log.1 is the last).
constexpr int kKeptRunLogs = 3;

// Moves the earlier logs up by one, opens DIR/stormspear.log and points standard output and
// standard error at it. False (the streams left as they were) with the reason in *why when the
// file cannot be made. Call once, before any thread starts.
bool StartRunLog(const std::string& dir, bool verbose, std::string* why);
// Gives the terminal its streams back (after this, output goes to the terminal only) and waits
// until the whole log is written out.
void EndRunLog();
// The current log file; empty when there is none.
const std::string& RunLogPath();

// One line for the person at the terminal (standard output), in the log as well. printf-style;
// a newline is added.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same on standard error, for warnings (host::Log).
void SayError(const char* text);

}  // namespace host
