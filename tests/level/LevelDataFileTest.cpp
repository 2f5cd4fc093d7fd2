// The level file reader: a hand-written file reads back whole, the baker's writer produces the
// same bytes, and truncated or corrupted files are refused whole without reading past the data.
#include "game/level/LevelDataFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/Stream.h"
#include "level/LevelFixtures.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

using bake::ByteWriter;

// Passes the length along with the data, because level bytes contain zeros that would end a C
// string early.
bool ReadString(LevelDataFile& file, const std::string& bytes) {
  return file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Holds the expected content of the small level for both the reader test and the writer test, so a
// change to the fixture must be matched here and in the writer's input. A failed ASSERT leaves
// this function, not the calling test.
void ExpectSmallLevel(const LevelDataFile& file) {
  ASSERT_EQ(file.GetClassCount(), 2);
  const LevelClass& settings = file.GetClass(0);
  EXPECT_EQ(settings.m_id, 25);
  EXPECT_STREQ(settings.m_name.c_str(), "LevelSettings");
  ASSERT_EQ(settings.GetPropertyCount(), 3);
  EXPECT_EQ(settings.GetProperty(1).type, 4);
  const LevelClass* placement = settings.GetProperty(2).nested.get();
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(placement->m_id, 900);
  EXPECT_EQ(placement->m_flag, 1);
  ASSERT_NE(placement->GetProperty(1).nested, nullptr);
  EXPECT_STREQ(placement->GetProperty(1).nested->GetProperty(0).name.c_str(), "Depth");
  EXPECT_EQ(file.GetClass(1).m_flag, 2);

  ASSERT_EQ(file.GetObjectCount(), 3);
  LevelNode* first = file.GetObjectNode(0);
  EXPECT_EQ(first->m_id, 7);
  EXPECT_STREQ(first->m_name.c_str(), "");
  EXPECT_EQ(first->m_extra1, -1);
  EXPECT_EQ(first->m_classId, 25);
  EXPECT_EQ(first->m_extra2, 5);
  // The object is bound through its class id, 25, to the class stored in the file; the pointers
  // are compared, so a copy would fail.
  EXPECT_EQ(first->GetClass(), &settings);
  int32_t weaponSets = -1;
  float gravity = 0;
  EXPECT_TRUE(first->GetPropertyInt("MCnumWeaponSetsAvailable", weaponSets));
  // The class calls this property "Gravity"; finding it as "gravity" shows that names are matched
  // without regard to case.
  EXPECT_TRUE(first->GetPropertyFloat("gravity", gravity));
  EXPECT_EQ(weaponSets, 3);
  EXPECT_FLOAT_EQ(gravity, 9.5f);
  // The caller owns the sub-node. Its class is the one nested in the property, here 900.
  std::unique_ptr<LevelNode> sub = first->NewSubNode("Placement");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->m_classId, 900);
  float position[3] = {};
  EXPECT_TRUE(sub->GetPropertyVector3("Position", position));
  EXPECT_FLOAT_EQ(position[2], 3.0f);
  std::unique_ptr<LevelNode> inner = sub->NewSubNode("Inner");
  ASSERT_NE(inner, nullptr);
  // The nested record exists but carries no values, so the lookup below fails and must leave depth
  // at -7.
  EXPECT_EQ(inner->GetValueCount(), 0);  // present flag 0
  int32_t depth = -7;
  EXPECT_FALSE(inner->GetPropertyInt("Depth", depth));
  EXPECT_EQ(depth, -7);

  LevelNode* crate = file.GetObjectNode(1);
  EXPECT_STREQ(crate->m_name.c_str(), "Crate");
  EXPECT_EQ(crate->m_nameFlag, 3);
  EXPECT_EQ(crate->m_extra1, 11);
  EXPECT_EQ(crate->m_extra2, 12);
  bool destructible = false;
  EXPECT_TRUE(crate->GetPropertyBool("CanBeDestructed", destructible));
  EXPECT_TRUE(destructible);

  LevelNode* unbound = file.GetObjectNode(2);
  // Its class id, 777, matches no class in the file. The file is still accepted; the object has no
  // class and its property lookups fail without touching the output.
  EXPECT_EQ(unbound->GetClass(), nullptr);
  int32_t untouched = 42;
  EXPECT_FALSE(unbound->GetPropertyInt("Position", untouched));
  EXPECT_EQ(untouched, 42);
  EXPECT_EQ(file.GetObjectNode(3), nullptr);

  ASSERT_EQ(file.GetGroups().size(), 2u);
  EXPECT_STREQ(file.GetGroups()[0].name.c_str(), "Doors");
  // Members are object ids, not positions: 7 is the first object and 8 the crate.
  EXPECT_EQ(file.GetGroups()[0].members, (std::vector<uint16_t>{7, 8}));
  EXPECT_TRUE(file.GetGroups()[1].members.empty());
  EXPECT_EQ(file.GetPreload(), (std::vector<int32_t>{4, 2}));
}

TEST(LevelDataFile, HandWrittenFileReadsBack) {
  std::string bytes = level_fixtures::SmallLevel();
  // Through a stream, from a position that is not the start.
  MemoryStream stream;
  stream.Open(MemoryStream::kModeWrite, 0, nullptr);
  stream.Write("xyz", 3);
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing left the position at the end, so it is moved back to just behind the three filler
  // bytes.
  stream.Seek(3, kSeekSet);
  LevelDataFile file;
  ASSERT_TRUE(file.Read(stream));
  ExpectSmallLevel(file);
}

TEST(LevelDataFile, WriterOutputMatchesTheHandWrittenFile) {
  using namespace bake;
  // Classes are built from the inside out, because Add takes the finished nested class. The type
  // numbers pair with the record values further down: 2 with Int, 4 with Float, 64 with Vec3, 1
  // with Bool and 4096 with Embedded.
  auto inner = std::make_shared<LevelWriterClass>();
  inner->id = 901;
  inner->name = "InnerBlock";
  inner->Add("Depth", 2);
  auto placement = std::make_shared<LevelWriterClass>();
  placement->id = 900;
  placement->name = "PlacementBlock";
  placement->flag = 1;
  placement->Add("Position", 64).Add("Inner", 4096, inner);
  LevelWriterClass settings;
  settings.id = 25;
  settings.name = "LevelSettings";
  settings.Add("MCnumWeaponSetsAvailable", 2).Add("Gravity", 4).Add("Placement", 4096, placement);
  LevelWriterClass prop;
  prop.id = 61;
  prop.name = "LevelProp";
  prop.flag = 2;
  prop.Add("Position", 64).Add("CanBeDestructed", 1);

  LevelWriterRecord embedded;
  embedded.classId = 900;
  // Values carry no names and must follow the order of the class's properties. The null record is
  // what the reader reports as a nested block without values.
  embedded.values = {LevelValue::Vec3(1, 2, 3), LevelValue::Embedded(nullptr)};
  LevelWriterRecord first;
  // Name and extra1 are left unset, and the reader must then find an empty name and -1.
  first.id = 7;
  first.classId = 25;
  first.extra2 = 5;
  first.values = {LevelValue::Int(3), LevelValue::Float(9.5f), LevelValue::Embedded(&embedded)};
  LevelWriterRecord crate;
  crate.id = 8;
  crate.hasName = true;
  crate.name = "Crate";
  crate.nameFlag = 3;
  crate.extra1 = 11;
  crate.classId = 61;
  crate.extra2 = 12;
  crate.values = {LevelValue::Vec3(4, 5, 6), LevelValue::Bool(true)};
  LevelWriterRecord unbound;
  unbound.id = 9;
  unbound.classId = 777;

  LevelWriter writer;
  writer.AddClass(settings);
  writer.AddClass(prop);
  writer.AddRecord(first);
  writer.AddRecord(crate);
  writer.AddRecord(unbound);
  writer.AddGroup("Doors", {7, 8});
  writer.AddGroup("Empty", {});
  writer.AddPreload(4);
  writer.AddPreload(2);
  std::string bytes, error;
  ASSERT_TRUE(writer.Build(bytes, error)) << error;
  EXPECT_EQ(bytes, level_fixtures::SmallLevel());
  LevelDataFile file;
  ASSERT_TRUE(ReadString(file, bytes));
  ExpectSmallLevel(file);
}

TEST(LevelDataFile, EmptyLevelAndFirstOfTwoClassesWithOneId) {
  LevelDataFile empty;
  // The smallest valid file is ten bytes: three 16-bit counts for classes, objects and groups, and
  // a 32-bit preload count.
  ASSERT_TRUE(ReadString(empty, ByteWriter().U16(0).U16(0).U16(0).S32(0).AsString()));
  EXPECT_EQ(empty.GetObjectCount(), 0);

  ByteWriter w;
  w.U16(2);
  w.S32(5).Str("First").U8(0).U16(1).U8(0).S16(2).Str("Value");
  w.S32(5).Str("Second").U8(0).U16(0);
  w.U16(1).S32(1).U8(0).S32(-1).S32(5).S32(0).U16(1).U16(0);  // a value of 0 bytes
  w.U16(0).S32(0);
  LevelDataFile file;
  ASSERT_TRUE(ReadString(file, w.AsString()));
  // Both classes have id 5, and the earlier one in the file wins.
  EXPECT_STREQ(file.GetObjectNode(0)->GetClass()->m_name.c_str(), "First");
  EXPECT_EQ(file.GetObjectNode(0)->GetValueSize(0), 0);
  EXPECT_EQ(file.GetObjectNode(0)->GetValueData(0), nullptr);
}

TEST(LevelDataFile, RecordWithFewerValuesThanItsClassKeepsDefaults) {
  ByteWriter w;
  w.U16(1).S32(5).Str("C").U8(0).U16(2).U8(0).S16(2).Str("A").U8(0).S16(2).Str("B");
  // The class has two properties but the record has one value, four bytes holding 8. A takes it,
  // and B has none, so its lookup fails and b stays -1.
  w.U16(1).S32(1).U8(0).S32(-1).S32(5).S32(0).U16(1).U16(4).S32(8);
  w.U16(0).S32(0);
  LevelDataFile file;
  ASSERT_TRUE(ReadString(file, w.AsString()));
  int32_t a = 0, b = -1;
  EXPECT_TRUE(file.GetObjectNode(0)->GetPropertyInt("A", a));
  EXPECT_FALSE(file.GetObjectNode(0)->GetPropertyInt("B", b));
  EXPECT_EQ(a, 8);
  EXPECT_EQ(b, -1);
}

TEST(LevelDataFile, EveryTruncationIsRefusedWhole) {
  std::string bytes = level_fixtures::SmallLevel();
  // Starts with no bytes at all and stops one short of the full length, since the whole file is
  // valid.
  for (size_t n = 0; n < bytes.size(); ++n) {
    LevelDataFile file;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n + 1]);  // ASan catches a read past n
    std::memcpy(exact.get(), bytes.data(), n);
    EXPECT_FALSE(file.ReadBytes(exact.get(), n)) << "truncated to " << n;
    // Classes come first in the file, so a cut among the objects happens after they were read;
    // they must be gone as well.
    EXPECT_EQ(file.GetObjectCount(), 0);
    EXPECT_EQ(file.GetClassCount(), 0);
  }
}

struct Corruption {
  const char* what;
  std::string bytes;
};

// Overwrites bytes in a fresh copy, so cases do not affect each other and the length stays the
// same. The patch has to fit inside the file, as the index is not checked.
std::string Patched(size_t offset, std::initializer_list<uint8_t> patch) {
  std::string bytes = level_fixtures::SmallLevel();
  size_t i = offset;
  for (uint8_t b : patch) bytes[i++] = static_cast<char>(b);
  return bytes;
}

// Offset of a text inside the small level (the byte after its u16 length).
size_t OffsetOf(const char* text) { return level_fixtures::SmallLevel().find(text); }

TEST(LevelDataFile, CorruptedCountsAndLengthsAreRefused) {
  std::string deep;
  {
    ByteWriter w;
    w.U16(1).S32(1).Str("C").U8(0).U16(1);
    // Each turn opens a class with one property inside the previous one, and the leaf below fills
    // the last. The counts therefore agree with the bytes, and the depth is what the reader has to
    // refuse.
    for (int i = 0; i < 40; ++i) w.U8(1).S16(0).Str("n").S32(i).Str("N").U8(0).U16(1);
    w.U8(0).S16(2).Str("leaf");
    w.U16(0).U16(0).S32(0);
    deep = w.AsString();
  }
  // Numbers are stored low byte first, so {0xFF, 0x7F} is 32767. A text's length is the two bytes
  // before it. "LevelSettings" has 13 bytes and a one-byte flag, which puts the property count at
  // +14. After "Crate" come 5 + 1 + 4 + 4 + 4 = 18 bytes up to the value count, and the first
  // value's length is at +20. The preload count and its two entries are the last 12 bytes.
  const Corruption cases[] = {
      {"class count past the file", Patched(0, {0xFF, 0xFF})},
      {"class name length past the file", Patched(OffsetOf("LevelSettings") - 2, {0xF0, 0xFF})},
      {"property count past the file", Patched(OffsetOf("LevelSettings") + 14, {0xFF, 0x7F})},
      {"property name length past the file", Patched(OffsetOf("Gravity") - 2, {0xFF, 0xFF})},
      {"record value length past the file", Patched(OffsetOf("Crate") + 20, {0xFF, 0xFF})},
      {"record value count past the file", Patched(OffsetOf("Crate") + 18, {0xFF, 0xFF})},
      {"group member count past the file", Patched(OffsetOf("Doors") + 5, {0xFF, 0xFF})},
      {"negative preload count", Patched(level_fixtures::SmallLevel().size() - 12, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"huge preload count", Patched(level_fixtures::SmallLevel().size() - 12, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"classes nested 40 deep", deep},
  };
  for (const Corruption& c : cases) {
    LevelDataFile file;
    EXPECT_FALSE(ReadString(file, c.bytes)) << c.what;
    EXPECT_EQ(file.GetObjectCount(), 0) << c.what;
  }
}

TEST(LevelDataFile, LongNamesKeepTheirFirst511Bytes) {
  std::string longName(600, 'k');
  ByteWriter w;
  w.U16(1).S32(3).Str("C").U8(0).U16(1).U8(0).S16(2).Str(longName);
  w.U16(1).S32(1).U8(0).S32(-1).S32(3).S32(0).U16(1).U16(4).S32(99);
  w.U16(0).S32(0);
  LevelDataFile file;
  ASSERT_TRUE(ReadString(file, w.AsString()));
  int32_t v = 0;
  // The lookup uses capitals as well as the cut length, so it relies on case being ignored.
  // Reading 99 also shows that the other 600 - 511 = 89 bytes of the name were skipped; otherwise
  // the record after it would be misread.
  EXPECT_TRUE(file.GetObjectNode(0)->GetPropertyInt(InternedString(std::string(511, 'K')), v));
  EXPECT_EQ(v, 99);
}

}  // namespace
