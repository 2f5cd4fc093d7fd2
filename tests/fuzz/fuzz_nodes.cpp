// Scene node records from arbitrary bytes: a node list read into an owned array as a model
// reads it (the first two bytes are the node count), then the hierarchy updated.
#include <cstdint>
#include <memory>

#include "core/Platform.h"
#include "core/Stream.h"
#include "scene/SceneNode.h"

static void Quiet(const char*, bool) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    SetPrintSink(Quiet);
    return true;
  }();
  (void)quiet;
  if (size < 2 || size > 1 << 20) return 0;
  // Keep arrays small so that each run stays fast; the count still comes from the data.
  const uint32_t count = (data[0] | (data[1] << 8)) % 64;
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(size - 2), const_cast<uint8_t*>(data + 2));
  std::unique_ptr<SceneNode[]> nodes(new SceneNode[count ? count : 1]);
  NodeOwner owner;
  owner.m_nodes = nodes.get();
  owner.m_nodeCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    nodes[i].SetOwner(&owner);
    nodes[i].Load(stream);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!nodes[i].GetParent()) nodes[i].UpdateTree();
    nodes[i].UpdateWorldTransformRecursive();
  }
  return 0;
}
