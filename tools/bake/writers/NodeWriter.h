// Writes scene node records: the version word, name, dummy flag, parent index, position,
// rotation (x, y, z, w), scale and key/value properties, all little-endian. The model writer
// emits a node list as a 16-bit count followed by one record per node.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/bake/writers/ByteWriter.h"

namespace bake {

struct NodeRecord {
  uint32_t version = 100;
  std::string name;
  bool dummy = false;
  int16_t parentIndex = -1;
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
  std::vector<std::pair<std::string, std::string>> properties;
};

// Appends one complete record (version word included).
void WriteNode(ByteWriter& out, const NodeRecord& node);
// One record as bytes.
std::string BuildNode(const NodeRecord& node);
// A node list: the 16-bit count, then the records. Empty when there are more than 65535.
std::string BuildNodeList(const std::vector<NodeRecord>& nodes);

}  // namespace bake
