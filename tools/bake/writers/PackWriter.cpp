// Pack layout: u16 N (entries + 1), N u32 offsets relative to the data area, the data.
#include "tools/bake/writers/PackWriter.h"

#include "host/Paths.h"
#include "tools/bake/writers/ByteWriter.h"

namespace bake {

// Gathers named entries into one indexed file: Build puts the name table in front as blob 0,
// BuildIndexed adds the offset table, and WriteTo stores the result.
std::string PackWriter::Build() const {
  ByteWriter names;
  names.U16(static_cast<uint32_t>(m_entries.size()));
  for (auto& [name, bytes] : m_entries) names.Str(name);

  std::vector<std::string> blobs;
  blobs.push_back(names.AsString());
  for (auto& [name, bytes] : m_entries) blobs.push_back(bytes);
  return BuildIndexed(blobs);
}

std::string PackWriter::BuildIndexed(const std::vector<std::string>& blobs) {
  ByteWriter out;
  uint32_t offsetCount = static_cast<uint32_t>(blobs.size() + 1);
  out.U16(offsetCount);
  uint32_t offset = 0;
  for (auto& blob : blobs) {
    out.U32(offset);
    offset += static_cast<uint32_t>(blob.size());
  }
  // One closing offset, the total data size, lets the last blob's length be found like the others.
  // Blobs of 5 and 3 bytes give offsets 0, 5, 8.
  out.U32(offset);
  for (auto& blob : blobs) out.Bytes(blob);
  return out.AsString();
}

bool PackWriter::WriteTo(const std::string& path) const {
  std::string bytes = Build();
  return host::WriteFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace bake
