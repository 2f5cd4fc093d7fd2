// Visibility cells: the cells the hero's body collider overlaps make the visible mask (his
// mount's body while he rides), boxes and models get the bits of the cells that hold them,
// disabled cells show everything, and cells past the 32nd own no bit.
#include "game/level/SpatialCell.h"

#include <gtest/gtest.h>

#include <string>

#include "game/collision/collision/BoxCollider.h"
#include "game/collision/movement/MovementController.h"
#include "game/level/LevelProp.h"
#include "game/level/SpatialCellMgr.h"
#include "world/WorldFixture.h"

namespace {

using world_test::WorldFixture;

// Checks which cells count as visible for a hero and which cells a box or model belongs to, both
// as bit masks in which cell n owns bit n. WalkTo places the hero and his body collider and then
// steps the world, and that step works out the visible mask. Box queries answer at once and need
// no step. The level text is put together from these class definitions and small generated
// records, so a cell's place and size can be read off each test.
const char* kClasses = R"(
struct 1000 PlacementData
  vec3 Position
end
struct 1002 ModelData
  int Model
end
struct 1004 BoxData
  vec3 Size
end
class 97 SpatialCell
  block Position PlacementData
  block Box BoxData
end
class 61 LevelProp
  block Position PlacementData
  block Model ModelData
  bool CanBeDestructed
end
)";

// Writes the record of a cubic cell centred on the x axis: Cell(2, 20, 10) spans x from 15 to 25
// and y and z from -5 to 5.
std::string Cell(int id, float x, float size) {
  return "object " + std::to_string(id) + " SpatialCell\n  Position { id 0\n    Position " + std::to_string(x) +
         " 0 0\n  }\n  Box { id 0\n    Size " + std::to_string(size) + " " + std::to_string(size) + " " +
         std::to_string(size) + "\n  }\nend\n";
}

// The cells get the indices 0, 1 and 2 in this order, so their bits are 1, 2 and 4. The third has
// size zero and serves as the cell without a box.
const std::string kLevel = std::string(kClasses) + Cell(1, 0, 10) + Cell(2, 20, 10) + Cell(3, 40, 0) +
                           "object 4 LevelProp \"Crate\"\n  Position { id 0\n    Position 0 0 0\n  }\n"
                           "  Model { id 0\n    Model 2\n  }\n  CanBeDestructed false\nend\n";

// A body 1 x 1 x 2 centred where the walker stands.
void PlaceBody(Character& walker, const Vector3& at) {
  BoxCollider* body = walker.GetMovementController().GetBodyCollider();
  // A failed assertion here leaves only this helper; the calling test carries on and records the
  // failure.
  ASSERT_NE(body, nullptr);
  body->SetPosition(at);
  body->CommitUpdate();
}

class Cells : public WorldFixture {
 protected:
  // Gives the hero a movement controller after loading, since PlaceBody needs its body collider.
  // The probe height is added to the 2 so that the body itself comes out 2 high. This also happens
  // without a hero in the world, which lets WalkTo work there too.
  void Load(const char* source, bool withHero = true) {
    WorldFixture::Load(source, withHero);
    m_hero.GetMovementController().Init(&m_hero, Vector3(1, 1, 2 + m_hero.m_probeHeight), nullptr);
  }
  // The position and the body are both set before the step, so the mask worked out in it sees the
  // new place.
  void WalkTo(float x, float y, float z) {
    m_hero.m_at = Vector3(x, y, z);
    PlaceBody(m_hero, m_hero.m_at);
    Step();
  }
  SpatialCell* CellAt(size_t i) { return SpatialCellMgr::Get()->GetCells().at(i); }
  static uint32_t BoxMask(float x, float half) {
    // The order is the three minimums, then the three maximums: BoxMask(20, 1) passes 19, -1, -1,
    // 21, 1, 1.
    const float box[6] = {x - half, -half, -half, x + half, half, half};
    return SpatialCellMgr::GetOverlapMask(box);
  }
};

TEST_F(Cells, TheHerosCellsMakeTheVisibleMask) {
  Load(kLevel.c_str());
  ASSERT_EQ(SpatialCellMgr::Get()->GetCells().size(), 3u);
  EXPECT_EQ(CellAt(1)->GetCellIndex(), 1);
  // No step has run yet, so the hero has not been looked for in any cell.
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 0u);
  WalkTo(1, 1, 0);
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 1u);
  WalkTo(21, 0, 0);
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 2u);
  WalkTo(100, 0, 0);
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 0u);
}

TEST_F(Cells, TheBodyColliderDecidesAndTheMountsWhileRiding) {
  Load(kLevel.c_str());
  // The first cell ends at x = 5: a body half a unit wide reaches in from 5.3, not from 5.6.
  WalkTo(5.3f, 0, 0);
  // The hero's own position is outside the cell in both cases; only the body's reach differs, to
  // 5.3 - 0.5 = 4.8 here and to 5.6 - 0.5 = 5.1 next.
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 1u);
  WalkTo(5.6f, 0, 0);
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 0u);

  // Riding, the mount's body counts and the hero's own does not.
  world_test::WalkingHero mount;
  mount.GetMovementController().Init(&mount, Vector3(1, 1, 2 + mount.m_probeHeight), nullptr);
  PlaceBody(mount, Vector3(20, 0, 0));
  m_hero.SetMount(&mount);
  // The hero's body now stands in the first cell and the mount's in the second, so the mask shows
  // which of the two is used.
  WalkTo(0, 0, 0);
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 2u);
  m_hero.SetMount(nullptr);
  // Getting off does not touch the mask by itself; the step works it out again from the hero's
  // body.
  Step();
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 1u);
}

TEST_F(Cells, BoxesAndModelsTakeTheBitsOfTheCellsThatHoldThem) {
  Load(kLevel.c_str());
  EXPECT_EQ(BoxMask(0, 1), 1u);
  EXPECT_EQ(BoxMask(20, 1), 2u);
  // The box spans x from 9 to 11, while the first cell ends at 5 and the second begins at 15.
  EXPECT_EQ(BoxMask(10, 1), 0u) << "across the border of both";
  // This box lies well inside the first cell, so it is its small extent and not its place that
  // leaves it without a bit.
  EXPECT_EQ(BoxMask(0, 0.1f), 0u) << "a half extent of 0.1 belongs to no cell";
  EXPECT_EQ(BoxMask(40, 1), 0u) << "a cell of size zero holds nothing";
  EXPECT_EQ(SpatialCellMgr::GetOverlapMask(nullptr), 0u);

  // The prop's model (bounds -1 to 1) lies in the first cell: drawn only while the hero is there.
  auto* crate = static_cast<LevelProp*>(GetLevelObjectById(4));
  ASSERT_NE(crate->GetModelInstance().GetModel(), nullptr);
  crate->GetModelInstance().UpdateCellMask();
  EXPECT_EQ(crate->GetModelInstance().GetCellMask(), 1u);
  EXPECT_EQ(SpatialCellMgr::GetModelOverlapMask(nullptr), 0u);
}

TEST_F(Cells, ADisabledCellShowsEverythingInItUntilTheHeroIsFoundAgain) {
  Load(kLevel.c_str());
  CellAt(1)->SetEnabled(false);
  // The bit appears without a step: disabling a cell acts on the mask directly, wherever the hero
  // is.
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 2u);
  CellAt(2)->SetEnabled(false);
  // The bits add up: 2 for the second cell and 4 for the third.
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 6u) << "even a cell without a box";
  CellAt(1)->SetEnabled(true);
  CellAt(2)->SetEnabled(true);
  // Enabling takes the forced bits away at once; only the next step can set them again, from the
  // hero's place.
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 0u);
  WalkTo(20, 0, 0);
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 2u);
}

TEST_F(Cells, CellsPastTheThirtySecondOwnNoBit) {
  std::string level = kClasses;
  // The cells are 100 apart and 10 wide, so no box or body here can touch two of them. Cell i
  // stands at x = 100 x i.
  for (int i = 0; i < 33; ++i) level += Cell(100 + i, 100.0f * static_cast<float>(i), 10);
  Load(level.c_str());
  ASSERT_EQ(SpatialCellMgr::Get()->GetCells().size(), 33u);
  EXPECT_EQ(CellAt(32)->GetCellIndex(), 32);
  // Index 31 is the last that fits into the 32-bit mask; the unsigned 1u keeps the shift into the
  // top bit well defined.
  EXPECT_EQ(BoxMask(3100, 1), 1u << 31);
  // Index 32 would need a shift by the full width of the mask, which C++ leaves undefined, so such
  // a cell has to be left out.
  EXPECT_EQ(BoxMask(3200, 1), 0u);
  WalkTo(3200, 0, 0);
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 0u);
  // Disabling is the other way to a visible bit, and it has to respect the same limit.
  CellAt(32)->SetEnabled(false);
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 0u);
}

TEST_F(Cells, ADeletedCellLeavesTheManager) {
  Load(kLevel.c_str());
  DeleteLevelObjects();
  EXPECT_TRUE(SpatialCellMgr::Get()->GetCells().empty());
  // With no cells left, the same query that gave 1 for a loaded level must answer 0 and not reach
  // for a deleted cell.
  EXPECT_EQ(BoxMask(0, 1), 0u);
}

TEST_F(Cells, WithoutAHeroNoCellHoldsAnything) {
  Load(kLevel.c_str(), false);
  // The body is placed in the middle of the first cell all the same, so the empty mask comes from
  // the missing hero and not from a missing overlap.
  WalkTo(0, 0, 0);
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask(), 0u);
}

}  // namespace
