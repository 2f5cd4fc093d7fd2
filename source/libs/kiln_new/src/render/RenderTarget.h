// RenderTarget: where a pass draws: the frame buffer ("default") or an off-screen texture.
// The XML reader is shared by both back ends; each back end creates and begins its targets.
#pragma once
#include <cstdint>

#include "core/InternedString.h"

class TiXmlElement;
class Texture;

class RenderTarget {
 public:
  RenderTarget() = default;
  virtual ~RenderTarget() = default;
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // Reads a "target" element (version rule applied); a skipped element leaves the target
  // with an empty name and nothing created. False when skipped.
  virtual bool Load(const TiXmlElement* element);
  // Turns the target into an off-screen target of that size (0 reads as 512).
  virtual bool Create(const InternedString& name, const InternedString& formatName,
                      int32_t width, int32_t height) = 0;
  // Makes the target current, clearing it at most once per frame when asked; answers 1.
  virtual bool Begin(bool clear) = 0;
  // Reads name, format, width and height, then Create.
  virtual void ReadRenderTarget(const TiXmlElement* element);

  void SetSize(int32_t w, int32_t h) {
    width = w;
    height = h;
  }

  InternedString name;
  InternedString formatName;
  int32_t width = 0;
  int32_t height = 0;
  // The colour texture drawn into; null for the frame buffer and until created.
  Texture* texture = nullptr;
};
