// The skinned arm showcase: packs, model, animation, camera and scene set-up, and the frame.
#include "support/SkinnedShowcase.h"

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "render/Material.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "scene/AnimationCache.h"
#include "scene/Camera.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "scene/Scene.h"

SkinnedShowcase::SkinnedShowcase() = default;

SkinnedShowcase::~SkinnedShowcase() { Shutdown(); }

bool SkinnedShowcase::Init(float screenScale) {
  Shutdown();
  const bool twin = screenScale > 1.0f;
  if (!ModelCache::GetPack()) {
    m_modelPack = std::make_unique<PackArchive>();
    if (m_modelPack->Open(InternedString(twin ? "models@2x" : "models"))) ModelCache::SetPack(m_modelPack.get());
  }
  if (!AnimationCache::GetPack()) {
    m_animationPack = std::make_unique<PackArchive>();
    if (m_animationPack->Open(InternedString(twin ? "anims@2x" : "anims"))) {
      AnimationCache::SetPack(m_animationPack.get());
    }
  }
  AnimatedModel::RegisterMakers();
  m_model = static_cast<AnimatedModel*>(ModelCache::Load(InternedString(kModelName), true));
  m_animation = AnimationCache::Get(InternedString(kAnimationName));
  if (!m_model || !m_animation) {
    Log("skinned showcase: '%s' or '%s' is missing from the bundle", kModelName, kAnimationName);
    Shutdown();
    return false;
  }
  // Stand the arm up right of the middle in front of the camera (which looks down -z from the
  // origin), clear of what other showcases put in the middle.
  m_model->GetNode(0)->SetPosition(4.0f, -2.0f, -12.0f);
  for (MaterialEntry* entry : m_model->GetMaterialEntries()) {
    if (entry->material) entry->material->color = 0xFFE07020u;
  }
  m_model->m_updateMode = AnimatedModel::kUpdateDeferred;
  m_model->m_looping = 1;
  if (!m_model->SetAnimation(m_animation, 0, true)) {
    Log("skinned showcase: the animation binds no node of the model");
    Shutdown();
    return false;
  }
  m_scene = std::make_unique<Scene>();
  m_camera = std::make_unique<Camera>();
  m_camera->SetAspectRatio(480.0f / 320.0f);
  m_scene->SetCamera(m_camera.get());
  m_model->SetScene(m_scene.get());
  return true;
}

void SkinnedShowcase::Shutdown() {
  if (m_model) {
    m_model->SetScene(nullptr);
    ModelCache::Release(m_model, false);
    m_model = nullptr;
    // The arm's mesh data stays registered until someone purges what no model uses.
    MeshRegistry::PurgeUnused();
  }
  m_animation = nullptr;
  m_scene.reset();
  m_camera.reset();
  if (m_modelPack && ModelCache::GetPack() == m_modelPack.get()) ModelCache::SetPack(nullptr);
  if (m_animationPack && AnimationCache::GetPack() == m_animationPack.get()) {
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
  }
  m_modelPack.reset();
  m_animationPack.reset();
}

void SkinnedShowcase::Advance(int ms) {
  if (m_model) m_model->Advance(ms);
}

void SkinnedShowcase::SetTime(int ms) {
  if (m_model) m_model->SetTime(ms);
}

void SkinnedShowcase::Draw() {
  if (m_scene) m_scene->RenderAll();
}
