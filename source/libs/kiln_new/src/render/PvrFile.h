// PvrFile: the PVR texture container (legacy header, version 2: 52 bytes of little-endian
// 32-bit fields, then the surfaces, each holding its mip levels from level 0) as both back
// ends read it. Parse checks the whole layout before any upload: header, tag, sizes, format,
// and every level inside the data, with all products in 64 bits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kPvrHeaderSize = 52;
constexpr uint32_t kPvrFlagCubeMap = 0x1000;
constexpr uint32_t kPvrFlagAlpha = 0x8000;
constexpr uint32_t kPvrFormatMask = 0xFF;
// More mip levels than this cannot describe any texture OpenGL accepts.
constexpr uint32_t kPvrMaxMipmapCount = 31;

enum PvrFormat : uint32_t {
  kPvrRGBA5551 = 1,
  kPvrRGBA4444 = 16,
  kPvrRGBA5551b = 17,
  kPvrRGBA8888 = 18,
  kPvrRGB565 = 19,
  kPvrRGB555 = 20,  // refused
  kPvrRGB888 = 21,
  kPvrI8 = 22,
  kPvrAI88 = 23,
  kPvrPVRTC2 = 24,
  kPvrPVRTC4 = 25,
};

struct PvrFormatInfo {
  uint32_t code = 0;
  const char* name = "";
  uint32_t bitsPerPixel = 0;  // the real storage of one pixel
  uint32_t bytesPerPixel = 0; // 0 for compressed formats
  bool compressed = false;
  bool alpha = false;  // for PVRTC: flag bit 15 decides
  uint32_t blockWidth = 1;
  uint32_t blockHeight = 1;
  uint32_t minBlocks = 1;
};

struct PvrHeader {
  uint32_t headerSize = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t mipmapCount = 0;
  uint32_t flags = 0;
  uint32_t dataSize = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  uint32_t alphaMask = 0;
  uint32_t tag = 0;
  uint32_t surfaceCount = 0;
};

struct PvrLevel {
  uint32_t surface = 0;
  uint32_t level = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t offset = 0;  // from the start of the file
  uint64_t size = 0;    // bytes the upload reads
};

struct PvrFile {
  PvrHeader header;
  PvrFormatInfo format;
  bool isCubeMap = false;
  bool hasAlpha = false;
  bool hasMipmaps = false;
  std::vector<PvrLevel> levels;  // surface by surface, level 0 first

  // Fills this from a whole file; false with a reason when the file is refused.
  bool Parse(const uint8_t* data, size_t size, std::string* reason);
};

// How a file's pixels go to OpenGL, as OpenGL enumerant numbers (the same in ES 1.1 and 2.0):
// format and type for glTexImage2D, or the PVRTC internal format for glCompressedTexImage2D.
struct PvrUpload {
  uint32_t format = 0;      // RGBA 0x1908, RGB 0x1907, LUMINANCE 0x1909, LUMINANCE_ALPHA 0x190A
  uint32_t type = 0;        // UNSIGNED_BYTE 0x1401, UNSIGNED_SHORT_4_4_4_4 0x8033, _5_5_5_1 0x8034, _5_6_5 0x8363
  uint32_t compressed = 0;  // non-zero for PVRTC: COMPRESSED_RGB(A)_PVRTC_4/2BPPV1 0x8C00..0x8C03
};
PvrUpload PvrUploadFor(const PvrFile& file);

// The accepted format of a code, null for a refused code.
const PvrFormatInfo* FindPvrFormat(uint32_t code);
// Bytes one level of w x h occupies in a format (64-bit, with the block minimums).
uint64_t PvrLevelSize(const PvrFormatInfo& format, uint32_t w, uint32_t h);
