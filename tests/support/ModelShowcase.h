// ModelShowcase: draws one model of the model pack, turning, through a Scene of its own: it
// opens the "models" and "gameTextures" packs (their "@2x" twins on high-resolution screens)
// when nobody has yet, loads the model through the model cache and turns it with the time.
// Draw inside an open render frame (between RenderDriver::BeginFrame and EndFrame).
#pragma once
#include <cstdint>
#include <memory>

#include "core/InternedString.h"

class Camera;
class PackArchive;
class Scene;
class StaticModel;

class ModelShowcase {
 public:
  ModelShowcase();
  ~ModelShowcase();
  ModelShowcase(const ModelShowcase&) = delete;
  ModelShowcase& operator=(const ModelShowcase&) = delete;

  // Loads the model; false (logged) when a pack is missing or the model does not load.
  bool Load(const InternedString& modelName = InternedString("TexturedCube"), float screenScale = 1.0f);
  // Releases the model and closes the packs this showcase opened.
  void Unload();
  bool IsLoaded() const { return m_model != nullptr; }
  // Turns the model to its angle at timeMs (one turn every 8 s) and draws the scene.
  void Draw(uint32_t timeMs);

  StaticModel* GetModel() const { return m_model; }
  Camera* GetCamera() const { return m_camera.get(); }

 private:
  std::unique_ptr<Scene> m_scene;
  std::unique_ptr<Camera> m_camera;
  std::unique_ptr<PackArchive> m_modelPack;
  std::unique_ptr<PackArchive> m_texturePack;
  StaticModel* m_model = nullptr;
};
