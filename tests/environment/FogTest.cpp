// Fog descriptions read from their records, the fog manager's weights and blend for one and two
// volumes, the distance cutoff it sets, and fog volumes switching their fog.
#include <gtest/gtest.h>

#include <cmath>

#include "game/application/GameApp.h"
#include "game/level/FogMgr.h"
#include "game/level/FogVolume.h"
#include "game/level/PlacementBlock.h"
#include "scene/Scene.h"
#include "tests/environment/EnvironmentFixture.h"

namespace environment_test {
namespace {

// Checks fog from record to blend: blocks are loaded from a level source, then hand-filled blocks
// go to the fog manager, and last a fog volume feeds the manager itself. The manager holds
// pointers to the blocks and writes each weight back into them in Update, so tests read m_weight
// on their own blocks afterwards. Update blends once a default block is set. The manager is shared
// by the whole process, so tests that create it destroy it at the end, or its blocks would reach
// the next test.
TEST(FogParamsTest, FogTypeChoosesDistancesOrDensityAndRadiiAreSquared) {
  SourceLevel level(std::string(kFogStruct) + R"(
class 34 FogVolume
  block Position PlacementData
  block FogParams FogParams
end
object 1 FogVolume "Linear"
  FogParams { id 0
    Color 0x80102030
    FogType 0
    Density 0.5
    "Near Distance" 5
    "Far Distance" 50
    "Cutoff Distance" 300
    "Inner Radius" 2
    "Outer Radius" 6
  }
end
object 2 FogVolume "Dense"
  FogParams { id 0
    FogType 2
    Density 0.25
    "Near Distance" 5
    "Far Distance" 50
  }
end
)");
  static const InternedString kFog("FogParams");
  FogParams linear, dense;
  level.Record(1)->LoadBlock(kFog, linear);
  level.Record(2)->LoadBlock(kFog, dense);
  EXPECT_EQ(linear.m_colour, 0x80102030u);
  EXPECT_FLOAT_EQ(linear.m_nearDistance, 5.0f);
  EXPECT_FLOAT_EQ(linear.m_farDistance, 50.0f);
  // The record does hold Density 0.5, so 0 here shows the key was skipped and not merely absent.
  EXPECT_FLOAT_EQ(linear.m_density, 0.0f) << "a FogType 0 block never reads its density";
  EXPECT_FLOAT_EQ(linear.m_cutoffDistance, 300.0f);
  // The record gives radii 2 and 6 and the block holds 2 * 2 = 4 and 6 * 6 = 36, ready to compare
  // with a squared camera distance.
  EXPECT_FLOAT_EQ(linear.m_innerRadiusSq, 4.0f);
  EXPECT_FLOAT_EQ(linear.m_outerRadiusSq, 36.0f);
  // Loading leaves the block disabled; its owner enables it, as a fog volume does in Start.
  EXPECT_FALSE(linear.m_enabled);
  EXPECT_FLOAT_EQ(dense.m_density, 0.25f);
  // The mirror case: the record holds 5 and 50, but type 2 takes the density and leaves both
  // distances at 0.
  EXPECT_FLOAT_EQ(dense.m_nearDistance, 0.0f);
  EXPECT_FLOAT_EQ(dense.m_farDistance, 0.0f);
}

// Gives each test a fresh manager and blocks of its own. The blocks are members, so they are still
// alive when TearDown destroys the manager that points at them.
class FogMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_mgr = FogMgr::Get();
    ASSERT_NE(m_mgr, nullptr);
    // Only described here, not handed to the manager, so that a test can also run without a
    // default.
    Describe(m_default, 0xFF0000FFu, 10.0f, 100.0f, 0.0f);
  }
  void TearDown() override { FogMgr::Destroy(); }

  static void Describe(FogParams& block, uint32_t colour, float nearDistance, float farDistance, float density) {
    block.m_enabled = true;
    block.m_colour = colour;
    block.m_nearDistance = nearDistance;
    block.m_farDistance = farDistance;
    block.m_density = density;
  }
  // Squares the radii just as loading does, so that hand-filled blocks are weighted like loaded
  // ones.
  static void Place(FogParams& block, float x, float inner, float outer) {
    block.m_position = Vector3(x, 0.0f, 0.0f);
    block.m_innerRadiusSq = inner * inner;
    block.m_outerRadiusSq = outer * outer;
  }
  // The result refers to the manager's last blend, so read it before the next update.
  const FogBlend& UpdateAt(float x) {
    const float camera[3] = {x, 0.0f, 0.0f};
    EXPECT_TRUE(m_mgr->Update(camera));
    return m_mgr->GetLastBlend();
  }

  FogMgr* m_mgr = nullptr;
  FogParams m_default, m_a, m_b;
};

TEST_F(FogMgrTest, WithoutDefaultBlockTheBlendIsSkipped) {
  Describe(m_a, 0xFFFFFFFFu, 1.0f, 2.0f, 0.0f);
  Place(m_a, 0.0f, 1.0f, 5.0f);
  m_mgr->Register(&m_a);
  const float camera[3] = {0.0f, 0.0f, 0.0f};
  // The camera stands at the volume's centre, where the weight would be 1, yet without a default
  // Update returns false and leaves it at 0.
  EXPECT_FALSE(m_mgr->Update(camera));
  EXPECT_FLOAT_EQ(m_a.m_weight, 0.0f);
}

TEST_F(FogMgrTest, OneVolumeWeightsByTheSquaredDistance) {
  Describe(m_a, 0xFFFF0000u, 2.0f, 20.0f, 0.0f);
  Place(m_a, 0.0f, 2.0f, 4.0f);  // inner2 4, outer2 16
  m_mgr->SetDefault(&m_default);
  m_mgr->Register(&m_a);

  const FogBlend& centre = UpdateAt(0.0f);
  EXPECT_FLOAT_EQ(m_a.m_weight, 1.0f);
  EXPECT_FLOAT_EQ(m_default.m_weight, 0.0f);
  EXPECT_EQ(centre.colour, 0xFFFF0000u) << "exactly the volume's values";
  EXPECT_FLOAT_EQ(centre.nearDistance, 2.0f);
  EXPECT_FLOAT_EQ(centre.farDistance, 20.0f);

  // Halfway in squared distance between the radii: d2 = 10.
  const FogBlend& half = UpdateAt(std::sqrt(10.0f));
  // The weight is (16 - 10) / (16 - 4) = 0.5 and the default takes the rest. Near becomes 0.5 * 2
  // + 0.5 * 10 = 6, far 0.5 * 20 + 0.5 * 100 = 60.
  EXPECT_NEAR(m_a.m_weight, 0.5f, 1e-5f);
  EXPECT_NEAR(m_default.m_weight, 0.5f, 1e-5f);
  EXPECT_NEAR(half.nearDistance, 6.0f, 1e-4f);
  EXPECT_NEAR(half.farDistance, 60.0f, 1e-3f);
  // Each channel's share is truncated: alpha 127 + 127, red 127, blue 127.
  EXPECT_EQ(half.colour, 0xFE7F007Fu);

  const FogBlend& outside = UpdateAt(5.0f);
  EXPECT_FLOAT_EQ(m_a.m_weight, 0.0f);
  EXPECT_EQ(outside.colour, 0xFF0000FFu);
}

TEST_F(FogMgrTest, TwoOverlappingVolumesShareTheBlendAndDisabledOnesDropOut) {
  Describe(m_a, 0xFF00FF00u, 0.0f, 0.0f, 0.2f);
  Describe(m_b, 0xFFFF0000u, 4.0f, 40.0f, 0.0f);
  Place(m_a, 0.0f, 3.0f, 6.0f);
  Place(m_b, 1.0f, 3.0f, 6.0f);
  m_mgr->SetDefault(&m_default);
  m_mgr->Register(&m_a);
  m_mgr->Register(&m_b);

  // The camera is 0.5 from both centres, squared 0.25 against an inner 9, so each volume has full
  // weight. Shared between two that is 0.5 each, with nothing left for the default.
  const FogBlend& both = UpdateAt(0.5f);
  EXPECT_FLOAT_EQ(m_a.m_weight, 0.5f);
  EXPECT_FLOAT_EQ(m_b.m_weight, 0.5f);
  EXPECT_FLOAT_EQ(m_default.m_weight, 0.0f);
  EXPECT_EQ(both.colour, 0xFE7F7F00u);
  // A density block and a distance block blend toward 0 in what the other leaves unset.
  EXPECT_FLOAT_EQ(both.density, 0.1f);
  EXPECT_FLOAT_EQ(both.nearDistance, 2.0f);

  // The block stays registered; its flag alone takes it out, and the other volume rises from 0.5
  // to 1.
  m_b.m_enabled = false;
  UpdateAt(0.5f);
  EXPECT_FLOAT_EQ(m_a.m_weight, 1.0f);
  EXPECT_FLOAT_EQ(m_b.m_weight, 0.0f);
}

TEST_F(FogMgrTest, AnInnerRadiusBeyondTheOuterNeverContributes) {
  Describe(m_a, 0xFFFFFFFFu, 1.0f, 2.0f, 0.0f);
  // Held as 25 and 4. Even at the centre, where the squared distance 0 is below both, the weight
  // must be 0.
  Place(m_a, 0.0f, 5.0f, 2.0f);
  m_mgr->SetDefault(&m_default);
  m_mgr->Register(&m_a);
  const FogBlend& blend = UpdateAt(0.0f);
  EXPECT_FLOAT_EQ(m_a.m_weight, 0.0f);
  EXPECT_EQ(blend.colour, 0xFF0000FFu);
}

TEST_F(FogMgrTest, CutoffDistanceStaysOnceTheCameraLeaves) {
  // The manager is not handed a scene, it reaches the app's, so both must exist before the
  // updates.
  GameApp app;
  app.SetScene(new Scene);
  Describe(m_a, 0xFFFFFFFFu, 1.0f, 2.0f, 0.0f);
  Place(m_a, 0.0f, 1.0f, 10.0f);
  m_a.m_cutoffDistance = 500.0f;
  m_mgr->SetDefault(&m_default);
  m_mgr->Register(&m_a);
  EXPECT_FLOAT_EQ(app.GetScene()->GetDistanceCutoff(), 999999.0f);
  UpdateAt(50.0f);
  EXPECT_FLOAT_EQ(app.GetScene()->GetDistanceCutoff(), 999999.0f) << "outside the outer radius";
  // Squared distance 25 lies between 1 and 100, so the weight is only partial, yet the cutoff
  // becomes the full 500 and is not blended.
  UpdateAt(5.0f);
  EXPECT_FLOAT_EQ(app.GetScene()->GetDistanceCutoff(), 500.0f);
  UpdateAt(50.0f);
  EXPECT_FLOAT_EQ(app.GetScene()->GetDistanceCutoff(), 500.0f);
}

TEST(FogVolumeTest, RegistersAtLoadTakesItsPlaceAtStartAndSwitchesItsFog) {
  SourceLevel level(std::string(kFogStruct) + R"(
class 34 FogVolume
  block Position PlacementData
  block FogParams FogParams
end
object 7 FogVolume "Haze"
  Position { id 0
    Position 3 4 5
  }
  FogParams { id 0
    Color 0xFF808080
    FogType 0
    "Inner Radius" 1
    "Outer Radius" 2
  }
end
)");
  FogVolume volume;
  volume.Load(level.Record(7));
  ASSERT_NE(FogMgr::Peek(), nullptr);
  ASSERT_EQ(FogMgr::Peek()->GetBlocks().size(), 1u);
  // The manager holds the volume's own block, not a copy, so switching the volume later needs no
  // new registration.
  EXPECT_EQ(FogMgr::Peek()->GetBlocks()[0], volume.GetParams());
  EXPECT_FALSE(volume.GetParams()->m_enabled) << "not part of the blend before Start";
  volume.Start();
  EXPECT_TRUE(volume.GetParams()->m_enabled);
  EXPECT_FALSE(volume.WantsUpdate());
  EXPECT_FLOAT_EQ(volume.GetParams()->m_position.y, 4.0f);
  volume.SetEnabled(false);
  EXPECT_FALSE(volume.GetParams()->m_enabled);
  volume.SetEnabled(true);
  EXPECT_TRUE(volume.GetParams()->m_enabled);
  // No fixture cleans up here. The volume is still alive, so it is destroyed after the manager.
  FogMgr::Destroy();
}

}  // namespace
}  // namespace environment_test
