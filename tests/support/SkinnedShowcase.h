// SkinnedShowcase: the demo's skinned arm ("arm_skinned" from the model pack) playing its
// looping wave ("arm_wave" from the animation pack) in a scene of its own, in front of a camera
// of its own. It proves models, animations and skinning together on screen.
//
// Use: after the engine has started (a render driver exists), Init() once; then every frame
// Advance(ms) and, between the driver's BeginFrame and EndFrame, Draw(); Shutdown() (or the
// destructor) at the end. Init opens the "models" and "anims" packs (their "@2x" twins above
// screen scale 1) from the bundle itself when the model and animation caches have none.
#pragma once
#include <memory>

class AnimatedModel;
class Animation;
class Camera;
class PackArchive;
class Scene;

class SkinnedShowcase {
 public:
  static constexpr const char* kModelName = "arm_skinned";
  static constexpr const char* kAnimationName = "arm_wave";

  SkinnedShowcase();
  ~SkinnedShowcase();
  SkinnedShowcase(const SkinnedShowcase&) = delete;
  SkinnedShowcase& operator=(const SkinnedShowcase&) = delete;

  // Loads the model and the animation and starts it looping. False (logged) when either is
  // missing from the bundle.
  bool Init(float screenScale = 1.0f);
  void Shutdown();
  // Moves the animation on by ms (it loops).
  void Advance(int ms);
  // Jumps to a time in the animation.
  void SetTime(int ms);
  // Queues the arm through the scene and flushes the driver.
  void Draw();

  AnimatedModel* GetModel() const { return m_model; }
  Scene* GetScene() const { return m_scene.get(); }

 private:
  std::unique_ptr<Scene> m_scene;
  std::unique_ptr<Camera> m_camera;
  std::unique_ptr<PackArchive> m_modelPack;
  std::unique_ptr<PackArchive> m_animationPack;
  AnimatedModel* m_model = nullptr;  // from the model cache, released there
  Animation* m_animation = nullptr;  // owned by the animation cache
};
