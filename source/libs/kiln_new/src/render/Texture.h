// Texture: a counted, named texture made through the render driver, either uploaded from a
// PVR file or an empty render texture. refCount counts the material TextureBinding records
// that hold it; the texture library owns the textures it loaded.
#pragma once
#include <cstdint>

#include "core/InternedString.h"

class MemoryStream;

class Texture {
 public:
  Texture() = default;
  virtual ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  virtual uint32_t GetByteSize() const { return 0; }
  virtual bool IsFromFile() const { return false; }
  // Every texel samples with alpha 1: a file whose format has no alpha. Render textures and
  // uploaded pictures answer false, whatever they hold.
  virtual bool IsOpaque() const { return false; }
  // The top level's size in texels (0 when unknown).
  virtual int32_t TexelWidth() const { return 0; }
  virtual int32_t TexelHeight() const { return 0; }
  // Uploads a PVR file held whole in the stream; a non-empty name renames the texture.
  // Answers the back end's texture name, 0 on failure (the reason is logged).
  virtual uint32_t Load(MemoryStream& stream, const InternedString& name) = 0;
  // Makes an empty render texture; answers the texture name, 0 on failure.
  virtual uint32_t Create(const InternedString& name, const InternedString& formatName,
                          int32_t width, int32_t height) = 0;
  // Uploads an RGBA8888 picture (rows top first) into the texture's top-left corner; the
  // storage is made, w x h rounded up to powers of two, the first time and when the size
  // changes (a movie's frames). False when the back end has no such upload or the size is bad.
  virtual bool UploadRgba(int32_t w, int32_t h, const uint8_t* pixels) {
    (void)w, (void)h, (void)pixels;
    return false;
  }
  // Binds to a texture unit and gives changed sampling parameters.
  virtual void Bind(int unit) = 0;

  // Sampling wishes that the drawing code copies from a material binding before Bind.
  virtual void SetSampling(int32_t wrapS, int32_t wrapT, int32_t filter, bool useMipmaps) = 0;

  int32_t refCount = 0;
  InternedString name;
  // Stamp the texture library gives a texture it registers (never reused; 0: not registered),
  // so a binding can tell a deleted texture from a new one at the same address.
  uint32_t libraryGeneration = 0;
};
