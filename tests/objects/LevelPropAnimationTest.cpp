// A prop as the target of its property animation: "Position/Position" moves it, unknown tracks
// are refused once, "animEnabled" false keeps it still.
#include "game/level/LevelProp.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

// Bob leaves out animEnabled, and the first test expects him to move all the same. His keys repeat
// the placed x and y, so only z changes, from 0 to 1.5 over 2000 ms.
const char* kSource = R"(
struct 1000 PlacementData
  vec3 Position
end
class 61 LevelProp
  block Position PlacementData
  table Animation
  bool animEnabled
end
object 1 LevelProp "Bob"
  Position { id 0
    Position -3 6 0
  }
  Animation table 2000 2 {
    track "Position/Position" vec3
    track "Colour/Glow" float
    key 0
      value 0 0 -3 6 0
      value 1 0 1
    key 2000
      value 0 0 -3 6 1.5
      value 1 0 2
  }
end
object 2 LevelProp "Still"
  Position { id 0
    Position 1 1 0
  }
  Animation table 1000 1 {
    track "Position/Position" vec3
    key 0
      value 0 0 1 1 0
    key 1000
      value 0 0 1 1 5
  }
  animEnabled false
end
)";

class LevelPropAnimation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes, error;
    // A fatal failure here makes gtest skip the test body, so no test reads objects from a level
    // that was not built.
    ASSERT_TRUE(bake::BuildLevelFromSource(kSource, bytes, error)) << error;
    ASSERT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  LevelDataFile m_file;
};

}  // namespace

TEST_F(LevelPropAnimation, PositionTrackMovesThePropBackAndForth) {
  LevelProp prop;
  prop.Load(m_file.GetObjectNode(0));
  prop.Start();
  PropertyAnimation& anim = prop.GetPropertyAnimation();
  ASSERT_EQ(anim.GetTrackCount(), 2);
  EXPECT_EQ(anim.m_loopMode, 2);
  // 25 steps of 40 ms make 1000 ms, half way between the keys, so z is half of 1.5.
  for (int i = 0; i < 25; ++i) prop.Update(40);
  EXPECT_NEAR(prop.GetPlacement()->m_position.z, 0.75f, 1e-4f);
  EXPECT_FLOAT_EQ(prop.GetPlacement()->m_position.x, -3.0f);
  EXPECT_FALSE(anim.FindTrack("Colour/Glow")->enabled);  // refused once, never again
  EXPECT_TRUE(anim.FindTrack("Position/Position")->enabled);
  // 2000 ms more: 1000 to reach the last key and 1000 back. z is 0.75 again, so only the direction
  // and the ended flag show that the animation turned round.
  for (int i = 0; i < 50; ++i) prop.Update(40);  // to the end and half way back
  EXPECT_EQ(anim.m_direction, -1);
  EXPECT_NEAR(prop.GetPlacement()->m_position.z, 0.75f, 1e-4f);
  EXPECT_TRUE(prop.m_animationEnded);
}

TEST_F(LevelPropAnimation, DisabledAnimationKeepsThePropStill) {
  LevelProp prop;
  prop.Load(m_file.GetObjectNode(1));
  prop.Start();
  EXPECT_FALSE(prop.GetPropertyAnimation().m_playing);
  // 400 ms of a playing track would have moved z to 2, so an unchanged 0 shows that nothing was
  // applied.
  for (int i = 0; i < 10; ++i) prop.Update(40);
  EXPECT_FLOAT_EQ(prop.GetPlacement()->m_position.z, 0.0f);
  EXPECT_EQ(prop.GetPropertyAnimation().m_time, 0);
}
