// Scene node records in the engine's node data layout.
#include "tools/bake/writers/NodeWriter.h"

namespace bake {

// Flattens scene nodes into bytes with no markers between fields, so a reader must take them in
// exactly this order; lone records and lists both go through WriteNode and therefore cannot drift
// apart.
void WriteNode(ByteWriter& out, const NodeRecord& node) {
  out.U32(node.version);
  out.Str(node.name);
  out.U8(node.dummy ? 1 : 0);
  out.S16(node.parentIndex);
  for (float v : node.position) out.F32(v);
  for (float v : node.rotation) out.F32(v);
  for (float v : node.scale) out.F32(v);
  out.U16(static_cast<uint32_t>(node.properties.size()));
  for (auto& [key, value] : node.properties) out.Str(key).Str(value);
}

std::string BuildNode(const NodeRecord& node) {
  ByteWriter out;
  WriteNode(out, node);
  return out.AsString();
}

std::string BuildNodeList(const std::vector<NodeRecord>& nodes) {
  // The count field holds 16 bits, so a longer list is refused whole instead of stating a wrong
  // count.
  if (nodes.size() > 0xFFFF) return std::string();
  ByteWriter out;
  out.U16(static_cast<uint32_t>(nodes.size()));
  for (auto& node : nodes) WriteNode(out, node);
  return out.AsString();
}

}  // namespace bake
