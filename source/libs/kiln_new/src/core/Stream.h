// Byte streams: every byte the engine reads or writes goes through Stream. FileStream is a
// file in the bundle's resource folder or the Documents folder, MemoryStream a block of memory
// (a 64 KB inline buffer that grows in 64 KB steps, or a caller's block that never grows),
// EndianStream a wrapper adding typed little-endian reads. Engine data stores each string as
// an unsigned 16-bit little-endian length followed by that many bytes.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/InternedString.h"

enum StreamSeekOrigin { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

class Stream {
 public:
  virtual ~Stream() = default;
  virtual void Close() { m_isOpen = false; }
  // Returns the bytes read; fewer than asked at the end.
  virtual int32_t Read(void* buffer, int32_t length) = 0;
  // Returns the bytes written.
  virtual int32_t Write(const void* buffer, int32_t length) = 0;
  virtual void Seek(int32_t offset, int origin) = 0;
  virtual int32_t Tell() = 0;
  // Copies up to length bytes from source in chunks of at most 1024; stops at a short read.
  // Returns the bytes copied.
  virtual int32_t CopyFrom(Stream& source, int32_t length);
  // Total size, found by seeking to the end and back.
  virtual int32_t GetSize();

  bool IsStreamOpen() const { return m_isOpen; }
  static int32_t ReadS8(Stream& stream);

 protected:
  bool m_isOpen = false;
};

class FileStream : public Stream {
 public:
  enum Flags {
    kRead = 0x1,
    kWrite = 0x2,
    kAppend = 0x8,
    kCreate = 0x10,
    kTruncate = 0x20,
    kDocuments = 0x100,
  };
  FileStream() = default;
  FileStream(const InternedString& name, int flags);
  ~FileStream() override;

  // Opens the named file: the Documents folder with kDocuments, else the resource folder.
  // Failure leaves the stream closed.
  bool Open(const InternedString& name, int flags);
  bool IsOpen() const { return m_file != nullptr; }
  void Close() override;
  int32_t Read(void* buffer, int32_t length) override;
  int32_t Write(const void* buffer, int32_t length) override;
  void Seek(int32_t offset, int origin) override;
  int32_t Tell() override;
  int32_t GetSize() override;
  // Flushes buffered writes to the file and the file to disk. False on failure.
  bool Sync();

  // Removes a file from the Documents folder: 1 on success, 0 otherwise.
  static int DeleteFile(const InternedString& name);
  // The fopen mode for a set of flags (kDocuments ignored).
  static const char* ModeForFlags(int flags);
  // The full path a name opens with these flags.
  static bool BuildPath(const InternedString& name, int flags, char* out, size_t outSize);

 private:
  FILE* m_file = nullptr;
};

class MemoryStream : public Stream {
 public:
  enum Mode { kModeRead = 1, kModeWrite = 2 };
  static constexpr int32_t kInlineSize = 65536;

  MemoryStream() = default;
  ~MemoryStream() override;
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  static MemoryStream* MemoryStreamOpen(int mode, int32_t size, void* data);
  static MemoryStream* MemoryStreamOpenOwned(int mode, int32_t size, void* data, bool owns);

  // Over a caller's block (not owned, never grows), or without data over an owned buffer of
  // `size` zero bytes.
  void Open(int mode, int32_t size, void* data);
  // Open, then take ownership of a heap block from new[] when owns is set.
  void OpenOwned(int mode, int32_t size, void* data, bool owns);
  void Close() override;
  int32_t Read(void* buffer, int32_t length) override;
  // Writes into an owned stream always fit (it grows); over a caller's block only what fits
  // is copied. Returns the bytes written.
  int32_t Write(const void* buffer, int32_t length) override;
  void Seek(int32_t offset, int origin) override;
  int32_t Tell() override { return m_position; }
  int32_t CopyFrom(Stream& source, int32_t length) override;
  int32_t GetLength() const { return m_size; }
  // Skips length bytes and returns a pointer to them inside the buffer; null when fewer
  // than length bytes remain (nothing is skipped then).
  const uint8_t* ReadInPlace(int32_t length);

  uint8_t* Data() { return m_data; }
  const uint8_t* Data() const { return m_data; }
  int32_t Capacity() const { return m_capacity; }
  bool OwnsBuffer() const { return m_ownsBuffer; }
  bool UsesInlineBuffer() const { return m_data == m_inline; }

 private:
  bool Grow(int64_t needed);
  // Makes room for [position, end): grows an owned stream; returns the end that fits.
  int64_t Reserve(int64_t end);

  // Not zero-filled when made: streams are made per read, and only the bytes an open exposes
  // are cleared (Open).
  uint8_t m_inline[kInlineSize];
  int m_mode = 0;
  uint8_t* m_data = nullptr;
  int32_t m_size = 0;
  int32_t m_capacity = 0;
  int32_t m_position = 0;
  bool m_ownsBuffer = false;
};

class EndianStream : public Stream {
 public:
  // mode 1: big-endian source, 16- and 32-bit reads are swapped; mode 0: little-endian.
  EndianStream(Stream* inner, int mode) : m_inner(inner), m_swap(mode == 1) {}
  int32_t Read(void* buffer, int32_t length) override { return m_inner->Read(buffer, length); }
  int32_t Write(const void* buffer, int32_t length) override { return m_inner->Write(buffer, length); }
  void Seek(int32_t offset, int origin) override { m_inner->Seek(offset, origin); }
  int32_t Tell() override { return m_inner->Tell(); }

  void Skip(int32_t n) { m_inner->Seek(n, kSeekCur); }
  uint32_t ReadU8();
  int32_t ReadS8();
  uint32_t ReadU16();
  int32_t ReadS16();
  uint32_t ReadU32();
  float ReadFloat();
  // Reads a length-prefixed string into buffer (at most bufferSize - 1 bytes kept, the rest
  // skipped), zero-terminated. Returns buffer.
  char* ReadCString(char* buffer, size_t bufferSize);

 private:
  Stream* m_inner = nullptr;
  bool m_swap = false;
};

// Length-prefixed string into a caller buffer of bufferSize bytes: what fits is copied and
// terminated, the rest of the string skipped. Returns buffer.
char* ReadCString(Stream& stream, char* buffer, size_t bufferSize);
// Length-prefixed string as an interned name (the pooled empty string for length 0; the
// null handle when the length or text could not be read).
InternedString ReadString(Stream& stream);
// Writes a length-prefixed string (at most 65535 bytes).
bool WriteString(Stream& stream, const char* text);

// The resource folder (the bundle), ending in '/'.
InternedString GetResourceFolder();
