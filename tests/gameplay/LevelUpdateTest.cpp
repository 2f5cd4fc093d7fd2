// One level step and the render passes, seen through what each manager does: the time scale's
// reach, the managers the objects find done before them and not yet after them, the laser
// triggers' clear, mark and fire, the spawn manager's NPCs, the script, the trails, the input
// history, the loading image's fade, the scene and the emitters of the 3D pass; the update order
// (parents first, the hero's objects last, a parent cycle stopped) and the profiler slots' fill
// order.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>

#include "game/application/DebugMenu.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/interface/hud/InputHistory.h"
#include "game/interface/input/TouchButton.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LaserTrigger.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/TrailPool.h"
#include "game/script/ScriptHost.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

// A level object that records its updates and may hang on a parent.
class Probe : public LevelObject {
 public:
  explicit Probe(int32_t id, LevelObject* parent = nullptr, bool wantsUpdate = true) : m_parent(parent) {
    m_id = id;
    m_wantsUpdate = wantsUpdate;
  }
  void Update(int32_t dtMs) override { updates.push_back(dtMs); }
  LevelObject* GetParent() const override { return m_parent; }
  LevelObject* m_parent = nullptr;
  std::vector<int32_t> updates;
};

std::vector<int32_t> Ids(const std::vector<LevelObject*>& order) {
  std::vector<int32_t> ids;
  for (LevelObject* o : order) ids.push_back(o ? o->GetId() : -99);
  return ids;
}

// What the managers around the objects' step have done when an object is updated.
struct StepView {
  int32_t hudFade = -1;       // the HUD's fade time (the HUD steps before the objects)
  int32_t trailUpdates = -1;  // the trail pool's steps (after the objects)
  double scriptSteps = -1;    // the level script's steps (after the objects)
};

double ScriptSteps(GameplayState* state) {
  lua_State* L = state->GetScriptHost()->GetState();
  lua_getglobal(L, "steps");
  const double n = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
  lua_pop(L, 1);
  return n;
}

// An object that notes, when it is updated, what the managers around it have done.
class Witness : public Probe {
 public:
  Witness(int32_t id, GameplayState* state) : Probe(id), m_state(state) {}
  void Update(int32_t dtMs) override {
    Probe::Update(dtMs);
    seen.hudFade = GamePlayUI::GetInstance()->GetFadeElapsed();
    seen.trailUpdates = TrailPool::Get()->GetUpdateCount();
    seen.scriptSteps = ScriptSteps(m_state);
    if (aimAt) {
      float at[3];
      aimAt->GetPosition(at);
      LaserTrigger::MarkHit(at);  // as a turret's beam does in its own update
    }
  }
  GameplayState* m_state = nullptr;
  LaserTrigger* aimAt = nullptr;
  StepView seen;
};

// The level script counts its steps: one a script update.
void StartStepCounter(GameplayState* state) {
  ScriptHost* host = state->GetScriptHost();
  ASSERT_TRUE(host->RunString("function CountSteps() while true do steps = (steps or 0) + 1 coroutine.yield() end end"));
  host->StartCoroutine(host->GetFunctionRef("CountSteps"));
}

TEST_F(GameplayTest, OneStepRunsTheManagersAroundTheObjectsWithTheTimeScaleOnlyWhereItBelongs) {
  WriteLevels({{1, PropLevel(2)}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  Witness witness(500, state);
  Probe idle(501, nullptr, false);
  LevelObjectList.push_back(&witness);
  LevelObjectList.push_back(&idle);
  state->BuildUpdateOrder();
  StartStepCounter(state);
  const double scriptBefore = ScriptSteps(state);
  GamePlayUI::GetInstance()->StartFade(GamePlayUI::kFadeIn, 10000, 1.0f);
  const int32_t trailsBefore = TrailPool::Get()->GetUpdateCount();

  g_timeScale = 0.5f;
  const int32_t playTime = g_playTimeMs;
  Step(40);
  LevelObjectList.resize(LevelObjectList.size() - 2);
  state->BuildUpdateOrder();

  EXPECT_EQ(witness.updates, std::vector<int32_t>{20}) << "the objects take the scaled time";
  EXPECT_TRUE(idle.updates.empty()) << "an object that wants no updates is not updated";
  EXPECT_EQ(witness.seen.hudFade, 40) << "the HUD stepped before the objects, with the real time";
  EXPECT_EQ(witness.seen.trailUpdates, trailsBefore) << "the trails step after the objects";
  EXPECT_EQ(TrailPool::Get()->GetUpdateCount(), trailsBefore + 1);
  EXPECT_EQ(witness.seen.scriptSteps, scriptBefore) << "the script runs after the objects";
  EXPECT_EQ(ScriptSteps(state), scriptBefore + 1);
  EXPECT_EQ(g_playTimeMs, playTime + 40) << "play time counts real time";

  // The cinematic skip updates it all the same.
  LevelObjectList.push_back(&idle);
  FastForwardLevelObjects(100);
  LevelObjectList.pop_back();
  EXPECT_EQ(idle.updates, (std::vector<int32_t>{33, 33, 33}));
}

TEST_F(GameplayTest, LaserTriggersAreClearedBeforeTheObjectsAndFireAfterThem) {
  WriteLevels({{1, PropLevel(2) + "object 300 LaserTrigger \"Eye\"\nend\n"}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(LaserTrigger::GetList().size(), 1u);
  LaserTrigger* eye = LaserTrigger::GetList()[0];
  Witness turret(500, state);
  LevelObjectList.push_back(&turret);
  state->BuildUpdateOrder();
  turret.aimAt = eye;
  Step();
  EXPECT_EQ(eye->GetLatch(), 1) << "hit in the objects' step, fired after it";
  turret.aimAt = nullptr;
  Step();
  EXPECT_FALSE(eye->IsHit()) << "the next step starts with the hits cleared";
  EXPECT_EQ(eye->GetLatch(), 0) << "a step without a hit opens the latch again";
  LevelObjectList.pop_back();
  state->BuildUpdateOrder();
}

TEST_F(GameplayTest, TheSpawnManagerStepsItsNpcsAndReleasesTheQueuedOnes) {
  WriteLevels({{1, PropLevel(2)}});
  LoadAndPlay(1);
  NPCSpawnMgr* spawns = NPCSpawnMgr::Get();
  const int32_t slot = spawns->GetNpcPool().Take();
  ASSERT_GE(slot, 0);
  Npc* npc = spawns->GetNpcPool().Item(slot);
  ASSERT_NE(npc, nullptr);
  npc->SetEnabled(false);
  spawns->QueueNpcRelease(npc);
  ASSERT_FALSE(npc->IsOnInitDone());
  Step();
  EXPECT_TRUE(npc->IsOnInitDone()) << "the pool's NPC in use was stepped";
  EXPECT_FALSE(spawns->GetNpcPool().IsUsed(slot)) << "the disabled NPC went back to the pool";
}

TEST_F(GameplayTest, TheLoadingImageFadesOverTheFirstStepsOfPlayAndIsThenLetGo) {
  WriteLevels({{1, PropLevel(2)}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_GE(state->GetLoadingImage(), 0) << "the tap that starts play starts the fade";
  const int32_t before = state->GetLoadingImageTime();
  g_timeScale = 0.5f;
  Step(40);
  EXPECT_EQ(state->GetLoadingImageTime(), before + 20) << "the fade runs on the level's time";
  g_timeScale = 1.0f;
  for (int i = 0; i < 30 && state->GetLoadingImage() >= 0; ++i) Step(40);
  EXPECT_EQ(state->GetLoadingImage(), -1);
  EXPECT_EQ(state->GetLoadingImageTime(), 0);
}

// A control whose events a test sets, as a finger on the HUD would.
class HeldButton : public TouchButton {
 public:
  void Hold() { m_events = kHeld; }
};

TEST_F(GameplayTest, TheInputHistoryRecordsTheStepsEventsAndMovesOnARow) {
  WriteLevels({{1, PropLevel(2)}});
  LoadAndPlay(1);
  HeldButton control;
  // The history outlives the test: it must not keep this control.
  struct Forget {
    ~Forget() { InputHistory::Destroy(); }
  } forget;
  InputHistory* history = InputHistory::Get();
  history->Setup(nullptr, &control, 40);
  history->SetEnabled(true);
  control.Hold();
  Step();
  EXPECT_EQ(history->GetIcon(0, 0), 8) << "the held icon in the step's row";
  EXPECT_EQ(history->GetCurrentRow(), 1) << "the step's end moved on a row";
}

// A finger on the HUD's corner control, lifted two steps later; whether any step of it paused.
// (Without the menu's screens the pause menu closes in the step after it opens.)
bool TapCorner(GameApp* app, GameplayState* state, const std::function<void()>& step) {
  bool paused = false;
  app->OnTouchBegan(3, 25, 25);
  for (int i = 0; i < 4; ++i) {
    if (i == 2) app->OnTouchEnded(3, 25, 25);
    step();
    paused = paused || state->GetSubState() == GameplayState::kSubPause;
  }
  return paused;
}

TEST_F(GameplayTest, TheCornerControlPausesPlayOnceTheLoadingImageHasFaded) {
  WriteLevels({{1, PropLevel(2)}});
  GameplayState* state = LoadAndPlay(1);
  ASSERT_GE(state->GetLoadingImage(), 0);
  EXPECT_FALSE(TapCorner(m_app, state, [this] { Step(); })) << "no pause under the loading image";
  ASSERT_GE(state->GetLoadingImage(), 0) << "the tap came while the image still faded";
  for (int i = 0; i < 30 && state->GetLoadingImage() >= 0; ++i) Step();
  ASSERT_EQ(state->GetLoadingImage(), -1);
  EXPECT_TRUE(TapCorner(m_app, state, [this] { Step(); }));
}

TEST_F(GameplayTest, UpdateOrderPutsParentsFirstAndTheHerosObjectsLast) {
  GameplayState state(1, false, false);
  MainCharacter hero;
  hero.SetId(1);
  g_hero = &hero;
  Probe sword(2, &hero);       // hangs on the hero
  Probe child(3);              // listed before its parent
  Probe parent(4);
  child.m_parent = &parent;
  Probe plain(5);
  LevelObjectList = {&hero, &sword, &child, &parent, &plain};
  EXPECT_TRUE(state.BuildUpdateOrder());
  // The hero goes to the end (plain comes to 0), the sword is exchanged with the new boundary
  // (parent comes to 1, in front of its child); then parents first moves the hero before its sword.
  EXPECT_EQ(Ids(state.GetUpdateOrder()), (std::vector<int32_t>{5, 4, 3, 1, 2}));
  LevelObjectList.clear();
  g_hero = nullptr;
}

TEST_F(GameplayTest, UpdateOrderStopsOnAParentCycle) {
  GameplayState state(1, false, false);
  Probe a(1), b(2), c(3);
  a.m_parent = &b;
  b.m_parent = &a;
  c.m_parent = &a;
  LevelObjectList = {&a, &b, &c};
  EXPECT_FALSE(state.BuildUpdateOrder());
  EXPECT_EQ(state.GetUpdateOrder().size(), 3u);
  LevelObjectList.clear();
}

// A clock that advances one ms per read and notes which slots were filled since the last read.
std::vector<int32_t> s_fillOrder;
std::vector<bool> s_filled;
int64_t s_now = 0;
void NoteFilled() {
  const ProfilerTimings& t = GetProfilerTimings();
  for (int32_t i = 0; i < kProfSlotCount; ++i) {
    if (!s_filled[i] && t.slots[i].last > 0) {
      s_filled[i] = true;
      s_fillOrder.push_back(i);
    }
  }
}
int64_t CountingClock() {
  NoteFilled();
  return ++s_now;
}

TEST_F(GameplayTest, ProfilerSlotsFillInTheStepsAndThePassesOrder) {
  WriteLevels({{1, PropLevel(2)}});
  LoadAndPlay(1);
  GetProfilerTimings() = ProfilerTimings();
  s_fillOrder.clear();
  s_filled.assign(kProfSlotCount, false);
  SetProfilerClock(&CountingClock);
  g_firstStep = 1;
  Step();
  StateManager::Render();
  NoteFilled();
  g_firstStep = 0;
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < kProfSlotCount; ++i) expected.push_back(i);
  EXPECT_EQ(s_fillOrder, expected);

  // Outside a tick's first step nothing is measured.
  GetProfilerTimings() = ProfilerTimings();
  Step();
  for (const ProfilerSlotTimes& slot : GetProfilerTimings().slots) EXPECT_EQ(slot.last, 0);
}

TEST_F(GameplayTest, LoadingStepsAreNotMeasured) {
  WriteLevels({{1, PropLevel(2)}});
  Start(1);
  GetProfilerTimings() = ProfilerTimings();
  s_filled.assign(kProfSlotCount, false);
  SetProfilerClock(&CountingClock);
  g_firstStep = 1;
  Step();
  g_firstStep = 0;
  EXPECT_GT(GetProfilerTimings().slots[kProfSoundMgr].last, 0) << "the state manager measures the sound manager";
  for (int32_t i = kProfSoundDataMgr; i < kProfSlotCount; ++i) EXPECT_EQ(GetProfilerTimings().slots[i].last, 0) << i;
}

TEST_F(GameplayTest, TheWorldPassDrawsTheSceneAndStepsTheEmittersOutsideThePause) {
  // The scene and its camera, as the boot makes them.
  Scene* scene = new Scene;
  m_app->SetScene(scene);
  auto* camera = new Camera(nullptr, Vector3(), Quaternion());
  camera->SetFarPlane(10000.0f);
  scene->SetCamera(camera);
  m_app->SetCamera(camera);
  WriteLevels({{1, PropLevel(2)}});
  GameplayState* state = LoadAndPlay(1);
  EmmiterMgr* emitters = EmmiterMgr::Get();
  // One that the emitter step frees (finished, to be deleted, no particles left), one whose
  // distance detail the pass works out (its step stops at once: finished).
  auto done = [&] {
    auto* e = new ParticleEmitter();
    e->m_finished = true;
    e->m_deleteWhenFinished = true;
    return emitters->Add(e);
  };
  auto* far = new ParticleEmitter();
  far->SetEmitting(true);
  far->SetTypeCount(1);
  far->m_finished = true;
  far->m_lodEnabled = false;  // worked out, its detail is the full one (0) wherever the camera is
  far->m_lodLevel = 99;
  emitters->Add(far);
  const uint8_t particles = g_debugParticles;
  g_debugParticles = 0;

  // Paused, with the level drawn behind the menu: neither emitters nor particles step.
  state->SetSubState(GameplayState::kSubPause);
  GuiManager::GetInstance()->SetDrawLevelUnderMenus(true);
  int32_t freed = done();
  Scene::Current = nullptr;
  StateManager::Render();
  EXPECT_NE(emitters->GetEmitter(freed), nullptr) << "paused: the emitters wait";
  EXPECT_EQ(Scene::Current, scene) << "the scene is drawn";
  state->SetSubState(GameplayState::kSubPlaying);

  Scene::Current = nullptr;
  StateManager::Render();
  EXPECT_EQ(Scene::Current, scene);
  EXPECT_EQ(emitters->GetEmitter(freed), nullptr) << "the emitter step freed it";
  EXPECT_EQ(far->GetLodLevel(), 99) << "without the particle switch no detail is worked out";
  g_debugParticles = 1;
  StateManager::Render();
  EXPECT_EQ(far->GetLodLevel(), 0) << "with it, the detail is worked out";
  g_debugParticles = particles;
}

}  // namespace
}  // namespace gameplay_test
