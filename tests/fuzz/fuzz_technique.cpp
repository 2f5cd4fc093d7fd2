// Technique XML from arbitrary bytes, read as the OpenGL ES 2.0 back end reads it (plain
// parameter blocks and render states; targets and shaders that only keep what they are told).
#include <cstdint>
#include <string>

#include "core/Platform.h"
#include "render/RenderDriver.h"
#include "render/RenderTarget.h"
#include "render/Shader.h"
#include "render/Technique.h"
#include "render/gles2/GLES2ParameterBlock.h"
#include "render/gles2/GLES2RenderState.h"

namespace {

// Parses each input as technique text against a stub driver, built on the first run and installed
// as the platform's render driver. The parser can create blocks, states, shaders and targets
// through that driver without touching a graphics context. The driver outlives each input, so its
// target table is put back to just the default target after every parse.
void Quiet(const char*, bool) {}

class FuzzTarget : public RenderTarget {
 public:
  bool Create(const InternedString& n, const InternedString& f, int32_t w, int32_t h) override {
    name = n;
    formatName = f;
    // A zero or negative size falls back to 512, so a request for -1 by 64 is kept as 512 by 64.
    width = w > 0 ? w : 512;
    height = h > 0 ? h : 512;
    return true;
  }
  bool Begin(bool) override { return true; }
};

class FuzzShader : public Shader {
 public:
  void Bind(ParameterBlock*) override {}
  void Link() override {}
  void Read(const TiXmlElement*) override {}
};

class FuzzDriver : public RenderDriver {
 public:
  FuzzDriver() {
    m_defaultRenderTarget = new FuzzTarget();
    m_defaultRenderTarget->name.SetText("default");
    AddRenderTarget(m_defaultRenderTarget);
  }
  InternedString GetName() override { return InternedString(kGLES2DriverName); }
  ParameterBlock* NewParameterBlock() override { return new GLES2ParameterBlock(); }
  Shader* NewShader() override { return new FuzzShader(); }
  RenderState* NewRenderState() override { return new GLES2RenderState(); }
  RenderTarget* NewRenderTarget() override { return new FuzzTarget(); }
  bool ResolveAutoValue(ParamValue* out, const InternedString& name) override {
    // Just this one name resolves. An untyped parameter becomes a matrix, while one that already
    // has a type keeps it.
    if (InternedString("matrix.worldviewproj") != name) return false;
    out->isAuto = 1;
    out->semantic = 1;
    if (out->type == kParamUntyped) out->SetType(kParamMatrix);
    return true;
  }
  // Targets a file registers are the driver's; each input starts from a fresh table.
  void DropTargets() {
    for (RenderTarget* t : m_renderTargets) {
      if (t != m_defaultRenderTarget) delete t;
    }
    // The list and its index would still refer to the deleted targets, so both are emptied. That
    // also drops the default target, which was spared above and is registered again.
    m_renderTargets.clear();
    m_renderTargetIndex.clear();
    AddRenderTarget(m_defaultRenderTarget);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDriver* driver = [] {
    SetPrintSink(Quiet);
    static Platform platform;
    g_platform = &platform;
    auto* d = new FuzzDriver();
    platform.m_renderDriver = d;
    return d;
  }();
  // The copy supplies the terminating zero that the raw input lacks; a zero byte inside the input
  // ends the text early.
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    // The inner scope destroys the technique before DropTargets deletes the targets it may have
    // registered.
    Technique technique{InternedString("")};
    ParseTechniqueText(&technique, text.c_str());
  }
  driver->DropTargets();
  return 0;
}
