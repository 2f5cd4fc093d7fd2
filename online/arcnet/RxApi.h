// The online library's portable layer: the RX_API_ string, number, file and time helpers, the
// log line RX_DEBUG_OUT, the millisecond clock GetMSTime and configuration-file paths.
// "Bounded" helpers take the destination's size and refuse (empty result, 0) what does not fit.
// A file handle is a slot of the library's 8-entry file table plus 1; 0 means "no file".
#pragma once
#include <cstdarg>

extern "C" {
int RX_API_STRLEN(const char* text);
char* RX_API_STRCPY(char* destination, const char* text);
char* RX_API_STRCAT(char* destination, const char* text);
// The C library's bounded copy: no terminator when the text is longer than count.
char* RX_API_STRNCPY(char* destination, const char* text, int count);
int RX_API_STRCMP(const char* a, const char* b);
void* RX_API_MEMCPY(void* destination, const void* source, int count);
void* RX_API_MEMSET(void* buffer, int value, int count);
// Decimal, leading blanks skipped; 0 for null.
int RX_API_ATOI(const char* text);
// Direction 1: first occurrence, else the last. Null when absent.
char* RX_API_STRCHR(const char* text, int character, int direction);
// A new zero-filled array (length + 1) holding a copy; the caller deletes it as an array.
// Null for a null text.
char* RX_API_STRNEW(const char* text);
// Removes leading blanks in place; later ones stay. Returns the text.
char* RX_API_STRTRIM(char* text);
// Digits of value in radix 2..36 into out, which must hold 34 bytes (sign, 32 digits, NUL).
// An unsupported radix writes the empty text.
char* RX_API_ITOA(int value, char* out, int radix);
// Field n (0-based) of text, fields separated by separator, copied into out (outSize bytes).
// Returns the index of the field's first character in text; -1 (out empty) when the field is
// empty, absent, or longer than out can hold.
int RX_API_PARSE_DATA(const char* text, char* out, int n, char separator, int outSize);
// The same copy; always 0.
int getValue(const char* text, char* out, int n, char separator, int outSize);
// Copy or append within size bytes. 1 when it fit; 0 when refused (destination then holds
// the empty text for a copy, and is unchanged for an append).
int RX_API_STRLCPY(char* destination, const char* text, int size);
int RX_API_STRLCAT(char* destination, const char* text, int size);

// 0 when all 8 slots are taken or the open fails.
int RX_API_FILE_OPEN(const char* path, const char* mode);
int RX_API_FILE_READ(void* buffer, int itemSize, int count, int handle);
int RX_API_FILE_WRITE(const void* buffer, int itemSize, int count, int handle);
// 0 on success, -1 for a handle that is not open.
int RX_API_FILE_CLOSE(int handle);
// The length in bytes (the position is then the start of the file); -1 for a bad handle.
int RX_API_FILE_GET_LENGTH(int handle);
int RX_API_GET_TIME(void);

// The library's log line: only "%d" (int) and "%s" (text, null writes nothing) are formatted;
// '%' before any other character is dropped. Lines longer than the 81920-byte buffer are cut.
int RX_DEBUG_OUT(const char* format, ...);
// The log line's formatting into out (size bytes, always terminated); the length written.
int RX_API_VFORMAT(char* out, int size, const char* format, va_list args);
}

// Writes source into destination (destinationSize bytes) with 'A'..'Z' lowered; does nothing
// when either is null. A source that does not fit is cut. Returns source.
const char* RX_API_TOLOWER(const char* source, char* destination, int destinationSize);

// Milliseconds within a cycle of 65536 seconds (0..65,535,999), read from the game's
// replaceable clock (host/Clock.h).
int GetMSTime();
const int kArcnetClockCycleMs = 65536000;
// Time from start to now on that cycle: a reading taken before the cycle wrapped still gives
// the true elapsed time (up to one cycle).
int ArcnetElapsedMs(int start, int now);

// Writes the configuration folder (the bundle's resource folder) and the name into buffer.
// Returns the count written, or -1 (buffer empty) when it does not fit.
int GetConfigFilePath(char* buffer, int bufferSize, const char* name);

// Where RX_DEBUG_OUT lines go: standard output unless a sink is installed (tests read them).
using RxDebugSink = void (*)(const char* line);
void RX_SetDebugSink(RxDebugSink sink);
