// The render-state operations both back ends share: copy, compare, queue kind, hash and the
// "renderstate" element reader.
#include "render/RenderState.h"

#include <boost/functional/hash.hpp>
#include <cstring>

#include "core/Platform.h"
#include "render/Technique.h"
#include "render/XmlRead.h"

// Copies, compares, hashes and sorts render states into queues, and reads them from XML. Load
// applies the version rule and then hands over to ReadRenderState, which changes only the settings
// whose child elements are present, so earlier values show through. Equals and Hash cover the same
// ten fields and leave out cacheId, so equal states hash alike; a new field has to be added to
// both and to the copy. Copying resets cacheId to -1 instead of taking over the other state's
// value.
void RenderState::CopyFrom(const RenderState& other) {
  flags = other.flags;
  color = other.color;
  srcFactor = other.srcFactor;
  dstFactor = other.dstFactor;
  blendEquation = other.blendEquation;
  alphaRef = other.alphaRef;
  cullFace = other.cullFace;
  winding = other.winding;
  depthFunc = other.depthFunc;
  extra = other.extra;
  cacheId = -1;
}

bool RenderState::Equals(const RenderState& other) const {
  // Comparing alphaRef by its bytes makes 0.0 and -0.0 differ, and lets a NaN equal one with the
  // same bits.
  return flags == other.flags && color == other.color && srcFactor == other.srcFactor &&
         dstFactor == other.dstFactor && blendEquation == other.blendEquation &&
         std::memcmp(&alphaRef, &other.alphaRef, sizeof(float)) == 0 && cullFace == other.cullFace &&
         winding == other.winding && depthFunc == other.depthFunc && extra == other.extra;
}

int RenderState::GetQueueKind() const {
  // Looks at the factors, not at the kStateBlend bit, and comes first, so a state that both blends
  // and alpha-tests counts as blended.
  if (srcFactor != 1 || dstFactor != 0) return kQueueBlended;
  if ((flags & kStateAlphaTest) && alphaRef < 1.0f) return kQueueAlphaTested;
  return kQueueOpaque;
}

size_t RenderState::Hash() const {
  size_t seed = 0;
  // Exchanges the red and blue bytes and keeps alpha and green: 0x11223344 becomes 0x11443322.
  uint32_t swapped = (color & 0xFF00FF00u) | ((color >> 16) & 0xFFu) | ((color & 0xFFu) << 16);
  boost::hash_combine(seed, flags);
  boost::hash_combine(seed, swapped);
  boost::hash_combine(seed, srcFactor);
  boost::hash_combine(seed, dstFactor);
  boost::hash_combine(seed, blendEquation);
  boost::hash_combine(seed, alphaRef);
  boost::hash_combine(seed, cullFace);
  boost::hash_combine(seed, winding);
  boost::hash_combine(seed, depthFunc);
  boost::hash_combine(seed, extra);
  return seed;
}

bool RenderState::Load(const TiXmlElement* element) {
  if (!PassesVersionRule(element)) {
    Log("renderstate: version '%s' is not %d, element skipped", xmlread::Text(element, "version"),
        kTechniqueVersion);
    return false;
  }
  ReadRenderState(element);
  return true;
}

namespace {

// Sets or clears a flag bit from a "val" of "true"; without "val" the bit is left.
void ReadFlag(RenderState* state, const TiXmlElement* e, uint32_t bit) {
  const char* val = xmlread::Text(e, "val");
  if (!val) return;
  // A value other than "true" clears the bit. Going through SetFlags also resets cacheId.
  state->SetFlags(xmlread::Is(val, "true") ? (state->flags | bit) : (state->flags & ~bit));
}

}  // namespace

void RenderState::ReadRenderState(const TiXmlElement* element) {
  if (const TiXmlElement* e = xmlread::Child(element, "blending")) {
    const char* val = xmlread::Text(e, "val");
    // The one case-sensitive keyword of the format.
    bool on = val && std::strcmp(val, "true") == 0;
    // Unlike ReadFlag, a "blending" element without "val" clears the bit.
    SetFlags(on ? (flags | kStateBlend) : (flags & ~kStateBlend));
    if (const char* src = xmlread::Text(e, "src")) srcFactor = ParseBlendFactor(src, 1);
    if (const char* dst = xmlread::Text(e, "dst")) dstFactor = ParseBlendFactor(dst, 0);
    // "add" and "substract", spelled so, are the accepted words; another one is logged and leaves
    // the equation as it was.
    if (const char* eq = xmlread::Text(e, "eq")) {
      if (xmlread::Is(eq, "add")) {
        blendEquation = 0;
      } else if (xmlread::Is(eq, "substract")) {
        blendEquation = 1;
      } else {
        Log("renderstate: unknown blend equation '%s' ignored", eq);
      }
    }
  }
  if (const TiXmlElement* e = xmlread::Child(element, "winding")) {
    winding = xmlread::Is(xmlread::Text(e, "val"), "ccw") ? 1 : 0;
  }
  if (const TiXmlElement* e = xmlread::Child(element, "culling")) ReadFlag(this, e, kStateCull);
  if (const TiXmlElement* e = xmlread::Child(element, "alphaTest")) {
    ReadFlag(this, e, kStateAlphaTest);
    // Tested first so that a missing "ref" keeps the earlier alphaRef.
    if (xmlread::Text(e, "ref")) alphaRef = xmlread::Float(e, "ref");
  }
  if (const TiXmlElement* e = xmlread::Child(element, "depthTest")) ReadFlag(this, e, kStateDepthTest);
  if (const TiXmlElement* e = xmlread::Child(element, "depthWrite")) ReadFlag(this, e, kStateDepthWrite);
}
