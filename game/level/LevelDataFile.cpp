// Reading a level file: class table, object table, group table, preload list.
#include "game/level/LevelDataFile.h"

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/level/LevelByteReader.h"

// Loads the rest of a stream into memory and parses it in one pass: classes, objects, groups, then
// the preload list. The order matters, because each object is bound to a class already read. Parse
// may stop with its tables half filled, so ReadBytes clears them on failure and callers see either
// a full file or an empty one.
bool LevelDataFile::Read(Stream& stream) {
  Clear();
  int32_t start = stream.Tell();
  int32_t size = stream.GetSize();
  // This also keeps size - start from going negative before it becomes the buffer length.
  if (start < 0 || size < start) {
    Log("level data: cannot tell the stream's size");
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size - start));
  // With nothing left in the stream the read is skipped, and Parse then refuses the empty block at
  // its first count.
  if (!bytes.empty() && stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size())) {
    Log("level data: short read of %zu bytes", bytes.size());
    return false;
  }
  return ReadBytes(bytes.data(), bytes.size());
}

bool LevelDataFile::ReadBytes(const uint8_t* data, size_t size) {
  Clear();
  if (Parse(data, size)) return true;
  Log("level data: the level file is refused");
  Clear();
  return false;
}

void LevelDataFile::Clear() {
  // Objects go before classes, so no node outlives the class it is bound to.
  m_objects.clear();
  m_classes.clear();
  m_groups.clear();
  m_preload.clear();
}

bool LevelDataFile::Parse(const uint8_t* data, size_t size) {
  LevelByteReader in(data, size);
  uint32_t classCount = 0;
  // A class record is at least 9 bytes (id, empty name, flag, property count).
  if (!in.U16(classCount) || !in.FitCount(classCount, 9, "class")) return false;
  m_classes.resize(classCount);
  for (auto& levelClass : m_classes) {
    // Each class sits in its own allocation, so the pointers handed to Bind do not depend on where
    // the vector keeps its elements.
    levelClass = std::make_unique<LevelClass>();
    if (!levelClass->Read(in, 0)) return false;
  }

  uint32_t objectCount = 0;
  // An object record is at least 19 bytes (id, has-name, three words, value count).
  if (!in.U16(objectCount) || !in.FitCount(objectCount, 19, "object")) return false;
  m_objects.resize(objectCount);
  for (auto& node : m_objects) {
    node = std::make_unique<LevelNode>();
    if (!node->Read(in)) return false;
    // An unknown class id gives null here; the record is still kept, bound to no class.
    const LevelClass* levelClass = FindClass(node->m_classId);
    node->Bind(levelClass);
    // A count mismatch is logged but does not refuse the file, so code pairing values with
    // properties cannot assume equal counts.
    if (levelClass && levelClass->GetPropertyCount() != node->GetValueCount()) {
      Log("level data: record %d holds %d values for the %d properties of class %d", node->m_id,
          node->GetValueCount(), levelClass->GetPropertyCount(), levelClass->m_id);
    }
  }

  uint32_t groupCount = 0;
  if (!in.U16(groupCount) || !in.FitCount(groupCount, 4, "group")) return false;
  m_groups.resize(groupCount);
  for (LevelGroup& group : m_groups) {
    uint32_t memberCount = 0;
    if (!in.LongName(group.name, "a group name") || !in.U16(memberCount) ||
        !in.FitCount(memberCount, 2, "group member"))
      return false;
    group.members.resize(memberCount);
    for (uint16_t& member : group.members) {
      uint32_t id = 0;
      // The result can be ignored because FitCount has already found two bytes for each member.
      in.U16(id);
      member = static_cast<uint16_t>(id);
    }
  }

  int32_t preloadCount = 0;
  if (!in.S32(preloadCount)) return false;
  // Tested before the cast below, which would turn -1 into an enormous unsigned count.
  if (preloadCount < 0) return in.Fail("negative preload count");
  if (!in.FitCount(static_cast<uint64_t>(preloadCount), 4, "preload")) return false;
  m_preload.resize(static_cast<size_t>(preloadCount));
  for (int32_t& index : m_preload) in.S32(index);
  return !in.Failed();
}

LevelNode* LevelDataFile::GetObjectNode(int index) const {
  if (index < 0 || index >= static_cast<int>(m_objects.size())) return nullptr;
  return m_objects[static_cast<size_t>(index)].get();
}

const LevelClass* LevelDataFile::FindClass(int32_t classId) const {
  // When two classes share an id, the earlier one in the file wins.
  for (const auto& levelClass : m_classes) {
    if (levelClass->m_id == classId) return levelClass.get();
  }
  return nullptr;
}
