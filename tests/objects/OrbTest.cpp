// Orbs as model objects: a collectable definition carries its model block, a pool orb shows that
// model where it is put, and an orb's checkpoint state is its state word before the model
// object's record.
#include "game/level/Orb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Stream.h"
#include "game/application/ObjectTable.h"
#include "game/level/CollectableDef.h"
#include "scene/AnimatedModel.h"
#include "tests/objects/ModelFixture.h"

namespace {

using objects_test::kShortMove;
using objects_test::kWalker;

const char* kLevel = R"(
struct 1002 ModelData
  int Model
  int Animation
  float LOD_Factor
  bool Loop
end
class 192 CollectableDef
  block Model ModelData
  int CollectableType
  int Stat
  int Value
  int StatUpgrade
  int Sign
end
object 7 CollectableDef "Health"
  Model {
    Model 1
    Animation 1
    LOD_Factor 2
    Loop true
  }
  CollectableType 0
  Stat 0
  Value 25
  StatUpgrade 1
  Sign 4
end
)";

class OrbTest : public objects_test::ModelObjectFixture {
 protected:
  void TearDown() override {
    ObjectTable<CollectableDef>::DestroyInstance();
    ModelObjectFixture::TearDown();
  }
};

}  // namespace

TEST_F(OrbTest, ADefinitionsModelShowsOnItsOrbsAndTheStateRoundTrips) {
  LevelDataFile file;
  LoadLevel(kLevel, file);
  const CollectableDef* def = ObjectTable<CollectableDef>::Get()->Find(7);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->m_modelId, kWalker);
  EXPECT_EQ(def->m_animationId, kShortMove);
  EXPECT_EQ(def->m_lodFactor, 2.0f);
  EXPECT_TRUE(def->m_loop);
  EXPECT_EQ(def->m_value, 25);
  EXPECT_EQ(def->m_statUpgrade, 0);  // upgrade and sign keys belong to other types
  EXPECT_EQ(def->m_sign, -1);
  // Without "Emitter" no particle emitter follows the orb: object 0 is a real id.
  EXPECT_EQ(def->m_emitter, -1);

  Orb orb;
  const float at[3] = {1, 2, 3};
  ASSERT_TRUE(orb.Setup(7, at));
  ASSERT_NE(orb.GetModelInstance().GetModel(), nullptr);
  EXPECT_EQ(orb.GetModelInstance().GetAnimationId(), kShortMove);
  EXPECT_TRUE(orb.GetModelInstance().GetModel()->IsVisible());
  float p[3];
  orb.GetPosition(p);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[2], 3.0f);

  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(orb.SaveState(out));
  std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Tell());
  int32_t state = 0;
  std::memcpy(&state, bytes.data(), 4);
  EXPECT_EQ(state, Orb::kIdle);
  EXPECT_EQ(bytes[4], 1);  // enabled

  Orb restored;
  const float elsewhere[3] = {9, 9, 9};
  ASSERT_TRUE(restored.Setup(7, elsewhere));
  restored.Remove();
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  ASSERT_TRUE(restored.LoadState(in));
  EXPECT_TRUE(restored.IsEnabled());
  restored.GetPosition(p);
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[1], 2.0f);

  // An unknown state word is skipped; the rest still applies.
  state = 12;
  std::memcpy(bytes.data(), &state, 4);
  Orb guarded;
  ASSERT_TRUE(guarded.Setup(7, elsewhere));
  MemoryStream bad;
  bad.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  ASSERT_TRUE(guarded.LoadState(bad));
  EXPECT_EQ(guarded.GetState(), Orb::kIdle);
  EXPECT_TRUE(guarded.IsEnabled());
}
