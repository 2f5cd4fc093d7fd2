// The run's log file and the terminal's own lines. Standard output and standard error are the
// file itself (every write lands at once, so a crash loses nothing), or with verbose a pipe
// into a small child process that copies it to the file and the terminal (a child, not a
// thread, so the log survives the game's crash too).
#include "host/RunLog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

// Sanitizer builds: their reports go to the terminal, not into the game's log.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace host {
namespace {
std::mutex s_mutex;
int s_termOut = -1;  // the terminal's streams while the log holds 1 and 2
int s_termErr = -1;
bool s_verbose = false;
pid_t s_tee = -1;
std::string s_path;

bool s_cutSaid = false;  // the log file's failed write is said once

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A full disk or a file-size limit cuts the log short: the person at the terminal hears of it
// once, as the log itself cannot say it.
void SayLogCut(int terminal, const std::string& path, int error) {
  if (s_cutSaid || terminal < 0) return;
  s_cutSaid = true;
  const std::string line = "stormspear: the log " + (path.empty() ? std::string("file") : path) +
                           " could not be written on (" + (error ? std::strerror(error) : "a write failed") +
                           "); it is cut short, and what the run said after that is not in it\n";
  WriteAll(terminal, line.data(), line.size());
}

[[noreturn]] void RunTee(int in, int file, int terminal, const std::string& path) {
  // Ctrl-C reaches the whole group: the game quits on it and its last lines still come here.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!WriteAll(file, buffer, static_cast<size_t>(n))) SayLogCut(terminal, path, errno);
    WriteAll(terminal, buffer, static_cast<size_t>(n));
  }
  _exit(0);
}

void ReportSanitizersTo(int fd) {
  if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
}

// Whether a write into the log has failed (the streams' error flags stay set once one has); the
// line is said on the terminal then. Called under s_mutex.
void CheckLogWrites(int error) {
  if (s_termErr < 0 || s_verbose || (!std::ferror(stdout) && !std::ferror(stderr))) return;
  SayLogCut(s_termErr, s_path, error);
}

void Emit(FILE* stream, int terminal, const std::string& line) {
  std::lock_guard<std::mutex> lock(s_mutex);
  std::fflush(stdout);
  errno = 0;
  std::fputs(line.c_str(), stream);
  std::fflush(stream);
  const int error = errno;
  if (s_termOut >= 0 && !s_verbose) WriteAll(terminal == 1 ? s_termOut : s_termErr, line.data(), line.size());
  CheckLogWrites(error);
}
}  // namespace

bool StartRunLog(const std::string& dir, bool verbose, std::string* why) {
  const std::string path = dir + "/stormspear.log";
  for (int i = kKeptRunLogs - 1; i >= 1; --i)
    std::rename((path + "." + std::to_string(i)).c_str(), (path + "." + std::to_string(i + 1)).c_str());
  std::rename(path.c_str(), (path + ".1").c_str());
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (file < 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::lock_guard<std::mutex> lock(s_mutex);
  s_termOut = fcntl(1, F_DUPFD_CLOEXEC, 3);
  s_termErr = fcntl(2, F_DUPFD_CLOEXEC, 3);
  int target = file;
  int pipeEnds[2] = {-1, -1};
  if (verbose && pipe(pipeEnds) == 0) {
    const pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[1]);
      RunTee(pipeEnds[0], file, s_termOut, path);
    }
    close(pipeEnds[0]);
    if (child > 0) {
      s_tee = child;
      target = pipeEnds[1];
      // The copier gone, a write must fail, not end the game.
      signal(SIGPIPE, SIG_IGN);
    } else {
      close(pipeEnds[1]);
      pipeEnds[1] = -1;
    }
  }
  s_verbose = s_tee > 0;
  dup2(target, 1);
  dup2(target, 2);
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  close(file);
  // Line by line, so its lines and standard error's stay in the order they were written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ReportSanitizersTo(s_termErr);
  s_path = path;
  return true;
}

void EndRunLog() {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_termOut < 0) return;
  errno = 0;
  std::fflush(stdout);
  std::fflush(stderr);
  CheckLogWrites(errno);
  dup2(s_termOut, 1);
  dup2(s_termErr, 2);
  close(s_termOut);
  close(s_termErr);
  s_termOut = s_termErr = -1;
  ReportSanitizersTo(2);
  if (s_tee > 0) {
    int status = 0;
    while (waitpid(s_tee, &status, 0) < 0 && errno == EINTR) {
    }
    s_tee = -1;
  }
  s_verbose = false;
}

const std::string& RunLogPath() { return s_path; }

void Say(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Emit(stdout, 1, std::string(buffer) + "\n");
}

void SayError(const char* text) { Emit(stderr, 2, std::string(text) + "\n"); }

}  // namespace host
