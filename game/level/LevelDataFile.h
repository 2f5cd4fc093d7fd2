// The in-memory level file: the class table, the object records (each bound to its class),
// the group table and the animation preload list, read in one pass from a stream. A file that
// is truncated or whose counts or lengths overrun it is refused whole, with a logged reason.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/InternedString.h"
#include "game/level/LevelClass.h"
#include "game/level/LevelNode.h"

class Stream;

struct LevelGroup {
  InternedString name;
  std::vector<uint16_t> members;  // object ids
};

class LevelDataFile {
 public:
  LevelDataFile() = default;
  LevelDataFile(const LevelDataFile&) = delete;
  LevelDataFile& operator=(const LevelDataFile&) = delete;

  // Reads a whole level file from the stream's position to its end. False (logged, the file
  // left empty) when anything overruns the data.
  bool Read(Stream& stream);
  // The same over a block of bytes.
  bool ReadBytes(const uint8_t* data, size_t size);
  void Clear();

  int32_t GetObjectCount() const { return static_cast<int32_t>(m_objects.size()); }
  // The record at a file index; null outside 0..count-1.
  LevelNode* GetObjectNode(int index) const;
  // First top-level class with that id; null when none.
  const LevelClass* FindClass(int32_t classId) const;

  int32_t GetClassCount() const { return static_cast<int32_t>(m_classes.size()); }
  const LevelClass& GetClass(int index) const { return *m_classes[static_cast<size_t>(index)]; }
  const std::vector<LevelGroup>& GetGroups() const { return m_groups; }
  const std::vector<int32_t>& GetPreload() const { return m_preload; }

 private:
  bool Parse(const uint8_t* data, size_t size);

  std::vector<std::unique_ptr<LevelClass>> m_classes;
  std::vector<std::unique_ptr<LevelNode>> m_objects;
  std::vector<LevelGroup> m_groups;
  std::vector<int32_t> m_preload;
};
