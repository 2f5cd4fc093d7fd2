// Colour and render-state helpers the level material's files share.
#pragma once
#include <cstdint>

#include "render/RenderState.h"

namespace material_detail {

constexpr float kChannelScale = 0.003922f;

// An 8-bit channel as a shader value; 255 and above count as 255.
inline float ChannelValue(uint32_t channel) { return static_cast<float>(channel >= 255u ? 255u : channel) * kChannelScale; }

inline uint32_t ChannelOf(uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

// Each channel times the intensity, truncated, negative to 0, limited to 255.
inline uint32_t ScaleColor(uint32_t argb, float intensity) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float v = static_cast<float>(ChannelOf(argb, shift)) * intensity;
    uint32_t c = 0;
    if (v > 0.0f) c = v >= 255.0f ? 255u : static_cast<uint32_t>(v);
    out |= c << shift;
  }
  return out;
}

inline void RgbOf(uint32_t argb, float (&out)[3]) {
  out[0] = ChannelValue(ChannelOf(argb, 16));
  out[1] = ChannelValue(ChannelOf(argb, 8));
  out[2] = ChannelValue(ChannelOf(argb, 0));
}

inline void SetFlag(RenderState* state, uint32_t flag, bool on) {
  if (!state) return;
  state->SetFlags(on ? (state->flags | flag) : (state->flags & ~flag));
}

}  // namespace material_detail
