// Weapon display models: hidden at start, found by weapon set (the first created wins), moved by
// their own animation, and the visibility-cell refresh once the squared moves add up to 225.
#include <gtest/gtest.h>

#include "game/application/LevelLists.h"
#include "game/level/PropertyAnimation.h"
#include "game/level/WeaponDisplayObject.h"
#include "tests/objects/ModelFixture.h"

namespace {

// Loads three display objects from the text below, starts them and checks lookup, movement and
// cell refresh. SetUp fills WeaponDisplayList through LoadLevel, and the tests reach the objects
// by weapon set or by their place in that list. Movement comes in two ways: Update plays an
// object's own animation, while SetProperty followed by ApplyChanges sets a position by hand. Both
// are checked through the model's position and its stale cell mask, with the running sum read back
// in the second test.
const char* kLevel = R"(
struct 1000 PlacementData
  vec3 Position
end
struct 1002 ModelData
  int Model
end
class 240 WeaponDisplayObject
  block Position PlacementData
  block Model ModelData
  int WeaponSetId
  table Animation
  bool animEnabled
end
object 50 WeaponDisplayObject "Sword"
  Position {
    Position 0 0 0
  }
  Model {
    Model 2
  }
  WeaponSetId 1
  Animation table 10000 1 {
    track "position/position" vec3
    key 0
      value 0 0 0 0 0
    key 10000
      value 0 0 250 0 0
  }
end
object 51 WeaponDisplayObject "SwordAgain"
  Position {
    Position 3 4 0
  }
  Model {
    Model 2
  }
  WeaponSetId 1
  animEnabled false
  Animation table 1000 1 {
    track "Position/Position" vec3
    key 0
      value 0 0 3 4 0
    key 1000
      value 0 0 9 9 9
  }
end
object 52 WeaponDisplayObject "Axe"
  Position {
    Position 7 0 0
  }
  Model {
    Model 2
  }
  WeaponSetId 2
end
)";

class WeaponDisplayTest : public objects_test::ModelObjectFixture {
 protected:
  void SetUp() override {
    ModelObjectFixture::SetUp();
    LoadLevel(kLevel, m_file);
    // The list may hold null slots, so each entry is tested before Start is called on it.
    for (LevelObject* object : WeaponDisplayList) {
      if (object) object->Start();
    }
  }

  LevelDataFile m_file;
};

TEST_F(WeaponDisplayTest, TheScreenFindsTheFirstOfASetAndItsAnimationMovesIt) {
  ASSERT_EQ(WeaponDisplayList.size(), 3u);
  WeaponDisplayObject* sword = FindWeaponDisplayObject(1);
  ASSERT_NE(sword, nullptr);
  // Objects 50 and 51 both carry set 1; the lookup has to stop at 50, the one declared first.
  EXPECT_EQ(sword->GetId(), 50);
  EXPECT_EQ(FindWeaponDisplayObject(2)->GetId(), 52);
  EXPECT_EQ(FindWeaponDisplayObject(3), nullptr);
  for (LevelObject* object : WeaponDisplayList) {
    EXPECT_FALSE(static_cast<WeaponDisplayObject*>(object)->GetModelInstance().IsVisible());
  }
  // Without an animation the model stands at its placement.
  EXPECT_EQ(FindWeaponDisplayObject(2)->GetModelInstance().GetPosition().x, 7.0f);

  // 25 units a second: one unit a 40 ms step; the 225th squared unit asks for a new cell mask.
  ModelInstance& model = sword->GetModelInstance();
  sword->SetVisible(true);
  int refreshes = 0, at = 0;
  // The track covers 250 units in 10000 ms. 225 steps of 40 ms end at 9000 ms, before the last
  // key, so the end of the track plays no part.
  for (int step = 1; step <= 225; ++step) {
    sword->Update(40);
    ASSERT_NEAR(model.GetPosition().x, static_cast<float>(step), 1e-2f);
    // Every step adds 1 x 1, so the sum after step n is n and reaches 225 at step 225. Comparing
    // the squared distance from the start instead would refresh at step 15.
    if (model.IsCellMaskStale()) {
      ++refreshes;
      at = step;
    }
  }
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(at, 225);

  // A still animation leaves its model where the placement put it.
  WeaponDisplayObject* still = static_cast<WeaponDisplayObject*>(WeaponDisplayList[1]);
  ASSERT_NE(still, nullptr);
  for (int step = 0; step < 10; ++step) still->Update(40);
  EXPECT_EQ(still->GetModelInstance().GetPosition().x, 3.0f);
  // The key at time 0 equals the placement, so position alone could hide a started animation. The
  // time must stay 0 too; 400 ms of play would have brought x to about 5.4.
  EXPECT_EQ(still->GetAnimation()->m_time, 0);
}

// From (7, 0, 0) to (7, 15, 0) is 15 x 15 = 225, enough in a single move, and the sum starts again
// at 0. The next move of one unit leaves the sum at 1 and the mask no longer stale.
TEST_F(WeaponDisplayTest, AMoveOfFifteenUnitsRefreshesTheCellMaskAtOnce) {
  WeaponDisplayObject* axe = FindWeaponDisplayObject(2);
  ASSERT_NE(axe, nullptr);
  PropertyAnimationTrack track;
  track.name = "Position/Position";
  track.type = 64;
  axe->ClearChanges();
  const float far[3] = {7.0f, 15.0f, 0.0f};
  ASSERT_TRUE(axe->SetProperty(track, far));
  axe->ApplyChanges();
  EXPECT_TRUE(axe->GetModelInstance().IsCellMaskStale());
  EXPECT_EQ(axe->GetAccumulatedMovement(), 0.0f);
  axe->ClearChanges();
  const float near[3] = {7.0f, 16.0f, 0.0f};
  ASSERT_TRUE(axe->SetProperty(track, near));
  axe->ApplyChanges();
  EXPECT_FALSE(axe->GetModelInstance().IsCellMaskStale());
  EXPECT_FLOAT_EQ(axe->GetAccumulatedMovement(), 1.0f);
  PropertyAnimationTrack other;
  other.name = "Colour/Glow";
  // A track name the object doesn't know is refused with false.
  EXPECT_FALSE(axe->SetProperty(other, near));
}

}  // namespace
