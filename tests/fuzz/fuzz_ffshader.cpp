// Fixed-function descriptions from arbitrary bytes: technique XML read by the OpenGL ES 1.1
// back end (its parameter blocks, render states and fixed-function shaders, no OpenGL calls),
// linked, and applied for a material of the technique as a draw would apply it.
#include <cstdint>
#include <string>

#include "core/Platform.h"
#include "render/Material.h"
#include "render/RenderItem.h"
#include "render/RenderTarget.h"
#include "render/Technique.h"
#include "render/gles11/FixedFunctionShader.h"
#include "render/gles11/GLES11Driver.h"

namespace {

void Quiet(const char*, bool) {}

// The 1.1 driver before its OpenGL start: readers, resolvers and factories only.
class FuzzDriver : public GLES11Driver {
 public:
  // Targets a file registers are the driver's; each input starts from a fresh table.
  void DropTargets() {
    for (RenderTarget* t : m_renderTargets) delete t;
    m_renderTargets.clear();
    m_renderTargetIndex.clear();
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
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    Technique technique{InternedString("")};
    ParseTechniqueText(&technique, text.c_str());
    Material material;
    material.SetTechnique(&technique);
    RenderItem* item = driver->NewRenderItem();
    item->SetMaterial(&material);
    for (int p = 0; p < technique.GetPassCount(); ++p) {
      Pass* pass = technique.GetPass(p);
      material.SetTextureBindingCount(p, 2);
      if (pass && pass->m_shader)
        static_cast<FixedFunctionShader*>(pass->m_shader)->Apply(driver, item, p, driver->AutoValues());
    }
    delete item;
    material.SetTechnique(nullptr);
  }
  driver->DropTargets();
  return 0;
}
