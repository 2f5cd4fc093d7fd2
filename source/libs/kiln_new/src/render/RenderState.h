// RenderState: the blending, culling, depth and alpha-test settings of a pass, copied into
// every material. The fields and their XML reader are shared by both back ends; each back end
// says how the state reaches OpenGL (Apply) and which queue it sorts into.
#pragma once
#include <cstddef>
#include <cstdint>

class TiXmlElement;

enum RenderStateFlags : uint32_t {
  kStateBlend = 0x1,
  kStateCull = 0x4,
  kStateAlphaTest = 0x8,
  kStateDepthTest = 0x10,
  kStateDepthWrite = 0x20,
  kStateDefaultFlags = kStateCull | kStateDepthTest | kStateDepthWrite,
};

// Queue kinds of a pass.
enum QueueKind { kQueueOpaque = 0, kQueueAlphaTested = 1, kQueueBlended = 2 };

class RenderState {
 public:
  RenderState() = default;
  virtual ~RenderState() = default;
  RenderState(const RenderState&) = delete;
  RenderState& operator=(const RenderState&) = delete;

  // Copies every field but cacheId, which becomes -1.
  virtual void CopyFrom(const RenderState& other);
  // The ten fields after cacheId are equal word for word (alphaRef bit for bit).
  virtual bool Equals(const RenderState& other) const;
  // Reads a "renderstate" element (version rule applied); false when it was skipped.
  virtual bool Load(const TiXmlElement* element);
  // Reads the children of a "renderstate" element into this state.
  virtual void ReadRenderState(const TiXmlElement* element);
  // 2 blended when the factors are not (one, zero), 1 alpha-tested, else 0 opaque.
  virtual int GetQueueKind() const;
  // Hands the state to the back end's OpenGL state record.
  virtual void Apply() = 0;
  virtual int QuerySlot8() { return 0; }

  size_t Hash() const;
  void SetFlags(uint32_t value) {
    flags = value;
    cacheId = -1;
  }

  int32_t cacheId = -1;
  uint32_t flags = kStateDefaultFlags;
  uint32_t color = 0xFFFFFFFFu;
  int32_t srcFactor = 1;
  int32_t dstFactor = 0;
  int32_t blendEquation = 0;
  float alphaRef = 0.0f;
  int32_t cullFace = 0;
  int32_t winding = 1;
  int32_t depthFunc = 0;
  int32_t extra = 0;
};
