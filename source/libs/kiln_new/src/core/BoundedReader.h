// BoundedReader: the little-endian reader every engine data loader shares (nodes, models, LOD
// sets, meshes, sub-meshes, animations). Every read checks that the stream delivered all its
// bytes; after the first short read the reader stays failed and hands out zeros, so a loader
// checks Ok() once per step. Counts from a file are checked against Remaining() before use.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/InternedString.h"
#include "core/Stream.h"

class BoundedReader {
 public:
  explicit BoundedReader(Stream& stream) : m_stream(stream) {}

  bool Bytes(void* out, int64_t n) {
    if (!m_ok) return false;
    if (n < 0 || n > INT32_MAX || m_stream.Read(out, static_cast<int32_t>(n)) != static_cast<int32_t>(n)) {
      m_ok = false;
    }
    return m_ok;
  }
  uint8_t U8() {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  uint16_t U16() {
    uint8_t b[2] = {};
    Bytes(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t U32() {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  float F32() {
    uint32_t bits = U32();
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // An engine string as an interned name; fails the reader when it is cut short.
  InternedString String() {
    if (!m_ok) return InternedString();
    InternedString s = ReadString(m_stream);
    if (s.IsNull()) m_ok = false;
    return s;
  }
  // Skips one length-prefixed string without keeping it.
  void SkipString() {
    uint16_t length = U16();
    char buffer[256];
    while (m_ok && length > 0) {
      const uint16_t chunk = length < sizeof buffer ? length : static_cast<uint16_t>(sizeof buffer);
      Bytes(buffer, chunk);
      length = static_cast<uint16_t>(length - chunk);
    }
  }
  // Fails the reader unless n more bytes are there.
  bool Need(int64_t n) {
    if (m_ok && (n < 0 || n > Remaining())) m_ok = false;
    return m_ok;
  }
  // Bytes left in the stream (what its size and position say).
  int64_t Remaining() {
    int64_t left = static_cast<int64_t>(m_stream.GetSize()) - m_stream.Tell();
    return left > 0 ? left : 0;
  }
  bool Ok() const { return m_ok; }
  void Fail() { m_ok = false; }
  Stream& GetStream() { return m_stream; }

 private:
  Stream& m_stream;
  bool m_ok = true;
};
