// Bounded little-endian reads over a block of level data.
#include "game/level/LevelByteReader.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/Platform.h"

// Decodes a byte block from front to back, with m_offset as the one cursor shared by the readers.
// Each fixed-width or block read passes through Need, which checks the room before the cursor
// moves, and the signed and name readers build on the unsigned ones. Fail latches m_failed, so the
// first reason is the one logged and callers can chain reads with || and test once.
bool LevelByteReader::Fail(const char* why) {
  if (!m_failed) Log("level data: %s at byte %zu", why, m_offset);
  m_failed = true;
  return false;
}

bool LevelByteReader::Need(size_t n, const char* what) {
  if (m_failed) return false;
  // Comparing n with what is left avoids the sum m_offset + n, which could wrap for a huge n.
  if (n > Left()) {
    char why[160];
    std::snprintf(why, sizeof why, "%s needs %zu bytes, %zu left", what, n, Left());
    return Fail(why);
  }
  return true;
}

bool LevelByteReader::U8(uint32_t& out) {
  if (!Need(1, "a byte")) return false;
  out = m_data[m_offset++];
  return true;
}

bool LevelByteReader::S8(int32_t& out) {
  uint32_t v = 0;
  if (!U8(v)) return false;
  // The narrowing cast restores the sign: byte 0xFF is read as 255 and comes out as -1.
  out = static_cast<int8_t>(v);
  return true;
}

bool LevelByteReader::U16(uint32_t& out) {
  if (!Need(2, "a 16-bit word")) return false;
  out = m_data[m_offset] | (m_data[m_offset + 1] << 8);
  m_offset += 2;
  return true;
}

bool LevelByteReader::S16(int32_t& out) {
  uint32_t v = 0;
  if (!U16(v)) return false;
  out = static_cast<int16_t>(v);
  return true;
}

bool LevelByteReader::S32(int32_t& out) {
  if (!Need(4, "a 32-bit word")) return false;
  const uint8_t* p = m_data + m_offset;
  // Each byte is widened before its shift, so a top byte of 0x80 or more does not shift into the
  // sign bit of an int.
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  out = static_cast<int32_t>(v);
  m_offset += 4;
  return true;
}

bool LevelByteReader::Bytes(void* out, size_t n) {
  if (!Need(n, "a value")) return false;
  if (n) std::memcpy(out, m_data + m_offset, n);
  m_offset += n;
  return true;
}

bool LevelByteReader::Span(size_t n, const uint8_t*& out) {
  if (!Need(n, "a value")) return false;
  out = m_data + m_offset;
  m_offset += n;
  return true;
}

bool LevelByteReader::Name(InternedString& out, const char* what) {
  uint32_t length = 0;
  const uint8_t* text = nullptr;
  // Need runs ahead of Span so that the log names the field instead of "a value".
  if (!U16(length) || !Need(length, what) || !Span(length, text)) return false;
  // The cursor has already passed the whole text: a length of 600 keeps 511 bytes yet advances 602
  // with the prefix.
  size_t keep = length < kMaxNameBytes ? length : kMaxNameBytes;
  out.SetText(std::string_view(reinterpret_cast<const char*>(text), keep));
  return true;
}

bool LevelByteReader::LongName(InternedString& out, const char* what) {
  uint32_t length = 0;
  const uint8_t* text = nullptr;
  if (!U16(length) || !Need(length, what) || !Span(length, text)) return false;
  out.SetText(std::string_view(reinterpret_cast<const char*>(text), length));
  return true;
}

bool LevelByteReader::FitCount(uint64_t count, size_t minBytes, const char* what) {
  if (m_failed) return false;
  if (count * minBytes > Left()) {
    char why[160];
    std::snprintf(why, sizeof why, "%s count %llu cannot fit in %zu bytes", what,
                  static_cast<unsigned long long>(count), Left());
    return Fail(why);
  }
  return true;
}
