// A ridden creature's own choice of target when it attacks: the character nearest its line of
// attack, within the attack's range and the aim cone of its weapons, never its rider nor one dead
// or dying.
#include <gtest/gtest.h>

#include "game/application/ObjectTable.h"
#include "game/characters/WeaponDef.h"
#include "movement/MovementRig.h"

namespace movement_test {
namespace {

constexpr int32_t kLance = 9500;

class RiddenTarget : public MovementRig {
 protected:
  void TearDown() override {
    for (auto& c : m_characters) c->GetWeaponSets().AllocSets(0);
    ObjectTable<WeaponDef>::DestroyInstance();
    MovementRig::TearDown();
  }
  RigCharacter* At(const Vector3& p, int32_t recordType) {
    RigCharacter* c = Spawn(p);
    c->SetClassId(recordType);
    c->m_health = 100.0f;  // alive: no definition gives it any
    return c;
  }
};

TEST_F(RiddenTarget, TheNearestToTheLineOfAttackInsideTheAimConeIsChosen) {
  Box(Vector3(0, 0, -0.5f), Vector3(40, 40, 1));
  Build();
  auto* lance = new WeaponDef();
  lance->m_id = kLance;
  lance->m_autoAimAngleRange = 60.0f;  // 30 degrees either side
  ObjectTable<WeaponDef>::GetOrCreate()->Add(lance, kLance);
  RigCharacter* mount = At(Vector3(0, 0, 0), Character::kNpcRecordType);  // facing -y
  RigCharacter* rider = At(Vector3(0, -1.5f, 0), Character::kHeroRecordType);
  mount->SetRider(rider);
  WeaponSets& sets = mount->GetWeaponSets();
  sets.AllocSets(1);
  sets.AddWeapon(0, kLance, 0, -1);
  sets.SwitchSet(0, false);

  RigCharacter* ahead = At(Vector3(0.5f, -4.0f, 0), Character::kNpcRecordType);   // 4 along, 0.5 off
  At(Vector3(0.0f, -6.0f, 0), Character::kNpcRecordType);                          // on the line, further
  At(Vector3(2.0f, -1.0f, 0), Character::kNpcRecordType);                          // nearer, out of the cone
  At(Vector3(0.0f, 3.0f, 0), Character::kNpcRecordType);                           // behind
  RigCharacter* off = At(Vector3(0.0f, -3.0f, 0), Character::kNpcRecordType);
  off->SetEnabled(false);
  // On the line, nearest, but worn to nothing by a strike that could not kill: as good as dead.
  RigCharacter* dying = At(Vector3(0.1f, -2.5f, 0), Character::kNpcRecordType);
  dying->TakeHit(nullptr, dying->m_health, false);
  ASSERT_FALSE(dying->m_dead);
  EXPECT_EQ(mount->FindRiddenTarget(8.0f), ahead);
  EXPECT_EQ(mount->FindRiddenTarget(3.0f), nullptr);  // nobody but the rider within reach
  mount->SetRider(nullptr);
}

}  // namespace
}  // namespace movement_test
