// Player triggers watching a scripted walk of the hero: the volume's enter, inside, leave and
// outside events, the one-way and two-way faces crossed both ways, and a box of zero size.
#include <gtest/gtest.h>

#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CameraData.h"
#include "game/level/PTrigger.h"
#include "game/level/TriggerVolume.h"
#include "world/WorldFixture.h"

namespace {

using world_test::WorldFixture;

// Walks a scripted hero past trigger volumes built from level text and checks what the Lua
// callbacks, the camera manager and the HUD record. Each test loads one source through the
// fixture, then moves the hero, and a move also runs one level step. Events depend on where the
// hero stood before the step, so the order of the moves matters and some serve only to place him.
// In this source the boxes stand 20 apart along X, and Size 4 reaches 2 units to each side of the
// centre.
const char* kSource = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
end
struct 1004 BoxData
  vec3 Size
end
class 119 PTrigger
  bool Enabled
  int PTriggerType
  block Position PlacementData
  block CollisionData BoxData
end
object 1 PTrigger "Volume"
  Enabled true
  PTriggerType 1
  Position { id 0
    Position 0 0 0
  }
  CollisionData { id 0
    Size 4 4 4
  }
end
object 2 PTrigger "OneWay"
  Enabled true
  PTriggerType 2
  Position { id 0
    Position 20 0 0
  }
  CollisionData { id 0
    Size 4 4 4
  }
end
object 3 PTrigger "TwoWay"
  Enabled true
  PTriggerType 3
  Position { id 0
    Position 40 0 0
  }
  CollisionData { id 0
    Size 4 4 4
  }
end
object 4 PTrigger "Flat"
  Enabled true
  PTriggerType 1
  Position { id 0
    Position 60 0 0
  }
  CollisionData { id 0
    Size 0 0 0
  }
end
)";

// Every event of every trigger appends "<trigger>.<event> " to the global log.
const char* kScript = R"(
log = ""
for _, name in ipairs({"Volume", "OneWay", "TwoWay", "Flat"}) do
  for _, event in ipairs({"OnEnter", "OnExit", "WhileIn", "WhileOut", "OnBackFace"}) do
    _G[name .. "_" .. event] = function() log = log .. name .. "." .. event .. " " end
  end
end
)";

// The callbacks must exist as Lua globals named after the objects, such as Volume_OnEnter, so the
// script's name list has to match the object names in the level source.
class Triggers : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    ASSERT_TRUE(m_host.RunString(kScript));
    // The starting point lies outside all four boxes of kSource, so the first step inside one
    // counts as an entry.
    m_hero.m_at = Vector3(0, -10, 0);
  }
  // The log of one step to the point, then cleared.
  std::string StepTo(float x, float y) {
    // The log is emptied before the step, so the returned text holds this step's events alone,
    // whatever earlier moves wrote.
    m_host.RunString("log = \"\"");
    WalkTo(x, y, 0);
    return Global("log");
  }
};

TEST_F(Triggers, TheVolumeReportsEnteringBeingInsideLeavingAndBeingOutside) {
  Load(kSource);
  ASSERT_EQ(LevelObjectList.size(), 4u);
  // Only the volume watches the inside and the outside; faces only report crossings.
  EXPECT_EQ(StepTo(0, -10), "Volume.WhileOut ");
  // The step that enters reports both the entry and the stay, in that order; leaving pairs OnExit
  // with WhileOut in the same way.
  EXPECT_EQ(StepTo(0, -1), "Volume.OnEnter Volume.WhileIn ");
  EXPECT_EQ(StepTo(1, 1), "Volume.WhileIn ");
  EXPECT_EQ(StepTo(0, 2), "Volume.WhileIn ") << "the box's border counts as inside";
  EXPECT_EQ(StepTo(0, 10), "Volume.OnExit Volume.WhileOut ");
  EXPECT_EQ(StepTo(0, 12), "Volume.WhileOut ");
}

TEST_F(Triggers, FacesFireOnlyWhenCrossedInwardThroughTheirSide) {
  Load(kSource);
  // Only places the hero in front of the box, so that the next step has a previous position to
  // cross from. Volume stays in each expected log because the hero is outside it throughout.
  StepTo(20, -10);
  EXPECT_EQ(StepTo(20, 0), "Volume.WhileOut OneWay.OnEnter ") << "in through the front (-Y) face";
  EXPECT_EQ(StepTo(20, 10), "Volume.WhileOut ") << "out through the back face: nothing";
  EXPECT_EQ(StepTo(20, 0), "Volume.WhileOut ") << "in through the back face: a one-way face ignores it";
  EXPECT_EQ(StepTo(20, -10), "Volume.WhileOut ") << "out through the front face";

  // The diagonal from (20, -10) passes x = 22 at y = -8 and x = 38 at y = 8, clear of both boxes,
  // which reach only from -2 to 2 in Y.
  StepTo(40, 10);
  EXPECT_EQ(StepTo(40, 0), "Volume.WhileOut TwoWay.OnBackFace ");
  EXPECT_EQ(StepTo(40, -10), "Volume.WhileOut ");
  EXPECT_EQ(StepTo(40, 0), "Volume.WhileOut TwoWay.OnEnter ");
  // A walk past the box, beside it, crosses no face.
  StepTo(45, -10);
  // TwoWay ends at x = 42, so this line runs 3 units beside it.
  EXPECT_EQ(StepTo(45, 10), "Volume.WhileOut ");

  // Put through the face by a respawn rather than walking: nothing is crossed.
  StepTo(20, -10);
  // With the previous position kept, the next step would be the same move that gave OneWay.OnEnter
  // above.
  TriggerVolume::ForgetAllPreviousPositions();
  EXPECT_EQ(StepTo(20, 0), "Volume.WhileOut ");
}

TEST_F(Triggers, ABoxOfZeroSizeNeverFires) {
  Load(kSource);
  auto* flat = static_cast<PTrigger*>(LevelObjectList[3]);
  // The cast and the index rely on the objects being listed in source order, which puts Flat last.
  // With no collider it is silent even on WhileOut, which Volume, of the same type, reports when
  // the hero is outside.
  EXPECT_EQ(flat->GetTriggerVolume()->GetCollider(), nullptr);
  StepTo(60, -10);
  EXPECT_EQ(StepTo(60, 0), "Volume.WhileOut ");
  EXPECT_EQ(StepTo(60, 10), "Volume.WhileOut ");
}

TEST_F(Triggers, WithoutAHeroNothingIsWatched) {
  // The hero object still moves, but g_hero stays null, so the triggers see nobody and even
  // WhileOut is missing.
  Load(kSource, false);
  EXPECT_EQ(StepTo(0, 0), "");
  EXPECT_EQ(StepTo(20, 0), "");
}

TEST_F(Triggers, ARestoredHeroInsideIsGreetedAgainAndAMovedBoxTravels) {
  Load(kSource);
  StepTo(0, 0);
  auto* volume = static_cast<PTrigger*>(LevelObjectList[0]);
  // A checkpoint restore forgets that the hero was inside.
  ASSERT_TRUE(LoadInto(*volume, SaveOf(*volume)));
  // Standing still inside would give WhileIn alone; the extra OnEnter shows that the restored
  // state no longer counts him as inside.
  EXPECT_EQ(StepTo(0, 0), "Volume.OnEnter Volume.WhileIn ");

  // The box now spans x = 98 to 102. The hero jumps there with it, and a lone WhileIn shows that
  // the inside state survived the move; a box left behind would have reported OnExit.
  volume->SetPosition(Vector3(100, 0, 0));
  float at[3];
  volume->GetPosition(at);
  EXPECT_EQ(at[0], 100.0f);
  EXPECT_EQ(StepTo(100, 0), "Volume.WhileIn ");
}

// The unnumbered camera fields serve the front face and those ending in 2 the back face. The axis
// values differ, 2 and 1, so the test can tell which set was applied.
const char* kCameraSource = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
end
struct 1004 BoxData
  vec3 Size
end
class 20 CameraData
  int Unused
end
class 119 PTrigger
  bool Enabled
  int PTriggerType
  block Position PlacementData
  block CollisionData BoxData
  bool SetCamera
  int TransitionTime
  int InputAxisUpdate1
  bool UsePreset
  int CameraPreset
  bool SetCamera2
  int TransitionTime2
  int InputAxisUpdate2
  bool UsePreset2
  int CameraPreset2
end
object 10 CameraData "Front"
end
object 11 CameraData "Back"
end
object 1 PTrigger "Gate"
  Enabled true
  PTriggerType 3
  Position { id 0
    Position 0 0 0
  }
  CollisionData { id 0
    Size 4 4 4
  }
  SetCamera true
  TransitionTime 0
  InputAxisUpdate1 2
  UsePreset true
  CameraPreset 10
  SetCamera2 true
  TransitionTime2 0
  InputAxisUpdate2 1
  UsePreset2 true
  CameraPreset2 11
end
)";

// A two-way face hands the camera to its front camera when walked in through -Y and to its back
// camera through +Y; the cameras are the presets' configurations.
TEST_F(Triggers, TwoWayFacesSwitchTheCameraByTheFaceCrossed) {
  Load(kCameraSource);
  CameraMgr* cameras = CameraMgr::GetInstance();
  // The manager is compared by address, so these must point at the configurations inside the
  // loaded records and can be taken only after Load.
  CameraConfig* front = &CameraData::Find(10)->GetConfig();
  CameraConfig* back = &CameraData::Find(11)->GetConfig();
  WalkTo(0, -10, 0);
  EXPECT_EQ(cameras->GetCurrentCamera(), nullptr);
  WalkTo(0, 0, 0);
  EXPECT_EQ(cameras->GetCurrentCamera(), front);
  EXPECT_EQ(m_hero.m_inputAxisMode, 2) << "the stick maps as the camera's trigger says";
  // Walking on to +Y leaves the box, so that the next step enters through the back face.
  WalkTo(0, 10, 0);
  WalkTo(0, 0, 0);
  EXPECT_EQ(cameras->GetCurrentCamera(), back);
  EXPECT_EQ(m_hero.m_inputAxisMode, 1);
  WalkTo(0, -10, 0);
  EXPECT_EQ(cameras->GetCurrentCamera(), back) << "leaving switches nothing";
  // The manager is a singleton and would otherwise carry its current camera beyond this test.
  CameraMgr::DestroyInstance();
}

TEST(TriggerVolumeMasks, EachTypeAsksForItsBits) {
  // Type 3 asks for type 2's bit and one more, 0x04 | 0x08 = 0x0C, and type 5 adds 0x03 to type
  // 4's 0x50. Types 0 and 6, just outside the others, ask for nothing.
  const std::pair<int32_t, uint32_t> types[] = {{0, 0u}, {1, 0x33u}, {2, 0x04u}, {3, 0x0Cu},
                                                {4, 0x50u}, {5, 0x53u}, {6, 0u}};
  for (const auto& [type, mask] : types) EXPECT_EQ(PTrigger::MaskOfType(type), mask) << type;
}

}  // namespace

namespace {

// Lever states PTriggerType 1 to show that the type is overridden, while Claw leaves it out and
// gives an InteractionIcon instead.
const char* kForcedSource = R"(
struct 1000 PlacementData
  vec3 Position
  int AttachType
  int PathAttached
  float PathSpeed
end
struct 1004 BoxData
  vec3 Size
end
class 185 ForcedPTrigger
  bool Enabled
  int PTriggerType
  int InteractionIcon
  block Position PlacementData
  block CollisionData BoxData
end
class 141 LaserTrigger
  bool Enabled
  block Position PlacementData
  block CollisionData BoxData
end
class 105 Path
  table WaypointData
  float PathSpeed
end
object 1 ForcedPTrigger "Lever"
  Enabled true
  PTriggerType 1
  CollisionData { id 0
    Size 2 2 2
  }
end
object 2 ForcedPTrigger "Claw"
  Enabled false
  InteractionIcon 3
  CollisionData { id 0
    Size 2 2 2
  }
end
object 3 LaserTrigger "Eye"
  Enabled true
  Position { id 0
    AttachType 4
    PathAttached 40
    PathSpeed 5
  }
  CollisionData { id 0
    Size 2 2 2
  }
end
object 40 Path "Track"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 20 0 0
  }
  PathSpeed 1
end
)";

TEST_F(Triggers, TheForcedRecordIsAnInteractionOrAClawPointWhateverItsType) {
  Load(kForcedSource);
  auto* lever = static_cast<PTrigger*>(GetLevelObjectById(1));
  EXPECT_EQ(lever->GetType(), PTrigger::kInteraction);
  // As a plain PTrigger, type 1 would ask for 0x33.
  EXPECT_EQ(lever->GetTriggerVolume()->GetRequestMask(), 0x50u);
  auto* claw = static_cast<PTrigger*>(GetLevelObjectById(2));
  EXPECT_EQ(claw->GetType(), PTrigger::kClawPoint);
  EXPECT_EQ(claw->GetTriggerVolume()->GetRequestMask(), 0x53u);
  EXPECT_FALSE(claw->IsEnabled()) << "\"Enabled\" false";
  EXPECT_TRUE(lever->CanInteract());
  EXPECT_FALSE(claw->CanInteract()) << "a hero in no state that allows the claw";
}

TEST_F(Triggers, AnInteractionWaitsForTheHeroOnTheGroundWithoutParasites) {
  ASSERT_TRUE(m_host.RunString("uses = 0 function Lever_OnInteract() uses = uses + 1 end"));
  Load(kForcedSource);
  auto* lever = static_cast<PTrigger*>(GetLevelObjectById(1));
  GamePlayUI* hud = GamePlayUI::GetInstance();
  // The bits go straight to HandleVolume, so no walk or level step is needed to stand in the
  // volume.
  constexpr uint32_t kUse = TriggerVolume::kInside | TriggerVolume::kInteraction;
  MovementController& movement = m_hero.GetMovementController();
  struct Case {
    bool grounded, parasite;
    const char* uses;
    bool highlight;
    const char* why;
  };
  // The refused cases come first because the counter is never reset: it must still read 0 after
  // both, then 1. It is compared as text since Global returns strings.
  const Case cases[] = {{false, false, "0", false, "in the air"},
                        {true, true, "0", false, "a parasite holds him"},
                        {true, false, "1", true, "on the ground and free"}};
  for (const Case& c : cases) {
    movement.m_grounded = c.grounded ? 1 : 0;
    m_hero.m_parasites.clear();
    if (c.parasite) m_hero.m_parasites.push_back(Character::Parasite{nullptr, 10.0f, 1.0f});
    lever->HandleVolume(kUse);
    EXPECT_EQ(Global("uses"), c.uses) << c.why;
    EXPECT_EQ(hud->IsInteractHighlighted(), c.highlight) << c.why;
  }
  m_hero.m_parasites.clear();
  // The last case leaves the highlight on in a singleton, so it is destroyed here.
  GamePlayUI::DestroyInstance();
}

TEST_F(Triggers, ALaserTargetOnAPathCarriesItsSphereAlong) {
  Load(kForcedSource);
  auto* eye = static_cast<LaserTrigger*>(GetLevelObjectById(3));
  // A Size 2 box has half sides of 1, and the sphere reaches its corners: 1 + 1 + 1 = 3.
  EXPECT_FLOAT_EQ(eye->GetSquaredRadius(), 3.0f);
  float at[3];
  eye->GetPosition(at);
  const float start = at[0];
  // 25 steps of 40 ms make one second. The trigger's own PathSpeed 5 must win over the path's 1,
  // which would cover far less than the 4 units asked for below.
  for (int i = 0; i < 25; ++i) Step();  // 5 units a second for a second
  eye->GetPosition(at);
  EXPECT_GT(at[0] - start, 4.0f);
  LaserTrigger::ClearHits();
  // The old centre is now more than 4 units away, well beyond the radius of about 1.73, so a mark
  // there must miss.
  const float beside[3] = {start, 0, 0};
  LaserTrigger::MarkHit(beside);
  EXPECT_FALSE(eye->IsHit()) << "the sphere has moved on";
  LaserTrigger::MarkHit(at);
  EXPECT_TRUE(eye->IsHit());
}

}  // namespace
