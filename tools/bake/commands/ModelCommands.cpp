// bake model SRC OUTDIR   : builds the models and textures of a model source (the demo's text
//                           format) into OUTDIR/models, models@2x, gameTextures, gameTextures@2x.
// bake dump model FILE [ENTRY]: what StaticModel reads from a model data stream: nodes, dummies,
//                           LOD sets and their slots, meshes, sub-meshes and materials.
// Demo step: assets/demo/models/models.txt into the bundle.
#include <cstdio>
#include <memory>

#include "core/Platform.h"
#include "core/Stream.h"
#include "render/TextureLibrary.h"
#include "scene/MeshData.h"
#include "scene/MeshInstance.h"
#include "scene/MeshLodSet.h"
#include "scene/MeshRegistry.h"
#include "scene/StaticModel.h"
#include "scene/SubMesh.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace bake {
namespace {

// Builds model and texture packs from a text source, and prints what the engine's model loader
// makes of a finished model. The command and the demo step both end in BuildModelPacks, which
// prepares every pack in memory before it writes the first one. The dump loads the stream into a
// StaticModel, accepts it only if loading succeeds and uses up all the bytes, and then lists
// nodes, dummies, LOD sets and materials. Model and meshes are released before the dump returns
// its result.
bool BuildModelPacks(const std::string& sourcePath, const std::string& outDir) {
  bool ok = false;
  std::string text = ReadWholeFile(sourcePath, &ok);
  if (!ok) {
    std::fprintf(stderr, "bake model: cannot read %s\n", sourcePath.c_str());
    return false;
  }
  ModelSource source;
  std::string error;
  if (!ParseModelSource(text, &source, &error)) {
    std::fprintf(stderr, "bake model: %s: %s\n", sourcePath.c_str(), error.c_str());
    return false;
  }
  PackWriter models;
  for (const auto& model : source.models) models.Add(model.first, BuildModel(model.second));
  PackWriter textures;
  PackWriter textures2x;
  // Each texture is built at scale 1 and scale 2 and stored under the same name in its own pack,
  // so the two packs list the same entries. An empty result means the build failed; it ends the
  // whole run while nothing has been written yet.
  for (const TextureSource& t : source.textures) {
    std::string one = BuildTexturePvr(t, 1);
    std::string two = BuildTexturePvr(t, 2);
    if (one.empty() || two.empty()) {
      std::fprintf(stderr, "bake model: texture '%s' could not be built\n", t.name.c_str());
      return false;
    }
    textures.Add(t.name, std::move(one));
    textures2x.Add(t.name, std::move(two));
  }
  // Both model packs get identical bytes; only the textures differ by scale. The writes run in
  // order and stop at the first failure, so packs written before it stay on disk.
  return models.WriteTo(outDir + "/models") && models.WriteTo(outDir + "/models@2x") &&
         textures.WriteTo(outDir + "/gameTextures") && textures2x.WriteTo(outDir + "/gameTextures@2x");
}

int ModelCommand(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake model SRC OUTDIR\n");
    return 2;
  }
  return BuildModelPacks(args[0], args[1]) ? 0 : 1;
}

void PrintMesh(const MeshData& data) {
  std::printf("      mesh: %s, format 0x%02X, box (%g %g %g)-(%g %g %g), %d sub-meshes\n",
              data.m_skinned ? "skinned" : "static", data.m_format, data.m_boxMin[0], data.m_boxMin[1],
              data.m_boxMin[2], data.m_boxMax[0], data.m_boxMax[1], data.m_boxMax[2], data.GetSubMeshCount());
  // The counts come from the loaded sub-mesh itself. Texture names are printed as stored, with no
  // attempt to find the textures.
  for (int i = 0; i < data.GetSubMeshCount(); ++i) {
    const SubMesh* s = data.GetSubMesh(i);
    std::printf("        sub-mesh %d: %d vertices, %d indices, %u triangles, material \"%s\", textures", i,
                s->m_vertexCount, s->m_indexCount, static_cast<unsigned>(s->m_triangleCount),
                s->m_materialName.c_str());
    if (s->m_textureNames.empty()) std::printf(" none");
    for (const InternedString& t : s->m_textureNames) std::printf(" \"%s\"", t.c_str());
    std::printf("\n");
  }
}

// Declared ahead because DumpModel, which calls it, comes first.
void PrintModel(const StaticModel& model, const std::string& name);

int DumpModel(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: bake dump model FILE [ENTRY]\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("model", args[0], args.size() == 2 ? args[1] : "") || !source.Expect(",", "a model")) return 1;
  // Materials are made by name only: no textures are looked for. The engine's own lines (no
  // driver, no techniques) go to stderr so that stdout is the dump alone.
  TextureLibrary::SetNoLoad(true);
  // Has to be in place before Load, which is where the engine's messages would otherwise mix with
  // the dump.
  SetPrintSink([](const char* text, bool) { std::fprintf(stderr, "%s\n", text); });
  DumpStream stream(source);
  auto model = std::make_unique<StaticModel>();
  // A negative result from Load means failure. The stream's position afterwards is the second half
  // of the test, so it must be read after this call.
  const bool loaded = model->Load(stream, InternedString(source.Label())) >= 0;
  // A model fills its entry exactly: bytes left over mean the counts came from something else.
  const bool whole = stream.Tell() == stream.GetSize();
  // Prints only when both tests pass, so a refused file leaves stdout empty and the reason goes to
  // stderr.
  if (loaded && whole) PrintModel(*model, source.Label());
  // The model goes first, then the purge: meshes it still held would count as used and stay in the
  // registry. Both run ahead of the error returns, so a failed load is cleaned up the same way.
  model.reset();
  MeshRegistry::PurgeUnused();
  if (!loaded) {
    std::fprintf(stderr, "bake dump model: %s is not a readable model\n", source.Label().c_str());
    return 1;
  }
  if (!whole) {
    std::fprintf(stderr, "bake dump model: %s is not a model: its counts end at byte %d of %d\n",
                 source.Label().c_str(), stream.Tell(), stream.GetSize());
    return 1;
  }
  return 0;
}

void PrintModel(const StaticModel& model, const std::string& name) {
  const Args args{name};
  std::printf("model %s: %u nodes, %u LOD sets, %zu dummies, %zu materials\n", args[0].c_str(), model.m_nodeCount,
              model.GetLodSetCount(), model.GetDummies().size(), model.GetMaterialEntries().size());
  // Nodes are listed by index, and the parent is printed as an index into this same list, so the
  // hierarchy can be followed from the numbers.
  for (uint32_t i = 0; i < model.m_nodeCount; ++i) {
    const SceneNode* n = model.GetNode(static_cast<int>(i));
    const Vector3 p = n->GetPosition();
    std::printf("  node %u \"%s\" parent %d position (%g %g %g)%s\n", i, n->GetName().c_str(), n->GetParentIndex(), p.x,
                p.y, p.z, n->IsDummy() ? " dummy" : "");
  }
  for (const DummyRecord* d : model.GetDummies()) {
    std::printf("  dummy \"%s\" base \"%s\" number %u\n", d->node->GetName().c_str(), d->baseName.c_str(),
                static_cast<unsigned>(d->number));
  }
  for (uint32_t j = 0; j < model.GetLodSetCount(); ++j) {
    const MeshLodSet* set = model.GetLodSet(j);
    // A LOD set may have no node; it is then shown with an empty name.
    std::printf("  LOD set %u on node \"%s\", highest level %d\n", j, set->m_node ? set->m_node->GetName().c_str() : "",
                set->m_highestLevel);
    // Slots are counted from 1, so slot 0 is not shown, and kSlotCount itself is past the end.
    for (int slot = 1; slot < MeshLodSet::kSlotCount; ++slot) {
      const MeshInstance* instance = set->GetLevel(slot);
      int shared = 0;
      // Looks for the first earlier slot that holds the same instance, so a shared mesh is printed
      // in full once per set. With slots A, B, B the third prints "as level 2"; with A, A, A it
      // prints "as level 1", since the search stops at the first match. Empty slots never count as
      // shared.
      for (int earlier = 1; earlier < slot && !shared; ++earlier) {
        if (instance && set->GetLevel(earlier) == instance) shared = earlier;
      }
      if (!instance) {
        std::printf("    level %d: empty\n", slot);
      } else if (shared) {
        std::printf("    level %d: as level %d\n", slot, shared);
      } else {
        std::printf("    level %d:\n", slot);
        // The mesh data is dereferenced without a test, so a filled slot must have its data.
        PrintMesh(*instance->GetMeshData());
      }
    }
  }
  // This is the model's own material list; the names on the sub-mesh lines above come from the
  // sub-meshes, so the two can be compared.
  for (const MaterialEntry* e : model.GetMaterialEntries()) {
    std::printf("  material \"%s\", textures", e->name.c_str());
    if (e->textureNames.empty()) std::printf(" none");
    for (const InternedString& t : e->textureNames) std::printf(" \"%s\"", t.c_str());
    std::printf("\n");
  }
}

// The bundle root serves as OUTDIR, so the four packs land directly in it. Errors from this step
// carry the "bake model" prefix, as the work is shared with the command.
bool DemoModels(const std::string& assets, const std::string& bundle) {
  return BuildModelPacks(assets + "/models/models.txt", bundle);
}

// The registrars are namespace-scope objects that nothing else here refers to; they matter for
// what their constructors do with the name and the function.
Registrar modelVerb("model", "SRC OUTDIR", "build the model packs and their textures from a model source", ModelCommand);
Registrar modelDump("model", "FILE [ENTRY]", "a static model: nodes, dummies, LOD sets, meshes, materials", DumpModel,
                    true);
Registrar modelStep(30, "models", DemoModels);

}  // namespace
}  // namespace bake
