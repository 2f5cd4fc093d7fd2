// Model data streams from arbitrary bytes, read as the model cache reads a prototype, then
// cloned, updated and asked for its nodes and LOD levels; no render driver, so the geometry
// stays on the CPU. Every mesh data is purged after each run.
#include <cstdint>
#include <memory>

#include "core/Platform.h"
#include "core/Stream.h"
#include "render/TextureLibrary.h"
#include "scene/MeshRegistry.h"
#include "scene/StaticModel.h"

static void Quiet(const char*, bool) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    SetPrintSink(Quiet);
    TextureLibrary::SetNoLoad(true);
    return true;
  }();
  (void)quiet;
  if (size > 1 << 20) return 0;
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(size), const_cast<uint8_t*>(data));
  {
    auto prototype = std::make_unique<StaticModel>();
    if (prototype->Load(stream, InternedString("fuzz")) == 0) {
      std::unique_ptr<StaticModel> clone(prototype->Clone());
      clone->GetNode(0)->SetPosition(1.0f, 2.0f, 3.0f);
      clone->PrepareRender();
      for (int level = 1; level <= 3; ++level) {
        clone->SetLodLevel(level);
        clone->SelectLod();
      }
      clone->FindNode(InternedString("Root"));
      clone->UpdateDummyOffsets();
      clone->ResetDummies();
      prototype->ReleaseMaterials();
    }
  }
  MeshRegistry::PurgeUnused();
  return 0;
}
