// Parsing and checking of PVR files.
#include "render/PvrFile.h"

#include <cstdio>

namespace {

// Turns the bytes of a PVR file into a list of located, size-checked mip levels and picks the
// OpenGL numbers for uploading them. Parse reads the header, looks its format code up in this
// table, then walks surface by surface and level by level, asking PvrLevelSize how far to advance.
// PvrUploadFor works from the format and alpha choice that Parse stored, so it belongs after a
// successful Parse.
const PvrFormatInfo kFormats[] = {
    {kPvrRGBA5551, "RGBA5551", 16, 2, false, true, 1, 1, 1},
    {kPvrRGBA4444, "RGBA4444", 16, 2, false, true, 1, 1, 1},
    {kPvrRGBA5551b, "RGBA5551", 16, 2, false, true, 1, 1, 1},
    {kPvrRGBA8888, "RGBA8888", 32, 4, false, true, 1, 1, 1},
    {kPvrRGB565, "RGB565", 16, 2, false, false, 1, 1, 1},
    {kPvrRGB888, "RGB888", 24, 3, false, false, 1, 1, 1},
    {kPvrI8, "I8", 8, 1, false, false, 1, 1, 1},
    {kPvrAI88, "AI88", 16, 2, false, true, 1, 1, 1},
    {kPvrPVRTC2, "PVRTC2", 2, 0, true, false, 8, 4, 2},
    {kPvrPVRTC4, "PVRTC4", 4, 0, true, false, 4, 4, 2},
};

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A null reason skips the text but the answer is still false, so callers can return this call
// directly. Both values are unsigned long long, so a placeholder in format has to be %llu; text
// beyond 199 characters is cut.
bool Refuse(std::string* reason, const char* format, unsigned long long a = 0, unsigned long long b = 0) {
  if (reason) {
    char buffer[200];
    std::snprintf(buffer, sizeof(buffer), format, a, b);
    *reason = buffer;
  }
  return false;
}

}  // namespace

const PvrFormatInfo* FindPvrFormat(uint32_t code) {
  for (const PvrFormatInfo& f : kFormats) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

uint64_t PvrLevelSize(const PvrFormatInfo& format, uint32_t w, uint32_t h) {
  // Counts whole blocks, then lifts small levels to the format's minimum. A 4 x 4 PVRTC4 level is
  // 1 x 1 block, raised to 2 x 2, so 4 * 4 * 4 * 2 * 2 / 8 gives 32 bytes; a 1 x 1 RGB565 level
  // gives 16 / 8 = 2.
  uint64_t bw = w / format.blockWidth;
  uint64_t bh = h / format.blockHeight;
  if (bw < format.minBlocks) bw = format.minBlocks;
  if (bh < format.minBlocks) bh = format.minBlocks;
  return static_cast<uint64_t>(format.bitsPerPixel) * format.blockWidth * format.blockHeight * bw * bh / 8;
}

// A refusal can come after the header, the format or some levels are already filled in, so the
// contents count only when this returns true.
bool PvrFile::Parse(const uint8_t* data, size_t size, std::string* reason) {
  levels.clear();
  if (!data || size < kPvrHeaderSize) return Refuse(reason, "file of %llu bytes is shorter than the 52-byte header", size);
  // Listed in the order of the words in the file, height before width; moving an entry would load
  // fields from the wrong words. Thirteen words of 4 bytes are exactly the 52 bytes checked above.
  uint32_t* fields[] = {&header.headerSize, &header.height,   &header.width,     &header.mipmapCount,
                              &header.flags,      &header.dataSize, &header.bitsPerPixel, &header.redMask,
                              &header.greenMask,  &header.blueMask, &header.alphaMask, &header.tag,
                              &header.surfaceCount};
  for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) *fields[i] = ReadU32(data + 4 * i);
  if (header.headerSize != kPvrHeaderSize) return Refuse(reason, "header size %llu is not 52", header.headerSize);
  if (!(data[44] == 'P' && data[45] == 'V' && data[46] == 'R' && data[47] == '!')) return Refuse(reason, "tag is not \"PVR!\"");
  uint64_t payload = static_cast<uint64_t>(header.dataSize) * header.surfaceCount;
  // The subtraction cannot wrap because size is at least 52 here. The match is exact, so surplus
  // bytes are refused as well as missing ones.
  if (payload != size - kPvrHeaderSize)
    return Refuse(reason, "data size x surfaces is %llu bytes but %llu follow the header", payload, size - kPvrHeaderSize);
  const PvrFormatInfo* info = FindPvrFormat(header.flags & kPvrFormatMask);
  if (!info) return Refuse(reason, "pixel format %llu is not supported", header.flags & kPvrFormatMask);
  format = *info;
  isCubeMap = (header.flags & kPvrFlagCubeMap) != 0;
  // Uncompressed formats take alpha from the table and ignore the flag bit.
  hasAlpha = info->compressed ? (header.flags & kPvrFlagAlpha) != 0 : info->alpha;
  hasMipmaps = header.mipmapCount != 0;
  if (header.mipmapCount > kPvrMaxMipmapCount)
    return Refuse(reason, "mipmap count %llu is more than %llu", header.mipmapCount, kPvrMaxMipmapCount);
  // A cube map has six faces; no texture has more surfaces than that.
  if (header.surfaceCount > 6) return Refuse(reason, "%llu surfaces (at most 6)", header.surfaceCount);
  for (uint32_t f = 0; f < header.surfaceCount; ++f) {
    uint32_t w = header.width;
    uint32_t h = header.height;
    uint64_t offset = kPvrHeaderSize + static_cast<uint64_t>(f) * header.dataSize;
    // mipmapCount leaves out level 0, hence the <=: a count of 2 on a 64 x 16 texture pushes 64 x
    // 16, 32 x 8 and 16 x 4.
    for (uint32_t level = 0; level <= header.mipmapCount; ++level) {
      PvrLevel l;
      l.surface = f;
      l.level = level;
      l.width = w;
      l.height = h;
      l.offset = offset;
      l.size = PvrLevelSize(format, w, h);
      if (offset + l.size > size)
        return Refuse(reason, "level needs bytes up to %llu of a %llu-byte file", offset + l.size, size);
      levels.push_back(l);
      offset += l.size;
      // Halving rounds down and stops at 1, so 4 x 1 is followed by 2 x 1 and then 1 x 1.
      w = w / 2 > 0 ? w / 2 : 1;
      h = h / 2 > 0 ? h / 2 : 1;
    }
  }
  return true;
}

PvrUpload PvrUploadFor(const PvrFile& file) {
  constexpr uint32_t kRGBA = 0x1908, kRGB = 0x1907, kLuminance = 0x1909, kLuminanceAlpha = 0x190A;
  constexpr uint32_t kUnsignedByte = 0x1401, k4444 = 0x8033, k5551 = 0x8034, k565 = 0x8363;
  constexpr uint32_t kPvrtc4 = 0x8C00, kPvrtc2 = 0x8C01;  // RGB forms; the RGBA forms are 2 further
  PvrUpload u;
  switch (file.format.code) {
    case kPvrRGBA5551:
    case kPvrRGBA5551b: u.format = kRGBA, u.type = k5551; break;
    case kPvrRGBA4444: u.format = kRGBA, u.type = k4444; break;
    case kPvrRGBA8888: u.format = kRGBA, u.type = kUnsignedByte; break;
    case kPvrRGB565: u.format = kRGB, u.type = k565; break;
    case kPvrRGB888: u.format = kRGB, u.type = kUnsignedByte; break;
    case kPvrI8: u.format = kLuminance, u.type = kUnsignedByte; break;
    case kPvrAI88: u.format = kLuminanceAlpha, u.type = kUnsignedByte; break;
    // With alpha, 0x8C01 becomes 0x8C03; the 4-bit case below goes from 0x8C00 to 0x8C02.
    case kPvrPVRTC2: u.compressed = kPvrtc2 + (file.hasAlpha ? 2 : 0); break;
    case kPvrPVRTC4: u.compressed = kPvrtc4 + (file.hasAlpha ? 2 : 0); break;
    default: break;
  }
  return u;
}
