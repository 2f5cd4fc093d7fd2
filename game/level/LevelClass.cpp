// Reading class records and finding a key among a class's properties.
#include "game/level/LevelClass.h"

#include "game/level/LevelByteReader.h"

// Builds a class's property table from the level bytes, recursing into Read for each entry that
// carries an embedded class, with depth limiting the recursion. Counts are checked against the
// bytes left before the table is resized, so a bad count cannot force a large allocation.
// FindProperty then turns a key into an index in that table.
bool LevelClass::Read(LevelByteReader& in, int depth) {
  if (depth > kMaxNesting) return in.Fail("classes nested too deeply");
  uint32_t count = 0;
  if (!in.S32(m_id) || !in.Name(m_name, "a class name") || !in.S8(m_flag) || !in.U16(count)) return false;
  // Each entry holds at least its nested byte, type code and name length.
  if (!in.FitCount(count, 5, "property")) return false;
  m_properties.resize(count);
  for (LevelProperty& property : m_properties) {
    uint32_t hasNested = 0;
    if (!in.U8(hasNested) || !in.S16(property.type) || !in.Name(property.name, "a property name")) return false;
    if (hasNested) {
      property.nested = std::make_unique<LevelClass>();
      if (!property.nested->Read(in, depth + 1)) return false;
    }
  }
  return true;
}

bool LevelClass::ReadFlatProperties(LevelByteReader& in) {
  uint32_t count = 0;
  if (!in.U16(count) || !in.FitCount(count, 5, "node list property")) return false;
  m_id = 0;
  m_properties.resize(count);
  for (LevelProperty& property : m_properties) {
    uint32_t ignored = 0;
    // A nonzero first byte starts no nested class here, unlike in Read, so nested stays null.
    if (!in.U8(ignored) || !in.S16(property.type) || !in.Name(property.name, "a property name")) return false;
  }
  return true;
}

int LevelClass::FindProperty(const InternedString& key) const {
  // A null key matches nothing, even a property whose own name is null.
  if (key.IsNull()) return -1;
  for (size_t i = 0; i < m_properties.size(); ++i) {
    if (m_properties[i].name == key) return static_cast<int>(i);
  }
  return -1;
}
