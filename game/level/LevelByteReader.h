// Bounded little-endian reading of level data: every read is checked against the bytes left,
// and the first failure stops the reader with a logged reason (later reads fail at once).
// The level file reader and the property getters decode through it, never past their bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/InternedString.h"

class LevelByteReader {
 public:
  // Longest name a class, property or record may carry; longer names keep their first bytes.
  static constexpr size_t kMaxNameBytes = 511;

  LevelByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

  bool U8(uint32_t& out);
  bool S8(int32_t& out);
  bool U16(uint32_t& out);
  bool S16(int32_t& out);
  bool S32(int32_t& out);
  // Copies n bytes; false (nothing copied) when fewer remain.
  bool Bytes(void* out, size_t n);
  // Points at the next n bytes and skips them; false when fewer remain.
  bool Span(size_t n, const uint8_t*& out);
  // A u16-prefixed name, interned; text past kMaxNameBytes is skipped.
  bool Name(InternedString& out, const char* what);
  // A u16-prefixed name kept whole (group names have no length limit).
  bool LongName(InternedString& out, const char* what);
  // Fails (and logs) when count items of at least minBytes each cannot fit in what is left.
  bool FitCount(uint64_t count, size_t minBytes, const char* what);

  // Stops the reader: logs "level data: <why> at byte <offset>" once; returns false.
  bool Fail(const char* why);
  bool Failed() const { return m_failed; }
  size_t Offset() const { return m_offset; }
  size_t Left() const { return m_size - m_offset; }

 private:
  bool Need(size_t n, const char* what);

  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_offset = 0;
  bool m_failed = false;
};
