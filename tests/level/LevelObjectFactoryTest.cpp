// The level object factory with creators registered the way the kinds' own files register
// them: placement in the level lists, rows chosen by "CanBeDestructed" and "BossType",
// definitions kept in tables, unbuilt kinds skipped with one log line, and the two lookups.
#include "game/application/LevelObjectFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/LevelObject.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

using namespace bake;

class KindObject : public LevelObject {
 public:
  explicit KindObject(const char* kind) : m_kind(kind) {}
  std::string m_kind;
  size_t m_characterIndex = 0;
};

struct SoundDefStandIn {
  int32_t id = 0;
};

// Global so that CaptureLog, a plain function, can reach it; SetUp empties it before each test.
std::vector<std::string> g_log;
void CaptureLog(const char* text, bool) { g_log.push_back(text); }

LevelKindCreator Placed(const char* kind) {
  // The lambda keeps the pointer, not the text, so kind must outlive the registration; the tests
  // pass string literals.
  return [kind](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    auto* object = new KindObject(kind);
    // The creator runs before its object is appended, so this length is the index the object gets
    // if it joins the character list.
    object->m_characterIndex = CharacterList.size();
    object->Load(&record);
    return object;
  };
}

class LevelObjectFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Returning null means there is nothing to place: the definition lives in its table, and Run
    // doesn't count the record.
    LevelObjectFactory::RegisterKind(19, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
      ObjectTable<SoundDefStandIn>::GetOrCreate()->Add(new SoundDefStandIn{record.m_id}, record.m_id);
      return nullptr;
    });
    LevelObjectFactory::RegisterKind(25, Placed("LevelSettings"));
    LevelObjectFactory::RegisterKind(240, Placed("WeaponDisplayObject"));
    // The second argument names the row: 0 or 1 from CanBeDestructed for type 61, and a BossType
    // for type 215, where -1 catches the boss types without a row of their own.
    LevelObjectFactory::RegisterKind(61, 0, Placed("LevelProp"));
    LevelObjectFactory::RegisterKind(61, 1, Placed("Destructible"));
    LevelObjectFactory::RegisterKind(215, -1, Placed("Boss"));
    LevelObjectFactory::RegisterKind(215, 3, Placed("InvulnerableBoss"));
    LevelObjectFactory::RegisterKind(86, Placed("MainCharacter"));
    LevelObjectFactory::RegisterKind(37, Placed("MaterialDef"));
    SetPrintSink(CaptureLog);
    g_log.clear();
  }
  // Registrations, lists and tables outlive a single test, so what SetUp and the test added is
  // taken out here.
  void TearDown() override {
    SetPrintSink(nullptr);
    for (int type : {19, 25, 240, 37, 86}) LevelObjectFactory::UnregisterKind(type);
    for (int v : {0, 1}) LevelObjectFactory::UnregisterKind(61, v);
    for (int v : {-1, 3}) LevelObjectFactory::UnregisterKind(215, v);
    DeleteLevelObjects();
    DeleteScriptOwners();
    ObjectTable<SoundDefStandIn>::DestroyInstance();
  }

  // One class per record type with the keys the factory reads, and records of the given types.
  void Load(const std::vector<std::pair<int32_t, std::string>>& records) {
    LevelWriter writer;
    // The classes share the same two properties, so one values layout fits any record. Type 54
    // gets no creator in SetUp, and 9999 is a type the factory doesn't know.
    for (int32_t type : {19, 25, 37, 54, 61, 86, 215, 240, 9999}) {
      LevelWriterClass c;
      c.id = type;
      c.name = "Class" + std::to_string(type);
      c.Add("CanBeDestructed", LevelType::kBool).Add("BossType", LevelType::kInt);
      writer.AddClass(c);
    }
    // Ids count up from 100 in record order, so the fourth record is 103.
    int32_t id = 100;
    for (const auto& [type, extra] : records) {
      LevelWriterRecord r;
      r.id = id++;
      r.classId = type;
      // "destructible" sets the first key and "boss7" writes 7 for the second; otherwise the value
      // is written empty.
      r.values = {extra == "destructible" ? LevelValue::Bool(true) : std::string(),
                  extra.rfind("boss", 0) == 0 ? LevelValue::Int(std::stoi(extra.substr(4))) : std::string()};
      writer.AddRecord(r);
    }
    std::string bytes, error;
    ASSERT_TRUE(writer.Build(bytes, error)) << error;
    ASSERT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  const std::string& KindAt(size_t i) { return static_cast<KindObject*>(LevelObjectList[i])->m_kind; }

  LevelDataFile m_file;
  LevelFactoryContext m_context;
};

TEST_F(LevelObjectFactoryTest, DefinitionsAndDisplaysLeaveNoGapInTheLevelList) {
  Load({{19, ""}, {25, ""}, {240, ""}, {61, ""}});
  // Four records give two: the sound definition is in its table, and the display goes to
  // WeaponDisplayList instead of the level list.
  EXPECT_EQ(LevelObjectFactory::Run(m_file, m_context), 2);
  ASSERT_EQ(LevelObjectList.size(), 2u);
  EXPECT_EQ(KindAt(0), "LevelSettings");
  EXPECT_EQ(KindAt(1), "LevelProp");
  EXPECT_EQ(ActorList, (LevelObjectArray{LevelObjectList[1]}));
  ASSERT_EQ(WeaponDisplayList.size(), 1u);
  EXPECT_EQ(static_cast<KindObject*>(WeaponDisplayList[0])->m_kind, "WeaponDisplayObject");
  ASSERT_NE(ObjectTable<SoundDefStandIn>::Get(), nullptr);
  EXPECT_EQ(ObjectTable<SoundDefStandIn>::Get()->Find(100)->id, 100);

  EXPECT_EQ(GetLevelObjectByType(25, 0), LevelObjectList[0]);
  // The second argument is a zero-based index among the objects of that type; past the end or
  // negative gives null.
  EXPECT_EQ(GetLevelObjectByType(25, 1), nullptr);
  EXPECT_EQ(GetLevelObjectByType(25, -1), nullptr);
  EXPECT_EQ(GetLevelObjectById(103), LevelObjectList[1]);
  // Id 100 belongs to the sound definition, which isn't a level object, so this lookup doesn't
  // find it.
  EXPECT_EQ(GetLevelObjectById(100), nullptr);
}

TEST_F(LevelObjectFactoryTest, RowsChosenByTheRecordsKeys) {
  // BossType 7 has no row and falls back to row -1, as does a boss record without a value; 3 has
  // its own row.
  Load({{61, "destructible"}, {61, ""}, {215, ""}, {215, "boss7"}, {215, "boss3"}, {86, ""}, {37, ""}});
  EXPECT_EQ(LevelObjectFactory::Run(m_file, m_context), 7);
  std::vector<std::string> kinds;
  for (size_t i = 0; i < LevelObjectList.size(); ++i) kinds.push_back(KindAt(i));
  EXPECT_EQ(kinds, (std::vector<std::string>{"Destructible", "LevelProp", "Boss", "Boss", "InvulnerableBoss",
                                             "MainCharacter", "MaterialDef"}));
  // Six of the seven are actors; the material definition is in the level list and in
  // MaterialDefList, but not here.
  EXPECT_EQ(ActorList.size(), 6u);
  // Every boss row joins the character list, not only the one built on the NPC.
  ASSERT_EQ(CharacterList.size(), 4u);
  EXPECT_EQ(CharacterList[0], LevelObjectList[2]);
  EXPECT_EQ(CharacterList[2], LevelObjectList[4]);
  // A character's list index is the list's length just before it was appended.
  EXPECT_EQ(static_cast<KindObject*>(CharacterList[1])->m_characterIndex, 1u);
  ASSERT_EQ(MaterialDefList.size(), 1u);
  EXPECT_EQ(MaterialDefList[0], LevelObjectList[6]);
}

TEST_F(LevelObjectFactoryTest, UnbuiltKindsAreSkippedWithOneLineAndUnknownTypesSilently) {
  Load({{54, ""}, {9999, ""}, {25, ""}, {61, "destructible"}});
  // Only the creator goes. The row stays known, so the record is logged and skipped rather than
  // built as the plain prop of row 0.
  LevelObjectFactory::UnregisterKind(61, 1);
  EXPECT_EQ(LevelObjectFactory::Run(m_file, m_context), 1);
  EXPECT_EQ(KindAt(0), "LevelSettings");
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_NE(g_log[0].find("LevelLight"), std::string::npos) << g_log[0];
  EXPECT_NE(g_log[1].find("Destructible"), std::string::npos) << g_log[1];
  EXPECT_FALSE(LevelObjectFactory::RegisterKind(9999, Placed("Nothing")));
  EXPECT_FALSE(LevelObjectFactory::RegisterKind(61, 2, Placed("Nothing")));
}

TEST_F(LevelObjectFactoryTest, LaterObjectWinsARepeatedIdOnceTheMapIsBuilt) {
  Load({{25, ""}, {61, ""}});
  LevelObjectFactory::Run(m_file, m_context);
  // Both objects have id 100 before the first lookup by id, and the later one in the list must
  // win.
  LevelObjectList[1]->SetId(100);
  EXPECT_EQ(GetLevelObjectById(100), LevelObjectList[1]);
  // Built maps keep their answers; a miss found later in the list is remembered.
  LevelObjectList[0]->SetId(555);
  EXPECT_EQ(GetLevelObjectById(555), LevelObjectList[0]);
  ClearLevelLookups();
  EXPECT_EQ(GetLevelObjectById(100), LevelObjectList[1]);
}

int g_prepared = 0;

TEST_F(LevelObjectFactoryTest, PrepareStepsRunBeforeTheRecords) {
  Load({{25, ""}});
  g_prepared = 0;
  // The added one keeps 0 free to mean that the step never ran. One slot for the one record gives
  // 2; with the two stale entries still there it would give 3.
  LevelObjectFactory::RegisterPrepareStep([] { g_prepared = static_cast<int>(LevelObjectList.size()) + 1; });
  // A stale list from an earlier level is emptied and sized to the record count first.
  LevelObjectList.push_back(nullptr);
  LevelObjectList.push_back(nullptr);
  EXPECT_EQ(LevelObjectFactory::Run(m_file, m_context), 1);
  EXPECT_EQ(g_prepared, 2);
  // TearDown doesn't clear these steps, and one left behind would run in later tests.
  LevelObjectFactory::ClearPrepareSteps();
}

int g_linkOrder[3];
int g_linkCount = 0;

TEST(LevelDefinitionLinks, RunInTheirFixedOrder) {
  g_linkCount = 0;
  // Each step notes the place it should run in, and they are registered in the order 3, 1, 2, so
  // registration order would fail the checks.
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kPropDef, [] { g_linkOrder[g_linkCount++] = 3; });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kWeaponDef, [] { g_linkOrder[g_linkCount++] = 1; });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kBoxVolume, [] { g_linkOrder[g_linkCount++] = 2; });
  LinkLevelDefinitions();
  // A null step replaces the registered one. If the lambdas stayed, another run would write past
  // the three slots of g_linkOrder, since g_linkCount already stands at 3.
  for (LevelLinkStep step : {LevelLinkStep::kPropDef, LevelLinkStep::kWeaponDef, LevelLinkStep::kBoxVolume})
    LevelObjectFactory::RegisterLinkStep(step, nullptr);
  ASSERT_EQ(g_linkCount, 3);
  EXPECT_EQ(g_linkOrder[0], 1);
  EXPECT_EQ(g_linkOrder[1], 2);
  EXPECT_EQ(g_linkOrder[2], 3);
}

}  // namespace
