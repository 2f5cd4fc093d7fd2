// Writes level files ("level%d.btessa"): the class table (classes with their keys and nested
// classes), object records with their raw values, the group table and the preload list. Value
// helpers encode each kind of value (numbers, vectors, embedded records, id lists, node lists
// padded to equal slices, typed tables). BuildLevelFromSource turns the baker's readable level
// source (described in LevelWriter.cpp) into a level file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bake {

// Type codes this baker writes. The numeric ones are the level format's own; bool, text,
// block, id list, node list and table are the codes our baker assigns to those properties.
namespace LevelType {
constexpr int32_t kBool = 1;
constexpr int32_t kInt = 2;
constexpr int32_t kFloat = 4;
constexpr int32_t kEvent = 8;
constexpr int32_t kText = 16;
constexpr int32_t kVec2 = 32;
constexpr int32_t kVec3 = 64;
constexpr int32_t kRotation = 128;
constexpr int32_t kColor = 256;
constexpr int32_t kWord = 512;      // a 4-byte value that is never blended
constexpr int32_t kIntPair = 2048;  // 8 bytes: two s32 ("Bind_To_Node": object id, node index)
constexpr int32_t kTable = 1024;
constexpr int32_t kBlock = 4096;
constexpr int32_t kIdList = 8192;
constexpr int32_t kNodeList = 16384;
// "int", "vec3", ... for a code; the number in text for other codes.
std::string Name(int32_t type);
// The code of a type name or a decimal number; false when neither.
bool Parse(const std::string& text, int32_t& type);
}  // namespace LevelType

struct LevelWriterClass;

struct LevelWriterProperty {
  std::string name;
  int32_t type = 0;
  std::shared_ptr<LevelWriterClass> nested;  // written after the entry when set
};

struct LevelWriterClass {
  int32_t id = 0;
  std::string name;
  int32_t flag = 0;
  std::vector<LevelWriterProperty> properties;

  LevelWriterClass& Add(const std::string& key, int32_t type, std::shared_ptr<LevelWriterClass> nested = nullptr) {
    properties.push_back({key, type, std::move(nested)});
    return *this;
  }
  int Find(const std::string& key) const;
};

struct LevelWriterRecord {
  int32_t id = 0;
  bool hasName = false;
  std::string name;
  int32_t nameFlag = 0;
  int32_t extra1 = -1;
  int32_t classId = 0;
  int32_t extra2 = 0;
  std::vector<std::string> values;  // raw value bytes, one per property of the class
};

struct LevelWriterTrack {
  std::string name;
  int32_t type = 0;
};
struct LevelWriterKeyValue {
  int32_t track = 0;
  int32_t mode = 0;
  std::string bytes;  // the value bytes of the track's type
};
struct LevelWriterKey {
  int32_t time = 0;
  std::vector<LevelWriterKeyValue> values;
};
struct LevelWriterTable {
  std::vector<LevelWriterTrack> tracks;
  int32_t length = 0;
  int32_t loopMode = 0;
  std::vector<LevelWriterKey> keys;
};

// Value encoders: the raw bytes stored for one property.
namespace LevelValue {
std::string Int(int32_t v);
std::string Float(float v);
std::string Bool(bool v);
std::string Color(uint32_t argb);
std::string Vec2(float x, float y);
std::string Vec3(float x, float y, float z);
std::string Rotation(float x, float y, float z, float w);
std::string Text(const std::string& text);
// An embedded record: s8 present flag, then the record (null: only the flag 0).
std::string Embedded(const LevelWriterRecord* record);
std::string IdList(int32_t header, const std::vector<int32_t>& ids);
// Element count, the shared class's entries, then one equal slice per element (padded with 0).
std::string NodeList(const LevelWriterClass& elementClass, const std::vector<LevelWriterRecord>& elements);
std::string Table(const LevelWriterTable& table);
}  // namespace LevelValue

class LevelWriter {
 public:
  void AddClass(const LevelWriterClass& levelClass) { m_classes.push_back(levelClass); }
  void AddRecord(const LevelWriterRecord& record) { m_records.push_back(record); }
  void AddGroup(const std::string& name, const std::vector<uint16_t>& members) { m_groups.push_back({name, members}); }
  void AddPreload(int32_t animation) { m_preload.push_back(animation); }

  // The whole file; false with a reason when a count, name or value does not fit its field.
  bool Build(std::string& out, std::string& error) const;
  bool WriteTo(const std::string& path, std::string& error) const;

  static std::string EncodeClass(const LevelWriterClass& levelClass);
  static std::string EncodeRecord(const LevelWriterRecord& record);

 private:
  struct Group {
    std::string name;
    std::vector<uint16_t> members;
  };
  std::vector<LevelWriterClass> m_classes;
  std::vector<LevelWriterRecord> m_records;
  std::vector<Group> m_groups;
  std::vector<int32_t> m_preload;
};

// Builds a level file from the readable source text. False with "line N: reason" on error.
bool BuildLevelFromSource(const std::string& source, std::string& out, std::string& error);

}  // namespace bake
