// The level-wide managers of one level step, each seen through what it does in demo level 1:
// the time each one advances (the real step time or the level's scaled one), the active
// characters the objects find collected, the NPCs near the hero joining the blob, an orb flying
// to the hero, the fog following the camera, the finishing-move choice arming again and the
// HUD's pause control.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/application/ObjectTable.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MiniGame.h"
#include "game/characters/Npc.h"
#include "game/characters/Projectile.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/movement/MovementController.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/input/InputState.h"
#include "game/interface/sprites/TextTable.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/FogMgr.h"
#include "game/level/LightMgr.h"
#include "game/level/ModelBlock.h"
#include "game/level/ModelInstance.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/Orb.h"
#include "game/level/OrbMgr.h"
#include "game/level/PropDef.h"
#include "game/level/PropInstance.h"
#include "game/level/PropMgr.h"
#include "game/sound/SoundDef.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

class LevelStep : public DemoLevelTest {
 protected:
  // Demo level 1 in play, past its opening cinematic.
  GameplayState* Play() {
    GameplayState* state = LoadAndPlay(1);
    EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
    EXPECT_TRUE(SkipTheOpening());
    return state;
  }
};

// What one case arms in the level, read back as a running count of ms.
using Reading = std::function<double()>;
struct TimedCase {
  const char* what;
  std::function<Reading(LevelStep*)> arm;
  bool scaled;      // the level's time (scaled) or the real step time
  int32_t perStep;  // how many times a step advances it
};

TEST_F(LevelStep, EachManagerAdvancesWhatItHoldsByTheRealOrTheScaledTime) {
  Play();
  ASSERT_NE(g_hero, nullptr);
  if (!TextTable::GetInstance()) m_app->CreateTextResources();
  m_app->SetLanguage(0);
  SoundDef delayed;
  delayed.m_sound = 1;
  delayed.m_delay = 100000;
  ProjectileDef bolt;
  bolt.m_projectileId = 160;  // the level's spark bolt
  bolt.Link();
  ModelBlock looping;
  looping.m_modelId = 7;  // the grunt's model, in its idle loop
  looping.m_animationId = 9;
  looping.m_loop = true;
  Vector3 hero;
  g_hero->GetCharacterPosition(hero);

  const TimedCase cases[] = {
      {"a delayed copy in the sound ring",
       [&](LevelStep*) -> Reading {
         SoundDefRing& ring = SoundDefRing::GetInstance();
         SoundDef* slot = &ring.At(ring.GetNext());
         ring.Play(delayed, nullptr);
         return [slot] { return static_cast<double>(slot->m_delayTime); };
       },
       false, 1},
      {"the script's text box",
       [&](LevelStep*) -> Reading {
         g_scriptTextBox->Show(0, TextBoxWidget::kScriptFont, 40, 250, 400, 50, 0, 0, 100000);
         return [] { return -static_cast<double>(g_scriptTextBox->GetTimeLeft()); };
       },
       false, 1},
      {"a light's fade",
       [&](LevelStep*) -> Reading {
         auto* light = new DynamicLight();
         LightMgr::Get()->Add(light);
         light->SwitchWithTime(false, 100000);
         return [light] { return -static_cast<double>(light->m_fadeLeft); };
       },
       true, 1},
      {"the light a prop carries (its manager's step and the prop's)",
       [&](LevelStep*) -> Reading {
         PropDef* torch = ObjectTable<PropDef>::Get()->Find(93);
         PropInstance* prop = PropMgr::Get()->Add(*torch, hero, Quaternion());
         DynamicLight* light = prop ? prop->GetLight() : nullptr;
         if (!light) return nullptr;
         light->SwitchWithTime(false, 100000);
         return [light] { return -static_cast<double>(light->m_fadeLeft); };
       },
       true, 2},
      {"a projectile's flight",
       [&](LevelStep*) -> Reading {
         Projectile* p =
             ProjectilePool::Get()->LaunchWithRotation(g_hero, &bolt, hero + Vector3(0, 0, 1), Quaternion(), 0);
         if (!p) return nullptr;
         return [p] { return static_cast<double>(p->GetFlightTime()); };
       },
       true, 1},
      {"an effect model's animation",
       [&](LevelStep*) -> Reading {
         DinamicModelMgr* models = DinamicModelMgr::Get();
         ModelInstance* model = models->GetModel(models->Spawn(looping, hero, Quaternion(), -1, false));
         if (!model) return nullptr;
         return [model] { return static_cast<double>(model->GetAnimationTime()); };
       },
       true, 1},
      {"a shown prompt's time",
       [&](LevelStep*) -> Reading {
         MiniGame::Get()->Start(2, 1, 0.0f, 100000, nullptr, 0);
         return [] { return static_cast<double>(MiniGame::Get()->GetElapsed()); };
       },
       true, 1},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Reading read = c.arm(this);
    g_timeScale = 1.0f;
    Step(40);  // started
    ASSERT_TRUE(read);
    const double before = read();
    g_timeScale = 0.5f;
    Step(40);
    g_timeScale = 1.0f;
    EXPECT_EQ(read() - before, (c.scaled ? 20.0 : 40.0) * c.perStep);
  }
  MiniGame::Get()->Finish();
  ProjectilePool::Get()->RemoveAll();
  SoundDefRing::GetInstance().StopAll();
}

// An object that notes, in its update, whether the hero is among the step's active characters.
class ActiveWitness : public LevelObject {
 public:
  void Update(int32_t) override {
    const std::vector<Character*>& active = MovementController::GetActiveList();
    sawHero = std::find(active.begin(), active.end(), g_hero) != active.end();
  }
  bool sawHero = false;
};

TEST_F(LevelStep, TheObjectsFindTheStepsActiveCharactersCollected) {
  GameplayState* state = Play();
  ASSERT_NE(g_hero, nullptr);
  ActiveWitness witness;
  witness.SetId(9000);
  LevelObjectList.push_back(&witness);
  state->BuildUpdateOrder();
  Step();
  EXPECT_TRUE(witness.sawHero) << "collected before the objects' step";
  g_hero->SetEnabled(false);
  Step();
  EXPECT_FALSE(witness.sawHero) << "a disabled character is left out of the next step's list";
  g_hero->SetEnabled(true);
  LevelObjectList.pop_back();
  state->BuildUpdateOrder();
}

// A grunt released by the level's spawns, standing; null when none comes within 100 steps.
Npc* WaitForGrunt(const std::function<void()>& step) {
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  for (int i = 0; spawns && i < 100; ++i) {
    step();
    for (int32_t n = 0; n < NPCSpawnMgr::kNpcCount; ++n) {
      Npc* npc = spawns->GetNpcPool().IsUsed(n) ? spawns->GetNpcPool().Item(n) : nullptr;
      if (npc && npc->IsEnabled() && !npc->m_dead && npc->GetStateType() != 12 && npc->GetBlackboard()) return npc;
    }
  }
  return nullptr;
}

TEST_F(LevelStep, AGruntNearTheHeroJoinsTheBlobAndLeavesItOutOfPlay) {
  Play();
  Npc* grunt = WaitForGrunt([this] { Step(); });
  ASSERT_NE(grunt, nullptr);
  BlobSystem* blob = BlobSystem::Peek();
  ASSERT_NE(blob, nullptr);
  Vector3 at;
  grunt->GetCharacterPosition(at);
  PutHero(at + Vector3(3.0f, 0.0f, 0.0f));
  Step();
  const std::vector<AIBlackboard*>& members = blob->GetMembers();
  EXPECT_NE(std::find(members.begin(), members.end(), grunt->GetBlackboard()), members.end());
  // Each step builds the membership afresh: a grunt taken out of play leaves it.
  grunt->SetEnabled(false);
  Step();
  EXPECT_EQ(std::find(blob->GetMembers().begin(), blob->GetMembers().end(), grunt->GetBlackboard()),
            blob->GetMembers().end());
  grunt->SetEnabled(true);
}

TEST_F(LevelStep, AnOrbDroppedBesideTheHeroFliesToHimAndIsTaken) {
  Play();
  ASSERT_NE(g_hero, nullptr);
  Vector3 hero;
  g_hero->GetCharacterPosition(hero);
  const float at[3] = {hero.x + 2.0f, hero.y, hero.z + 0.5f};
  Orb* orb = OrbMgr::Get()->Spawn(180, at);
  ASSERT_NE(orb, nullptr);
  for (int i = 0; i < 100 && orb->IsEnabled(); ++i) Step();
  EXPECT_FALSE(orb->IsEnabled()) << "the orb was never taken";
}

TEST_F(LevelStep, TheFogBlendFollowsTheCamera) {
  Play();
  FogMgr* fog = FogMgr::Peek();
  ASSERT_NE(fog, nullptr);
  ASSERT_NE(fog->GetDefault(), nullptr);
  FogParams* haze = nullptr;
  for (FogParams* block : fog->GetBlocks())
    if (block != fog->GetDefault()) haze = block;
  ASSERT_NE(haze, nullptr);
  haze->m_enabled = true;
  ASSERT_NE(haze->m_colour, fog->GetDefault()->m_colour);
  float eye[3] = {0, 0, 0};
  CameraMgr::GetInstance()->GetCameraPosition(eye);
  // The haze's volume around the camera: its colour alone.
  haze->m_position = Vector3(eye[0], eye[1], eye[2]);
  haze->m_innerRadiusSq = 1.0e6f;
  haze->m_outerRadiusSq = 2.0e6f;
  Step();
  EXPECT_EQ(fog->GetLastBlend().colour, haze->m_colour);
  // Far from the camera: the level's default fog.
  haze->m_position = Vector3(eye[0] + 1.0e4f, eye[1], eye[2]);
  Step();
  EXPECT_EQ(fog->GetLastBlend().colour, fog->GetDefault()->m_colour);
}

TEST_F(LevelStep, TheFinishingMoveChoiceArmsAgainOnceNoMoveRunsButNotWhileInputIsLocked) {
  Play();
  FatalityCandidate nobody;
  FatalityMgr::Choose(&nobody);  // a choice whose NPC is gone: no move starts
  ASSERT_FALSE(FatalityMgr::IsSelectionArmed());
  ASSERT_FALSE(FatalityMgr::IsActive());
  InputState* input = m_app->GetInputState();
  input->SetEnabled(false);
  Step();
  EXPECT_FALSE(FatalityMgr::IsSelectionArmed()) << "locked input: the finishing moves wait";
  input->SetEnabled(true);
  Step();
  EXPECT_TRUE(FatalityMgr::IsSelectionArmed());
}

}  // namespace
}  // namespace gameplay_test
