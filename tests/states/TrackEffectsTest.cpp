// Tracks whose effects reach the level's effect managers: EMISSION_ clones the level's emitter
// template onto the owner's "DummyE_" dummy and keeps it there, CPROP_ spawns an impact at it;
// an owner without such dummies fires neither.
#include <gtest/gtest.h>

#include "StatesFixture.h"
#include "game/application/ImpactEffects.h"
#include "game/characters/Character.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/ParticleEmitter.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"
#include "tests/impact/ImpactFixture.h"

namespace states_test {
namespace {

using impact_test::EmitterFields;
using impact_test::ImpactFields;
using impact_test::LevelBuilder;

// Adds nothing to Character, so the tests see the plain behaviour of the base class.
class Carrier : public Character {};

// Both events start at 40, so a single step of 40 can reach them together. The machine's number,
// 3, is the one Make passes to Init.
const char* const kSource = R"(
machine fx 3
state burst
  anim 1
    track EMISSION_,Spark
      event 40 -1 1
    track CPROP_,Spark
      event 40 10 fields 1 0 0
)";

class TrackEffectsTest : public impact_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    LevelBuilder level;
    level.Add(92, 20, EmitterFields(true, 12, 0.0f, 1, 100, 0, 0));
    level.Add(155, 30, ImpactFields(impact_test::kFlashModel, -1, -1, -1));
    // The level holds the emitter and impact templates that the tracks refer to, so it is loaded
    // before a test makes its character.
    LoadLevel(level);
    const std::string bytes = Compile(kSource);
    ASSERT_TRUE(host::WriteFileAtomic(m_bundle + "/states_game", bytes.data(), bytes.size()));
    ASSERT_TRUE(m_library.Read("states_game", 1));
    ASSERT_TRUE(m_library.Reload("states_game"));
  }
  void TearDown() override {
    // Members outlive TearDown, so the character is released by hand while the level and bundle of
    // the base fixture still stand.
    m_carrier.reset();
    EffectTest::TearDown();
  }
  void Make(int32_t model) {
    m_carrier = std::make_unique<Carrier>();
    // The model comes before Init, so the state machine gets an owner whose dummies can already be
    // looked up.
    ASSERT_TRUE(m_carrier->GetModelInstance().LoadModel(model));
    // Brings the nodes' world positions up to date; the test compares the emitter's position with
    // a dummy's.
    m_carrier->GetModelInstance().GetModel()->GetNode(0)->UpdateTree();
    m_carrier->GetStateMachine()->Init(m_carrier.get(), &m_library, 3);
    m_carrier->GetStateMachine()->ChangeState(0, true, true);
  }

  StateMachineLibrary m_library;
  // Declared after the library its state machine uses, so it is also destroyed first.
  std::unique_ptr<Carrier> m_carrier;
};

TEST_F(TrackEffectsTest, EmissionAndBodyImpactAtTheEffectDummy) {
  Make(impact_test::kSparkModel);
  CharacterState* state = m_carrier->GetStateMachine()->GetState(-1);
  ASSERT_EQ(state->m_emissions.size(), 1u);
  EXPECT_EQ(state->m_emissions[0].dummyIndex, 0);
  ASSERT_EQ(state->m_bodyImpacts.size(), 1u);
  EXPECT_NE(state->m_bodyImpacts[0].impact, nullptr);

  ImpactSpawnResult before;
  // The last spawn is noted beforehand, so that a new one shows as a different slot.
  GetLastImpactSpawn(before);
  m_carrier->Update(40);  // the window 0..0
  EXPECT_EQ(m_carrier->GetDummyEmitter(0), -1);
  m_carrier->Update(40);  // 0..40 holds both events
  const int32_t index = m_carrier->GetDummyEmitter(0);
  ASSERT_GE(index, 0);
  ParticleEmitter* emitter = EmmiterMgr::Get()->GetEmitter(index);
  ASSERT_NE(emitter, nullptr);
  EXPECT_TRUE(emitter->IsEmitting());
  // The emitter is kept for the dummy: it loops without end and is not marked for deletion until
  // another replaces it.
  EXPECT_FALSE(emitter->m_deleteWhenFinished);
  EXPECT_EQ(emitter->m_loopCounter, -1);
  DummyRecord* dummy = m_carrier->GetModelInstance().GetDummy(CharacterState::kEffectDummyGroup, 0);
  const Vector3 at = dummy->node->GetWorldPosition();
  EXPECT_FLOAT_EQ(emitter->GetPosition().x, at.x);
  EXPECT_FLOAT_EQ(emitter->GetPosition().y, at.y);
  EXPECT_FLOAT_EQ(emitter->GetPosition().z, at.z);
  ImpactSpawnResult after;
  GetLastImpactSpawn(after);
  EXPECT_GE(after.modelSlot, 0);
  EXPECT_NE(after.modelSlot, before.modelSlot);

  // Later steps fire nothing more; entered again after its end, the state's next pass
  // replaces the kept emitter.
  for (int i = 0; i < 4; ++i) m_carrier->Update(40);
  EXPECT_EQ(m_carrier->GetDummyEmitter(0), index);
  // Entering the state again is meant to follow a finished pass, so the four steps above must have
  // reached the animation's end.
  ASSERT_TRUE(m_carrier->GetModelInstance().IsAnimationFinished());
  m_carrier->GetStateMachine()->ChangeState(0, true, true);
  m_carrier->Update(40);
  m_carrier->Update(40);
  const int32_t replaced = m_carrier->GetDummyEmitter(0);
  ASSERT_GE(replaced, 0);
  EXPECT_NE(replaced, index);
  // The old emitter is stopped and marked for deletion but not yet deleted, which is why its
  // pointer can still be read here.
  EXPECT_TRUE(emitter->IsFinished());
  EXPECT_TRUE(emitter->m_deleteWhenFinished);
}

TEST_F(TrackEffectsTest, AnOwnerWithoutEffectDummiesFiresNeither) {
  Make(impact_test::kFlashModel);
  // An emitter cloned by mistake would show as a grown slot count.
  const int32_t slots = EmmiterMgr::Get()->GetSlotCount();
  ImpactSpawnResult before;
  GetLastImpactSpawn(before);
  // The same two steps fire both events in the test above, so silence here comes from the model
  // and not from the timing.
  m_carrier->Update(40);
  m_carrier->Update(40);
  EXPECT_EQ(EmmiterMgr::Get()->GetSlotCount(), slots);
  ImpactSpawnResult after;
  GetLastImpactSpawn(after);
  EXPECT_EQ(after.modelSlot, before.modelSlot);
  EXPECT_EQ(m_carrier->GetDummyEmitter(0), -1);
}

}  // namespace
}  // namespace states_test
