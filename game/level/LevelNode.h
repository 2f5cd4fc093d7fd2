// One object record of a level file (LevelNode) and the typed getters that read its values.
// A record stores its values as raw bytes in the order of its class's properties; a getter finds
// the first property whose key is the given key (keys are interned, so letter case does not
// matter) and decodes the value at the same position. A missing key leaves the destination as
// it was: callers set their defaults first. Values are copied at most to the destination's size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/InternedString.h"

class DefinitionBlock;
class LevelByteReader;
class LevelClass;
class NodeList;
class PropertyAnimation;
struct IdList;

class LevelNode {
 public:
  LevelNode() = default;
  LevelNode(const LevelNode&) = delete;
  LevelNode& operator=(const LevelNode&) = delete;

  // Reads one object record: id, optional name and name flag, the three words, the values.
  // False with a logged reason when any part overruns the bytes.
  bool Read(LevelByteReader& in);
  void Bind(const LevelClass* levelClass) { m_class = levelClass; }
  const LevelClass* GetClass() const { return m_class; }

  // The plain getters: true when the key was found and its bytes copied.
  bool GetPropertyInt(const InternedString& key, int32_t& out) const;
  bool GetPropertyBool(const InternedString& key, bool& out) const;
  bool GetPropertyFloat(const InternedString& key, float& out) const;
  bool GetPropertyColor(const InternedString& key, uint32_t& out) const;
  bool GetPropertyVector2(const InternedString& key, float (&out)[2]) const;
  bool GetPropertyVector3(const InternedString& key, float (&out)[3]) const;
  // Quaternion x, y, z, w.
  bool GetPropertyRotation(const InternedString& key, float (&out)[4]) const;
  // Copies at most outSize bytes; returns the bytes copied, -1 when the key is missing.
  int32_t GetPropertyBytes(const InternedString& key, void* out, size_t outSize) const;
  // As GetPropertyBytes, returning the property's type code; -1 when the key is missing.
  int32_t GetPropertyTyped(const InternedString& key, void* out, size_t outSize) const;
  // A copy of the value with its length (script text is not terminated). Returns the type code;
  // -1 with a null buffer and size 0 for an empty value; -1 with both untouched when missing.
  int32_t GetPropertyBlob(const InternedString& key, std::unique_ptr<uint8_t[]>& buffer, int32_t& size) const;

  // Decodes the key's embedded record and hands it to the block's Load (or Link). Nothing
  // happens when the key is missing or the embedded record is malformed (logged).
  void LoadBlock(const InternedString& key, DefinitionBlock& block) const;
  void LinkBlock(const InternedString& key, DefinitionBlock& block) const;
  // The key's embedded record bound to its nested class; null when missing or malformed.
  std::unique_ptr<LevelNode> NewSubNode(const InternedString& key) const;
  // True when the key was found and its list read; a malformed list is logged, list untouched.
  bool GetIdList(const InternedString& key, IdList& list) const;
  // A malformed list is logged and the list stays empty.
  bool GetNodeList(const InternedString& key, NodeList& list) const;
  // Reads the key's typed table into the animation; a malformed table leaves it without keys.
  bool GetTypedTable(const InternedString& key, PropertyAnimation& animation) const;

  // The value bytes at a property position (null and 0 when out of range or empty).
  const uint8_t* GetValueData(int index) const;
  int32_t GetValueSize(int index) const;
  int32_t GetValueCount() const { return static_cast<int32_t>(m_values.size()); }
  // Position of the key's value; -1 when the key is missing or the record holds no such value.
  int FindValue(const InternedString& key) const;

  int32_t m_id = 0;
  InternedString m_name;
  int32_t m_nameFlag = 0;
  int32_t m_extra1 = -1;
  int32_t m_extra2 = 0;
  int32_t m_classId = 0;

 private:
  // Decodes an embedded record from a value: an s8 present flag, then the object record.
  static std::unique_ptr<LevelNode> DecodeEmbedded(const uint8_t* data, size_t size, const LevelClass* nested);
  std::unique_ptr<LevelNode> DecodeKeyRecord(const InternedString& key, const char* what) const;

  std::vector<std::vector<uint8_t>> m_values;
  const LevelClass* m_class = nullptr;
};

// The value of an id-list property: a header word kept for the caller, then the ids.
struct IdList {
  int32_t header = 0;
  int32_t count = 0;
  std::vector<int32_t> ids;
};

// A list of embedded records sharing one class, read from a node-list property.
class NodeList {
 public:
  NodeList();
  ~NodeList();
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;

  // Decodes a node-list value; false (logged, list left empty) when the header, a slice or an
  // element overruns its bytes.
  bool Parse(const uint8_t* data, size_t size);
  void Clear();

  int32_t GetCount() const { return static_cast<int32_t>(m_nodes.size()); }
  LevelNode* GetNode(int index) const;
  const LevelClass& GetClass() const { return *m_class; }

 private:
  std::vector<std::unique_ptr<LevelNode>> m_nodes;
  std::unique_ptr<LevelClass> m_class;
};
