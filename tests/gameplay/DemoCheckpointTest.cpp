// Demo level 1 through its checkpoint file: the crate on the patrol path, the crate bound on top
// of it and the bobbing crate are written into "savegame" with every other object, and a restore
// puts the path crate back where the checkpoint found it.
#include <gtest/gtest.h>

#include "game/application/LevelLists.h"
#include "game/application/SaveFiles.h"
#include "game/level/LevelProp.h"
#include "game/level/PlacementBlock.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

TEST_F(GameplayTest, DemoLevelOnePropsComeBackFromTheCheckpoint) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  LoadAndPlay(1);
  LevelObject* rider = GetLevelObjectById(32);
  LevelObject* passenger = GetLevelObjectById(33);
  ASSERT_TRUE(rider && passenger);
  const PlacementBlock* path = static_cast<LevelProp*>(rider)->GetPlacement();
  for (int i = 0; i < 10; ++i) Step();
  SaveCheckpoint();  // the profile part fails without a hero; the checkpoint file is written
  ASSERT_TRUE(SaveGameExists());
  const Vector3 saved = path->m_position;
  const int32_t control = path->m_controlIndex;
  for (int i = 0; i < 30; ++i) Step();
  ASSERT_GT((path->m_position - saved).Length(), 1.0f);

  ASSERT_TRUE(RestoreCheckpoint());
  EXPECT_NEAR(path->m_position.x, saved.x, 1e-4f);
  EXPECT_NEAR(path->m_position.y, saved.y, 1e-4f);
  EXPECT_EQ(path->m_controlIndex, control);
  EXPECT_EQ(static_cast<LevelProp*>(passenger)->GetPlacement()->m_attachType, PlacementBlock::kBoundToObject);
}

}  // namespace
}  // namespace gameplay_test
