// Scrambling of request texts into the protocol's 6-bit alphabet.
#include "online/arcnet/SSEncDec.h"

#include <cstring>
#include <string>

#include "online/arcnet/ArcnetSettings.h"

namespace {
// Packs bits through an accumulator: each byte enters above the bits still waiting, and groups
// leave from the low end. The single byte 0x41 (65) gives group 1, then the leftover 1, so two
// characters of alphabet[1].
char* Encode(const unsigned char* bytes, int n, const std::string& alphabet, bool zeroGroupAfterWhole) {
  if (n < 0) return nullptr;
  int q = static_cast<int>((8LL * n) / 6);
  // Room for a partial group or the extra value-0 group; the zero-filled byte beyond it is the
  // terminator.
  int capacity = q == 0 ? 1 : q + 2;
  char* out = new char[static_cast<size_t>(capacity) + 1]();
  int length = 0;
  unsigned int bits = 0;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    bits |= static_cast<unsigned int>(bytes[i]) << count;
    count += 8;
    while (count >= 6) {
      out[length++] = alphabet[bits & 63u];
      bits >>= 6;
      count -= 6;
    }
  }
  // The 2 or 4 bits left over form a last group whose upper bits are zero.
  if (count > 0) out[length++] = alphabet[bits & 63u];
  // Input that ends on a group boundary carries one more group of value 0.
  if (zeroGroupAfterWhole && n > 0 && (8LL * n) % 6 == 0) out[length++] = alphabet[0];
  return out;
}
}  // namespace

char SSEncDec_GetCharFromKeyByIndex(int index) {
  if (index < 0 || index > 63) return '\0';
  return ArcnetSettings::Current().alphabet[static_cast<size_t>(index)];
}

char* SSEncDec_ByteArray2Blob(const unsigned char* bytes, int n) {
  // Null bytes are accepted with a count of 0, which yields an empty text.
  if (n > 0 && !bytes) return nullptr;
  return Encode(bytes, n, ArcnetSettings::Current().alphabet, true);
}

char* SSEncDec_PackGroups(const unsigned char* bytes, int n, bool zeroGroupAfterWhole) {
  if (n > 0 && !bytes) return nullptr;
  return Encode(bytes, n, ArcnetSettings::Current().alphabet, zeroGroupAfterWhole);
}

char* SSEncDec_String2Blob(const char* text) {
  const char* t = text ? text : "";
  return SSEncDec_ByteArray2Blob(reinterpret_cast<const unsigned char*>(t), static_cast<int>(std::strlen(t)));
}
