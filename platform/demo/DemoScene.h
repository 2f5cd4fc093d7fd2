// DemoScene: what the engine can show before the game's own boot and menus exist: the test
// picture's 2D primitives and quads, the textured model turning, the skinned arm waving, the
// demo music with an effect now and then, and one achievement popup after another. The least boot state owns one; each part that fails
// to load (a missing pack, no driver, no audio) is left out with a log line.
#pragma once
#include <cstdint>
#include <memory>

#include "game/application/AchievementPopup.h"

class ModelShowcase;
class SkinnedShowcase;
class SoundShowcase;
class TestPicture;

class DemoScene {
 public:
  DemoScene();
  ~DemoScene();
  DemoScene(const DemoScene&) = delete;
  DemoScene& operator=(const DemoScene&) = delete;

  // Loads what the bundle and the driver allow; call once the engine has started.
  void Load(float screenScale);
  void Unload();
  // One simulation step: animation time and sound.
  void Step(int32_t dtMs);
  // Draws inside an open render frame.
  void Render();

  bool HasPicture() const;
  bool HasModel() const;
  bool HasSkinned() const;

 private:
  std::unique_ptr<TestPicture> m_picture;
  std::unique_ptr<ModelShowcase> m_model;
  std::unique_ptr<SkinnedShowcase> m_skinned;
  std::unique_ptr<SoundShowcase> m_sound;
  AchievementPopup m_popup;
  int32_t m_nextAchievement = 0;
  bool m_skinnedReady = false;
  uint32_t m_timeMs = 0;
};
