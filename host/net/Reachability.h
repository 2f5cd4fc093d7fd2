// Whether a host can be reached now: a real connection attempt (name lookup, then a TCP connect
// with a short time-out), in place of the platform's reachability flags. Blocking: call it from
// a worker thread.
#pragma once
#include <string>

namespace host {
// True when a TCP connection to host:port could be opened within timeoutMs.
bool CanReachHost(const std::string& host, int port, int timeoutMs);
}  // namespace host
