// Stream base helpers, FileStream, MemoryStream, EndianStream and the string readers.
#include "core/Stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/Paths.h"

// ---- Stream ----

int32_t Stream::CopyFrom(Stream& source, int32_t length) {
  uint8_t chunk[1024];
  int32_t copied = 0;
  // For a length of 2500 the chunks are 1024, 1024 and 452 bytes; a length of zero or less copies
  // nothing.
  while (copied < length) {
    int32_t want = std::min<int32_t>(length - copied, sizeof chunk);
    int32_t got = source.Read(chunk, want);
    if (got <= 0) break;
    int32_t put = Write(chunk, got);
    copied += std::max<int32_t>(put, 0);
    // A short read means the source has run out, a short write that this stream is full. Bytes
    // read but not written have already left the source.
    if (got < want || put < got) break;
  }
  return copied;
}

int32_t Stream::GetSize() {
  int32_t saved = Tell();
  Seek(0, kSeekEnd);
  int32_t size = Tell();
  // Measuring moves the stream's only position, so it goes back before the next read or write.
  Seek(saved, kSeekSet);
  return size;
}

int32_t Stream::ReadS8(Stream& stream) {
  // Starts at zero so that a read at the end of the stream yields 0. The signed byte widens with
  // its sign: 0xFF returns -1.
  int8_t value = 0;
  stream.Read(&value, 1);
  return value;
}

// ---- FileStream ----

FileStream::FileStream(const InternedString& name, int flags) { Open(name, flags); }

FileStream::~FileStream() { Close(); }

// Matches the access flags exactly first, so a set with kCreate or kTruncate falls through to
// "wb+", which empties an existing file. kWrite alone gives "r+b", which needs the file to exist
// and keeps its contents.
const char* FileStream::ModeForFlags(int flags) {
  switch (flags & ~kDocuments) {
    case 0:
    case kRead: return "rb";
    case kWrite: return "r+b";
    case kAppend: return "ab";
    case kRead | kWrite: return "r+b";
    case kWrite | kAppend: return "ab";
    default: break;
  }
  if (flags & (kCreate | kTruncate)) return "wb+";
  return "rb";
}

bool FileStream::BuildPath(const InternedString& name, int flags, char* out, size_t outSize) {
  int n;
  if (flags & kDocuments)
    n = std::snprintf(out, outSize, "%s/%s", host::DocumentsDir().c_str(), name.c_str());
  else
    n = std::snprintf(out, outSize, "%s%s", GetResourceFolder().c_str(), name.c_str());
  // snprintf returns the length the whole path needs, so a result equal to outSize means the
  // terminator did not fit. A cut path is refused, not opened.
  return n >= 0 && static_cast<size_t>(n) < outSize;
}

bool FileStream::Open(const InternedString& name, int flags) {
  // The earlier file is closed before the new path is tried, so a failed open does not leave the
  // old file in use.
  Close();
  char path[1024];
  if (!BuildPath(name, flags, path, sizeof path)) return false;
  m_file = std::fopen(path, ModeForFlags(flags));
  m_isOpen = m_file != nullptr;
  return m_isOpen;
}

void FileStream::Close() {
  if (m_file) std::fclose(m_file);
  // Clearing the pointer makes a second Close harmless, such as the destructor's after an explicit
  // one.
  m_file = nullptr;
  m_isOpen = false;
}

int32_t FileStream::Read(void* buffer, int32_t length) {
  if (!m_file || length <= 0) return 0;
  // With an element size of 1, fread's item count is the byte count.
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(length), m_file));
}

int32_t FileStream::Write(const void* buffer, int32_t length) {
  if (!m_file || length <= 0) return 0;
  return static_cast<int32_t>(std::fwrite(buffer, 1, static_cast<size_t>(length), m_file));
}

void FileStream::Seek(int32_t offset, int origin) {
  if (!m_file) return;
  // An unknown origin counts as kSeekSet here, while MemoryStream::Seek ignores it.
  int whence = origin == kSeekCur ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
  std::fseek(m_file, offset, whence);
}

int32_t FileStream::Tell() { return m_file ? static_cast<int32_t>(std::ftell(m_file)) : 0; }

int32_t FileStream::GetSize() { return Stream::GetSize(); }

bool FileStream::Sync() {
  if (!m_file) return false;
  // The order matters: fflush hands the C library's buffer to the system, and only then can fsync
  // put those bytes on disk.
  if (std::fflush(m_file) != 0) return false;
  return fsync(fileno(m_file)) == 0;
}

int FileStream::DeleteFile(const InternedString& name) {
  char path[1024];
  if (!BuildPath(name, kDocuments, path, sizeof path)) return 0;
  return std::remove(path) == 0 ? 1 : 0;
}

// The closing slash is needed because BuildPath joins this folder and the name without a
// separator.
InternedString GetResourceFolder() { return InternedString(host::BundleDir() + "/"); }

// ---- MemoryStream ----

MemoryStream::~MemoryStream() { Close(); }

// The stream comes from new, and the caller must delete it.
MemoryStream* MemoryStream::MemoryStreamOpen(int mode, int32_t size, void* data) {
  MemoryStream* stream = new MemoryStream;
  stream->Open(mode, size, data);
  return stream;
}

MemoryStream* MemoryStream::MemoryStreamOpenOwned(int mode, int32_t size, void* data, bool owns) {
  MemoryStream* stream = new MemoryStream;
  stream->OpenOwned(mode, size, data, owns);
  return stream;
}

void MemoryStream::Open(int mode, int32_t size, void* data) {
  // Releases a block owned from an earlier open before its pointer is overwritten.
  Close();
  size = std::max<int32_t>(size, 0);
  m_mode = mode;
  m_position = 0;
  m_size = 0;
  if (data) {
    m_data = static_cast<uint8_t*>(data);
    m_capacity = size;
    // The whole block counts as data at once, so it can be read straight away and kSeekEnd means
    // its end.
    m_size = size;
    m_ownsBuffer = false;
  } else {
    m_ownsBuffer = true;
    m_data = m_inline;
    m_capacity = kInlineSize;
    if (size > kInlineSize) {
      // m_size is still 0 here, so Grow copies nothing from the inline buffer, and the new block
      // is already zeroed.
      Grow(size);
    } else if (size > 0) {
      std::memset(m_inline, 0, static_cast<size_t>(size));  // not what an earlier open held
    }
    m_size = size;
  }
  m_isOpen = true;
}

void MemoryStream::OpenOwned(int mode, int32_t size, void* data, bool owns) {
  Open(mode, size, data);
  // Set after Open, which marks a caller's block as not owned. Close frees an owned block with
  // delete[], so it must come from new[].
  m_ownsBuffer = owns;
}

void MemoryStream::Close() {
  if (m_ownsBuffer) {
    // The inline buffer is part of the object and must not reach delete[].
    if (m_data && m_data != m_inline) delete[] m_data;
    m_data = m_inline;
    m_size = 0;
    m_capacity = kInlineSize;
    m_position = 0;
  }
  m_isOpen = false;
}

// Moves the data to a larger heap block and deletes the old one, so callers check m_ownsBuffer
// first. Pointers from Data or ReadInPlace are invalid afterwards.
bool MemoryStream::Grow(int64_t needed) {
  if (needed > INT32_MAX) return false;
  // Rounds up to whole 64 KB steps: 65537 bytes needed gives a capacity of 131072.
  int64_t capacity = ((needed + kInlineSize - 1) / kInlineSize) * kInlineSize;
  capacity = std::max<int64_t>(capacity, kInlineSize);
  // Rounding can pass the 32-bit limit even when the need does not: INT32_MAX rounds up to
  // 2147483648.
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  uint8_t* block = new uint8_t[static_cast<size_t>(capacity)]();
  if (m_data && m_size > 0) std::memcpy(block, m_data, static_cast<size_t>(m_size));
  if (m_data && m_data != m_inline) delete[] m_data;
  m_data = block;
  m_capacity = static_cast<int32_t>(capacity);
  return true;
}

int64_t MemoryStream::Reserve(int64_t end) {
  // A caller's block cannot grow, so the end is cut to its capacity: 20 bytes at position 90 of a
  // 100-byte block get the end 100, leaving room for 10.
  if (end > m_capacity && !(m_ownsBuffer && Grow(end))) return m_capacity;
  return end;
}

int32_t MemoryStream::Write(const void* buffer, int32_t length) {
  if (length <= 0 || !m_data) return 0;
  // Added in 64 bits, since position plus length can overflow 32.
  int64_t end = Reserve(static_cast<int64_t>(m_position) + length);
  int32_t n = static_cast<int32_t>(std::max<int64_t>(end - m_position, 0));
  if (n > 0) std::memcpy(m_data + m_position, buffer, static_cast<size_t>(n));
  m_position += n;
  // Overwriting earlier bytes leaves the size alone; only writing beyond the old end raises it.
  m_size = std::max(m_size, m_position);
  return n;
}

int32_t MemoryStream::Read(void* buffer, int32_t length) {
  if (length <= 0 || !m_data) return 0;
  int32_t n = std::min(length, m_size - m_position);
  if (n <= 0) return 0;
  std::memcpy(buffer, m_data + m_position, static_cast<size_t>(n));
  m_position += n;
  return n;
}

void MemoryStream::Seek(int32_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case kSeekSet: target = offset; break;
    case kSeekCur: target = static_cast<int64_t>(m_position) + offset; break;
    case kSeekEnd: target = static_cast<int64_t>(m_size) + offset; break;
    default: return;
  }
  // Seeking before the start lands on the start.
  if (target < 0) target = 0;
  if (target <= m_size) {
    m_position = static_cast<int32_t>(target);
    return;
  }
  // Past the end, a borrowed or read-only stream stays where it was. An owned writable one gains
  // capacity and lands on the end of its data, so the position never exceeds m_size.
  if (!m_ownsBuffer || !(m_mode & kModeWrite)) return;
  if (target > m_capacity && !Grow(target)) return;
  m_position = m_size;
}

int32_t MemoryStream::CopyFrom(Stream& source, int32_t length) {
  if (length <= 0 || !m_data) return 0;
  int64_t end = Reserve(static_cast<int64_t>(m_position) + length);
  int32_t room = static_cast<int32_t>(std::max<int64_t>(end - m_position, 0));
  // Reads straight into the buffer in one call, without the base version's chunks. Only the bytes
  // that arrived count towards the size, though more room may have been reserved.
  int32_t got = room > 0 ? source.Read(m_data + m_position, room) : 0;
  got = std::max(got, 0);
  m_position += got;
  m_size = std::max(m_size, m_position);
  return got;
}

const uint8_t* MemoryStream::ReadInPlace(int32_t length) {
  // The pointer returned is into the stream's own buffer, so it must not be used after the stream
  // grows, closes or is destroyed.
  if (!m_data || length < 0 || length > m_size - m_position) return nullptr;
  m_position += length;
  return m_data + m_position - length;
}

// ---- EndianStream ----

uint32_t EndianStream::ReadU8() {
  uint8_t v = 0;
  m_inner->Read(&v, 1);
  return v;
}

int32_t EndianStream::ReadS8() { return Stream::ReadS8(*m_inner); }

uint32_t EndianStream::ReadU16() {
  uint8_t b[2] = {};
  m_inner->Read(b, 2);
  // The bytes 12 34 (hex) give 0x1234 when swapping and 0x3412 otherwise. Missing bytes count as
  // zero.
  return m_swap ? (b[0] << 8) | b[1] : b[0] | (b[1] << 8);
}

// The cast to 16 bits restores the sign: 0xFFFE becomes -2.
int32_t EndianStream::ReadS16() { return static_cast<int16_t>(ReadU16()); }

uint32_t EndianStream::ReadU32() {
  uint8_t b[4] = {};
  m_inner->Read(b, 4);
  // Reversing big-endian bytes first lets the one little-endian assembly below serve both orders.
  if (m_swap) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

float EndianStream::ReadFloat() {
  uint32_t bits = ReadU32();
  float f;
  // Copies the bit pattern; a cast would convert the integer's value instead.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

namespace {
// Expects the length prefix to be consumed already. With no buffer it still skips the text, so
// that the next read starts at the following field.
char* ReadLengthPrefixed(Stream& stream, uint32_t length, char* buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) {
    stream.Seek(static_cast<int32_t>(length), kSeekCur);
    return buffer;
  }
  // A 10-byte string in an 8-byte buffer keeps 7 bytes, puts the terminator at index 7 and skips
  // 3.
  size_t keep = std::min<size_t>(length, bufferSize - 1);
  int32_t got = stream.Read(buffer, static_cast<int32_t>(keep));
  // Terminates after the bytes that really arrived, so a short read exposes no stale buffer
  // contents.
  buffer[std::max<int32_t>(got, 0)] = '\0';
  if (length > keep) stream.Seek(static_cast<int32_t>(length - keep), kSeekCur);
  return buffer;
}
}  // namespace

char* EndianStream::ReadCString(char* buffer, size_t bufferSize) {
  // The prefix follows this stream's byte order, so in mode 1 it is read as big-endian.
  return ReadLengthPrefixed(*m_inner, ReadU16(), buffer, bufferSize);
}

char* ReadCString(Stream& stream, char* buffer, size_t bufferSize) {
  // The wrapper shares the stream's position, so after ReadU16 the stream itself stands at the
  // text.
  EndianStream le(&stream, 0);
  return ReadLengthPrefixed(stream, le.ReadU16(), buffer, bufferSize);
}

InternedString ReadString(Stream& stream) {
  uint8_t lenBytes[2] = {};
  if (stream.Read(lenBytes, 2) != 2) return InternedString::Null;
  uint32_t length = lenBytes[0] | (lenBytes[1] << 8);
  std::string text(length, '\0');
  // A text cut short gives the null handle, not a partial name; the stream is not moved back.
  if (length && stream.Read(text.data(), static_cast<int32_t>(length)) != static_cast<int32_t>(length))
    return InternedString::Null;
  return InternedString(text);
}

bool WriteString(Stream& stream, const char* text) {
  size_t length = text ? std::strlen(text) : 0;
  // Checked before anything is written, so a text too long for the prefix leaves the stream
  // untouched.
  if (length > 0xFFFF) return false;
  // Low byte first: length 300 is stored as 0x2C, 0x01.
  uint8_t lenBytes[2] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
  return stream.Write(lenBytes, 2) == 2 &&
         (length == 0 || stream.Write(text, static_cast<int32_t>(length)) == static_cast<int32_t>(length));
}
