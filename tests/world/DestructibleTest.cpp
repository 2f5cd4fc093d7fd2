// Destructible props: accepted hits, health and the hit animation, the swing bits forgotten when
// the swing releases them, destruction with its event, orbs and removal, and the checkpoint state.
#include "game/level/Destructible.h"

#include <gtest/gtest.h>

#include "game/collision/collision/BoxCollider.h"
#include "game/interface/hud/GamePlayUI.h"
#include "world/WorldFixture.h"

namespace {

using world_test::WorldFixture;

// Drives breakable props through their states by calling ApplyHit and then stepping the world. A
// hit lowers health and may start the hit animation; when that ends, the prop goes back to idle or
// on to destroyed, and a prop marked for removal ends up removed. The tests watch this through the
// state, the collider, the orb count and a script variable that the destruction event appends to.
// SetPoolBit plays the part of a weapon swing that holds a bit in the shared pool and later gives
// it back.
const char* kSource = R"(
struct 1000 PlacementData
  vec3 Position
end
struct 1002 ModelData
  int Model
  int Animation
  bool Loop
end
struct 1006 OrbEntry
  int Type
  int Quantity
end
class 61 LevelProp
  block Position PlacementData
  block Model ModelData
  bool CanBeDestructed
  int health
  int HitAnim
  block DestroyModel ModelData
  nodes Orbs OrbEntry
  bool removeObjectAfterDestroy
  bool HideOriginal
  bool autoTarget
end
class 192 CollectableDef
  block Model ModelData
end
object 1 LevelProp "Barrel"
  Position { id 0
    Position 3 0 0
  }
  Model { id 0
    Model 1
  }
  CanBeDestructed true
  health 2
  HitAnim 1
  DestroyModel { id 0
    Model 2
  }
  Orbs [
    { id 0
      Type 3
      Quantity 5
    }
    { id 0
      Type 7
      Quantity 0
    }
  ]
  HideOriginal true
  autoTarget true
end
object 2 LevelProp "Crate"
  Position { id 0
    Position -3 0 0
  }
  Model { id 0
    Model 2
  }
  CanBeDestructed true
  removeObjectAfterDestroy true
end
object 3 LevelProp "Plain"
  Model { id 0
    Model 2
  }
  CanBeDestructed false
end
object 13 CollectableDef "Gem"
  Model { id 0
    Model 2
  }
end
object 17 CollectableDef "Other"
  Model { id 0
    Model 2
  }
end
)";

// Splits the bit number into a word and a position within it: bit 9 is word 0, mask 0x200. There
// is no range check, so the -1 that some hits pass must not come here, as it would index before
// the first word.
void SetPoolBit(int32_t bit, bool on) {
  SlotBitset& pool = GetHitBitPool();
  if (on) {
    pool.words[bit >> 5] |= 1u << (bit & 31);
  } else {
    pool.words[bit >> 5] &= ~(1u << (bit & 31));
  }
}

class Destructibles : public WorldFixture {
 protected:
  // The base set-up comes first because it prepares the script host used here. The event function
  // is found by the object's name plus "_OnDestruct" and has to exist before the barrel breaks.
  // Each call appends "Barrel ", so a second call would show as a repeated word.
  void SetUp() override {
    WorldFixture::SetUp();
    ASSERT_TRUE(m_host.RunString("log = \"\" function Barrel_OnDestruct() log = log .. \"Barrel \" end"));
  }
  // Steps until the state leaves `state`; false after two seconds.
  bool StepWhile(Destructible& d, int32_t state) {
    // Fifty steps make up the two seconds, 40 ms each. If the state differs from the start, no
    // step is taken and the result is true.
    for (int i = 0; i < 50 && d.GetState() == state; ++i) Step();
    return d.GetState() != state;
  }
  // Counts the enabled orbs of the whole manager, not those of one prop, so successive drops add
  // up.
  int32_t Orbs() { return OrbMgr::Get()->CountEnabled(); }
};

TEST_F(Destructibles, HitsCostHealthUntilTheBarrelBreaksDropsItsOrbsAndCallsItsEvent) {
  // The collectable ids of the "Orbs" entries are record ids of the definitions.
  std::string source = kSource;
  // Six characters are the length of "Type 3"; the first match is the barrel's first orb entry.
  // The new ids 13 and 17 are those of the "Gem" and "Other" definitions. The other tests load the
  // text unchanged, which does no harm there because they never break the barrel.
  source.replace(source.find("Type 3"), 6, "Type 13");
  source.replace(source.find("Type 7"), 6, "Type 17");
  Load(source.c_str());
  // The class id is 61 for breakable and plain props alike, so only the dynamic casts below can
  // tell which type was created.
  ASSERT_EQ(GetLevelObjectById(1)->GetClassId(), 61);
  auto* barrel = dynamic_cast<Destructible*>(GetLevelObjectById(1));
  ASSERT_NE(barrel, nullptr) << "\"CanBeDestructed\" makes a destructible";
  EXPECT_EQ(dynamic_cast<Destructible*>(GetLevelObjectById(3)), nullptr);
  EXPECT_TRUE(barrel->IsDestructible());
  ASSERT_NE(barrel->GetCollider(), nullptr);
  EXPECT_EQ(barrel->GetCollider()->m_surfaceFlags, 0xA0u);
  EXPECT_EQ(barrel->GetHealth(), 2.0f);

  barrel->ApplyHit(nullptr, 1.0f, 5);
  EXPECT_EQ(barrel->GetState(), Destructible::kHit);
  EXPECT_EQ(barrel->GetHealth(), 1.0f);
  // A different bit from the first hit, so the refusal comes from the running animation and not
  // from a swing already remembered.
  barrel->ApplyHit(nullptr, 1.0f, 6);
  EXPECT_EQ(barrel->GetHealth(), 1.0f) << "no hit counts while the hit animation plays";
  ASSERT_TRUE(StepWhile(*barrel, Destructible::kHit));
  EXPECT_EQ(barrel->GetState(), Destructible::kIdle) << "health left";
  EXPECT_EQ(Global("log"), "");

  // Health 1 minus 1.5 leaves -0.5. It is not clamped to zero, and the checkpoint check below
  // expects exactly that value.
  barrel->ApplyHit(nullptr, 1.5f, -1);
  ASSERT_TRUE(StepWhile(*barrel, Destructible::kHit));
  EXPECT_EQ(barrel->GetState(), Destructible::kDestroyed);
  EXPECT_EQ(Global("log"), "Barrel ");
  EXPECT_FALSE(barrel->GetModelInstance().IsVisible()) << "\"HideOriginal\"";
  EXPECT_TRUE(barrel->GetDestroyedModel().IsVisible());
  EXPECT_EQ(Orbs(), 5) << "five of the first entry, none of the second";
  EXPECT_EQ(barrel->GetCollider()->m_active, 1) << "stays in the way without removal";
  // A hit on an already destroyed barrel must not start the hit state again.
  barrel->ApplyHit(nullptr, 1.0f, -1);
  EXPECT_EQ(barrel->GetState(), Destructible::kDestroyed);

  // A checkpoint taken now re-enters the destroyed state and drops the orbs again.
  const std::vector<uint8_t> state = SaveOf(*barrel);
  // The state is loaded into the same barrel while its first five orbs still lie about. Loading
  // does not clear them, hence 5 + 5 = 10 below.
  ASSERT_TRUE(LoadInto(*barrel, state));
  EXPECT_EQ(barrel->GetState(), Destructible::kDestroyed);
  EXPECT_EQ(barrel->GetHealth(), -0.5f);
  EXPECT_EQ(Orbs(), 10);
}

TEST_F(Destructibles, TheSwingsBitIsRememberedUntilTheSwingReleasesIt) {
  Load(kSource);
  auto* barrel = static_cast<Destructible*>(GetLevelObjectById(1));
  // The bit has to be taken in the pool before the hit. The prop compares its remembered bits with
  // the pool on each step and would otherwise forget bit 9 at once.
  SetPoolBit(9, true);
  // Half a point out of 2 leaves 1.5, so the barrel survives and only the remembered bit matters
  // here.
  barrel->ApplyHit(nullptr, 0.5f, 9);
  Step();
  EXPECT_TRUE(barrel->HasHitBit(9)) << "the same swing may not hit again";
  SetPoolBit(9, false);
  // Clearing the pool bit alone changes nothing in the barrel; the step makes it notice the
  // release.
  Step();
  EXPECT_FALSE(barrel->HasHitBit(9)) << "released: the next swing may";
}

TEST_F(Destructibles, AHitOnAnAutoTargetCountsAsLandedForTheHerosHitChain) {
  Load(kSource);
  auto* barrel = static_cast<Destructible*>(GetLevelObjectById(1));
  auto* crate = static_cast<Destructible*>(GetLevelObjectById(2));
  ASSERT_TRUE(barrel->IsAutoTarget());
  // Passing the hero as the attacker is what lets the hit count for a chain; the other tests pass
  // null.
  barrel->ApplyHit(&m_hero, 0.5f, -1);
  EXPECT_EQ(m_hero.m_hitChainCount, 1);
  crate->ApplyHit(&m_hero, 0.5f, -1);
  EXPECT_EQ(m_hero.m_hitChainCount, 1) << "the crate is no aim: a plain hit";
  // The HUD is a shared instance, so it is taken down here and not carried into the next test.
  GamePlayUI::DestroyInstance();
}

TEST_F(Destructibles, WithoutHealthTheFirstHitBreaksItAndRemovalClearsTheWay) {
  Load(kSource);
  auto* crate = static_cast<Destructible*>(GetLevelObjectById(2));
  crate->SetHitsEnabled(false);
  crate->ApplyHit(nullptr, 1.0f, -1);
  EXPECT_EQ(crate->GetState(), Destructible::kIdle) << "hits switched off";
  crate->SetHitsEnabled(true);
  // The crate's record gives neither health nor a hit animation, so one hit is enough and a single
  // step takes it all the way to removed.
  crate->ApplyHit(nullptr, 1.0f, -1);
  Step();
  EXPECT_EQ(crate->GetState(), Destructible::kRemoved) << "no hit animation, no destroy animation";
  EXPECT_EQ(crate->GetCollider()->m_active, 0);
  // Removal works through m_active alone; the surface flags keep the value that the barrel's
  // collider also has.
  EXPECT_EQ(crate->GetCollider()->m_surfaceFlags, 0xA0u);
}

// A barrel riding on a moving cart: the cart's moves reach the barrel through its model
// instance, and the barrel's collider goes along instead of staying where the barrel stood.
TEST_F(Destructibles, ABarrelBoundToAMovingCartTakesItsColliderAlong) {
  // The barrel gives no position of its own: it is bound to object 1 with an offset of 2 along z.
  // That makes the cart's movement the only thing that can shift it along x.
  const char* source = R"(
struct 1000 PlacementData
  vec3 Position
  int Bind_To_Entity
  int AttachType
  vec3 AttachOffset
end
struct 1002 ModelData
  int Model
end
class 61 LevelProp
  block Position PlacementData
  block Model ModelData
  bool CanBeDestructed
  int health
end
object 1 LevelProp "Cart"
  Position { id 0
    Position 0 0 0
  }
  Model { id 0
    Model 2
  }
end
object 2 LevelProp "Barrel"
  Position { id 0
    Bind_To_Entity 1
    AttachType 1
    AttachOffset 0 0 2
  }
  Model { id 0
    Model 1
  }
  CanBeDestructed true
  health 5
end
)";
  Load(source);
  auto* cart = static_cast<LevelProp*>(GetLevelObjectById(1));
  auto* barrel = static_cast<Destructible*>(GetLevelObjectById(2));
  ASSERT_NE(barrel->GetCollider(), nullptr);
  ASSERT_EQ(barrel->GetParent(), cart);
  // One step lets the binding place the barrel before its collider's position is noted as the
  // starting point.
  Step();
  const Vector3 before = barrel->GetCollider()->m_position;
  cart->StartMove(Vector3(0, 0, 0), Vector3(6, 0, 0), 200, 0, 0);
  // Eight steps of 40 ms are 320 ms, comfortably past the 200 given to StartMove, so the cart has
  // arrived.
  for (int i = 0; i < 8; ++i) Step();
  EXPECT_EQ(cart->GetModelInstance().GetPosition(), Vector3(6, 0, 0));
  EXPECT_NEAR(barrel->GetModelInstance().GetPosition().x, 6.0f, 1e-4f);
  // Compares the distance travelled and not the position itself, so an offset between collider and
  // model does not matter. The tolerance allows for rounding along the chain of transforms.
  EXPECT_NEAR(barrel->GetCollider()->m_position.x - before.x, 6.0f, 1e-4f) << "the collider rides along";
}

}  // namespace
