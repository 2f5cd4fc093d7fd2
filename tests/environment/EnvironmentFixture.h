// Shared helpers of the environment tests: level records made from the baker's readable level
// source, read back through the game's level reader.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "tools/bake/writers/LevelWriter.h"

namespace environment_test {

// A level file read from source; records are looked up by object id.
class SourceLevel {
 public:
  explicit SourceLevel(const std::string& source) {
    std::string error;
    m_ok = bake::BuildLevelFromSource(source, m_bytes, error);
    EXPECT_TRUE(m_ok) << error;
    if (m_ok) m_ok = m_file.ReadBytes(reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size());
    EXPECT_TRUE(m_ok);
  }
  LevelNode* Record(int32_t id) {
    for (int32_t i = 0; m_ok && i < m_file.GetObjectCount(); ++i) {
      if (m_file.GetObjectNode(i)->m_id == id) return m_file.GetObjectNode(i);
    }
    ADD_FAILURE() << "no record " << id;
    return nullptr;
  }
  LevelDataFile& File() { return m_file; }

 private:
  std::string m_bytes;
  LevelDataFile m_file;
  bool m_ok = false;
};

// The fog description's record layout, shared by settings and fog volumes.
inline const char* kFogStruct = R"(
struct 1004 FogParams
  color Color
  int FogType
  float Density
  float "Near Distance"
  float "Far Distance"
  float "Cutoff Distance"
  float "Inner Radius"
  float "Outer Radius"
end
struct 1000 PlacementData
  vec3 Position
  rot Rotation
  vec3 Scale
end
)";

}  // namespace environment_test
