// Emitter objects and the visibility cells: an emitter's cell mask comes from its emission box,
// and its model component moves, turns, shows and hides the template emitter, so the render
// pass's cell rule stops and restarts emission as it hides and shows models.
#include <gtest/gtest.h>

#include "game/level/ParticleEmitter.h"
#include "game/level/SpatialCellMgr.h"
#include "tests/impact/ImpactFixture.h"

namespace effects_test {
namespace {

using namespace impact_test;

std::vector<Field> CellFields(float x, float size) {
  return {Block("Position", Placement(x, 0, 0)), Block("Box", {Value("Size", kVec3, Vec3(size, size, size))})};
}

std::vector<Field> EmitterAt(float x, float size) {
  std::vector<Field> fields = EmitterFields(false, 16, 100, 1, 100, 0, 0);
  for (Field& f : fields) {
    if (f.key == "Position") f = Block("Position", Placement(x, 0, 0));
    if (f.key == "EmmiterSize") f = Value("EmmiterSize", kVec3, Vec3(size, size, size));
  }
  return fields;
}

class EmitterCells : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    SpatialCellMgr::Destroy();
    LevelBuilder level;
    level.Add(97, 1, CellFields(0, 10));
    level.Add(97, 2, CellFields(20, 10));
    level.Add(92, 5, EmitterAt(0, 2));
    level.Add(92, 6, EmitterAt(0, 0.2f));
    level.Add(92, 7, EmitterAt(10, 2));
    LoadLevel(level);
  }
  void TearDown() override {
    EffectTest::TearDown();
    SpatialCellMgr::Destroy();
  }
  static ParticleEmitterObject* Emitter(int32_t id) { return static_cast<ParticleEmitterObject*>(GetLevelObjectById(id)); }
  // The render pass's cell rule on one actor's model component.
  static void ApplyCellRule(ModelInstance& model) {
    if (model.IsCellMaskStale()) model.UpdateCellMask();
    const uint32_t mask = model.GetCellMask();
    const bool shown = mask == 0 || (mask & SpatialCellMgr::GetVisibleMask()) != 0;
    if (shown && model.IsHiddenByCell()) model.SetHiddenByCell(false);
    if (!shown && !model.IsHiddenByCell()) model.SetHiddenByCell(true);
  }
};

TEST_F(EmitterCells, TheMaskComesFromTheEmissionBox) {
  ASSERT_EQ(SpatialCellMgr::Get()->GetCells().size(), 2u);
  const struct {
    int32_t id;
    uint32_t mask;
  } cases[] = {{5, 1u}, {6, 0u} /* half extent 0.1: no cell */, {7, 0u} /* across the border */};
  for (const auto& c : cases) {
    ModelInstance& model = Emitter(c.id)->GetModelInstance();
    ASSERT_EQ(model.GetModel(), nullptr);
    EXPECT_TRUE(model.IsCellMaskStale()) << c.id;
    model.UpdateCellMask();
    EXPECT_FALSE(model.IsCellMaskStale()) << c.id;
    EXPECT_EQ(model.GetCellMask(), c.mask) << c.id;
  }
}

TEST_F(EmitterCells, TheModelComponentMovesAndTurnsTheEmitter) {
  ParticleEmitterObject* object = Emitter(5);
  ParticleEmitter* emitter = object->GetTemplate();
  ModelInstance& model = object->GetModelInstance();
  model.UpdateCellMask();

  model.SetPosition(Vector3(20, 0, 0));
  EXPECT_EQ(object->GetEmitterPosition(), Vector3(20, 0, 0));
  EXPECT_EQ(model.GetPosition(), Vector3(20, 0, 0));
  EXPECT_EQ(emitter->GetBoxMin(), Vector3(19, -1, -1)) << "the box follows";
  EXPECT_EQ(emitter->GetBoxMax(), Vector3(21, 1, 1));
  ASSERT_TRUE(model.IsCellMaskStale());
  model.UpdateCellMask();
  EXPECT_EQ(model.GetCellMask(), 2u);
  model.SetPosition(Vector3(20, 0, 0));
  EXPECT_FALSE(model.IsCellMaskStale()) << "staying put keeps the mask";
  object->SetEmitterPosition(Vector3(0, 0, 0));
  ASSERT_TRUE(model.IsCellMaskStale());
  model.UpdateCellMask();
  EXPECT_EQ(model.GetCellMask(), 1u);

  const Quaternion turned(0, 0, 0.70710677f, 0.70710677f);
  model.SetRotation(turned);
  EXPECT_EQ(object->GetEmitterRotation(), turned);
  EXPECT_EQ(emitter->GetRotation(), turned);
  EXPECT_EQ(model.GetRotation(), turned);
}

TEST_F(EmitterCells, TheCellRuleStopsAndRestartsEmission) {
  ParticleEmitterObject* object = Emitter(5);
  ParticleEmitter* emitter = object->GetTemplate();
  ModelInstance& model = object->GetModelInstance();
  ASSERT_TRUE(emitter->IsEmitting());

  // Nobody in the first cell: the emitter inside it is hidden and stops.
  ApplyCellRule(model);
  EXPECT_TRUE(model.IsHiddenByCell());
  EXPECT_FALSE(emitter->IsEmitting());
  object->Update(40);
  EXPECT_FALSE(emitter->IsEmitting()) << "a step does not undo the cell";

  // The emitter across the border belongs to no cell and keeps emitting.
  ApplyCellRule(Emitter(7)->GetModelInstance());
  EXPECT_TRUE(Emitter(7)->GetTemplate()->IsEmitting());

  // A disabled cell shows what is in it.
  SpatialCellMgr::SetCellDisabled(0, false);
  ApplyCellRule(model);
  EXPECT_FALSE(model.IsHiddenByCell());
  EXPECT_TRUE(emitter->IsEmitting());

  // Visibility through the component follows the same rule.
  model.SetVisible(false);
  EXPECT_FALSE(model.IsVisible());
  EXPECT_FALSE(emitter->IsEmitting());
  object->SetEnabled(false);
  model.SetVisible(true);
  EXPECT_FALSE(emitter->IsEmitting()) << "still disabled";
  object->SetEnabled(true);
  EXPECT_TRUE(emitter->IsEmitting());
}

}  // namespace
}  // namespace effects_test
