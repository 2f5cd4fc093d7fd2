// The social client's portable layer. The string and number helpers are the online library's
// own (they behave the same); what differs is kept here: the log line's 1024-byte buffer, the
// client's folders (the bundle's "KINNET_RES" for its settings, Documents for its files) and
// the client's own instance of the online library (its host cache and rules).
#pragma once
#include <string>

#include "online/arcnet/ArcnetSocket.h"
#include "online/arcnet/RxApi.h"

namespace kinnet {
using ::getValue;
using ::RX_API_ATOI;
using ::RX_API_STRLEN;
using ::RX_API_STRNEW;

// The library's log line with a 1024-byte buffer: at most 1023 characters are formatted; only
// "%d" and "%s" are understood. Goes where the online library's lines go.
int RX_DEBUG_OUT(const char* format, ...);

// The client's millisecond clock (the online library's GetMSTime).
int KNTGetMSTime();
// The save folder (Documents + "/") and the configuration folder (bundle + "/KINNET_RES/").
std::string KNTSaveFolder();
std::string KNTConfigFolder();
// Folder and name written with "%s%s"; the count written, or -1 (buffer empty) when it does not fit.
int KNTGetSaveFilePath(char* buffer, int size, const char* name);
int KNTGetConfigFilePath(char* buffer, int size, const char* name);

// The client's instance of the online library: a host cache of its own, names looked up on
// threads of their own (the network thread never waits for the resolver), replies complete only
// by their exact "Content-Length".
const ArcnetInstance& Instance();

using HostEntry = ::ArcnetHostEntry;
using ArcnetSocket = ::ArcnetSocket;
using ArcnetSocketObserver = ::ArcnetSocketObserver;
// The library's socket, made for the client's instance.
class CIPhoneSocket : public ::CIPhoneSocket {
 public:
  CIPhoneSocket(const char* host, int port, ArcnetSocketObserver* observer)
      : ::CIPhoneSocket(host, port, observer, &Instance()) {}
};

// The client's host cache: entries in use (at most 4, never removed or replaced), and whether it
// holds the name.
int HostCacheCount();
bool HostCacheHas(const char* name);
}  // namespace kinnet
