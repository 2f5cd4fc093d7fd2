// Object groups: built from the group table with empty members, resolved once every object
// exists, the current visibility group, the dead test over NPCs, and showing and drawing members.
#include <gtest/gtest.h>

#include "game/application/LevelLists.h"
#include "game/characters/Character.h"
#include "game/level/LevelLight.h"
#include "game/level/LightMgr.h"
#include "game/level/ModelObject.h"
#include "game/level/ObjectGroups.h"
#include "tests/environment/EnvironmentFixture.h"

namespace environment_test {
namespace {

// The source text gives a level with one light record and three groups; the fixture adds three
// characters and two models by hand, with ids that match the group members. Each test begins with
// the groups loaded but unresolved, and calls ResolveMembers itself when it needs object pointers.
// Groups are addressed by their position in the source: 0 is the first Crowd, 1 is Props and 2 is
// the second Crowd, which stays a group of its own although its name repeats.
const char* kGroupSource = R"(
struct 1000 PlacementData
  vec3 Position
end
class 54 LevelLight
  block Position PlacementData
end
object 30 LevelLight "Lamp"
end
group Crowd 10 11 12
group Props 20 21 30 99
group Crowd 10
)";

class ObjectGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_npcNode.m_classId = 88;
    // One node serves all three characters: its id is rewritten before each Load, giving 10, 11
    // and 12, the members of group 0.
    for (int i = 0; i < 3; ++i) {
      m_npcNode.m_id = 10 + i;
      m_npcs[i] = new Character();
      m_npcs[i]->Load(&m_npcNode);
      LevelObjectList.push_back(m_npcs[i]);
    }
    for (int i = 0; i < 2; ++i) {
      m_props[i] = new ModelObject();
      m_props[i]->SetId(20 + i);
      LevelObjectList.push_back(m_props[i]);
    }
    m_lamp = new LevelLight();
    m_lamp->Load(m_level.Record(30));
    m_lamp->Start();
    LevelObjectList.push_back(m_lamp);
    ObjectGroups::Load(m_level.File());
  }
  // The groups hold plain pointers to the level objects, so they are destroyed before the objects
  // are.
  void TearDown() override {
    ObjectGroups::Destroy();
    DeleteLevelObjects();
    LightMgr::Destroy();
  }
  ObjectGroup* Group(int32_t index) { return ObjectGroups::Get()->GetGroup(index); }

  SourceLevel m_level{kGroupSource};
  LevelNode m_npcNode;
  Character* m_npcs[3] = {};
  ModelObject* m_props[2] = {};
  LevelLight* m_lamp = nullptr;
};

TEST_F(ObjectGroupsTest, MembersStayNullUntilResolvedAndMissingIdsStayNull) {
  ASSERT_EQ(ObjectGroups::GetCount(), 3);
  EXPECT_EQ(ObjectGroups::Get()->Find(InternedString("props")), 1);
  ASSERT_EQ(Group(1)->GetMembers().size(), 4u);
  // The four slots exist from loading on, the one for id 99 included; only the pointers are
  // missing.
  for (LevelObject* member : Group(1)->GetMembers()) EXPECT_EQ(member, nullptr);
  ObjectGroups::ResolveMembers();
  const std::vector<LevelObject*>& members = Group(1)->GetMembers();
  EXPECT_EQ(members[0], m_props[0]);
  EXPECT_EQ(members[2], m_lamp);
  EXPECT_EQ(members[3], nullptr) << "id 99 names no object";
  // With three groups, index 7 is past the end and gives null.
  EXPECT_EQ(Group(7), nullptr);
}

TEST_F(ObjectGroupsTest, CurrentGroupIsTheLastPositionAndResolvingClearsIt) {
  ObjectGroups* groups = ObjectGroups::Get();
  EXPECT_EQ(groups->GetCurrent(), -1);
  groups->SetCurrent(Group(2));
  EXPECT_EQ(groups->GetCurrent(), 2);
  ObjectGroup stranger(nullptr);
  groups->SetCurrent(&stranger);
  EXPECT_EQ(groups->GetCurrent(), 2) << "a group not in the array keeps the index";
  ObjectGroups::ResolveMembers();
  EXPECT_EQ(groups->GetCurrent(), -1);
}

TEST_F(ObjectGroupsTest, AllNpcsDeadOnlyWhenNoMemberNpcLives) {
  ObjectGroups::ResolveMembers();
  EXPECT_FALSE(Group(0)->AreAllNpcsDead());
  m_npcs[0]->m_dead = true;
  m_npcs[1]->m_dead = true;
  EXPECT_FALSE(Group(0)->AreAllNpcsDead()) << "one of three still alive";
  m_npcs[2]->m_dead = true;
  EXPECT_TRUE(Group(0)->AreAllNpcsDead());
  // Props holds two models, a lamp and an empty slot, so no living NPC is found and the answer is
  // true.
  EXPECT_TRUE(Group(1)->AreAllNpcsDead()) << "a group without NPCs";
}

TEST_F(ObjectGroupsTest, ShowingAndDrawingReachModelsAndLights) {
  ObjectGroups::ResolveMembers();
  Group(1)->SetVisible(false);
  EXPECT_FALSE(m_props[0]->GetModelInstance().IsVisible());
  EXPECT_FALSE(m_props[1]->GetModelInstance().IsVisible());
  EXPECT_FALSE(m_lamp->GetLight()->IsOn()) << "a hidden light stops shining";
  Group(0)->SetVisible(true);  // NPCs without a model are skipped
  Group(1)->SetVisible(true);
  EXPECT_TRUE(m_props[0]->GetModelInstance().IsVisible());
  EXPECT_TRUE(m_lamp->GetLight()->IsOn());

  // Drawing is switched off on the model directly, so the check below passes only if EnableDrawing
  // reaches the group's members.
  m_props[0]->GetModelInstance().SetDrawEnabled(false);
  Group(1)->EnableDrawing();
  EXPECT_TRUE(m_props[0]->GetModelInstance().IsDrawEnabled());
}

}  // namespace
}  // namespace environment_test
