// The class table of a level file: each LevelClass names a record type and lists its
// properties (key, type code, and for embedded records the nested class that describes them),
// in the order in which records store their values.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/InternedString.h"

class LevelByteReader;
class LevelClass;

struct LevelProperty {
  int32_t type = 0;
  InternedString name;
  std::unique_ptr<LevelClass> nested;  // the layout of an embedded record, or null
};

class LevelClass {
 public:
  // Deepest nesting of classes inside property entries that a file may use.
  static constexpr int kMaxNesting = 32;

  // Reads one class record (id, name, flag, property entries with nested classes depth first).
  // False with a logged reason when the bytes run out or the nesting is too deep.
  bool Read(LevelByteReader& in, int depth);
  // Reads a node list's property entries: u16 count, then per entry an ignored byte, an s16
  // type code and a name; the class gets id 0.
  bool ReadFlatProperties(LevelByteReader& in);

  // Position of the first property whose key is `key` (same pooled text); -1 when none.
  int FindProperty(const InternedString& key) const;
  int32_t GetPropertyCount() const { return static_cast<int32_t>(m_properties.size()); }
  const LevelProperty& GetProperty(int index) const { return m_properties[static_cast<size_t>(index)]; }

  int32_t m_id = -1;
  InternedString m_name;
  int32_t m_flag = 0;
  std::vector<LevelProperty> m_properties;
};
