// TestPictureApp: a small application that proves the engine start and the render driver: each
// frame it draws filled rectangles, a textured quad through "default3d" and two overlapping
// blended quads, presents, and after the first frame can write the landscape picture as a PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Application.h"

class Material;
class RenderItem;
class Texture;
class VertexData;

// The picture's resources and drawing, for any caller inside an open render frame.
class TestPicture {
 public:
  TestPicture() = default;
  ~TestPicture() { Unload(); }
  TestPicture(const TestPicture&) = delete;
  TestPicture& operator=(const TestPicture&) = delete;

  // Makes the quad, texture, materials and items; false (logged) without a render driver.
  bool Load();
  void Unload();
  bool Ready() const { return m_ready; }
  // Queues the textured and the two blended quads in clip space and flushes them.
  void Draw3D();
  // The filled rectangles and the line, in 2D.
  void Draw2D();

 private:
  bool m_ready = false;
  Texture* m_texture = nullptr;
  VertexData* m_quad = nullptr;
  Material* m_textured = nullptr;
  Material* m_blendRed = nullptr;
  Material* m_blendBlue = nullptr;
  RenderItem* m_texturedItem = nullptr;
  RenderItem* m_nearItem = nullptr;
  RenderItem* m_farItem = nullptr;
  float m_positions[12] = {};
  float m_uvs[8] = {};
  uint16_t m_indices[6] = {};
  float m_texturedWorld[16] = {};
  float m_nearWorld[16] = {};
  float m_farWorld[16] = {};
};

class TestPictureApp : public Application {
 public:
  // screenshotPath: PNG written after the first frame (empty: none). quitAfterFrames: the quit
  // flag is raised after that many frames (0: never).
  explicit TestPictureApp(std::string screenshotPath = std::string(), int quitAfterFrames = 0);
  ~TestPictureApp() override;

  void Init() override;
  void Shutdown() override;
  void Tick() override;
  void OnWillResignActive() override {}
  void OnDidBecomeActive() override {}
  void OnQuit() override {}
  void OnMemoryWarning() override {}
  void OnKeyDown(int key) override { (void)key; }
  void OnKeyUp(int key) override { (void)key; }
  void OnTouchMoved(uint32_t touchId, int x, int y) override { (void)touchId, (void)x, (void)y; }
  void OnTouchBegan(uint32_t touchId, int x, int y) override { (void)touchId, (void)x, (void)y; }
  void OnTouchEnded(uint32_t touchId, int x, int y) override { (void)touchId, (void)x, (void)y; }
  void ReleaseTouch(uint32_t touchId) override { (void)touchId; }
  bool IsNotPaused() override { return true; }
  bool CanRotateScreen() override { return false; }

  // Draws one frame without presenting it (tests read the surface afterwards).
  void DrawFrame();
  int FramesDrawn() const { return m_frames; }
  bool Ready() const { return m_picture.Ready(); }

 private:
  std::string m_screenshotPath;
  int m_quitAfterFrames = 0;
  int m_frames = 0;
  TestPicture m_picture;
};
