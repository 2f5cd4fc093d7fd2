// Little-endian byte building for the baker's writers and the tests' hand-made fixtures.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bake {

class ByteWriter {
 public:
  ByteWriter& U8(uint32_t v) { m_bytes.push_back(static_cast<uint8_t>(v)); return *this; }
  ByteWriter& U16(uint32_t v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
  ByteWriter& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  ByteWriter& S16(int32_t v) { return U16(static_cast<uint32_t>(v) & 0xFFFF); }
  ByteWriter& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  ByteWriter& F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
  }
  ByteWriter& Bytes(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + n);
    return *this;
  }
  ByteWriter& Bytes(const std::string& s) { return Bytes(s.data(), s.size()); }
  // The engine's string: u16 length then the bytes, no terminator.
  ByteWriter& Str(const std::string& s) { return U16(static_cast<uint32_t>(s.size())).Bytes(s); }
  ByteWriter& Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); return *this; }

  size_t Size() const { return m_bytes.size(); }
  const std::vector<uint8_t>& Data() const { return m_bytes; }
  std::vector<uint8_t>& Data() { return m_bytes; }
  std::string AsString() const { return std::string(m_bytes.begin(), m_bytes.end()); }
  // Overwrites 4 bytes at pos (for sizes known only later).
  void PatchU32(size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes[pos + i] = static_cast<uint8_t>(v >> (8 * i));
  }

 private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace bake
