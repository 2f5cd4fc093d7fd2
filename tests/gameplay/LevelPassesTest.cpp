// The level's 3D and HUD passes drawn on a real context and read back: each thing a pass draws
// changes the picture where it stands (the same frame drawn with and without it); particles step
// before they are drawn, and not in the pause; a projectile and a light learn that a frame has
// shown them; a finishing-move candidate's icon, drawn before the HUD, lights the selector's
// sign; the loading image covers the picture as it fades; the input history records the events
// of the step's own HUD update.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/InternedString.h"
#include "game/application/DebugMenu.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/Npc.h"
#include "game/characters/Projectile.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/InputHistory.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/LightMgr.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/ParticleMgr.h"
#include "game/level/ParticleTypes.h"
#include "game/level/TrailPool.h"
#include "render/Material.h"
#include "tests/gameplay/LevelPassFixture.h"

namespace gameplay_test {
namespace {

constexpr int kCentreX = 240, kCentreY = 160;
constexpr int32_t kHintText = 90;  // "Tap the screen to fight. ..."

class LevelPasses : public LevelPassTest {
 public:
  // Demo level 1 in play past its opening, the loading image gone.
  GameplayState* Play() {
    GameplayState* state = LoadAndPlay(1);
    EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
    EXPECT_TRUE(SkipTheOpening());
    for (int i = 0; i < 30 && state->GetLoadingImage() >= 0; ++i) Step();
    EXPECT_EQ(state->GetLoadingImage(), -1);
    return state;
  }
  // Where the level's camera stands and looks, and its up.
  ParticleView View() const {
    return ParticleMgr::ViewOf(*m_app->GetScene()->GetCamera());
  }
  static Vector3 Up(const ParticleView& view) {
    Vector3 up = view.right.Cross(view.forward);
    up.Normalize();
    return up;
  }
  Material* Colour(uint32_t argb) {
    m_materials.push_back(std::make_unique<Material>());
    Material* m = m_materials.back().get();
    m->SetTechniqueByName(InternedString("default3d"));
    m->color = argb;
    return m;
  }
  // A camera-facing particle of the material, `ahead` units in front of the camera.
  Particle* ParticleAhead(Material* material, float ahead, float size, int32_t life) {
    const ParticleView view = View();
    Particle* p = ParticleMgr::Get()->Allocate(view.position + view.forward * ahead, material, nullptr, 0);
    if (!p) return nullptr;
    m_key.size = size;
    m_key.alpha = 255.0f;
    p->currentKey = &m_key;
    p->life = life;
    p->faceCamera = true;
    return p;
  }

  std::vector<std::unique_ptr<Material>> m_materials;
  ParticleKey m_key;
};

// A thing a pass draws: put in the level, then taken away again.
struct DrawnCase {
  const char* what;
  std::function<void(LevelPasses*)> show;
  std::function<void(LevelPasses*)> hide;
  int x0, y0, x1, y1;  // where it shows on the 480 x 320 picture
  int settle;          // steps before it shows (the HUD slides)
  int least = -1;      // pixels it changes at least; -1: a tenth of the rectangle
};

TEST_F(LevelPasses, EachThingThePassesDrawChangesThePictureWhereItStands) {
  Play();
  ASSERT_NE(g_hero, nullptr);
  Material* magenta = Colour(0xFFFF00FFu);
  TrailDef ribbon;
  ribbon.m_material = magenta;
  ribbon.m_color1 = ribbon.m_color2 = 0xFFFFFFFFu;
  Particle* particle = nullptr;
  Trail* trail = nullptr;
  InputHistory* history = InputHistory::Get();
  const DrawnCase cases[] = {
      {"a particle",
       [&](LevelPasses* t) { particle = t->ParticleAhead(magenta, 3.0f, 1.0f, 100000); },
       [&](LevelPasses*) {
         if (particle) particle->life = 0;
       },
       kCentreX - 10, kCentreY - 10, kCentreX + 10, kCentreY + 10, 0},
      {"a weapon trail",
       [&](LevelPasses* t) {
         trail = TrailPool::Get()->Acquire();
         trail->Start(&ribbon);
         const ParticleView view = t->View();
         const Vector3 at = view.position + view.forward * 3.0f, up = Up(view);
         trail->AddSegment(at - view.right + up * 0.5f, at - view.right - up * 0.5f);
         trail->AddSegment(at + view.right + up * 0.5f, at + view.right - up * 0.5f);
       },
       [&](LevelPasses*) {
         if (trail) TrailPool::Get()->Release(trail);
         trail = nullptr;
       },
       kCentreX - 10, kCentreY - 10, kCentreX + 10, kCentreY + 10, 0},
      {"the script's text box",
       [&](LevelPasses*) { g_scriptTextBox->Show(kHintText, TextBoxWidget::kScriptFont, 40, 240, 400, 50, 0, 0, -1); },
       [&](LevelPasses*) { g_scriptTextBox->Clear(); },
       40, 240, 240, 256, 0},
      {"the input history",
       [&](LevelPasses*) { history->SetEnabled(true); },
       [&](LevelPasses*) { history->SetEnabled(false); },
       36, 36, 64, 64, 0},
      {"the camera's debug overlay (the developer menu's switch)",
       [&](LevelPasses*) { CameraMgr::SetDebugDraw(true); },
       [&](LevelPasses*) { CameraMgr::SetDebugDraw(false); },
       0, 0, 480, 320, 0, 50},
      {"the actors' dummies (the developer menu's switch)",
       [&](LevelPasses*) { g_debugShowDummies = 1; },
       [&](LevelPasses*) { g_debugShowDummies = 0; },
       0, 0, 480, 320, 0, 50},
      {"the HUD (its corner control)",
       [&](LevelPasses*) { GamePlayUI::GetInstance()->SlideIn(); },
       [&](LevelPasses*) { GamePlayUI::GetInstance()->SlideOutInstant(); },
       0, 0, 50, 50, 30},
  };
  // The history has a row to show: a finger on the swipe area.
  history->SetEnabled(true);
  m_app->OnTouchBegan(4, 360, 140);
  Step();
  m_app->OnTouchEnded(4, 360, 140);
  Step();
  history->SetEnabled(false);
  ASSERT_GE(history->GetIcon(0, 0), 0);
  ASSERT_NE(TextTable::GetInstance()->GetText(kHintText), nullptr);

  for (const DrawnCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.hide(this);
    Frame();
    const std::vector<uint8_t> without = m_picture;
    c.show(this);
    for (int i = 0; i < c.settle; ++i) Step();
    Frame();
    EXPECT_GT(Changed(without, c.x0, c.y0, c.x1, c.y1), c.least >= 0 ? c.least : (c.x1 - c.x0) * (c.y1 - c.y0) / 10);
    c.hide(this);
  }
  GamePlayUI::GetInstance()->SlideIn();
}

TEST_F(LevelPasses, ParticlesStepBeforeTheyAreDrawnAndNotInThePause) {
  GameplayState* state = Play();
  Material* magenta = Colour(0xFFFF00FFu);
  m_app->m_frameSimTime = 40;
  Frame();
  const std::vector<uint8_t> without = m_picture;

  // One that lives out this frame's step is not drawn; one that outlives it is.
  Particle* brief = ParticleAhead(magenta, 3.0f, 1.0f, 30);
  ASSERT_NE(brief, nullptr);
  Frame();
  EXPECT_EQ(Changed(without, kCentreX - 10, kCentreY - 10, kCentreX + 10, kCentreY + 10), 0);
  EXPECT_FALSE(brief->active);
  Particle* lasting = ParticleAhead(magenta, 3.0f, 1.0f, 1000);
  ASSERT_NE(lasting, nullptr);
  Frame();
  EXPECT_EQ(lasting->life, 960) << "the frame's 40 ms";
  EXPECT_GT(Changed(without, kCentreX - 10, kCentreY - 10, kCentreX + 10, kCentreY + 10), 300);

  // Paused with the level drawn behind the menu: the particle holds.
  state->SetSubState(GameplayState::kSubPause);
  GuiManager::GetInstance()->SetDrawLevelUnderMenus(true);
  Frame();
  EXPECT_EQ(lasting->life, 960);
  state->SetSubState(GameplayState::kSubPlaying);
  m_app->m_frameSimTime = 0;
}

TEST_F(LevelPasses, AProjectileAndALightLearnThatAFrameHasShownThem) {
  Play();
  ASSERT_NE(g_hero, nullptr);
  ProjectileDef bolt;
  bolt.m_projectileId = 160;
  bolt.Link();
  Vector3 from;
  g_hero->GetCharacterPosition(from);
  Projectile* p = ProjectilePool::Get()->LaunchWithRotation(g_hero, &bolt, from + Vector3(0, 0, 1), Quaternion(), 0);
  ASSERT_NE(p, nullptr);
  Step();
  EXPECT_FALSE(p->WasDrawn());
  Frame();
  EXPECT_TRUE(p->WasDrawn());
  ProjectilePool::Get()->RemoveAll();

  // A released light goes only in the first step after a frame has shown it.
  auto* light = new DynamicLight();
  const int32_t slot = LightMgr::Get()->Add(light);
  LightMgr::Get()->Release(slot);
  Step();
  EXPECT_EQ(LightMgr::Get()->GetLight(slot), light) << "not shown yet";
  Frame();
  EXPECT_TRUE(light->m_shown);
  Step();
  EXPECT_EQ(LightMgr::Get()->GetLight(slot), nullptr);
}

TEST_F(LevelPasses, AFinishingMoveCandidateDrawnBeforeTheHudShowsTheSelectorsSign) {
  Play();
  Npc* grunt = nullptr;
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  for (int i = 0; spawns && i < 100 && !grunt; ++i) {
    Step();
    for (int32_t n = 0; n < NPCSpawnMgr::kNpcCount && !grunt; ++n) {
      Npc* npc = spawns->GetNpcPool().IsUsed(n) ? spawns->GetNpcPool().Item(n) : nullptr;
      if (npc && npc->IsEnabled() && !npc->m_dead && npc->GetStateType() != 12) grunt = npc;
    }
  }
  ASSERT_NE(grunt, nullptr);
  Vector3 at;
  grunt->GetCharacterPosition(at);
  PutHero(at + Vector3(0.0f, 3.0f, 0.0f));
  for (int i = 0; i < 10; ++i) Step();
  Frame();
  const std::vector<uint8_t> without = m_picture;
  FatalityCandidate& candidate = grunt->GetFatalityCandidate();
  candidate.Add();
  candidate.SetVisible(true);
  Frame();
  EXPECT_GT(Changed(without, 126, 36, 172, 74), 400) << "the icon, drawn before the HUD, shows the selector's sign";
  candidate.Remove();
}

// The largest difference of one colour channel in the rectangle.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x0, int y0, int x1, int y1) {
  int most = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (static_cast<size_t>(y) * 480 + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c);
        most = std::max(most, std::abs(a[i] - b[i]));
      }
  return most;
}

TEST_F(LevelPasses, TheLoadingImageFadesOverThePictureAndIsThenGone) {
  // The loading screen waits for its tap over the level's image (its top free of prompts).
  GameplayState* state = Start(1);
  ASSERT_TRUE(StepToStage(state, GameplayState::kStageCount - 1));
  Frame();
  const std::vector<uint8_t> loading = m_picture;
  TapAndStep();
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_GE(state->GetLoadingImage(), 0);
  ASSERT_LE(state->GetLoadingImageTime(), 40) << "at most a step into its fade: nearly opaque";
  Frame();
  EXPECT_LT(MaxDifference(loading, m_picture, 0, 0, 480, 60), 40) << "the image still covers the level";
  for (int i = 0; i < 30 && state->GetLoadingImage() >= 0; ++i) Step();
  ASSERT_EQ(state->GetLoadingImage(), -1);
  Frame();
  EXPECT_GT(MaxDifference(loading, m_picture, 0, 0, 480, 60), 100) << "the image is gone";
}

TEST_F(LevelPasses, TheInputHistoryRecordsTheEventsOfTheStepsOwnHudUpdate) {
  Play();
  InputHistory* history = InputHistory::Get();
  history->SetEnabled(true);
  m_app->OnTouchBegan(4, 360, 140);
  Step();
  EXPECT_EQ(history->GetIcon(0, 0), 14) << "the press that began in this step";
  m_app->OnTouchEnded(4, 360, 140);
  Step();
  history->SetEnabled(false);
}

}  // namespace
}  // namespace gameplay_test
