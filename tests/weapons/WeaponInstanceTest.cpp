// A weapon's life on its owner: attached, put away, taken out, detached for a while, detached and
// attached again; and trail events that name no dummy, no slot or no state draw nothing.
#include "game/characters/WeaponInstance.h"
#include "game/characters/WeaponSets.h"
#include "tests/weapons/WeaponsFixture.h"

namespace weapons_test {
namespace {

using WeaponInstanceTest = WeaponsTest;

TEST_F(WeaponInstanceTest, AttachHideShowDetachAndAttachAgain) {
  Standing owner(Vector3(1, 2, 0));
  WeaponInstance weapon;
  weapon.Init(nullptr);
  weapon.SetDummies(9, 4);
  EXPECT_EQ(weapon.GetWeaponId(), -1);  // no definition: harmless
  weapon.AttachToOwner(nullptr, 9);
  EXPECT_FALSE(weapon.IsModelAttached());
  weapon.AttachToOwner(&owner, -1);
  EXPECT_FALSE(weapon.IsModelAttached());

  weapon.AttachToOwner(&owner, 9);
  EXPECT_TRUE(weapon.IsModelAttached());
  EXPECT_TRUE(weapon.IsModelVisible());
  EXPECT_EQ(weapon.GetOwner(), &owner);

  weapon.Hide(&owner);
  EXPECT_TRUE(weapon.IsHidden());
  EXPECT_FALSE(weapon.IsModelVisible());
  EXPECT_TRUE(weapon.IsHideModelVisible());
  weapon.SetVisible(false);  // while put away it is the put-away model that hides
  EXPECT_FALSE(weapon.IsHideModelVisible());
  EXPECT_FALSE(weapon.IsModelVisible());

  weapon.Show(&owner);
  EXPECT_FALSE(weapon.IsHidden());
  EXPECT_FALSE(weapon.IsHideModelVisible());
  EXPECT_TRUE(weapon.IsModelAttached());
  EXPECT_EQ(weapon.GetOwner(), &owner);

  // A zero-length detach never brings the weapon back by itself.
  weapon.DetachFor(0);
  EXPECT_FALSE(weapon.IsModelAttached());
  weapon.Update(40);
  EXPECT_FALSE(weapon.IsModelAttached());
  weapon.Show(&owner);
  EXPECT_TRUE(weapon.IsModelAttached());

  weapon.Detach(&owner);
  EXPECT_EQ(weapon.GetOwner(), nullptr);
  EXPECT_FALSE(weapon.IsModelVisible());
  weapon.AttachToOwner(&owner, weapon.GetDummy());
  EXPECT_TRUE(weapon.IsModelAttached());
}

TEST_F(WeaponInstanceTest, TrailEventsWithoutDummiesSlotsOrStatesDrawNothing) {
  WeaponInstance weapon;
  weapon.Init(nullptr);
  TrailDef def;
  weapon.UpdateTrail(0, 0, &def);  // no tables at all
  weapon.AllocStateTables(2);
  weapon.SetTrailEventCount(1, 2);
  weapon.BindTrailDummies(1, 0, "DummyT_1", "DummyT_2");  // no model: nothing matches
  weapon.AllocTrailSlots();
  ASSERT_EQ(weapon.GetTrailSlotCount(), 2);
  EXPECT_EQ(weapon.GetTrailDummy(1, 0, false), -1);
  for (int32_t state : {-1, 0, 1, 5}) {
    for (int32_t event : {-1, 0, 1, 2}) weapon.UpdateTrail(state, event, &def);
  }
  EXPECT_EQ(weapon.GetTrail(0), nullptr);
  EXPECT_EQ(TrailPool::Get()->CountActive(), 0);
  weapon.Update(40);

  // Sweeps: the box of the points and the sphere around the origin that holds it.
  weapon.AllocSweeps();
  EXPECT_FALSE(weapon.HasSweep(1));
  weapon.AddSweepPoint(1, Vector3(1, 0, 0));
  weapon.AddSweepPoint(1, Vector3(3, 0, 0));
  weapon.AddSweepPoint(7, Vector3(3, 0, 0));  // no such state
  weapon.FinishSweep(1);
  EXPECT_FLOAT_EQ(weapon.GetSweepRadius(1), 3.0f);  // centre 2 + half of 2
}

}  // namespace
}  // namespace weapons_test

namespace weapons_test {
namespace {

TEST_F(WeaponInstanceTest, SweepBoxesReachTheTargetsBodyWhereTheAttackerCarriesThem) {
  Standing attacker(Vector3(0, 0, 0)), target(Vector3(0, 0, 0));
  target.GetMovementController().Init(&target, Vector3(1, 1, 2), &target.GetMotionState());
  ASSERT_NE(target.GetMovementController().GetBodyCollider(), nullptr);
  WeaponSets& sets = attacker.GetWeaponSets();
  sets.AllocSets(1);
  sets.AddWeapon(0, -1, 9, -1);
  sets.SwitchSet(0, false);
  WeaponInstance* weapon = sets.GetWeapon(0);
  weapon->AllocStateTables(2);
  weapon->AllocSweeps();
  // In front of the attacker (its -y), 1 to 2 units away.
  weapon->AddSweepPoint(1, Vector3(-0.5f, -1.0f, 0.0f));
  weapon->AddSweepPoint(1, Vector3(0.5f, -2.0f, 1.0f));
  const Quaternion turned(0, 0, 1, 0);  // half a turn about z: the box now lies behind
  struct Case {
    Vector3 at;
    Quaternion facing;
    int32_t state;
    bool reaches;
  } cases[] = {{Vector3(0, 2, 0), Quaternion(), 1, true},
               {Vector3(0, 3.2f, 0), Quaternion(), 1, false},
               {Vector3(0, 2, 0), turned, 1, false},
               {Vector3(0, -2, 0), turned, 1, true},
               {Vector3(0, 2, 0), Quaternion(), 0, false}};  // no sweep for that state
  for (const Case& c : cases) EXPECT_EQ(sets.SweepReaches(c.at, c.facing, c.state, target), c.reaches) << c.at.y;
  sets.AllocSets(0);
}

}  // namespace
}  // namespace weapons_test
