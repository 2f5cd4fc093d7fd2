// Runs a piece of a test in a forked child: for limits that must not touch the test program
// itself (a file-size limit), and for files the user cannot read, which root always can: as
// root the child drops to the user "nobody".
#pragma once
#include <functional>
#include <string>

namespace ss_test {

struct ChildResult {
  int code = -1;     // the body's result; -1 when the child did not exit normally
  std::string said;  // what it wrote on standard output and standard error
};

// Runs body in a forked child and waits for it. The child ends with _exit, so nothing of the
// test program's own exit runs twice.
ChildResult RunInChild(const std::function<int()>& body);

// Runs body in a forked child as a user who cannot read a file of mode 0 that this process made:
// as root the child becomes "nobody", and `dir` (and the folders above it) are opened to it;
// otherwise the child stays this user. False with the reason in *why when no such user can be
// had.
bool RunAsReaderOfNothing(const std::string& dir, const std::function<int()>& body, ChildResult* result,
                          std::string* why);

}  // namespace ss_test
