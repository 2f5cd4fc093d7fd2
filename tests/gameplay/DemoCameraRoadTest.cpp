// The demo levels played from the demo's touch scripts: on every road a script plays through a
// level, the camera keeps one steady view (no cut from one step to the next) and the hero stays
// in the picture. Each script is replayed from its tap that ends the level's loading screen, at
// its own times, until the level ends or the script does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/application/GameplayState.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraMgr.h"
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

class DemoCameraRoadTest : public PlayLoopTest, public ::testing::WithParamInterface<Road> {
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
  int playSteps = 0, cuts = 0, heroOut = 0;
  std::string firstCut, firstOut;
  bool havePrevious = false;
  Vector3 previousEye, previousView, previousHero;
  float previousHeroStep = 0.0f;
  for (int32_t t = 0; t < lastEvent + 3000; t += 40) {
    while (next < events.size() && events[next].time - road.levelTapMs <= t) {
      const TouchEvent& e = events[next++];
      if (e.phase == "began") m_app->OnTouchBegan(e.id, e.x, e.y);
      else if (e.phase == "moved") m_app->OnTouchMoved(e.id, e.x, e.y);
      else m_app->OnTouchEnded(e.id, e.x, e.y);
    }
    Step();
    if (GetCurrentGameplayState() != state || state->GetSubState() == GameplayState::kSubLevelEnd ||
        state->GetSubState() == GameplayState::kSubArenaMenu || state->GetSubState() == GameplayState::kSubContinueMenu)
      break;
    const GamePlayUI* hud = GamePlayUI::PeekInstance();
    const bool playing = state->GetSubState() == GameplayState::kSubPlaying && hud && hud->GetCinematicState() == 0;
    const Vector3 eye = camera->GetPosition();
    const Vector3 view = NormalizedOrSelf(camera->GetLookAtPoint() - eye);
    if (playing && havePrevious) {
      ++playSteps;
      const float turn = std::acos(std::max(-1.0f, std::min(1.0f, view.Dot(previousView)))) * 57.29578f;
      // The view follows the hero a step late: his move of the step before counts too.
      const float heroStep = std::max((HeroPosition() - previousHero).Length(), previousHeroStep);
      previousHeroStep = (HeroPosition() - previousHero).Length();
      if ((eye - previousEye).Length() > kMaxEyeStep + heroStep || turn > kMaxTurnDegrees) {
        if (cuts++ == 0)
          firstCut = "at " + std::to_string(t + road.levelTapMs) + " ms (the eye moved " +
                     std::to_string((eye - previousEye).Length()) + " and the hero " + std::to_string(heroStep) + ", the view turned " + std::to_string(turn) +
                     " degrees)";
      }
      float x = 0.0f, y = 0.0f;
      const bool front = Project(eye, camera->GetLookAtPoint(), HeroPosition() + Vector3(0.0f, 0.0f, 1.0f), &x, &y);
      if (!front || x < 0 || x > kScreenWidth || y < 0 || y > kScreenHeight) {
        if (heroOut++ == 0)
          firstOut = "at " + std::to_string(t + road.levelTapMs) + " ms (" + std::to_string(int(x)) + ", " +
                     std::to_string(int(y)) + ")";
      }
    }
    previousEye = eye;
    previousView = view;
    previousHero = HeroPosition();
    havePrevious = playing;
  }
  EXPECT_GT(playSteps, 50) << road.script << ": too little play to judge";
  EXPECT_EQ(cuts, 0) << road.script << ": the camera cut " << cuts << " times, first " << firstCut;
  EXPECT_EQ(heroOut, 0) << road.script << ": the hero left the picture in " << heroOut << " of " << playSteps
                        << " steps, first " << firstOut;
}

INSTANTIATE_TEST_SUITE_P(TouchScripts, DemoCameraRoadTest, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) {
                           std::string name = info.param.script;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
}  // namespace gameplay_test
