// Typed property access: the getter table, blobs, embedded records, id lists, node lists and
// typed tables, including values that are shorter or longer than their destination and
// malformed values that must be refused without reading past their bytes.
#include "game/level/LevelNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/level/DefinitionBlock.h"
#include "game/level/LevelByteReader.h"
#include "game/level/LevelClass.h"
#include "game/level/PropertyAnimation.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {

using bake::ByteWriter;

// A class and one record built in memory: each entry is a key, a type code and value bytes.
struct Entry {
  const char* key;
  int32_t type;
  std::string bytes;
  std::shared_ptr<LevelClass> nested;
};

// Turns entries into class bytes and record bytes and reads both back through LevelClass and
// LevelNode. A value carries no key: the first value belongs to the first property and so on, so
// both writing loops must walk the entries in the same order.
class Record {
 public:
  explicit Record(const std::vector<Entry>& entries) {
    ByteWriter w;
    w.S32(1).Str("Test").U8(0).U16(static_cast<uint32_t>(entries.size()));
    // The zero byte says that no class definition follows the property, even for type 4096, so
    // nested classes are attached by hand once the class has been read.
    for (const Entry& e : entries) w.U8(0).S16(e.type).Str(e.key);
    LevelByteReader classIn(w.Data().data(), w.Size());
    EXPECT_TRUE(m_class.Read(classIn, 0));
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].nested) m_nested.push_back(entries[i].nested);
    }
    size_t n = 0;
    // m_nested holds only the entries that have a class, so it needs its own index n. With classes
    // on entries 1 and 3 alone, property 1 takes m_nested[0] and property 3 takes m_nested[1].
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].nested) m_class.m_properties[i].nested = std::make_unique<LevelClass>(CopyOf(*m_nested[n++]));
    }
    ByteWriter r;
    // Id 5, no name, and class id 1 to match the class above; the value count comes last. Each
    // value then follows as a sixteen-bit length and its bytes.
    r.S32(5).U8(0).S32(-1).S32(1).S32(0).U16(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) r.U16(static_cast<uint32_t>(e.bytes.size())).Bytes(e.bytes);
    // Held in a member so that the bytes live as long as the node read from them; m_node is
    // declared last and so is destroyed first.
    m_bytes = r.AsString();
    LevelByteReader in(reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size());
    EXPECT_TRUE(m_node.Read(in));
    m_node.Bind(&m_class);
  }
  const LevelNode& node() const { return m_node; }

  // A property owns its nested class through a unique_ptr, so a LevelClass can't simply be
  // assigned. This rebuilds the id, the name and the properties, and calls itself for each nested
  // level.
  static LevelClass CopyOf(const LevelClass& c) {
    LevelClass copy;
    copy.m_id = c.m_id;
    copy.m_name = c.m_name;
    for (const LevelProperty& p : c.m_properties) {
      LevelProperty q;
      q.type = p.type;
      q.name = p.name;
      if (p.nested) q.nested = std::make_unique<LevelClass>(CopyOf(*p.nested));
      copy.m_properties.push_back(std::move(q));
    }
    return copy;
  }

 private:
  LevelClass m_class;
  std::vector<std::shared_ptr<LevelClass>> m_nested;
  std::string m_bytes;
  LevelNode m_node;
};

std::string Bytes(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

enum class Getter { kInt, kBool, kFloat, kColor, kVec2, kVec3, kRotation };

struct GetterCase {
  const char* name;
  const char* key;    // looked up
  Getter getter;
  uint8_t fill;       // every destination byte starts as this
  std::string expected;  // destination bytes afterwards
  // Whether the key exists, not whether bytes were written: an empty value is found and still
  // leaves the default.
  bool found;
};

TEST(LevelNode, GetterTable) {
  // Short, Long, Empty and HugeVector hold fewer or more bytes than their type takes. Twice and
  // twice differ only in case, which makes them duplicates for the lookup.
  Record record({
      {"Count", 2, ByteWriter().S32(-5).AsString(), nullptr},
      {"Loop", 1, Bytes({1}), nullptr},
      {"Hidden", 1, Bytes({0}), nullptr},
      {"Alpha", 4, ByteWriter().F32(0.25f).AsString(), nullptr},
      {"Color", 256, ByteWriter().U32(0xFF102030).AsString(), nullptr},
      {"TextureSize", 32, ByteWriter().F32(1).F32(2).AsString(), nullptr},
      {"Position", 64, ByteWriter().F32(1).F32(2).F32(3).AsString(), nullptr},
      {"Rotation", 128, ByteWriter().F32(0).F32(0).F32(0).F32(1).AsString(), nullptr},
      {"Short", 2, Bytes({0x34, 0x12}), nullptr},
      {"Long", 2, ByteWriter().S32(7).S32(99).S32(99).AsString(), nullptr},
      {"Empty", 2, std::string(), nullptr},
      {"Twice", 2, ByteWriter().S32(1).AsString(), nullptr},
      {"twice", 2, ByteWriter().S32(2).AsString(), nullptr},
      {"HugeVector", 64, ByteWriter().F32(4).F32(5).F32(6).F32(7).F32(8).AsString(), nullptr},
  });
  // Results are compared as bytes. Short writes 34 12 over an int filled with AA and leaves 34 12
  // AA AA; Long offers twelve bytes and only the first four are taken, which gives 7.
  const GetterCase cases[] = {
      {"int", "Count", Getter::kInt, 0xAA, ByteWriter().S32(-5).AsString(), true},
      {"key in other case", "COUNT", Getter::kInt, 0xAA, ByteWriter().S32(-5).AsString(), true},
      {"missing key keeps default", "Missing", Getter::kInt, 0xAA, Bytes({0xAA, 0xAA, 0xAA, 0xAA}), false},
      {"bool true", "loop", Getter::kBool, 0x00, Bytes({1}), true},
      {"bool false", "Hidden", Getter::kBool, 0x01, Bytes({0}), true},
      {"float", "Alpha", Getter::kFloat, 0, ByteWriter().F32(0.25f).AsString(), true},
      {"colour", "color", Getter::kColor, 0, ByteWriter().U32(0xFF102030).AsString(), true},
      {"vector2", "TextureSize", Getter::kVec2, 0, ByteWriter().F32(1).F32(2).AsString(), true},
      {"vector3", "position", Getter::kVec3, 0, ByteWriter().F32(1).F32(2).F32(3).AsString(), true},
      {"rotation", "Rotation", Getter::kRotation, 0, ByteWriter().F32(0).F32(0).F32(0).F32(1).AsString(), true},
      {"short value overwrites leading bytes", "Short", Getter::kInt, 0xAA, Bytes({0x34, 0x12, 0xAA, 0xAA}), true},
      {"long value copies only what fits", "Long", Getter::kInt, 0xAA, ByteWriter().S32(7).AsString(), true},
      {"long vector copies only three floats", "HugeVector", Getter::kVec3, 0, ByteWriter().F32(4).F32(5).F32(6).AsString(), true},
      {"empty value keeps default", "Empty", Getter::kInt, 0xAA, Bytes({0xAA, 0xAA, 0xAA, 0xAA}), true},
      {"first of two duplicate keys", "TWICE", Getter::kInt, 0, ByteWriter().S32(1).AsString(), true},
  };
  for (const GetterCase& c : cases) {
    // Guard bytes around the destination catch any write past it.
    uint8_t buffer[32];
    std::memset(buffer, 0xEE, sizeof buffer);
    uint8_t* dest = buffer + 8;
    size_t size = 0;
    bool found = false;
    InternedString key(c.key);
    switch (c.getter) {
      case Getter::kInt: { int32_t v; std::memset(&v, c.fill, 4); found = record.node().GetPropertyInt(key, v); std::memcpy(dest, &v, 4); size = 4; break; }
      // A bool can't hold an arbitrary byte, so the fill only picks true or false. The bool cases
      // start from the opposite of the expected value, so a getter that wrote nothing would fail.
      case Getter::kBool: { bool v = c.fill != 0; found = record.node().GetPropertyBool(key, v); dest[0] = v ? 1 : 0; size = 1; break; }
      case Getter::kFloat: { float v; std::memset(&v, c.fill, 4); found = record.node().GetPropertyFloat(key, v); std::memcpy(dest, &v, 4); size = 4; break; }
      case Getter::kColor: { uint32_t v; std::memset(&v, c.fill, 4); found = record.node().GetPropertyColor(key, v); std::memcpy(dest, &v, 4); size = 4; break; }
      case Getter::kVec2: { float v[2]; std::memset(v, c.fill, 8); found = record.node().GetPropertyVector2(key, v); std::memcpy(dest, v, 8); size = 8; break; }
      case Getter::kVec3: { float v[3]; std::memset(v, c.fill, 12); found = record.node().GetPropertyVector3(key, v); std::memcpy(dest, v, 12); size = 12; break; }
      case Getter::kRotation: { float v[4]; std::memset(v, c.fill, 16); found = record.node().GetPropertyRotation(key, v); std::memcpy(dest, v, 16); size = 16; break; }
    }
    EXPECT_EQ(found, c.found) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dest), size), c.expected) << c.name;
  }
  // The typed getter reports the code; a missing key gives -1 and leaves the destination.
  int32_t v = 77;
  EXPECT_EQ(record.node().GetPropertyTyped("Alpha", &v, sizeof v), 4);
  EXPECT_EQ(record.node().GetPropertyTyped("Nothing", &v, sizeof v), -1);
  uint8_t small[2] = {0, 0};
  EXPECT_EQ(record.node().GetPropertyBytes("Long", small, sizeof small), 2);
}

TEST(LevelNode, BlobsKeepTheirLength) {
  // The length is passed because the text has a zero inside: eight characters, the zero and the x
  // make ten bytes.
  Record record({{"Script", 16, std::string("print(1)\0x", 10), nullptr}, {"None", 16, std::string(), nullptr}});
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = -3;
  EXPECT_EQ(record.node().GetPropertyBlob("script", buffer, size), 16);
  ASSERT_EQ(size, 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), 10), std::string("print(1)\0x", 10));
  // An empty blob returns -1 just as a missing key does, but it also resets the buffer and the
  // size. With the missing key below, size keeps its 5.
  EXPECT_EQ(record.node().GetPropertyBlob("None", buffer, size), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  size = 5;
  EXPECT_EQ(record.node().GetPropertyBlob("Missing", buffer, size), -1);
  EXPECT_EQ(size, 5);
}

class RecordingBlock : public DefinitionBlock {
 public:
  void Load(const LevelNode& record) override {
    ++loads;
    values = record.GetValueCount();
    record.GetPropertyInt("Depth", depth);
  }
  void Link(const LevelNode& record) override {
    ++links;
    (void)record;
  }
  int loads = 0, links = 0, values = -1;
  int32_t depth = -1;
};

std::shared_ptr<LevelClass> DepthClass() {
  auto c = std::make_shared<LevelClass>();
  c->m_id = 901;
  LevelProperty p;
  p.type = 2;
  p.name = "Depth";
  c->m_properties.push_back(std::move(p));
  return c;
}

TEST(LevelNode, EmbeddedRecords) {
  // The first byte says that a record follows. It has id 3, no name, class 901 and one value, four
  // bytes long, holding 12.
  std::string present = ByteWriter().U8(1).S32(3).U8(0).S32(-1).S32(901).S32(0).U16(1).U16(4).S32(12).AsString();
  // Overrun loses two of its 26 bytes, so its value claims four bytes and has two. CountOverrun
  // claims 500 values and ends there.
  Record record({
      {"Block", 4096, present, DepthClass()},
      {"Absent", 4096, Bytes({0}), DepthClass()},
      {"Overrun", 4096, present.substr(0, present.size() - 2), DepthClass()},
      {"CountOverrun", 4096, ByteWriter().U8(1).S32(3).U8(0).S32(-1).S32(901).S32(0).U16(500).AsString(), DepthClass()},
  });
  RecordingBlock block;
  record.node().LoadBlock("Missing", block);
  EXPECT_EQ(block.loads, 0);
  record.node().LoadBlock("block", block);
  EXPECT_EQ(block.loads, 1);
  EXPECT_EQ(block.depth, 12);
  record.node().LinkBlock("Block", block);
  EXPECT_EQ(block.links, 1);

  RecordingBlock absent;
  record.node().LoadBlock("Absent", absent);
  // An absent record still loads the block once, from a record without values, so depth keeps its
  // default; a missing key doesn't call Load at all.
  EXPECT_EQ(absent.loads, 1);
  EXPECT_EQ(absent.values, 0);
  EXPECT_EQ(absent.depth, -1);

  RecordingBlock broken;
  record.node().LoadBlock("Overrun", broken);
  record.node().LoadBlock("CountOverrun", broken);
  EXPECT_EQ(broken.loads, 0);
  EXPECT_EQ(record.node().NewSubNode("Overrun"), nullptr);
  EXPECT_EQ(record.node().NewSubNode("Missing"), nullptr);
  std::unique_ptr<LevelNode> sub = record.node().NewSubNode("Block");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->m_id, 3);
}

TEST(LevelNode, IdLists) {
  // An id list is a header, a count and then the ids. TooMany counts four with three present, and
  // NoCount ends after its header.
  Record record({
      {"Ids", 8192, ByteWriter().S32(9).S32(3).S32(10).S32(20).S32(30).AsString(), nullptr},
      {"TooMany", 8192, ByteWriter().S32(9).S32(4).S32(10).S32(20).S32(30).AsString(), nullptr},
      {"Negative", 8192, ByteWriter().S32(9).S32(-1).AsString(), nullptr},
      {"NoCount", 8192, ByteWriter().S32(9).AsString(), nullptr},
  });
  IdList list;
  ASSERT_TRUE(record.node().GetIdList("ids", list));
  EXPECT_EQ(list.header, 9);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.ids, (std::vector<int32_t>{10, 20, 30}));
  for (const char* bad : {"TooMany", "Negative", "NoCount", "Missing"}) {
    IdList untouched;
    // This preset shows that a refused list changes nothing, even where the header itself could be
    // read, as in TooMany.
    untouched.header = -5;
    EXPECT_FALSE(record.node().GetIdList(bad, untouched)) << bad;
    EXPECT_EQ(untouched.header, -5) << bad;
    EXPECT_TRUE(untouched.ids.empty()) << bad;
  }
}

std::string NodeListHeader(int32_t count) {
  // One property "Depth" (int): header = 6 + 5 + 5 = 16 bytes.
  return ByteWriter().S32(count).U16(1).U8(7).S16(2).Str("Depth").AsString();
}
std::string Element(int32_t id, int32_t depth) {
  return ByteWriter().S32(id).U8(0).S32(-1).S32(0).S32(0).U16(1).U16(4).S32(depth).AsString();  // 25 bytes
}

TEST(LevelNode, NodeListsSliceTheirBytes) {
  // Elements get equal shares of the bytes after the header: 90 bytes for three give 30 each. A
  // record uses only 25 of them, so the next one is found by the slice size, not by where the last
  // record ended.
  std::string padded = NodeListHeader(3);
  for (int i = 0; i < 3; ++i) padded += Element(i, 100 + i) + std::string(5, '\0');  // 30-byte slices
  std::string overrun = NodeListHeader(2) + Element(0, 1) + Element(1, 2).substr(0, 20);
  // Overrun has 45 bytes for two elements that need 50. HugeCount shares 25 bytes among 2147483647
  // elements, less than one byte each. ShortHeader stops after nine bytes, just before the
  // property's name.
  Record record({
      {"Nodes", 16384, padded, nullptr},
      {"None", 16384, ByteWriter().S32(0).AsString(), nullptr},
      {"Overrun", 16384, overrun, nullptr},
      {"HugeCount", 16384, NodeListHeader(0x7FFFFFFF) + Element(0, 1), nullptr},
      {"ShortHeader", 16384, NodeListHeader(1).substr(0, 9), nullptr},
  });
  NodeList list;
  ASSERT_TRUE(record.node().GetNodeList("Nodes", list));
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetClass().m_id, 0);
  for (int i = 0; i < 3; ++i) {
    int32_t depth = 0;
    EXPECT_TRUE(list.GetNode(i)->GetPropertyInt("depth", depth));
    EXPECT_EQ(depth, 100 + i);
    EXPECT_EQ(list.GetNode(i)->m_id, i);
  }
  EXPECT_EQ(list.GetNode(3), nullptr);

  NodeList empty;
  EXPECT_TRUE(record.node().GetNodeList("None", empty));
  EXPECT_EQ(empty.GetCount(), 0);
  for (const char* bad : {"Overrun", "HugeCount", "ShortHeader"}) {
    NodeList broken;
    EXPECT_FALSE(record.node().GetNodeList(bad, broken)) << bad;
    EXPECT_EQ(broken.GetCount(), 0) << bad;
  }
}

// Three tracks, each a name and a type: 64, 32 and 128 take three, two and four floats. Next come
// length 1000, loop mode 1 and two keys. The first key, at time 0, sets tracks 0 and 1; the
// second, at 500, sets only the track passed in.
std::string Table(int32_t trackIndex) {
  ByteWriter w;
  w.S16(3).Str("Position/Position").S16(64).Str("Uv").S16(32).Str("Turn").S16(128);
  w.S32(1000).U8(1).S16(2);
  w.S32(0).S16(2).S16(0).S16(1).F32(1).F32(2).F32(3).S16(1).S16(0).F32(5).F32(6);
  w.S32(500).S16(1).S16(trackIndex).S16(0).F32(0).F32(0).F32(1).F32(0);
  return w.AsString();
}

TEST(LevelNode, TypedTables) {
  // Tracks 0 to 2 exist, so 7 is out of range. The cut at 40 bytes falls inside the length field:
  // the track table ends at 37 and the length needs four more.
  Record record({
      {"Anim", 1024, Table(2), nullptr},
      {"BadTrack", 1024, Table(7), nullptr},
      {"Truncated", 1024, Table(2).substr(0, 40), nullptr},
      {"NoKeys", 1024, ByteWriter().S16(1).Str("A").S16(4).S32(100).U8(0).S16(0).AsString(), nullptr},
  });
  PropertyAnimation animation(nullptr);
  ASSERT_TRUE(record.node().GetTypedTable("anim", animation));
  // The name is the property's own spelling, not the key that was asked for.
  EXPECT_STREQ(animation.m_name.c_str(), "Anim");
  EXPECT_EQ(animation.m_length, 1000);
  EXPECT_EQ(animation.m_loopMode, 1);
  ASSERT_EQ(animation.GetTrackCount(), 3);
  EXPECT_EQ(animation.FindTrack("position/position"), &animation.m_tracks[0]);
  ASSERT_EQ(animation.GetKeyCount(), 2);
  EXPECT_EQ(animation.m_keys[1].time, 500);
  const PropertyAnimationKeyValue& uv = animation.m_keys[0].values[1];
  ASSERT_EQ(uv.value.size(), 12u);  // two floats held as three
  float f[3];
  std::memcpy(f, uv.value.data(), 12);
  EXPECT_EQ(f[0], 5.0f);
  EXPECT_EQ(f[2], 0.0f);
  // A key lists only the tracks it sets, so a value's position isn't its track number: this key's
  // first value belongs to track 2.
  EXPECT_EQ(animation.m_keys[1].values[0].track, 2);

  for (const char* bad : {"BadTrack", "Truncated"}) {
    PropertyAnimation broken(nullptr);
    EXPECT_FALSE(record.node().GetTypedTable(bad, broken)) << bad;
    // The track table is complete in both bad values, yet no track may remain once a later part
    // has failed.
    EXPECT_EQ(broken.GetKeyCount(), 0) << bad;
    EXPECT_EQ(broken.GetTrackCount(), 0) << bad;
  }
  PropertyAnimation noKeys(nullptr);
  EXPECT_TRUE(record.node().GetTypedTable("NoKeys", noKeys));
  EXPECT_EQ(noKeys.GetKeyCount(), 0);
  PropertyAnimation missing(nullptr);
  EXPECT_FALSE(record.node().GetTypedTable("Missing", missing));
  EXPECT_EQ(missing.GetKeyCount(), 0);
}

}  // namespace
