// Writes pack archives: a name table (entry 0) naming entries 1..M, then the entries.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace bake {

class PackWriter {
 public:
  // Entries are stored in the order added; entry k (from 1) is named by name k - 1.
  void Add(const std::string& name, std::string bytes) { m_entries.emplace_back(name, std::move(bytes)); }
  size_t Count() const { return m_entries.size(); }
  // The whole pack file.
  std::string Build() const;
  // Build and write atomically. False on failure.
  bool WriteTo(const std::string& path) const;
  // A pack read only by index: the blobs are entries 0..n-1 as given, no name table.
  static std::string BuildIndexed(const std::vector<std::string>& entries);

 private:
  std::vector<std::pair<std::string, std::string>> m_entries;
};

}  // namespace bake
