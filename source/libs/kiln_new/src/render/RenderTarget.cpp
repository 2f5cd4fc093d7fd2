// The "target" element reader shared by both back ends' render targets.
#include "render/RenderTarget.h"

#include "core/Platform.h"
#include "render/Technique.h"
#include "render/XmlRead.h"

// Reads a "target" element in two steps: the version check, then ReadRenderTarget, which gathers
// the attributes and passes usable ones to the back end's Create.
bool RenderTarget::Load(const TiXmlElement* element) {
  if (!PassesVersionRule(element)) {
    Log("target: version '%s' is not %d, element skipped", xmlread::Text(element, "version"),
        kTechniqueVersion);
    name.SetText("");
    return false;
  }
  ReadRenderTarget(element);
  return true;
}

void RenderTarget::ReadRenderTarget(const TiXmlElement* element) {
  const char* nameText = xmlread::Text(element, "name");
  const char* formatText = xmlread::Text(element, "format");
  if (!nameText) Log("target: no \"name\" attribute, the target is unnamed");
  int32_t w = 512;
  int32_t h = 512;
  // Width decides for both sizes: without it a given height is ignored and 512 x 512 stands.
  if (xmlread::Text(element, "width")) {
    w = xmlread::Int(element, "width");
    h = xmlread::Int(element, "height");
  }
  // Zero is Create's word for the default size, so -5 x 64 goes on as 0 x 64.
  if (w < 0 || h < 0) {
    Log("target '%s': negative size %d x %d read as 512", nameText ? nameText : "", w, h);
    if (w < 0) w = 0;
    if (h < 0) h = 0;
  }
  Create(InternedString(nameText ? nameText : ""), InternedString(formatText ? formatText : ""), w, h);
}
