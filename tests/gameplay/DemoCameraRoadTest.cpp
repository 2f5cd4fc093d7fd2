// The demo levels played from the demo's touch scripts, and level 1 walked off its road by a
// stick that wanders: on every road the camera keeps one steady view (no cut from one step to the
// next) and the hero stays in the picture; on level 1 all of him, near enough to be seen, clear of
// the HUD's controls in its lower corners and hidden behind nothing of the level: neither its
// collision nor a prop that moves (a crate riding a path has no collision of its own). Each
// script is replayed from its tap that ends the level's
// loading screen, at its own times, until the level ends or the script does; a wandering road
// starts once the level's opening has been skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/characters/Character.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/ModelObject.h"
#include "scene/AnimatedModel.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tests/gameplay/PlayLoopFixture.h"

namespace gameplay_test {
namespace {

struct TouchEvent {
  int32_t time = 0;
  uint32_t id = 0;
  std::string phase;
  int x = 0, y = 0;
};

std::vector<TouchEvent> ReadTouches(const std::string& name) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/assets/demo/touches/" + name);
  std::vector<TouchEvent> events;
  std::string line;
  while (std::getline(in, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    TouchEvent e;
    if (words >> e.time >> e.id >> e.phase >> e.x >> e.y) events.push_back(e);
  }
  return events;
}

// A road of a script: the script, the level it plays and the time its tap that ends that level's
// loading screen is lifted (the level starts then).
struct Road {
  const char* script;
  int32_t level;
  int32_t levelTapMs;
};
const Road kRoads[] = {
    {"play-road.txt", 1, 19200},    {"e2e-road.txt", 1, 19000},      {"hero-level1.txt", 1, 9100},
    {"hud-level1.txt", 1, 9100},    {"lift1.txt", 1, 9100},          {"pause-settings.txt", 1, 9100},
    {"pause-quit.txt", 1, 9100},    {"weapon-screen.txt", 1, 9100},  {"flight.txt", 2, 9100},
    {"lift3.txt", 3, 9100},         {"pests3.txt", 3, 9100},         {"tailride.txt", 3, 9100},
    {"tailpull.txt", 3, 9100},      {"tailchord.txt", 3, 9100},      {"gallery4.txt", 4, 9100},
    {"gallery4-claw.txt", 4, 9100}, {"gallery4-link.txt", 4, 9100}, {"climb5.txt", 5, 9100},
    {"ride5.txt", 5, 9100},         {"gallery5.txt", 5, 9100},       {"strider5.txt", 5, 9100},
};

// Farther from the eye than this, the hero is a speck: the camera has stayed behind.
constexpr float kMaxHeroDistance = 12.0f;
// A step whose eye moves farther than this beyond the hero's own move of that step, or whose view
// turns more than kMaxTurnDegrees, is a cut: the hero runs about 0.25 a step and the view follows
// him smoothly. His own sudden moves (catching a ledge drops his place 1.8, a leap onto a mount)
// carry a view that follows him along; a cut is the camera leaving him.
constexpr float kMaxEyeStep = 1.0f;
constexpr float kMaxTurnDegrees = 10.0f;
constexpr int kScreenWidth = 480, kScreenHeight = 320;
constexpr float kFieldOfView = 3.14159265f / 4.0f;

// Where a world point falls in the landscape picture of a camera at `eye` looking at `target` with
// the game's vertical field of view; false behind the eye.
bool Project(const Vector3& eye, const Vector3& target, const Vector3& point, float* x, float* y) {
  const Vector3 forward = NormalizedOrSelf(target - eye);
  const Vector3 right = NormalizedOrSelf(forward.Cross(Vector3(0.0f, 0.0f, 1.0f)));
  const Vector3 up = right.Cross(forward);
  const Vector3 d = point - eye;
  const float depth = d.Dot(forward);
  if (depth <= 0.01f) return false;
  const float scale = (kScreenHeight * 0.5f) / std::tan(kFieldOfView * 0.5f) / depth;
  *x = kScreenWidth * 0.5f + d.Dot(right) * scale;
  *y = kScreenHeight * 0.5f - d.Dot(up) * scale;
  return true;
}

// The HUD's stick stands in the lower left corner of the picture and its buttons in the lower
// right; a hero whose chest is drawn there, or in the bottom band between them, is behind them or
// cut off at the picture's edge.
bool UnderTheControls(float x, float y) {
  return (x < 170.0f && y > 180.0f) || (x > 300.0f && y > 235.0f) || y > 270.0f;
}

// Whether the level's collision stands between the eye and the hero's chest (characters do not
// count: a foe in front of him is part of the fight).
bool HiddenByTheLevel(const Vector3& eye, const Vector3& chest) {
  CollisionWorld* world = CollisionWorld::Peek();
  if (!world) return false;
  const Vector3 d = chest - eye;
  const float length = d.Length();
  if (length < 0.5f) return false;
  CollisionQuery query;
  query.m_centre = eye;
  query.m_direction = d * (1.0f / length);
  query.m_length = length - 0.45f;  // short of his own body
  for (LevelObject* object : CharacterList)
    if (object) query.m_ignore.push_back(static_cast<Character*>(object)->GetMovementController().GetBodyCollider());
  CollisionResult result;
  return world->RayCast(query, result) && result.m_hit;
}

// Whether the segment from `from` to `to` passes through the box.
bool SegmentCrossesBox(const Vector3& from, const Vector3& to, const Vector3& lo, const Vector3& hi) {
  float enter = 0.0f, leave = 1.0f;
  const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
  const float mn[3] = {lo.x, lo.y, lo.z}, mx[3] = {hi.x, hi.y, hi.z};
  for (int i = 0; i < 3; ++i) {
    const float d = b[i] - a[i];
    if (std::fabs(d) < 1e-6f) {
      if (a[i] < mn[i] || a[i] > mx[i]) return false;
      continue;
    }
    float t0 = (mn[i] - a[i]) / d, t1 = (mx[i] - a[i]) / d;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  return true;
}

// The level's props that have moved since the watch began (riding a path, bound to another
// object, bobbing on a track), each drawn where it stands now.
class MovingProps {
 public:
  // The name of the moving prop whose drawn box stands between the eye and the hero's chest;
  // empty when none does.
  std::string Hiding(const Vector3& eye, const Vector3& chest) {
    const Vector3 d = chest - eye;
    const float length = d.Length();
    if (length < 0.5f) return "";
    const Vector3 end = eye + d * ((length - 0.45f) / length);  // short of his own body
    for (LevelObject* object : LevelObjectList) {
      if (!object || !object->HasModel() || !object->IsEnabled() || IsCharacter(object)) continue;
      ModelInstance& instance = static_cast<ModelObject*>(object)->GetModelInstance();
      AnimatedModel* model = instance.GetModel();
      if (!model || !instance.IsVisible()) continue;
      const Vector3 at = instance.GetPosition();
      auto first = std::find_if(m_start.begin(), m_start.end(), [&](const Start& s) { return s.object == object; });
      if (first == m_start.end()) {
        m_start.push_back({object, at, false});
        continue;
      }
      first->moved = first->moved || (at - first->at).Length() > 0.01f;
      if (!first->moved || !model->PrepareRender()) continue;
      if (SegmentCrossesBox(eye, end, model->GetBoxMin(), model->GetBoxMax())) return object->GetName().c_str();
    }
    return "";
  }

 private:
  static bool IsCharacter(LevelObject* object) {
    return std::find(CharacterList.begin(), CharacterList.end(), object) != CharacterList.end();
  }
  struct Start {
    LevelObject* object;
    Vector3 at;
    bool moved;
  };
  std::vector<Start> m_start;
};

// Follows the camera and the hero step by step and tells what went wrong, first time of each.
class ViewWatch {
 public:
  explicit ViewWatch(bool strict) : m_strict(strict) {}
  void Watch(Camera* camera, bool playing, int32_t t) {
    const Vector3 eye = camera->GetPosition();
    const Vector3 view = NormalizedOrSelf(camera->GetLookAtPoint() - eye);
    Vector3 hero;
    g_hero->GetCharacterPosition(hero);
    if (playing && m_havePrevious) {
      ++m_playSteps;
      const float turn = std::acos(std::max(-1.0f, std::min(1.0f, view.Dot(m_previousView)))) * 57.29578f;
      // The view follows the hero a step late: his move of the step before counts too.
      const float heroStep = std::max((hero - m_previousHero).Length(), m_previousHeroStep);
      m_previousHeroStep = (hero - m_previousHero).Length();
      if ((eye - m_previousEye).Length() > kMaxEyeStep + heroStep || turn > kMaxTurnDegrees) {
        if (m_cuts++ == 0)
          m_firstCut = "at " + std::to_string(t) + " ms (the eye moved " + std::to_string((eye - m_previousEye).Length()) +
                       " and the hero " + std::to_string(heroStep) + ", the view turned " + std::to_string(turn) +
                       " degrees)";
      }
      // His chest in the picture; kept strictly (level 1), his feet and head too, his chest clear
      // of the controls and near enough to be seen.
      const Vector3 chest = hero + Vector3(0.0f, 0.0f, 1.0f);
      const Vector3 target = camera->GetLookAtPoint();
      auto inPicture = [](bool front, float px, float py) {
        return front && px >= 0 && px <= kScreenWidth && py >= 0 && py <= kScreenHeight;
      };
      float x = 0.0f, y = 0.0f, fx = 0.0f, fy = 0.0f, hx = 0.0f, hy = 0.0f;
      bool seen = inPicture(Project(eye, target, chest, &x, &y), x, y);
      const bool far = m_strict && (chest - eye).Length() > kMaxHeroDistance;
      if (m_strict) {
        seen = seen && inPicture(Project(eye, target, hero + Vector3(0.0f, 0.0f, 0.1f), &fx, &fy), fx, fy) &&
               inPicture(Project(eye, target, hero + Vector3(0.0f, 0.0f, 1.8f), &hx, &hy), hx, hy) &&
               !UnderTheControls(x, y) && !far;
      }
      if (!seen) {
        if (m_heroOut++ == 0)
          m_firstOut = "at " + std::to_string(t) + " ms (" + std::to_string(int(x)) + ", " + std::to_string(int(y)) +
                       ", the hero at " + Where(hero) + (far ? ", far from the eye" : "") + ")";
      } else if (m_strict) {
        std::string by = HiddenByTheLevel(eye, chest) ? "its collision" : m_props.Hiding(eye, chest);
        if (!by.empty() && m_hidden++ == 0)
          m_firstHidden = "at " + std::to_string(t) + " ms (the hero at " + Where(hero) + ", behind " + by + ")";
      }
    }
    m_previousEye = eye;
    m_previousView = view;
    m_previousHero = hero;
    m_havePrevious = playing;
  }
  void Expect(const std::string& road) const {
    EXPECT_GT(m_playSteps, 50) << road << ": too little play to judge";
    EXPECT_EQ(m_cuts, 0) << road << ": the camera cut " << m_cuts << " times, first " << m_firstCut;
    EXPECT_EQ(m_heroOut, 0) << road << ": the hero left the picture, went under the controls or far off in " << m_heroOut
                            << " of " << m_playSteps << " steps, first " << m_firstOut;
    EXPECT_EQ(m_hidden, 0) << road << ": the level hid the hero in " << m_hidden << " of " << m_playSteps
                           << " steps, first " << m_firstHidden;
  }

 private:
  static std::string Where(const Vector3& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
  }
  bool m_strict = false;
  MovingProps m_props;
  int m_playSteps = 0, m_cuts = 0, m_heroOut = 0, m_hidden = 0;
  std::string m_firstCut, m_firstOut, m_firstHidden;
  bool m_havePrevious = false;
  Vector3 m_previousEye, m_previousView, m_previousHero;
  float m_previousHeroStep = 0.0f;
};

bool Playing(GameplayState* state) {
  const GamePlayUI* hud = GamePlayUI::PeekInstance();
  return state->GetSubState() == GameplayState::kSubPlaying && hud && hud->GetCinematicState() == 0;
}

bool LevelLeft(GameplayState* state) {
  return GetCurrentGameplayState() != state || state->GetSubState() == GameplayState::kSubLevelEnd ||
         state->GetSubState() == GameplayState::kSubArenaMenu || state->GetSubState() == GameplayState::kSubContinueMenu;
}

class CameraRoadTest : public PlayLoopTest {
 protected:
  void SetUp() override {
    PlayLoopTest::SetUp();
    if (HasFatalFailure()) return;
    // The scene camera as the boot makes it; the camera manager places it every step.
    m_app->SetScene(new Scene);
    auto* camera = new Camera(nullptr, Vector3(), Quaternion());
    camera->SetFieldOfView(kFieldOfView);
    camera->SetFarPlane(10000.0f);
    camera->SetAspectRatio(static_cast<float>(kScreenWidth) / kScreenHeight);
    m_app->GetScene()->SetCamera(camera);
    m_app->SetCamera(camera);
  }
};

class DemoCameraRoadTest : public CameraRoadTest, public ::testing::WithParamInterface<Road> {};

TEST_P(DemoCameraRoadTest, OneSteadyViewWithTheHeroInThePicture) {
  const Road road = GetParam();
  const std::vector<TouchEvent> events = ReadTouches(road.script);
  ASSERT_FALSE(events.empty()) << road.script;
  GameplayState* state = LoadAndPlay(road.level);
  ASSERT_TRUE(state);
  Camera* camera = CameraMgr::GetInstance()->GetEngineCamera();
  ASSERT_TRUE(camera);

  size_t next = 0;
  while (next < events.size() && events[next].time <= road.levelTapMs + 100) ++next;  // the loading taps
  const int32_t lastEvent = events.back().time - road.levelTapMs;
  ViewWatch watch(road.level == 1);
  for (int32_t t = 0; t < lastEvent + 3000; t += 40) {
    while (next < events.size() && events[next].time - road.levelTapMs <= t) {
      const TouchEvent& e = events[next++];
      if (e.phase == "began") m_app->OnTouchBegan(e.id, e.x, e.y);
      else if (e.phase == "moved") m_app->OnTouchMoved(e.id, e.x, e.y);
      else m_app->OnTouchEnded(e.id, e.x, e.y);
    }
    Step();
    if (LevelLeft(state)) break;
    watch.Watch(camera, Playing(state), t + road.levelTapMs);
  }
  watch.Expect(road.script);
}

// A road of the stick on level 1: legs of a direction (degrees counter-clockwise from screen
// right; up is 90, the road's way north; kStand: the knob back in the middle, the hero stands)
// held for a time; the finger stays down between legs and the knob moves to the next direction.
constexpr float kStand = -1.0f;
struct Leg {
  float degrees;
  int32_t ms;
};
struct Wander {
  const char* name;
  std::vector<Leg> legs;
};
std::vector<Wander> Wanders() {
  std::vector<Wander> roads;
  // Toward the camera (past the low wall behind the start) to the south wall, then sideways along
  // it both ways, into the corners.
  roads.push_back({"toward_the_camera", {{0, 1200}, {270, 3500}, {0, 3500}, {180, 6500}, {270, 1000}, {0, 2000}}});
  // Up the road to the north and off it in a wide circle, twice round.
  Wander circle{"in_a_circle", {{90, 2600}}};
  for (int i = 0; i < 48; ++i) circle.legs.push_back({static_cast<float>(i * 15 % 360), 480});
  roads.push_back(circle);
  // Round the level's edge: west to the wall, north along it, round the rock face and the
  // climbing block at the north wall, east along the north wall, south along the east wall and
  // west along the south wall.
  roads.push_back({"round_the_edge", {{180, 2500}, {95, 1800}, {45, 1000}, {0, 1000}, {90, 1300}, {5, 4500},
                                      {275, 6000}, {185, 6000}}});
  // East of the start into the open middle of the field, where he stands a while and watches the
  // crates that move: whatever rides a path or a track passes him by, never between him and
  // the eye.
  roads.push_back({"standing_in_the_field", {{0, 1700}, {90, 1000}, {kStand, 12000}, {90, 1200}, {kStand, 6000}}});
  return roads;
}

void PrintTo(const Wander& road, std::ostream* out) { *out << road.name; }

class DemoCameraWanderTest : public CameraRoadTest, public ::testing::WithParamInterface<Wander> {};

TEST_P(DemoCameraWanderTest, TheHeroStaysInThePictureOffTheRoad) {
  const Wander& road = GetParam();
  GameplayState* state = LoadAndPlay(1);
  ASSERT_TRUE(state);
  ASSERT_TRUE(SkipTheOpening());
  Camera* camera = CameraMgr::GetInstance()->GetEngineCamera();
  ASSERT_TRUE(camera);
  constexpr int kStickX = 100, kStickY = 220, kPush = 35;
  ViewWatch watch(true);
  int32_t t = 0;
  bool down = false;
  for (const Leg& leg : road.legs) {
    const float a = leg.degrees * 0.017453292f;
    const int push = leg.degrees == kStand ? 0 : kPush;
    const int x = kStickX + static_cast<int>(std::lround(std::cos(a) * push));
    const int y = kStickY - static_cast<int>(std::lround(std::sin(a) * push));
    if (!down) {
      m_app->OnTouchBegan(3, kStickX, kStickY);
      Step();
      t += 40;
      down = true;
    }
    m_app->OnTouchMoved(3, x, y);
    for (int32_t end = t + leg.ms; t < end; t += 40) {
      // The road's hints are not what this road is about: each is put away as it comes, and play
      // goes on at full speed with the controls back.
      if (state->GetSubState() == GameplayState::kSubTutorial) {
        state->HideTutorial();
        m_app->SetInputEnabled(true);
        g_timeScale = 1.0f;
      }
      Step();
      if (LevelLeft(state)) break;
      watch.Watch(camera, Playing(state), t);
    }
    if (LevelLeft(state)) break;
  }
  m_app->OnTouchEnded(3, kStickX, kStickY);
  watch.Expect(road.name);
}

INSTANTIATE_TEST_SUITE_P(LevelOne, DemoCameraWanderTest, ::testing::ValuesIn(Wanders()),
                         [](const ::testing::TestParamInfo<Wander>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(TouchScripts, DemoCameraRoadTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           std::string name = info.param.script;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace gameplay_test
