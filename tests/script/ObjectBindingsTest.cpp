// The level script's object functions against the running demo level 1: states, enabling,
// showing and hiding objects and groups (props, the lamp and the humming emitter answer through
// their model instance), animations on the hero, moves, paths and facing, the effects they
// spawn, references that name nothing and arguments of a wrong type.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/application/ImpactEffects.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/level/Destructible.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelProp.h"
#include "game/level/LightMgr.h"
#include "game/level/ObjectGroups.h"
#include "game/level/Orb.h"
#include "game/level/OrbMgr.h"
#include "game/level/PlacementBlock.h"
#include "game/level/SoundEmitter.h"
#include "game/script/ScriptBindings.h"
#include "game/script/ScriptHost.h"
#include "scene/AnimatedModel.h"
#include "tests/script/DemoScriptFixture.h"

namespace gameplay_test {
namespace {

class ObjectBindingsTest : public DemoScriptTest {
 protected:
  void SetUp() override {
    DemoScriptTest::SetUp();
    if (HasFatalFailure()) return;
    // The level's own opening script is stopped: these tests drive the objects themselves.
    m_host->StopAll();
    Printed().clear();
    SetPrintSink([](const char* text, bool) { Printed().push_back(text); });
  }
  void TearDown() override {
    SetPrintSink([](const char*, bool) {});
    DemoScriptTest::TearDown();
  }
  static std::vector<std::string>& Printed() {
    static std::vector<std::string> lines;
    return lines;
  }
  int CountPrinted(const std::string& text) {
    int n = 0;
    for (const std::string& line : Printed()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  template <typename T>
  T* Object(int32_t id) {
    return static_cast<T*>(GetLevelObjectById(id));
  }
};

// Entities of demo level 1 as scripts name them: (record id << 4) | 1; groups (index << 4) | 2.
const char* const kEntities =
    "hero = 85 * 16 + 1 crateA = 30 * 16 + 1 crateB = 31 * 16 + 1 rider = 32 * 16 + 1 lamp = 62 * 16 + 1 "
    "hum = 227 * 16 + 1 breakable = 226 * 16 + 1 banner = 402 * 16 + 1 dock = 403 * 16 + 1 "
    "focus = 67 * 16 + 1 patrol = 40 * 16 + 1 settings = 1 * 16 + 1 crates = 0 * 16 + 2 music = 1 * 16 + 2 "
    "nothing = 9999 * 16 + 1 ";

TEST_F(ObjectBindingsTest, StatesEnablingAndVisibilityOfObjectsAndGroups) {
  Run(kEntities);
  Run("heroState = GetState(hero) propState = select('#', GetState(crateA)) "
      "Disable(crateA) off = IsEnabled(crateA) Enable(crateA) on = IsEnabled(crateA) "
      "Hide(crates) hiddenA = IsVisible(crateA) hiddenB = IsVisible(crateB) Show(crates) shownA = IsVisible(crateA) "
      "none = select('#', IsEnabled(nothing)) + select('#', IsVisible(nothing)) + select('#', GetState(nothing)) "
      "+ select('#', IsVisible(settings)) "
      "Show(nothing) Hide(music) Enable(crates)");
  EXPECT_FALSE(Text("heroState").empty()) << "the hero's state has a name";
  EXPECT_EQ(Text("heroState"), g_hero->GetStateMachine()->GetState(-1)->GetName().c_str());
  EXPECT_EQ(Number("propState"), 0) << "a prop has no state: no result";
  EXPECT_FALSE(Flag("off"));
  EXPECT_TRUE(Flag("on"));
  EXPECT_FALSE(Flag("hiddenA"));
  EXPECT_FALSE(Flag("hiddenB"));
  EXPECT_TRUE(Flag("shownA"));
  EXPECT_EQ(Number("none"), 0) << "nothing named, nothing answered";
  EXPECT_EQ(Type("on"), LUA_TBOOLEAN);

  // The lamp, the humming emitter and the hero answer through their model instances.
  auto* lamp = Object<LevelLight>(62);
  auto* hum = Object<SoundEmitter>(227);
  ASSERT_TRUE(lamp->GetLight()->IsOn());
  const bool humming = hum->GetSound().IsPlaying();
  Run("Hide(lamp) Hide(hum) Hide(hero)");
  EXPECT_FALSE(lamp->GetLight()->IsOn()) << "a hidden lamp does not shine";
  EXPECT_FALSE(hum->GetSound().IsPlaying()) << "a hidden emitter is silent";
  EXPECT_FALSE(g_hero->GetModelInstance().IsVisible());
  Run("Show(lamp) Show(hum) Show(hero)");
  EXPECT_TRUE(lamp->GetLight()->IsOn());
  EXPECT_EQ(hum->GetSound().IsPlaying(), humming) << "it wants its sound, which comes back";
  EXPECT_TRUE(hum->IsPlayingWanted());
  // The lamp's model interface reports where its light is, not the origin.
  const Vector3 lampAt = lamp->GetModelInstance().GetPosition();
  EXPECT_EQ(lampAt, Vector3(0, 6, 4));
  EXPECT_EQ(hum->GetModelInstance().GetPosition(), Vector3(4, 2, 1));

  // SetVisibility: the given group is the current one and the only one shown; without a group
  // every group is shown and the current one stays.
  ObjectGroups* groups = ObjectGroups::Get();
  Run("Hide(crates) SetVisibility(music)");
  EXPECT_EQ(groups->GetCurrent(), 1);
  EXPECT_FALSE(Object<LevelProp>(30)->GetModelInstance().IsVisible());
  Run("SetVisibility(crateA)");
  EXPECT_TRUE(Object<LevelProp>(30)->GetModelInstance().IsVisible());
  EXPECT_EQ(groups->GetCurrent(), 1);
  Run("Hide(crates) AddVisibility(crates) AddVisibility(nothing)");
  EXPECT_TRUE(Object<LevelProp>(31)->GetModelInstance().IsVisible());

  // Group clipping: every actor stops drawing except the group's members, until the reset.
  Run("SetGroupClip(crates)");
  EXPECT_FALSE(g_hero->GetModelInstance().IsDrawEnabled());
  EXPECT_TRUE(Object<LevelProp>(30)->GetModelInstance().IsDrawEnabled());
  Run("SetGroupClip(nothing)");
  EXPECT_FALSE(g_hero->GetModelInstance().IsDrawEnabled()) << "no group: no change";
  Run("ResetClip()");
  EXPECT_TRUE(g_hero->GetModelInstance().IsDrawEnabled());
  EXPECT_EQ(lua_gettop(m_host->GetState()), 0);
}

TEST_F(ObjectBindingsTest, ACinematicPropLoadsItsModelWhenShownAndDropsItWhenHidden) {
  Run(kEntities);
  auto* banner = Object<LevelProp>(402);
  ASSERT_TRUE(banner->IsCinematic());
  EXPECT_FALSE(banner->GetModelInstance().IsVisible()) << "hidden by the level reset";
  EXPECT_EQ(banner->GetModelInstance().GetModel(), nullptr);
  Run("Show(banner) shown = IsVisible(banner)");
  EXPECT_TRUE(Flag("shown"));
  ASSERT_NE(banner->GetModelInstance().GetModel(), nullptr) << "shown through the model: the prop loads it";
  EXPECT_EQ(banner->GetModelInstance().GetPosition(), Vector3(-3, -5, 3));
  Run("Hide(banner)");
  EXPECT_EQ(banner->GetModelInstance().GetModel(), nullptr);
  banner->SetVisible(true);
  EXPECT_NE(banner->GetModelInstance().GetModel(), nullptr) << "the prop's own show still loads it";
  banner->SetVisible(false);
  // An animation request on the hidden prop shows it first.
  Run("PlayAnim(banner, 1, false)");
  EXPECT_TRUE(banner->GetModelInstance().IsVisible());
  EXPECT_NE(banner->GetModelInstance().GetModel(), nullptr);
}

TEST_F(ObjectBindingsTest, AnimationsOfTheHero) {
  Run(kEntities);
  ModelInstance& model = g_hero->GetModelInstance();
  AnimatedModel* engine = model.GetModel();
  ASSERT_NE(engine, nullptr);
  const int32_t mode = engine->m_updateMode;
  Run("len = PlayAnim(hero, 9, true) left = GetEntityTimeToFinishAnim(hero) pct = GetAnimPercent(hero)");
  EXPECT_EQ(model.GetAnimationId(), 9);
  EXPECT_GT(Number("len"), 0);
  EXPECT_EQ(Number("len"), model.GetAnimationLength());
  EXPECT_EQ(Number("left"), Number("len") - engine->m_time);
  EXPECT_EQ(Number("pct"), model.GetAnimPercent());
  EXPECT_EQ(engine->m_updateMode, mode) << "the deferred pose update is back after the call";

  Run("PauseAnim(hero)");
  EXPECT_EQ(engine->m_paused, 1);
  Run("SetAnimPercent(hero, 50)");
  EXPECT_EQ(model.m_targetPercent, 50);
  Run("ResumeAnim(hero)");
  EXPECT_EQ(engine->m_paused, 0);
  EXPECT_EQ(model.m_targetPercent, -1) << "resuming ends the percentage drive";

  Run("back = PlayInverseAnim(hero, 9, false)");
  EXPECT_EQ(Number("back"), Number("len"));
  EXPECT_LT(engine->m_speed, 0.0f) << "it runs backwards";
  EXPECT_EQ(engine->m_time, Number("len")) << "from its end";

  Run("n = select('#', PlayAnim(nothing, 9, true)) + select('#', GetAnimPercent(nothing)) "
      "+ select('#', GetEntityTimeToFinishAnim(settings)) "
      "PauseAnim(nothing) ResetMaterialAnim(80 * 16 + 1) ResetMaterialAnim(crateA)");
  EXPECT_EQ(Number("n"), 0);
}

TEST_F(ObjectBindingsTest, MovesPathsAndFacing) {
  Run(kEntities);
  auto* crate = Object<LevelProp>(30);
  auto* banner = Object<LevelProp>(402);
  banner->SetVisible(true);

  // A steady move: the time is the distance at that speed; a speed of 0 or less puts the object
  // there at once and takes no time.
  struct Case {
    const char* speed;
    int expected;
  } cases[] = {{"2", -1}, {"0", 0}, {"-3", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    crate->StartMove(Vector3(4, 2, 0), Vector3(4, 2, 0), 0, 0, 0);
    Run(std::string("t = MoveEntityToEntity(crateA, lamp, ") + c.speed + ")");
    if (c.expected < 0) {
      EXPECT_EQ(Number("t"), static_cast<int>(Vector3(-4, 4, 4).Length() * 1000.0f / 2.0f));
      EXPECT_NE(crate->GetMoveMode(), ModelObject::kMoveNone);
    } else {
      EXPECT_EQ(Number("t"), 0);
      EXPECT_EQ(crate->GetModelInstance().GetPosition(), Vector3(0, 6, 4));
      EXPECT_EQ(crate->GetMoveMode(), ModelObject::kMoveNone);
    }
  }

  // A timed move from one object to another, then the nearest landing point of the dock.
  Run("MoveEntity(banner, lamp, hum, 400, 25, 25)");
  for (int i = 0; i < 12; ++i) Step();
  EXPECT_EQ(banner->GetModelInstance().GetPosition(), Vector3(4, 2, 1));
  Run("t = MoveToClosestEntityPositionDummy(banner, dock, 4)");
  // The dock's landing points stand at (2, -5, 2) and (0, -5, 2); the first is nearer.
  const float distance = (Vector3(2, -5, 2) - Vector3(4, 2, 1)).Length();
  EXPECT_EQ(Number("t"), static_cast<int>(distance * 1000.0f / 4.0f));
  // The link takes the landing point nearer to where crate B stands.
  const Vector3 crateB = Object<LevelProp>(31)->GetModelInstance().GetPosition();
  const Vector3 nearer = (Vector3(2, -5, 2) - crateB).Length() < (Vector3(0, -5, 2) - crateB).Length()
                             ? Vector3(2, -5, 2)
                             : Vector3(0, -5, 2);
  Run("LinkToClosestEntityPositionDummy(crateB, dock) "
      "n = select('#', MoveToClosestEntityPositionDummy(banner, crateA, 4)) + select('#', MoveEntityToEntity(banner, nothing, 1))");
  EXPECT_EQ(Object<LevelProp>(31)->GetModelInstance().GetPosition(), nearer);
  EXPECT_EQ(Number("n"), 0) << "a target without landing points, and no target, answer nothing";

  // A path's state, a copied attachment and its release.
  PlacementBlock* ridden = Object<LevelProp>(32)->GetPlacement();
  ASSERT_TRUE(ridden->IsOnPath());
  Run("SetStateInPath(rider, 1) SetStateInPath(rider, -1) SetStateInPath(crateA, 2)");
  EXPECT_EQ(ridden->m_pathState, 1);
  EXPECT_FALSE(crate->GetPlacement()->IsOnPath());
  Run("AttachToPath(crateA, rider)");
  EXPECT_TRUE(crate->GetPlacement()->IsOnPath());
  Run("DettachFromPath(crateA, rider)");
  EXPECT_FALSE(crate->GetPlacement()->IsOnPath());

  // Running a path takes its time, but a skipped cinematic puts the object at the path's end.
  Run("RunPath(crateA, patrol, 5000, 0) RunPath(crateA, crateB, 5000, 0)");
  EXPECT_NE(crate->GetPlacement()->m_runPath, nullptr);
  Run("function Skipped() Wait(10) RunPath(crateA, patrol, 5000, 0) end");
  m_host->StartCoroutine(m_host->GetFunctionRef("Skipped"));
  m_host->FastForwardAll();
  EXPECT_EQ(crate->GetPlacement()->m_runPath, nullptr) << "no time to run: the end at once";

  // Facing: about the vertical axis only.
  Run("FaceToYaw(crateA, lamp) FaceToPitch(crateA, lamp) FaceToRoll(crateA, nothing) EnableGroundRotation(hero, true)");
  const Quaternion turned = crate->GetModelInstance().GetRotation();
  EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
  EXPECT_NEAR(turned.y, 0.0f, 1e-5f);
  EXPECT_TRUE(g_hero->m_groundRotation);
  Run("EnableGroundRotation(hero, nil) EnableGroundRotation(crateA, true)");
  EXPECT_FALSE(g_hero->m_groundRotation);
}

TEST_F(ObjectBindingsTest, EffectsPropsAndAMovedDestructible) {
  Run(kEntities);
  auto* breakable = Object<Destructible>(226);
  Run("EnableDestructDeco(breakable, false) EnableDestructDeco(crateA, false)");
  EXPECT_FALSE(breakable->AreHitsEnabled());
  breakable->ApplyHit(nullptr, 5.0f);
  EXPECT_EQ(breakable->GetState(), Destructible::kIdle) << "hits switched off";
  Run("EnableDestructDeco(breakable, 0)");
  EXPECT_TRUE(breakable->AreHitsEnabled()) << "0 is true";

  // Orbs appear at the object; none for a count of 0 or a definition that does not exist.
  auto activeOrbs = [] {
    int n = 0;
    for (int i = 0; i < OrbMgr::kPoolSize; ++i) n += OrbMgr::Get()->GetOrb(i)->IsEnabled() ? 1 : 0;
    return n;
  };
  const int before = activeOrbs();
  Run("SpawnOrbs(crateA, 180 * 16 + 1, 3) SpawnOrbs(crateA, 180 * 16 + 1, 0) SpawnOrbs(nothing, 180 * 16 + 1, 2)");
  EXPECT_EQ(activeOrbs(), before + 3);
  // The spark impact's emitter and light appear where the crate stands; an unknown impact or
  // no object spawns nothing.
  auto liveLights = [] {
    int n = 0;
    for (int32_t i = 0; i < LightMgr::Get()->GetSlotCount(); ++i) n += LightMgr::Get()->GetLight(i) ? 1 : 0;
    return n;
  };
  const int lightsBefore = liveLights();
  Run("SpawnImpact(9999 * 16 + 1, crateA) SpawnImpact(363 * 16 + 1, nothing)");
  EXPECT_EQ(liveLights(), lightsBefore);
  ImpactSpawnResult spawned;
  Run("SpawnImpact(363 * 16 + 1, crateA)");
  GetLastImpactSpawn(spawned);
  ASSERT_GE(spawned.lightIndex, 0);
  ASSERT_NE(spawned.light, nullptr);
  EXPECT_EQ(spawned.light->GetEngineLight()->GetPosition(), Object<LevelProp>(30)->GetModelInstance().GetPosition());

  // The fade functions only reach lights.
  Run("LightFadeOut(lamp, 0) LightFadeOut(crateA, 0)");
  EXPECT_FALSE(Object<LevelLight>(62)->GetLight()->IsOn());
  Run("LightFadeIn(lamp, 0)");
  EXPECT_TRUE(Object<LevelLight>(62)->GetLight()->IsOn());
}

TEST_F(ObjectBindingsTest, AnArgumentOfAWrongTypeIsLoggedWithTheFunctionsName) {
  Run(kEntities);
  const bool visible = Object<LevelProp>(30)->GetModelInstance().IsVisible();
  Run("n = select('#', PlayAnim({}, 9, true)) Hide('crate') MoveEntityToEntity(crateA, lamp, print) "
      "SetState(hero, 'run') Hide(crateA, {}) ok = IsEnabled('480' + 1)");
  EXPECT_EQ(Number("n"), 0);
  EXPECT_EQ(CountPrinted("PlayAnim: argument 1 is a table"), 1);
  EXPECT_EQ(CountPrinted("Hide: argument 1 is a string"), 1);
  EXPECT_EQ(CountPrinted("MoveEntityToEntity: argument 3 is a function"), 1);
  EXPECT_EQ(CountPrinted("SetState: argument 2 is a string"), 1);
  EXPECT_TRUE(visible);
  EXPECT_FALSE(Object<LevelProp>(30)->GetModelInstance().IsVisible()) << "extra arguments are not read";
  EXPECT_TRUE(Flag("ok")) << "a number made from text names the crate";
  EXPECT_EQ(lua_gettop(m_host->GetState()), 0);
}

// The object and camera functions say which argument names nothing they can act on, once, and
// do nothing; a reference with an answer of its own (no group, no camera target) is not a fault.
TEST_F(ObjectBindingsTest, AReferenceThatNamesNothingIsLoggedWithTheArgument) {
  Run(kEntities);
  struct Case {
    const char* call;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"Enable(nothing)", "Enable: argument 1 names no object"},
      {"Show(nothing)", "Show: argument 1 names no object or group"},
      {"Hide(9 * 16 + 2)", "Hide: argument 1 names no object or group"},
      {"IsVisible(settings)", "IsVisible: argument 1 names no object with a model"},
      {"PlayAnim(nothing, 1, true)", "PlayAnim: argument 1 names no object with a model"},
      {"SetState(crateA, 3)", "SetState: argument 1 names no character"},
      {"SetGroupClip(9 * 16 + 2)", "SetGroupClip: argument 1 names no group"},
      {"RunPath(crateA, lamp, 100)", "RunPath: argument 2 names no path"},
      {"MoveEntity(crateA, lamp, nothing, 100, 0, 0)", "MoveEntity: argument 3 names no object"},
      {"FaceToYaw(crateA, nothing)", "FaceToYaw: argument 2 names no object"},
      {"LightFadeIn(crateA, 100)", "LightFadeIn: argument 1 names no light"},
      {"EnableDestructDeco(crateA, true)", "EnableDestructDeco: argument 1 names no destructible"},
      {"SpawnImpact(9999 * 16 + 1, crateA)", "SpawnImpact: argument 1 names no impact definition"},
      {"SpawnOrbs(nothing, 180 * 16 + 1, 2)", "SpawnOrbs: argument 1 names no object"},
      {"ResetMaterialAnim(crateA)", "ResetMaterialAnim: argument 1 names no material definition"},
      {"SetCamera(crateA, 0)", "SetCamera: argument 1 names no camera"},
      {"SetCameraSource(nothing, 0)", "SetCameraSource: argument 1 names no camera target"},
      {"SetCameraTarget(crateA, 0)", "SetCameraTarget: argument 1 names no camera target"},
      {"StartCameraShake(nothing)", "StartCameraShake: argument 1 names no camera shake"},
      {"loops = SetCinematicLoop(nothing, 0, 100, 0, 2)", "SetCinematicLoop: argument 1 names no object"},
  };
  for (const Case& c : cases) {
    Printed().clear();
    Run(c.call);
    EXPECT_EQ(CountPrinted(c.logged), 1) << c.call;
    EXPECT_EQ(Printed().size(), 1u) << c.call;
  }
  EXPECT_EQ(Number("loops"), 0) << "SetLoop still waits a step";
  Printed().clear();
  Run("SetVisibility(nothing) SetCameraTarget(nothing, 0)");
  EXPECT_TRUE(Printed().empty()) << "no group shows them all; no target clears the override";
}

// Full user data in "this" is not an object: the crash a damaged script made of it.
TEST_F(ObjectBindingsTest, ThisHoldingAnythingButTheHostsPointerNamesNothing) {
  Run(kEntities);
  EXPECT_FALSE(m_host->RunString("this = newproxy(false) Enable(4294967281)")) << "no newproxy";
  lua_State* L = m_host->GetState();
  lua_newuserdata(L, 64);
  lua_setglobal(L, "this");
  Printed().clear();
  Run("Enable(4294967281) Disable(4294967281) this = 85 * 16 + 1 alive = IsEnabled(4294967281)");
  EXPECT_EQ(CountPrinted("Enable: argument 1 names no object"), 1);
  EXPECT_EQ(CountPrinted("Disable: argument 1 names no object"), 1);
  EXPECT_EQ(Type("alive"), LUA_TNIL) << "a number in \"this\" is no object either";
  // A coroutine started then keeps no object for its "this" either.
  lua_newuserdata(L, 64);
  lua_setglobal(L, "this");
  Run("function Probe() coroutine.yield(0) Enable(4294967281) end");
  m_host->StartCoroutine(m_host->GetFunctionRef("Probe"));
  EXPECT_EQ(m_host->GetSlot(0).self, nullptr);
  Step();
  EXPECT_EQ(CountPrinted("Enable: argument 1 names no object"), 2);
  EXPECT_EQ(m_state->GetSubState(), GameplayState::kSubPlaying);
}

TEST_F(ObjectBindingsTest, SpawnOrbsAsksForNoMoreOrbsThanThePoolHolds) {
  Run(kEntities);
  Run("SpawnOrbs(crateA, 180 * 16 + 1, 2147483647) SpawnOrbs(crateA, 180 * 16 + 1, 2^40)");
  int enabled = 0;
  for (int i = 0; i < OrbMgr::kPoolSize; ++i) enabled += OrbMgr::Get()->GetOrb(i)->IsEnabled() ? 1 : 0;
  EXPECT_EQ(enabled, OrbMgr::kPoolSize);
  EXPECT_EQ(CountPrinted("SpawnOrbs: 2147483647 orbs asked for; 100 spawn"), 2) << "one line a call";
}

// Values far outside what they measure are held where they are read: a text box no wider than
// the screen, parts of a move's duration within it.
TEST_F(ObjectBindingsTest, ScreenWidthsAndPercentsFarOutOfRangeAreHeld) {
  Run(kEntities);
  ASSERT_NE(g_scriptTextBox, nullptr);
  Run("ShowTextBox(1, 2^31, 0, 2, 2, 0) ShowTextBox(1, -2^31, 0, 2, 1, 0)");
  Object<LevelProp>(402)->SetVisible(true);
  Run("MoveEntity(banner, lamp, hum, 400, 2^31, 2^31)");
  for (int i = 0; i < 12; ++i) Step();
  EXPECT_EQ(Object<LevelProp>(402)->GetModelInstance().GetPosition(), Vector3(4, 2, 1)) << "all of it accelerating";
}

// A wrong type ends nothing: the level is still played.
TEST_F(ObjectBindingsTest, FinishLevelWithAWrongTypeLeavesTheLevelPlayed) {
  Run("FinishLevel({}) FinishArena('next') GoToArena(print)");
  EXPECT_EQ(CountPrinted("FinishLevel: argument 1 is a table, not a number; the call does nothing"), 1);
  EXPECT_EQ(CountPrinted("FinishArena: argument 1 is a string"), 1);
  EXPECT_EQ(CountPrinted("GoToArena: argument 1 is a function"), 1);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(StateManager::GetCurrentState(), m_state);
  EXPECT_EQ(m_state->GetSubState(), GameplayState::kSubPlaying);
}

// A state-machine Set's IsAboveGround reads its character's footing: the hero standing on the
// floor is not above the ground.
TEST_F(ObjectBindingsTest, ASetsIsAboveGroundReadsItsCharactersFooting) {
  ScriptHost set;
  RegisterSetScriptBindings(&set);
  set.SetGlobalPointer("this", g_hero);
  for (int i = 0; i < 5; ++i) Step();
  ASSERT_TRUE(g_hero->GetMovementController().IsGrounded());
  ASSERT_TRUE(set.RunString("standing = IsAboveGround()"));
  lua_State* L = set.GetState();
  lua_getglobal(L, "standing");
  EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER);
  EXPECT_EQ(lua_tointeger(L, -1), 0);
  lua_settop(L, 0);
}

}  // namespace
}  // namespace gameplay_test
