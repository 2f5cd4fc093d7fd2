// The portable layer over the C library: strings, numbers, the 8-slot file table, the cycle
// clock and the library's log line.
#include "online/arcnet/RxApi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/Clock.h"
#include "host/Paths.h"

namespace {
// Gives the library its string, number, file, clock and log helpers, many of which turn null or
// out-of-range arguments into a plain failure result. Files are passed around as small integer
// handles into a table, which is used without a lock. Log lines are formatted in a buffer of the
// calling thread and then written under a lock shared with the sink's setter. Times wrap at a
// fixed cycle, so a difference between two of them has to go through ArcnetElapsedMs().
const int kFileSlots = 8;
FILE* l_file_list[kFileSlots] = {};
RxDebugSink s_debugSink = nullptr;
// Lines come from the game, main, network and host-lookup threads; a sink need not be thread-safe.
std::mutex& SinkLock() {
  // Built on first use, so a line logged during static initialization already finds a working
  // mutex.
  static std::mutex lock;
  return lock;
}

FILE* FileOf(int handle) {
  // Handles count from 1, which leaves 0 free to mean a failed open. A closed handle finds an
  // empty slot and gives null.
  if (handle < 1 || handle > kFileSlots) return nullptr;
  return l_file_list[handle - 1];
}
}  // namespace

extern "C" {

int RX_API_STRLEN(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// No checks here or in RX_API_STRCAT: both pointers must be valid and the destination large
// enough.
char* RX_API_STRCPY(char* destination, const char* text) { return std::strcpy(destination, text); }

char* RX_API_STRCAT(char* destination, const char* text) { return std::strcat(destination, text); }

// As with strncpy, a text of count or more characters is left without a terminator. A negative
// count becomes 0, since as a size_t it would be huge.
char* RX_API_STRNCPY(char* destination, const char* text, int count) {
  return std::strncpy(destination, text, count > 0 ? static_cast<size_t>(count) : 0);
}

int RX_API_STRCMP(const char* a, const char* b) { return std::strcmp(a, b); }

void* RX_API_MEMCPY(void* destination, const void* source, int count) {
  if (count <= 0) return destination;
  return std::memcpy(destination, source, static_cast<size_t>(count));
}

void* RX_API_MEMSET(void* buffer, int value, int count) {
  if (count <= 0) return buffer;
  return std::memset(buffer, value, static_cast<size_t>(count));
}

int RX_API_ATOI(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  // The sign is stepped over in both cases, but only '-' sets the flag.
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  // Saturating, so a long digit run from the network cannot overflow.
  long long value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text++ - '0');
    // The cap is one above the largest int so that "-2147483648" keeps its value; "2147483648" is
    // lowered to 2147483647 at the end.
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) value = 2147483647LL;
  return static_cast<int>(value);
}

// Direction 1 finds the first occurrence, any other value the last.
char* RX_API_STRCHR(const char* text, int character, int direction) {
  if (!text) return nullptr;
  return const_cast<char*>(direction == 1 ? std::strchr(text, character) : std::strrchr(text, character));
}

char* RX_API_STRNEW(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  // The array starts zeroed, which supplies the terminator that the copy leaves out. The caller
  // frees it with delete[].
  char* copy = new char[n + 1]();
  std::memcpy(copy, text, n);
  return copy;
}

// Only leading spaces go: "  ab " becomes "ab ". The text moves within its own buffer, so the
// pointer stays the same.
char* RX_API_STRTRIM(char* text) {
  if (!text) return text;
  size_t skip = 0;
  while (text[skip] == ' ') ++skip;
  if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return text;
}

// No size is passed, so out must have room for the longest result: 34 bytes in radix 2, for a
// sign, 32 digits and the terminator.
char* RX_API_ITOA(int value, char* out, int radix) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (!out) return out;
  out[0] = '\0';
  if (radix < 2 || radix > 36) return out;
  char* p = out;
  // Widen first: the magnitude of INT_MIN does not fit an int.
  long long magnitude = value;
  if (magnitude < 0) {
    *p++ = '-';
    magnitude = -magnitude;
  }
  char* first = p;
  // Runs at least once, so 0 gives "0".
  do {
    *p++ = kDigits[magnitude % radix];
    magnitude /= radix;
  } while (magnitude > 0);
  *p = '\0';
  // Digits were written lowest first; the swap starts after the sign, turning "-321" into "-123".
  for (char* a = first, *b = p - 1; a < b; ++a, --b) {
    char t = *a;
    *a = *b;
    *b = t;
  }
  return out;
}

// Counts separators down to the wanted field: in "f|12|i" with n = 1, the first '|' brings
// remaining to 0, "12" is copied and its start, 2, is returned. An empty field and a missing one
// both return -1.
int RX_API_PARSE_DATA(const char* text, char* out, int n, char separator, int outSize) {
  if (!out || outSize <= 0) return -1;
  out[0] = '\0';
  if (!text) return -1;
  int remaining = n;
  int start = -1;
  int length = 0;
  for (int i = 0; text[i] != '\0'; ++i) {
    if (remaining < 0) break;
    if (text[i] == separator) {
      --remaining;
      continue;
    }
    if (remaining != 0) continue;
    if (start < 0) start = i;
    // A field that does not fit is refused whole, never cut.
    if (length + 1 >= outSize) {
      out[0] = '\0';
      return -1;
    }
    out[length++] = text[i];
  }
  out[length] = '\0';
  return length > 0 ? start : -1;
}

// The result is 0 whatever happened; a failure shows only as an empty out.
int getValue(const char* text, char* out, int n, char separator, int outSize) {
  RX_API_PARSE_DATA(text, out, n, separator, outSize);
  return 0;
}

// Unlike the BSD strlcpy, a text that does not fit is not cut: the destination becomes empty and 0
// is returned.
int RX_API_STRLCPY(char* destination, const char* text, int size) {
  if (!destination || size <= 0) return 0;
  size_t n = text ? std::strlen(text) : 0;
  if (n >= static_cast<size_t>(size)) {
    destination[0] = '\0';
    return 0;
  }
  if (n > 0) std::memcpy(destination, text, n);
  destination[n] = '\0';
  return 1;
}

int RX_API_STRLCAT(char* destination, const char* text, int size) {
  if (!destination || size <= 0) return 0;
  // The search stops at size, so a destination without a terminator is refused rather than read
  // past its end. Every refusal after this leaves its text unchanged.
  size_t have = strnlen(destination, static_cast<size_t>(size));
  if (have >= static_cast<size_t>(size)) return 0;
  size_t n = text ? std::strlen(text) : 0;
  if (have + n >= static_cast<size_t>(size)) return 0;
  if (n > 0) std::memcpy(destination + have, text, n);
  destination[have + n] = '\0';
  return 1;
}

// The lowest free slot is used, so a closed handle's number comes back later. With all 8 slots
// taken the file is not opened.
int RX_API_FILE_OPEN(const char* path, const char* mode) {
  if (!path || !mode) return 0;
  for (int slot = 0; slot < kFileSlots; ++slot) {
    if (l_file_list[slot]) continue;
    FILE* file = std::fopen(path, mode);
    if (!file) return 0;
    l_file_list[slot] = file;
    return slot + 1;
  }
  return 0;
}

int RX_API_FILE_READ(void* buffer, int itemSize, int count, int handle) {
  FILE* file = FileOf(handle);
  if (!file || !buffer || itemSize <= 0 || count <= 0) return 0;
  // Counts whole items, not bytes: with 10 bytes left and an itemSize of 4 the result is 2.
  return static_cast<int>(std::fread(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(count), file));
}

int RX_API_FILE_WRITE(const void* buffer, int itemSize, int count, int handle) {
  FILE* file = FileOf(handle);
  if (!file || !buffer || itemSize <= 0 || count <= 0) return 0;
  return static_cast<int>(std::fwrite(buffer, static_cast<size_t>(itemSize), static_cast<size_t>(count), file));
}

int RX_API_FILE_CLOSE(int handle) {
  FILE* file = FileOf(handle);
  if (!file) return -1;
  // The slot is freed before fclose, so the handle is gone even if closing reports an error.
  l_file_list[handle - 1] = nullptr;
  return std::fclose(file);
}

int RX_API_FILE_GET_LENGTH(int handle) {
  FILE* file = FileOf(handle);
  if (!file) return -1;
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  long length = std::ftell(file);
  // The position ends at the start of the file, so asking for the length in the middle of a read
  // starts it over.
  std::fseek(file, 0, SEEK_SET);
  return length < 0 || length > 0x7FFFFFFF ? -1 : static_cast<int>(length);
}

int RX_API_GET_TIME(void) { return GetMSTime(); }

// Knows only %d and %s. Any other character after '%' is printed and takes no argument: "%%" gives
// "%", and "%5d" gives "5d".
int RX_API_VFORMAT(char* out, int size, const char* format, va_list args) {
  if (!out || size <= 0) return 0;
  int length = 0;
  auto put = [&](char c) {
    // Text beyond size - 1 characters is dropped, so the returned length is what was written, not
    // what was needed.
    if (length + 1 < size) out[length++] = c;
  };
  for (const char* f = format; f && *f; ++f) {
    if (*f != '%') {
      put(*f);
      continue;
    }
    char kind = f[1];
    if (kind == '\0') break;
    ++f;
    if (kind == 'd') {
      char digits[34];
      RX_API_ITOA(va_arg(args, int), digits, 10);
      for (const char* d = digits; *d; ++d) put(*d);
    } else if (kind == 's') {
      const char* text = va_arg(args, const char*);
      for (const char* t = text; t && *t; ++t) put(*t);
    } else {
      put(kind);
    }
  }
  out[length] = '\0';
  return length;
}

int RX_DEBUG_OUT(const char* format, ...) {
  static const int kSize = 81920;
  // One buffer per thread lets lines be formatted without holding the lock, and keeps this large
  // array off the stack.
  static thread_local char buffer[kSize];
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  int length = RX_API_VFORMAT(buffer, kSize, format, args);
  va_end(args);
  // Held while the sink runs, so a sink must not log or change the sink itself: the mutex is not
  // recursive.
  std::lock_guard<std::mutex> guard(SinkLock());
  if (s_debugSink) {
    s_debugSink(buffer);
  } else {
    std::fputs(buffer, stdout);
  }
  return length;
}

}  // extern "C"

// Returns the source, not the lowered copy. The copy is cut at destinationSize - 1 characters, and
// only A to Z change.
const char* RX_API_TOLOWER(const char* source, char* destination, int destinationSize) {
  if (!source || !destination || destinationSize <= 0) return source;
  int i = 0;
  for (; source[i] != '\0' && i + 1 < destinationSize; ++i) {
    char c = source[i];
    destination[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  destination[i] = '\0';
  return source;
}

// The modulo is taken unsigned, so the result is never negative and stays below the cycle.
int GetMSTime() {
  uint32_t now = static_cast<uint32_t>(host::NowMs());
  return static_cast<int>(now % static_cast<uint32_t>(kArcnetClockCycleMs));
}

// A negative difference means the clock wrapped: a start 10 ms before the cycle's end and a now of
// 5 give 15. Waits of a whole cycle or more show only their remainder.
int ArcnetElapsedMs(int start, int now) {
  long long diff = static_cast<long long>(now) - static_cast<long long>(start);
  diff %= kArcnetClockCycleMs;
  if (diff < 0) diff += kArcnetClockCycleMs;
  return static_cast<int>(diff);
}

int GetConfigFilePath(char* buffer, int bufferSize, const char* name) {
  if (!buffer || bufferSize <= 0) return -1;
  int n = std::snprintf(buffer, static_cast<size_t>(bufferSize), "%s/%s", host::BundleDir().c_str(), name ? name : "");
  // snprintf returns the length it needed, so n >= bufferSize means a cut path; it is emptied
  // rather than left pointing at some other file.
  if (n < 0 || n >= bufferSize) {
    buffer[0] = '\0';
    return -1;
  }
  return n;
}

// Null brings back stdout. Because of the lock, no thread is still inside the old sink once this
// returns.
void RX_SetDebugSink(RxDebugSink sink) {
  std::lock_guard<std::mutex> guard(SinkLock());
  s_debugSink = sink;
}
