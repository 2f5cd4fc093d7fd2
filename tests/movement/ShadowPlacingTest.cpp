// The movement places the character's shadows: on the ground below in every mode, shrunk with
// the height above it, hidden where there is none, and never shown while a ride or a hidden
// character holds them.
#include <gtest/gtest.h>

#include <algorithm>

#include "movement/MovementRig.h"

namespace movement_test {
namespace {

class ShadowPlacing : public MovementRig {
 protected:
  // A floor with its top at z = 0.
  void Floor() {
    Box(Vector3(0, 0, -0.5f), Vector3(40, 40, 1));
    Build();
  }
  static float ScaleAt(float height) { return std::max(1.0f - height * height / 16.0f, 0.5f); }
  static void ExpectUnder(RigCharacter* c, float groundZ) {
    const Vector3 p = c->Position();
    const CharacterShadows& shadows = c->GetShadows();
    EXPECT_NEAR(shadows.GetGroundPoint().x, p.x, 1e-4f);
    EXPECT_NEAR(shadows.GetGroundPoint().y, p.y, 1e-4f);
    EXPECT_NEAR(shadows.GetGroundPoint().z, groundZ + CharacterShadows::kHeightOffset, 1e-4f);
    EXPECT_NEAR(shadows.GetAppliedScale(0).x, ScaleAt(p.z - groundZ), 1e-4f);
    EXPECT_TRUE(ShadowShown(c));
  }
};

TEST_F(ShadowPlacing, TheGroundModePlacesThemBelowAStandingOrFallingCharacter) {
  Floor();
  struct Case {
    float height;
    uint32_t flags;
  };
  for (const Case& k : {Case{0.0f, 0u}, Case{2.0f, kAirborne}, Case{3.5f, kAirborne}}) {
    SCOPED_TRACE(testing::Message() << "height " << k.height);
    RigCharacter* c = Spawn(Vector3(1, 2, k.height), Character::kKindPlain, false);
    c->SetState(k.flags);
    GiveShadows(c);
    Run(c, 1);
    ExpectUnder(c, 0.0f);
  }
}

TEST_F(ShadowPlacing, AScriptedMoveAndAFlyerPlaceThemAndAFlyerWithoutGroundHidesThem) {
  Floor();
  RigCharacter* scripted = Spawn(Vector3(0, 0, 2), Character::kKindPlain, false);
  scripted->SetState(MovementController::kStateScriptedMove | kNoGravity);
  GiveShadows(scripted);
  Run(scripted, 1);
  EXPECT_NEAR(scripted->Position().z, 2.0f, 1e-5f);
  ExpectUnder(scripted, 0.0f);

  RigCharacter* flyer = Spawn(Vector3(5, 5, 2), Character::kKindPlain, false);
  flyer->GetMovementController().SetMode(MovementController::kModeFlying);
  GiveShadows(flyer);
  Run(flyer, 1);
  ExpectUnder(flyer, 0.0f);
  // Out beyond the floor's edge nothing is below.
  flyer->Place(Vector3(30, 5, 2));
  Run(flyer, 1);
  EXPECT_FALSE(ShadowShown(flyer));
}

TEST_F(ShadowPlacing, HeldShadowsStayHiddenUntilTheCharacterShowsAgain) {
  Floor();
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  GiveShadows(c);
  Run(c, 1);
  ASSERT_TRUE(ShadowShown(c));
  c->SetVisible(false);
  EXPECT_TRUE(c->GetShadows().m_held);
  Run(c, 2);
  EXPECT_FALSE(ShadowShown(c));
  c->SetVisible(true);
  EXPECT_FALSE(c->GetShadows().m_held);
  Run(c, 1);
  EXPECT_TRUE(ShadowShown(c));
}

}  // namespace
}  // namespace movement_test
