// Pack archives: read-only files of many entries. Layout (little-endian): u16 N, N u32 offsets
// relative to the data area (which starts at 2 + 4N), then the data. Entry i spans offsets i to
// i + 1, so a pack holds N - 1 entries; entry 0 is the name table (u16 M, then M length-prefixed
// names), whose name k - 1 names entry k. Entries are handed out whole as memory streams.
// Offset tables that disagree with the file are refused at Open.
#pragma once
#include <cstdint>
#include <vector>

#include "core/InternedString.h"
#include "core/Stream.h"

class PackArchive {
 public:
  PackArchive() = default;
  virtual ~PackArchive();
  PackArchive(const PackArchive&) = delete;
  PackArchive& operator=(const PackArchive&) = delete;

  // Opens a pack from the bundle; 1 when open (also when it was already), 0 when the file is
  // missing or its offset table disagrees with the file (the reason is logged).
  int Open(const InternedString& name);
  virtual bool IsValid() const { return m_open != 0; }
  virtual void Close();
  virtual int IsOpen() const { return m_open; }
  // N when open, -1 when not.
  virtual int GetCount() const { return m_open ? m_count : -1; }
  // Bytes of entry i; 0 for an index outside 0..N-2 or a closed pack.
  virtual int32_t GetEntrySize(int index) const;
  // Name of entry i (1..M); the null handle otherwise.
  virtual InternedString GetEntryName(int index);
  // Entry index (1..M) of the first name that matches, case-insensitively; -1 when none.
  virtual int FindEntry(const InternedString& name);
  // Reads the named entry into an owned memory stream; 0 when missing, empty or unreadable.
  virtual int OpenEntry(const InternedString& name, MemoryStream& stream);
  virtual void CloseEntry(MemoryStream&) {}

  // The bytes of entry i in a new[] block, or null (size 0, closed, or a short read).
  uint8_t* ReadEntryData(int index);
  // Number of names in the name table (reads it when needed).
  int GetNameCount();
  const InternedString& GetFileName() const { return m_fileName; }

 private:
  void ReadNameTable();

  int m_open = 0;
  InternedString m_fileName;
  FileStream* m_file = nullptr;
  int32_t m_count = 0;
  uint32_t* m_offsets = nullptr;
  InternedString* m_names = nullptr;
  int32_t m_nameCount = 0;
  bool m_namesRead = false;
  int64_t m_filePosition = 0;
  int64_t m_fileSize = 0;
};
