// Textures for render tests: a PVR file written from the container's description and loaded
// through whichever driver is current.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "render/RenderDriver.h"
#include "render/Texture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace ss_test {

// A PVR file of format 18 (RGBA8888); texels are 0xRRGGBBAA.
inline std::string PvrRGBA8(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgbaTexels) {
  bake::ByteWriter w;
  w.U32(52).U32(height).U32(width).U32(0).U32(18).U32(width * height * 4).U32(32);
  w.U32(0).U32(0).U32(0).U32(0).Bytes("PVR!", 4).U32(1);
  for (uint32_t t : rgbaTexels) w.U8(t >> 24).U8((t >> 16) & 0xFF).U8((t >> 8) & 0xFF).U8(t & 0xFF);
  return w.AsString();
}

// A new texture of the driver loaded from PVR bytes (the load is expected to succeed).
inline Texture* LoadTexture(RenderDriver* d, const std::string& pvr) {
  Texture* t = d->NewTexture();
  std::string copy = pvr;
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(copy.size()), copy.data());
  EXPECT_NE(t->Load(stream, InternedString("test")), 0u);
  return t;
}

}  // namespace ss_test
