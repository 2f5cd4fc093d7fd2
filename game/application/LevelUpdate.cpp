// One level step (managers and objects in their fixed order, scaled by the level's time scale
// and measured for the profiler), the update order it walks, and the 3D and HUD passes.
#include <cmath>

#include "core/Platform.h"
#include "game/application/DebugMenu.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/ProfilerTimings.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/ProjectilePool.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/movement/MovementController.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/hud/InputHistory.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/input/InputState.h"
#include "game/interface/input/TouchButton.h"
#include "game/interface/input/TouchManager.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/Sprite.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/FogMgr.h"
#include "game/level/LaserTrigger.h"
#include "game/level/LevelObject.h"
#include "game/level/LightMgr.h"
#include "game/level/MaterialMgr.h"
#include "game/level/ModelObject.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/OrbMgr.h"
#include "game/level/ParticleMgr.h"
#include "game/level/PropMgr.h"
#include "game/level/SpatialCellMgr.h"
#include "game/level/TrailPool.h"
#include "game/sound/SoundDef.h"
#include "render/RenderDriver.h"
#include "scene/AnimatedModel.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

// Carries a level through one frame. BuildUpdateOrder copies LevelObjectList into m_updateOrder,
// and UpdatePlaying walks that copy rather than the list, so the order must be built before a step
// can reach the objects. RenderPlaying then places the camera, renders the scene and prepares the
// models from what the scene's walk culled; PrepareUndrawnFrame repeats those stages without
// drawing, so the next step starts from the same state either way. The loading image is shared
// too: UpdatePlaying advances its time and frees it, while DrawLoadingImageFade turns the same
// time into alpha.
constexpr int32_t kAncestorLimit = 10;
constexpr int32_t kWeaponDisplayType = 240;

GameApp* App() { return GameApp::GetInstance(); }

// Accepts the hero and objects whose parent chain reaches the hero within ten ancestors. The limit
// also ends the walk if the parents form a cycle.
bool IsHeroObject(LevelObject* object) {
  if (!object || !g_hero) return false;
  if (object == g_hero) return true;
  LevelObject* ancestor = object->GetParent();
  for (int32_t depth = 0; ancestor && depth < kAncestorLimit; ++depth) {
    if (ancestor == g_hero) return true;
    ancestor = ancestor->GetParent();
  }
  return false;
}

// HasModel is what permits the cast, so a class that answers true there must derive from
// ModelObject. Null objects and objects without a model both give null, so callers need to test
// just the result.
ModelInstance* ModelOf(LevelObject* object) {
  return object && object->HasModel() ? &static_cast<ModelObject*>(object)->GetModelInstance() : nullptr;
}


}  // namespace

// Works in two phases: hero objects are exchanged toward the back, then children are exchanged
// with parents that stand after them. With [A, Hero, B, C] and no parents, Hero trades places with
// C and the order becomes [A, C, B, Hero].
bool GameplayState::BuildUpdateOrder() {
  const size_t n = LevelObjectList.size();
  m_updateOrder.assign(n, nullptr);
  if (n == 0) return true;
  size_t b = n - 1;
  for (size_t i = 0; i < n; ++i) {
    // Slots past b already hold hero objects moved there earlier; writing them again from the list
    // would duplicate one object and lose another.
    if (i > b) continue;
    m_updateOrder[i] = LevelObjectList[i];
    if (IsHeroObject(LevelObjectList[i])) {
      m_updateOrder[i] = LevelObjectList[b];
      m_updateOrder[b] = LevelObjectList[i];
      // b is unsigned, so decrementing it at zero would wrap to a huge value and the check at the
      // top of the loop would stop protecting the filled slots.
      if (b == 0) break;
      --b;
    }
  }
  // Parents first; a parent cycle would swap forever, so the passes are bounded.
  for (int32_t pass = 0; pass < kMaxOrderPasses; ++pass) {
    bool exchanged = false;
    for (size_t i = 0; i < n; ++i) {
      LevelObject* object = m_updateOrder[i];
      LevelObject* parent = object ? object->GetParent() : nullptr;
      if (!parent) continue;
      size_t j = 0;
      while (j < n && m_updateOrder[j] != parent) ++j;
      // A parent missing from the order leaves j at n, and the child stays where it is. Otherwise
      // [Child, X, Parent] becomes [Parent, X, Child]. The parent's own parent may still stand
      // later, which is why further passes are needed.
      if (j < n && i < j) {
        m_updateOrder[i] = parent;
        m_updateOrder[j] = object;
        exchanged = true;
      }
    }
    // A pass without an exchange shows that no listed parent stands after its child.
    if (!exchanged) return true;
  }
  Log("gameplay: the level objects' parents form a cycle; the update order stops after %d passes",
      kMaxOrderPasses);
  // The order still holds the same entries after a failure, because the passes exchange slots
  // without dropping any.
  return false;
}

// Sounds, the HUD and the script text box get the real time, while the level's managers and
// objects get the scaled time. A slowed level therefore keeps its interface at normal speed.
void GameplayState::UpdatePlaying(int32_t dtMs) {
  // The cast drops the fraction: 33 ms at a time scale of 0.5 gives 16, and 16 ms at 0.05 gives 0.
  const int32_t scaled = static_cast<int32_t>(static_cast<float>(dtMs) * g_timeScale);
  GameApp* app = App();

  ProfilerMeasure(kProfSoundDataMgr, [&] { SoundDefRing::GetInstance().Update(dtMs); });
  ProfilerMeasure(kProfGamePlayUI, [&] { if (m_hud) m_hud->Update(dtMs, g_hero); });
  if (InputHistory* history = InputHistory::Get()) history->Record();
  if (g_scriptTextBox) g_scriptTextBox->Update(dtMs);
  ProfilerMeasure(kProfMaterialMgr, [&] {
    if (MaterialMgr* materials = MaterialMgr::Peek()) materials->Update(scaled);
  });
  LaserTrigger::ClearHits();
  MovementController::CollectActiveCharacters();
  ProfilerMeasure(kProfEntities, [&] {
    for (LevelObject* object : m_updateOrder) {
      // The flags are read when the object's turn comes, so one that an earlier object disables
      // during this walk is skipped in the same step.
      if (object && object->IsEnabled() && object->WantsUpdate()) object->Update(scaled);
    }
  });
  ProfilerMeasure(kProfLaserTrigger, [&] { LaserTrigger::UpdateAll(); });
  ProfilerMeasure(kProfFatalityMgr, [&] {
    InputState* input = app ? app->GetInputState() : nullptr;
    TouchManager* touches = app ? app->GetTouchManager() : nullptr;
    // With input locked or touches disabled the update is not called at all, so no time is passed
    // to FatalityMgr in that step.
    if (input && !input->IsLocked() && touches && touches->m_enabled) FatalityMgr::Update(touches, scaled);
  });
  ProfilerMeasure(kProfBlobSystem, [&] { if (m_blobSystem) m_blobSystem->Update(scaled); });
  ProfilerMeasure(kProfNPCSpawnMgr, [&] { NPCSpawnMgr::Get()->Update(scaled); });
  ProfilerMeasure(kProfProjectileMgr, [&] { if (m_projectilePool) m_projectilePool->Update(scaled); });
  ProfilerMeasure(kProfTrailMgr, [&] { if (m_trailPool) m_trailPool->Update(scaled); });
  ProfilerMeasure(kProfLightMgr, [&] { if (LightMgr* lights = LightMgr::Peek()) lights->Update(scaled); });
  ProfilerMeasure(kProfDinamicModelMgr, [&] { if (m_dinamicModelMgr) m_dinamicModelMgr->Update(scaled); });
  ProfilerMeasure(kProfFogMgr, [&] {
    // Without a camera manager the fog is updated for the origin.
    float position[3] = {0.0f, 0.0f, 0.0f};
    if (CameraMgr* camera = CameraMgr::PeekInstance()) camera->GetCameraPosition(position);
    if (FogMgr* fog = FogMgr::Get()) fog->Update(position);
  });
  ProfilerMeasure(kProfOrbMgr, [&] { if (OrbMgr* orbs = OrbMgr::Peek()) orbs->Update(scaled); });
  // Peek's result is used unchecked, which relies on a prompt being shown only while the instance
  // exists.
  ProfilerMeasure(kProfMiniGame, [&] { if (MiniGame::IsPromptShown()) MiniGame::Peek()->Update(scaled); });
  // The HUD's pause control, in play only: not under a loading image or a cinematic.
  if (m_subState == kSubPlaying && m_loadingImage < 0 && m_hud && m_hud->GetCinematicState() == 0) {
    TouchButton* pause = m_hud->GetControl(GamePlayUI::kPauseButton);
    // The HUD was updated at the start of this step, before its button's events are read here.
    // Opening the menu does not end the step: props, script and camera below still run.
    if (pause && (pause->GetEvents() & TouchButton::kReleased)) OpenPauseMenuHudOut();
  }
  ProfilerMeasure(kProfPropMgr, [&] { PropMgr::Get()->Update(scaled); });
  ProfilerMeasure(kProfScript, [&] { UpdateCinematicLoopAndScript(scaled); });
  // Runs after the objects, props and script, so the camera works from what they did in this step.
  ProfilerMeasure(kProfCameraMgr, [&] { CameraMgr::GetInstance()->Update(scaled); });
  if (m_loadingImage >= 0) {
    m_loadingImageTime += scaled;
    // The fade ends once the scaled time reaches kLoadingImageFadeMs. The bank's sprite is deleted
    // and its slot cleared so that nothing reads the freed image, and index -1 stops both this
    // block and DrawLoadingImageFade.
    if (m_loadingImageTime > kLoadingImageFadeMs - 1) {
      m_loadingImageTime = 0;
      Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
      if (banks && m_loadingImage < GameApp::kSpriteBankCount) {
        delete banks[m_loadingImage];
        banks[m_loadingImage] = nullptr;
      }
      m_loadingImage = -1;
    }
  }
  if (InputHistory* history = InputHistory::Get()) history->EndFrame(scaled);
}

// Holds the script back while a cinematic loop is running, by returning before the script host's
// update. With m_loopCount at 2, the first two arrivals at m_loopEnd restart the section; the
// third clears the target and lets the script run in that same step.
void GameplayState::UpdateCinematicLoopAndScript(int32_t scaledDt) {
  if (LevelObject* target = g_cinematicLoopTarget) {
    ModelInstance* instance = ModelOf(target);
    AnimatedModel* model = instance ? instance->GetModel() : nullptr;
    if (!model) {
      // A target that has lost its model can't reach the loop's end, so it is released here
      // instead of blocking the script for good.
      g_cinematicLoopTarget = nullptr;
    } else if (model->m_time < m_loopEnd) {
      return;
    } else if (m_loopCount > 0) {
      --m_loopCount;
      instance->PlayAnimation(instance->GetAnimationId(), model->m_looping != 0, true, m_loopBlend);
      // Set after the restart, so the repeated section begins at m_loopStart and not at the
      // animation's beginning.
      instance->SetAnimationTime(m_loopStart);
      return;
    } else {
      g_cinematicLoopTarget = nullptr;
    }
  }
  // The script host stands still during the credits and while dying, although the loop above is
  // still processed.
  if (m_subState != kSubCredits && m_subState != kSubDying) m_scriptHost.Update(scaledDt);
}

void GameplayState::PlaceAttachedCamera() {
  // The frame places a camera riding a placement once more, with no time passed: a path point
  // stays, a placement bound to an object or a node takes where that stands now (the steps
  // that move the hero alone, as the tutorial's last ones, do not place the camera), and the
  // eye of a camera slower than 1 eases once more toward it. The undrawn frame does the same,
  // so that the next step starts from the same eye.
  if (CameraController* controller = CameraMgr::GetInstance()->GetController()) {
    if (controller->IsAttachedPositionCamera()) CameraMgr::GetInstance()->Update(0);
  }
}

// Actors are filtered by spatial cell before they are prepared; material definitions are prepared
// without that test. It has to follow the culling for this frame, so both callers run it after the
// scene's walk.
void GameplayState::PrepareLevelModels() {
  ProfilerMeasure(kProfRenderSpatialCellMgr, [&] {
    const uint32_t visible = SpatialCellMgr::GetVisibleMask();
    // In a crowd no actor is still cached from the step: the actors a few places on are asked
    // for in stages (LevelObject::PrefetchPrepare), the farthest first, so that their misses
    // overlap with this one's work instead of stalling it. Stage s is asked for kAhead[s]
    // places on.
    static constexpr size_t kAhead[LevelObject::kPrepareStages] = {7, 5, 3, 1};
    const size_t count = ActorList.size();
    for (size_t i = 0; i < count; ++i) {
      // At i = 10 this asks for actor 17, while the loop below asks for stage 1 of actor 15, stage
      // 2 of 13 and stage 3 of 11. The pointer's own memory comes first because IsEnabled reads it
      // at the next stage.
      if (i + kAhead[0] < count) __builtin_prefetch(ActorList[i + kAhead[0]]);
      for (int stage = 1; stage < LevelObject::kPrepareStages; ++stage) {
        const size_t at = i + kAhead[stage];
        const LevelObject* next = at < count ? ActorList[at] : nullptr;
        if (next && next->IsEnabled()) next->PrefetchPrepare(stage);
      }
      LevelObject* actor = ActorList[i];
      if (!actor || actor->GetClassId() == kWeaponDisplayType) continue;
      ModelInstance* model = ModelOf(actor);
      if (!model) {
        actor->PrepareRender();
        continue;
      }
      // The mask must be refreshed before it is compared, or an actor that changed cells would be
      // judged by its old ones.
      if (model->IsCellMaskStale()) model->UpdateCellMask();
      const uint32_t mask = model->GetCellMask();
      // A zero mask means no cell is assigned, and such a model is treated as visible. With
      // visible cells 0110, a mask of 0100 is prepared and a mask of 1000 is hidden. The hidden
      // flag is written just when it changes.
      if (mask == 0 || (mask & visible) != 0) {
        if (model->IsHiddenByCell()) model->SetHiddenByCell(false);
        actor->PrepareRender();
      } else if (!model->IsHiddenByCell()) {
        model->SetHiddenByCell(true);
      }
    }
  });
  ProfilerMeasure(kProfRenderEntities, [&] {
    for (LevelObject* definition : MaterialDefList) {
      if (definition && definition->GetClassId() != kWeaponDisplayType) definition->PrepareRender();
    }
  });
  ProfilerMeasure(kProfRenderDinamicModelMgr, [&] { if (m_dinamicModelMgr) m_dinamicModelMgr->PrepareRender(); });
}

void GameplayState::PrepareUndrawnFrame() {
  // What the sub-state's render leaves behind for the steps, without drawing: the camera placed,
  // every model culled as the scene's walk would cull it, the level's models posed by that result.
  GameApp* app = App();
  Scene* scene = app ? app->GetScene() : nullptr;
  // Without a camera there is nothing to cull against; the models are still prepared, using the
  // culling result they already have.
  const bool culling = scene && scene->GetCamera();
  auto level = [&] {
    // The order matters: culling depends on where the camera stands, and preparation depends on
    // what was culled.
    PlaceAttachedCamera();
    if (culling) scene->CullAll();
    PrepareLevelModels();
  };
  // The hero drawn over the rest: prepared, then culled with its weapons from the draw list.
  auto heroOnTop = [&] {
    if (!g_hero) return;
    g_hero->PrepareRender();
    g_hero->AddWeaponsToRenderList();
    if (culling) scene->CullDrawList();
  };
  switch (m_subState) {
    case kSubLoading:
    case kSubWeaponScreen:
      return;
    case kSubPause:
      // The pause menu may cover the level completely; then there is no level work to repeat.
      if (GuiManager::GetInstance()->GetDrawLevelUnderMenus()) level();
      return;
    case kSubDeathScreen:
      heroOnTop();
      return;
    case kSubDying:
    case kSubTutorial:
      // The level is drawn without the hero, who is drawn over it.
      if (g_hero) g_hero->SetVisible(false);
      level();
      if (g_hero) g_hero->SetVisible(true);
      heroOnTop();
      return;
    default:
      level();
      return;
  }
}

void GameplayState::RenderPlaying() {
  GameApp* app = App();
  // Emitters and particles advance here by the frame's simulated time, not in UpdatePlaying. They
  // stand still during a pause but can still be drawn below.
  const int32_t t = app ? app->m_frameSimTime : 0;
  if (m_subState != kSubPause) {
    ProfilerMeasure(kProfEmmiterMgr, [&] { if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Update(t); });
    ProfilerMeasure(kProfParticleMgr, [&] { if (ParticleMgr* particles = ParticleMgr::Peek()) particles->Update(t); });
  }
  ProfilerMeasure(kProfRenderLightMgr, [&] { if (LightMgr* lights = LightMgr::Peek()) lights->Render(); });
  PlaceAttachedCamera();
  Scene* scene = app ? app->GetScene() : nullptr;
  ProfilerMeasure(kProfRenderScene, [&] { if (scene && scene->GetCamera()) scene->RenderAll(); });
  PrepareLevelModels();
  ProfilerMeasure(kProfRenderProjectileMgr, [&] { if (m_projectilePool) m_projectilePool->Draw(); });
  CameraMgr::GetInstance()->DrawDebug();
  if (g_debugShowDummies) {
    for (LevelObject* actor : ActorList) {
      ModelInstance* model = actor && actor->GetClassId() != kWeaponDisplayType ? ModelOf(actor) : nullptr;
      if (model && model->IsVisible() && !model->IsHiddenByCell()) model->DrawDummies();
    }
  }
  ProfilerMeasure(kProfRenderEmmiterMgr, [&] {
    EmmiterMgr* emitters = EmmiterMgr::Peek();
    Camera* camera = scene ? scene->GetCamera() : nullptr;
    // g_debugParticles switches off both this level-of-detail update and the particle drawing; the
    // simulation above goes on.
    if (emitters && camera && g_debugParticles) emitters->UpdateLod(camera->GetWorldPosition());
  });
  ProfilerMeasure(kProfRenderParticleMgr, [&] {
    ParticleMgr* particles = ParticleMgr::Peek();
    Camera* camera = scene ? scene->GetCamera() : nullptr;
    if (particles && camera && g_debugParticles) particles->Draw(nullptr, ParticleMgr::ViewOf(*camera));
  });
  ProfilerMeasure(kProfRenderTrailMgr, [&] { if (m_trailPool) m_trailPool->Draw(); });
}

void GameplayState::RenderHud() {
  auto pass = [&] {
    RenderDriver* driver = GetRenderDriver();
    // End2D is called only if Begin2D succeeded, so the pair stays balanced. The draw calls in
    // between are made in both cases.
    const bool entered = driver && driver->Begin2D();
    FatalityMgr::DrawIcons();
    if (m_hud) m_hud->Draw();
    if (g_scriptTextBox) g_scriptTextBox->Draw();
    if (InputHistory* history = InputHistory::Get()) history->Draw();
    // Drawn last, so the fading image lies over the HUD and the text box.
    DrawLoadingImageFade();
    if (entered) driver->End2D();
  };
  if (m_subState == kSubPlaying) ProfilerMeasure(kProfRenderPlay2d, pass);
  else pass();
}

void GameplayState::DrawLoadingImageFade() {
  if (m_loadingImage < 0) return;
  GameApp* app = App();
  Sprite** banks = app ? app->GetSpriteBanks() : nullptr;
  Sprite* image = banks && m_loadingImage < GameApp::kSpriteBankCount ? banks[m_loadingImage] : nullptr;
  if (!image) return;
  // The image stays opaque until 500 ms remain, since 500 times 0.51 is 255. At 250 ms left the
  // alpha is 127.
  const float alpha = static_cast<float>(kLoadingImageFadeMs - m_loadingImageTime) * 0.51000005f;
  // Clamped before the conversion, because a negative float has no defined unsigned value and one
  // above 255 would not fit the top eight bits of the colour.
  const uint32_t a = static_cast<uint32_t>(alpha < 0.0f ? 0 : (alpha > 255.0f ? 255 : alpha));
  image->SetColor(a << 24 | 0xFFFFFFu);
  const bool half = GetRenderScreenScale() > 1.0f;
  if (half) image->SetScale(0.5f, 0.5f, 1.0f);
  image->DrawFrame(0, 0, 0, 0);
  // Scale and colour are put back so that a later draw of this sprite does not inherit the fade's
  // settings.
  if (half) image->SetScale(1.0f, 1.0f, 1.0f);
  image->SetColor(0xFFFFFFFFu);
}
