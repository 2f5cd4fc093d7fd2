// bake dump nodes FILE [ENTRY] : reads FILE as scene node records one after another (a node list without
// its count, as written by NodeWriter) with the engine's reader, links parents by index, updates
// the hierarchy and prints each node: name, dummy flag, parent, local transform, world position.
#include <cstdio>
#include <memory>
#include <string>

#include "core/Stream.h"
#include "scene/SceneNode.h"
#include "tools/bake/Command.h"

namespace bake {
namespace {

// Node records in the whole file; stops at the first record that does not read whole.
int CountRecords(Stream& stream, int32_t size, std::string* problem) {
  int count = 0;
  while (stream.Tell() < size) {
    SceneNode probe;
    int32_t start = stream.Tell();
    int result = probe.Load(stream);
    if (result != -1) {
      *problem = "record " + std::to_string(count) + " at byte " + std::to_string(start) + " does not read";
      break;
    }
    if (++count > 0xFFFF) {
      *problem = "more than 65535 records";
      break;
    }
  }
  return count;
}

int DumpNodes(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: bake dump nodes FILE [ENTRY]\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("nodes", args[0], args.size() == 2 ? args[1] : "") || !source.Expect(",", "a list of node records"))
    return 1;
  DumpStream stream(source);
  const int32_t size = stream.GetSize();

  std::string problem;
  const int count = CountRecords(stream, size, &problem);
  // Second pass into one array with an owner, so that parent indices link as a model's do.
  std::unique_ptr<SceneNode[]> nodes(new SceneNode[count > 0 ? count : 1]);
  NodeOwner owner;
  owner.m_nodes = nodes.get();
  owner.m_nodeCount = static_cast<uint32_t>(count);
  stream.Seek(0, kSeekSet);
  for (int i = 0; i < count; ++i) {
    nodes[i].SetOwner(&owner);
    if (nodes[i].Load(stream) != -1) problem = "node " + std::to_string(i) + " links badly";
  }
  for (int i = 0; i < count; ++i) {
    if (!nodes[i].GetParent()) nodes[i].UpdateTree();
  }

  std::printf("nodes %s: %d\n", source.Label().c_str(), count);
  for (int i = 0; i < count; ++i) {
    const SceneNode& n = nodes[i];
    Vector3 p = n.GetPosition();
    const Quaternion& q = n.GetRotation();
    Vector3 s = n.GetScale();
    Vector3 w = n.GetWorldPosition();
    std::printf("  %4d %s%s parent %d\n", i, n.GetName().c_str(), n.IsDummy() ? " dummy" : "", n.GetParentIndex());
    std::printf("       position (%g, %g, %g) rotation (%g, %g, %g, %g) scale (%g, %g, %g)\n", p.x, p.y, p.z, q.x,
                q.y, q.z, q.w, s.x, s.y, s.z);
    std::printf("       world position (%g, %g, %g)\n", w.x, w.y, w.z);
  }
  if (!problem.empty()) {
    std::printf("error: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}

Registrar nodesDump("nodes", "FILE [ENTRY]", "scene node records one after another: names, parents, transforms",
                    DumpNodes, true);

}  // namespace
}  // namespace bake
