// GLES11RenderTarget: this back end has no off-screen targets, so every target only names the
// frame buffer: it keeps the name "default" and the viewport's size whatever a technique
// file asks for, and beginning it does nothing (the frame start clears the frame buffer).
#pragma once
#include "render/RenderTarget.h"

class GLES11RenderTarget : public RenderTarget {
 public:
  GLES11RenderTarget();
  bool Create(const InternedString& newName, const InternedString& newFormatName, int32_t w, int32_t h) override;
  bool Begin(bool clear) override {
    (void)clear;
    return true;
  }
};
