// Selene: its keys, the screen quarters and their world centres, the titan strike's wait and its
// way back to hovering, and the air attacks of both kinds against a hero (or its mount) seen
// through a real camera.
#include <gtest/gtest.h>

#include "core/Platform.h"
#include "game/application/MathHelpers.h"
#include "game/characters/SeleneBoss.h"
#include "game/level/PlacementBlock.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"
#include "tests/bosses/ManticoreFixture.h"

namespace bosses_test {
namespace {

// Air attack states: by sub-quarter (labels 68 to 71) and by zone dummy (72 to 75), each striking
// at 400 ms for 200 ms of its 1000 ms animation (which the path state does not play).
std::string SeleneMachine(int32_t id, bool titanAttack) {
  std::string s = "machine selene" + std::to_string(id) + " " + std::to_string(id) +
                  "\nstate start\n  attr StateType 0\n  attr StateLabel 0\n  anim 2\n"
                  "state hover\n  attr StateType 0\n  attr StateLabel 1\n  attr StateLoop 1\n  anim 2\n"
                  "state titan\n  attr StateType 0\n  attr StateLabel 48\n  anim 2\n";
  if (titanAttack) s += "    track Attack\n      event 300 100 0\n";
  s += "state path\n  attr StateType 0\n  attr StateLabel 67\n  anim 3\n";
  for (int32_t label = 68; label <= 75; ++label)
    s += "state air" + std::to_string(label) + "\n  attr StateType 0\n  attr StateLabel " + std::to_string(label) +
         "\n  anim 2\n    track Attack\n      event 400 200 0\n";
  return s;
}

std::string SeleneRecord(int32_t id, int32_t machine) {
  return BossRecord(id, 1, machine,
                    "  SeleneFireballTimmer 1500\n  SeleneFireballWeapon 997\n  SeleneCameraShakeEffect 996\n"
                    "  AirAttackDamage 25\n  AirHurtState 9\n  AirAttackDummy0 14\n  AirAttackDummy1 6\n"
                    "  AirAttackDummy2 1\n  AirAttackDummy3 0\n",
                    "0 0 0");
}

// A 480 x 320 viewport for the projection.
class ViewDriver : public RenderDriver {
 public:
  ScreenRect GetViewport() override {
    ScreenRect r;
    r.right = 480;
    r.bottom = 320;
    return r;
  }
};

class SeleneTest : public ScriptedBossTest {
 protected:
  void SetUp() override {
    ScriptedBossTest::SetUp();
    // The camera stands 20 back on -x and looks along +x at the origin (z up, y to the left), a
    // 90 degree view.
    m_camera = std::make_unique<Camera>(nullptr, Vector3(-20, 0, 0), Quaternion(-0.5f, 0.5f, 0.5f, 0.5f));
    m_camera->SetFieldOfView(1.5707964f);
    m_camera->SetAspectRatio(1.5f);
    m_camera->SetLookAtPoint(Vector3(0, 0, 0));
    m_camera->Update();
    m_driver.SetCamera(m_camera.get());
    m_savedPlatform = g_platform;
    if (!g_platform) g_platform = &m_platform;
    m_savedDriver = g_platform->m_renderDriver;
    g_platform->m_renderDriver = &m_driver;
    CameraMgr::GetInstance()->SetEngineCamera(m_camera.get());
  }
  void TearDown() override {
    CameraMgr::GetInstance()->SetEngineCamera(nullptr);
    m_driver.SetCamera(nullptr);
    g_platform->m_renderDriver = m_savedDriver;
    g_platform = m_savedPlatform;
    ScriptedBossTest::TearDown();
  }
  SeleneBoss* StartSelene() {
    RunLevel(SeleneMachine(43, true) + SeleneMachine(44, false), SeleneRecord(90, 43) + SeleneRecord(91, 44));
    return Started<SeleneBoss>(90);
  }
  // Attaches to a path at the point: mode 2, air attacks off.
  static void AttachToPath(SeleneBoss* boss, const Vector3& at) {
    PlacementBlock source;
    source.m_position = at;
    boss->CopyPathAttachment(source);
  }
  // Steps until the boss's air attack has struck and ended; the damage it dealt to the character.
  float DamageOfNextAttack(SeleneBoss* boss, Character* victim, const Vector3* moveTo = nullptr) {
    for (int32_t i = 0; i < 100 && !boss->IsAttacking(); ++i) Step(boss);
    EXPECT_TRUE(boss->IsAttacking());
    if (moveTo) victim->GetModelInstance().SetPosition(*moveTo);
    const float health = victim->m_health;
    for (int32_t i = 0; i < 100 && boss->IsAttacking(); ++i) Step(boss);
    return health - victim->m_health;
  }

  std::unique_ptr<Camera> m_camera;
  ViewDriver m_driver;
  Platform m_platform;
  Platform* m_savedPlatform = nullptr;
  RenderDriver* m_savedDriver = nullptr;
};

TEST_F(SeleneTest, ReadsItsKeysAndHoversFacingTheHero) {
  SeleneBoss* boss = StartSelene();
  ASSERT_NE(boss, nullptr);
  const struct {
    const char* key;
    int32_t got, want;
  } keys[] = {
      {"SeleneFireballTimmer", boss->GetFireballTimer(), 1500}, {"AirAttackDamage", boss->GetAirAttackDamage(), 25},
      {"AirHurtState", boss->GetAirHurtState(), 9},            {"AirAttackDummy0", boss->GetAirAttackDummy(0), 14},
      {"AirAttackDummy1", boss->GetAirAttackDummy(1), 6},      {"AirAttackDummy3", boss->GetAirAttackDummy(3), 0},
  };
  for (const auto& k : keys) EXPECT_EQ(k.got, k.want) << k.key;
  EXPECT_EQ(boss->GetFireballWeapon(), nullptr);  // no such weapon definition
  EXPECT_EQ(boss->GetCameraShake(), nullptr);
  EXPECT_EQ(boss->GetMode(), SeleneBoss::kModeHover);
  EXPECT_EQ(Label(boss), 1);
  EXPECT_EQ(boss->GetWeaponSets().GetCurrentSet(), -1);
  // Hovering: home takes the hero's height and the boss closes on it by dt / 900 a step.
  MakeHero(Vector3(10, 0, 9));
  Step(boss);
  EXPECT_FLOAT_EQ(boss->GetHome().z, 9.0f);
  EXPECT_NEAR(boss->GetModelInstance().GetPosition().z, 9.0f * 40.0f / 900.0f, 1e-5f);
  Quaternion turn = boss->GetHomeRotation();
  EXPECT_EQ(boss->GetModelInstance().GetRotation(), turn);
  Quaternion look;
  DirectionToRotation(look, nullptr, nullptr, Vector3(1, 0, 0), Vector3(0, 0, 1));
  EXPECT_NEAR(turn.Dot(look) * turn.Dot(look), 1.0f, 1e-5f);
}

TEST_F(SeleneTest, ScreenQuartersAndTheirCentresAgree) {
  const struct {
    float x, y;
    int32_t zone, sub;
  } points[] = {
      {10, 10, 0, 0},   {230, 150, 0, 2},  {300, 20, 1, 0},   {470, 100, 1, 2}, {470, 300, 2, 2},
      {250, 170, 2, 0}, {100, 300, 3, 3},  {200, 300, 3, 2},  {240, 160, 0, 2}, {241, 161, 2, 0},
  };
  for (const auto& p : points) {
    int32_t zone = -9, sub = -9;
    SeleneBoss::ScreenZoneOf(p.x, p.y, 480, 320, zone, sub);
    EXPECT_EQ(zone, p.zone) << p.x << "," << p.y;
    EXPECT_EQ(sub, p.sub) << p.x << "," << p.y;
  }
  // Corners of a 16 x 8 view: the quarter and sub-quarter centres, and the fallbacks.
  const Vector3 c0(0, 0, 8), c1(16, 0, 8), c2(0, 0, 0);
  EXPECT_EQ(SeleneBoss::ZonePointOf(c0, c1, c2, 1, -1), Vector3(12, 0, 6));
  EXPECT_EQ(SeleneBoss::ZonePointOf(c0, c1, c2, 3, 2), Vector3(6, 0, 1));
  EXPECT_EQ(SeleneBoss::ZonePointOf(c0, c1, c2, 2, 7), Vector3(12, 0, 2));
  EXPECT_EQ(SeleneBoss::ZonePointOf(c0, c1, c2, 4, 0), Vector3(0, 0, 0));
  // Through the camera: every sub-quarter's world centre projects back into itself.
  for (int32_t zone = 0; zone < 4; ++zone)
    for (int32_t sub = 0; sub < 4; ++sub) {
      int32_t z = -9, s = -9;
      ASSERT_TRUE(SeleneBoss::GetScreenZone(SeleneBoss::GetZonePoint(zone, sub), z, s));
      EXPECT_EQ(z, zone);
      EXPECT_EQ(s, sub);
    }
}

TEST_F(SeleneTest, TheTitanHitWaitsForItsStrikeAndThenHoversWhereItEnded) {
  SeleneBoss* boss = StartSelene();
  ASSERT_NE(boss, nullptr);
  SeleneBoss* plain = Started<SeleneBoss>(91);
  ASSERT_NE(plain, nullptr);
  MakeHero(Vector3(10, 0, 0));
  EXPECT_EQ(boss->StartTitanHit(Vector3(5, 5, 4)), 800);  // its attack event at 300 ms, plus 500
  EXPECT_EQ(plain->StartTitanHit(Vector3(5, 5, 4)), 500);  // no attack event
  EXPECT_EQ(boss->GetMode(), SeleneBoss::kModeTitanHit);
  EXPECT_FLOAT_EQ(boss->GetHome().z, 4.0f);
  for (int32_t i = 0; i < 12; ++i) Step(boss);
  EXPECT_EQ(Label(boss), 1) << "480 ms: still turning towards the point";
  Step(boss);
  EXPECT_EQ(Label(boss), 48);
  EXPECT_EQ(boss->GetTimer(), 0);
  boss->OnAttackStarted();
  EXPECT_TRUE(boss->IsAttacking());
  EXPECT_GE(boss->GetHitBit(), 0);
  boss->GetModelInstance().SetPosition(Vector3(2, 3, 4));
  boss->OnAttackEnded();
  EXPECT_EQ(boss->GetMode(), SeleneBoss::kModeHover);
  EXPECT_EQ(boss->GetHome(), Vector3(2, 3, 4));
  EXPECT_EQ(boss->GetHitBit(), -1);
  EXPECT_EQ(Label(boss), 1);
}

TEST_F(SeleneTest, AirAttacksHurtTheHeroOnlyInTheAttackedPartOfTheScreen) {
  SeleneBoss* boss = StartSelene();
  ASSERT_NE(boss, nullptr);
  MainCharacter* hero = MakeHero(SeleneBoss::GetZonePoint(3, 2));
  AttachToPath(boss, Vector3(0, 0, 0));
  EXPECT_EQ(boss->GetMode(), SeleneBoss::kModeAirAttacks);
  EXPECT_EQ(Label(boss), 67);
  for (int32_t i = 0; i < 20; ++i) Step(boss);
  EXPECT_FALSE(boss->IsAttacking()) << "air attacks wait for the script's kind";
  // Kind 0: the bottom-right part of the bottom-left quarter, where the hero stands.
  boss->SetTitanAttack(0, 200, 0);
  EXPECT_FLOAT_EQ(DamageOfNextAttack(boss, hero), 25.0f);
  EXPECT_EQ(boss->GetZone(), 3);
  EXPECT_EQ(boss->GetSubZone(), 2);
  EXPECT_EQ(boss->GetZoneDummy(), -1);
  // With no random part the pause is the delay itself.
  EXPECT_EQ(boss->GetPauseTimer(), 200);
  // The same attack misses a hero that stepped into the quarter's top-left part meanwhile.
  const Vector3 away = SeleneBoss::GetZonePoint(3, 0);
  EXPECT_FLOAT_EQ(DamageOfNextAttack(boss, hero, &away), 0.0f);
  EXPECT_EQ(Label(boss), 71);
}

TEST_F(SeleneTest, AZoneDummyAttackHitsTheWholeQuarterAndAMountTakesTheHeroesHit) {
  SeleneBoss* boss = StartSelene();
  ASSERT_NE(boss, nullptr);
  MainCharacter* hero = MakeHero(SeleneBoss::GetZonePoint(1, 0));
  Character mount;
  mount.GetModelInstance().LoadModel(1);
  mount.GetModelInstance().SetVisible(true);
  mount.GetModelInstance().SetPosition(SeleneBoss::GetZonePoint(1, 3));
  mount.m_health = 100.0f;
  AttachToPath(boss, Vector3(0, 0, 0));
  boss->SetTitanAttack(1, 100, 300);
  EXPECT_FLOAT_EQ(DamageOfNextAttack(boss, hero), 25.0f);
  EXPECT_EQ(Label(boss), 73);
  EXPECT_EQ(boss->GetZoneDummy(), 6);
  EXPECT_EQ(boss->GetSubZone(), -1);
  EXPECT_GE(boss->GetPauseTimer(), 100);
  EXPECT_LT(boss->GetPauseTimer(), 400);
  // Riding: the mount is the target, wherever in the quarter it stands.
  hero->SetMount(&mount);
  mount.SetRider(hero);
  const float heroHealth = hero->m_health;
  EXPECT_FLOAT_EQ(DamageOfNextAttack(boss, &mount), 25.0f);
  EXPECT_EQ(hero->m_health, heroHealth);
  hero->SetMount(nullptr);
  mount.SetRider(nullptr);
}

}  // namespace
}  // namespace bosses_test
