// The model showcase: its packs, its scene and camera, and the turning model.
#include "support/ModelShowcase.h"

#include <cmath>
#include <string>

#include "core/Math3D.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/ModelCache.h"
#include "scene/Scene.h"
#include "scene/StaticModel.h"

namespace {
// Shows one cached model turning in a private scene. Load borrows the packs the caches already
// have and opens only those they lack, keeping them in members so that Unload knows which ones to
// take away again. Draw derives the pose from the time alone, so the same timeMs gives the same
// pose whatever was drawn before.
constexpr float kTurnMs = 8000.0f;
constexpr float kTilt = 0.45f;  // radians the model leans towards the camera
constexpr float kDistance = 5.0f;

// Opens the named pack (the "@2x" twin when scale > 1); null with a log line when it fails.
std::unique_ptr<PackArchive> OpenPack(const char* name, float scale) {
  std::string file = name;
  if (scale > 1.0f) file += "@2x";
  auto pack = std::make_unique<PackArchive>();
  if (!pack->Open(InternedString(file))) {
    Log("model showcase: cannot open the pack '%s'", file.c_str());
    return nullptr;
  }
  return pack;
}
}  // namespace

ModelShowcase::ModelShowcase() = default;

ModelShowcase::~ModelShowcase() { Unload(); }

bool ModelShowcase::Load(const InternedString& modelName, float screenScale) {
  Unload();
  if (!ModelCache::GetPack()) {
    m_modelPack = OpenPack("models", screenScale);
    if (!m_modelPack) return false;
    ModelCache::SetPack(m_modelPack.get());
  }
  if (!TextureLibrary::GetPack()) {
    // Unlike the model pack, a texture pack that does not open is not fatal: the model is still
    // loaded.
    m_texturePack = OpenPack("gameTextures", screenScale);
    if (m_texturePack) TextureLibrary::SetPack(m_texturePack.get());
  }
  m_model = ModelCache::Load(modelName);
  if (!m_model) {
    Log("model showcase: model '%s' did not load", modelName.c_str());
    // Also takes back the packs installed above, so a failed Load leaves the caches without a
    // pointer to them.
    Unload();
    return false;
  }
  m_scene = std::make_unique<Scene>();
  m_camera = std::make_unique<Camera>();
  m_camera->SetAspectRatio(480.0f / 320.0f);
  m_scene->SetCamera(m_camera.get());
  m_model->SetScene(m_scene.get());
  return true;
}

void ModelShowcase::Unload() {
  if (m_model) {
    // The model belongs to the cache and the scene to this object, so the link is cut before the
    // scene is destroyed.
    m_model->SetScene(nullptr);
    ModelCache::Release(m_model);
    m_model = nullptr;
  }
  m_scene.reset();
  m_camera.reset();
  if (m_modelPack) {
    // Another pack may have been set in the meantime; the cache is cleared only if it still points
    // to the one destroyed next.
    if (ModelCache::GetPack() == m_modelPack.get()) ModelCache::SetPack(nullptr);
    m_modelPack.reset();
  }
  if (m_texturePack) {
    // Textures already loaded stay in the library; only the pack goes.
    if (TextureLibrary::GetPack() == m_texturePack.get()) TextureLibrary::SetPack(nullptr);
    m_texturePack.reset();
  }
}

void ModelShowcase::Draw(uint32_t timeMs) {
  if (!m_model || m_model->m_nodeCount == 0) return;
  // The remainder is taken on integers, before the float division, so precision does not fade as
  // the time grows. 10000 ms leaves 2000, a quarter of 8000, which gives about 1.57 radians.
  const float angle = static_cast<float>(timeMs % static_cast<uint32_t>(kTurnMs)) / kTurnMs * 6.2831853f;
  const Quaternion tilt(std::sin(kTilt * 0.5f), 0.0f, 0.0f, std::cos(kTilt * 0.5f));
  const Quaternion turn(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
  SceneNode* root = m_model->GetNode(0);
  root->SetPosition(Vector3(0.0f, 0.0f, -kDistance));
  root->SetRotation(Quaternion::Multiply(turn, tilt));
  m_scene->RenderAll();
}
