// Collision debug drawing: the lines a box and a mesh hand the render driver (recorded), the
// world's mode selection and distance cut, and the lines read back from a headless OpenGL ES
// 2.0 context, drawn in the collider's own frame through the driver's world matrix.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Platform.h"
#include "game/application/DebugMenu.h"
#include "game/application/GameApp.h"
#include "game/application/StateManager.h"
#include "game/collision/collision/BoxCollider.h"
#include "gles2/GLES2Fixture.h"
#include "scene/Camera.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::MakeMesh;
using collision_test::Soup;

struct Line {
  Vector3 a, b;
  uint32_t colour;
};

class LineDriver : public RenderDriver {
 public:
  void DrawLine3D(const float* a, const float* b, uint32_t argb) override {
    lines.push_back({Vector3(a[0], a[1], a[2]), Vector3(b[0], b[1], b[2]), argb});
  }
  void SetMatrix(int slot, const float* m) override {
    if (slot != kMatrixWorld) return;
    ++matrices;
    if (m) std::copy(m, m + 16, world);
  }
  void DrawCircle2D(const float*, float, uint32_t, int) override { ++circles; }
  int Count(uint32_t colour) const {
    int n = 0;
    for (const Line& l : lines) n += l.colour == colour;
    return n;
  }
  std::vector<Line> lines;
  float world[16] = {};
  int matrices = 0;
  int circles = 0;
};

class RecordedDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_platform;
    m_platform.m_renderDriver = &m_driver;
    g_platform = &m_platform;
    CollisionWorld::DestroyInstance();
    CollisionWorld::SetDebugMode(0);
  }
  void TearDown() override {
    CollisionWorld::DestroyInstance();
    CollisionWorld::SetDebugMode(0);
    m_platform.m_renderDriver = nullptr;
    g_platform = m_saved;
  }
  Platform m_platform;
  LineDriver m_driver;
  Platform* m_saved = nullptr;
};

TEST_F(RecordedDraw, ABoxDrawsItsTrianglesAndLedgesInItsOwnFrame) {
  BoxCollider box(0, 1, Vector3(5, 6, 7), Quaternion(0, 0, 0.70710677f, 0.70710677f), Vector3(2, 2, 2));
  box.DebugDraw(false, true, false, true, 9999999.0f);
  ASSERT_EQ(m_driver.matrices, 1);
  EXPECT_EQ(m_driver.world[12], 5.0f);
  EXPECT_EQ(m_driver.world[14], 7.0f);
  // Row 0 is the image of the local x axis: (0, -1, 0) under this turn.
  EXPECT_NEAR(m_driver.world[1], -1.0f, 1e-6f);
  EXPECT_EQ(m_driver.Count(0xFF0000FFu), 36);  // 12 triangles, Walk blue
  EXPECT_EQ(m_driver.Count(0xFFFF00FFu), 8);   // the ledges, class 2
  EXPECT_EQ(m_driver.Count(0xFFFF0000u), 8);   // side normals
  EXPECT_EQ(m_driver.Count(0xFF00FF00u), 8);   // top normals
  EXPECT_EQ(m_driver.Count(0xFFFFFFFFu), 16);  // direction arrows
  // Lines are local: the first triangle side lies on the box's own corners.
  EXPECT_EQ(m_driver.lines[0].a, Vector3(-1, -1, -1));
  // Normals only on request; a NoGrab box has no ledges to draw.
  m_driver.lines.clear();
  BoxCollider wall(0, 0x20, Vector3(), Quaternion(), Vector3(1, 1, 1));
  wall.DebugDraw(false, false, true, true, 9999999.0f);
  EXPECT_EQ(m_driver.lines.size(), 6u);
  EXPECT_EQ(m_driver.Count(0xFFFF00FFu), 6);
}

TEST_F(RecordedDraw, TheWorldDrawsWhatItsModeSelectsWithinTheDistance) {
  Soup soup;
  soup.Floor(0, 0, 4, 4, 0);
  auto mesh = MakeMesh(soup, "Slide");
  BoxCollider box(0, 0x20, Vector3(100, 0, 0), Quaternion(), Vector3(1, 1, 1));
  CollisionWorld* world = CollisionWorld::GetInstance();
  world->AddCollider(mesh.get());
  world->AddCollider(&box);
  world->Build();
  struct Row {
    int32_t mode;
    size_t lines;
  };
  // The mesh: 2 triangles lifted along their normal, green (Slide); no ledges. The box: 36.
  for (const Row& r : {Row{0, 0}, Row{1, 36}, Row{2, 6}, Row{3, 42}}) {
    m_driver.lines.clear();
    CollisionWorld::SetDebugMode(r.mode);
    world->DrawDebug(CollisionWorld::kDebugDrawDistance);
    EXPECT_EQ(m_driver.lines.size(), r.lines) << r.mode;
  }
  m_driver.lines.clear();
  world->DrawDebug(CollisionWorld::kDebugDrawDistance);
  EXPECT_EQ(m_driver.Count(0xFF00FF00u), 6);
  for (const Line& l : m_driver.lines)
    if (l.colour == 0xFF00FF00u) {
      EXPECT_FLOAT_EQ(l.a.z, 0.01f);
    }
  // With a camera near the mesh and a short reach, the far box is left out.
  Camera camera;
  camera.SetPosition(Vector3(2, 2, 10));
  camera.UpdateWorldTransform();
  m_driver.SetCamera(&camera);
  m_driver.lines.clear();
  world->DrawDebug(50.0f);
  EXPECT_EQ(m_driver.lines.size(), 6u);
  m_driver.SetCamera(nullptr);
  world->RemoveCollider(&box);
  world->RemoveCollider(mesh.get());
}

TEST_F(RecordedDraw, MeshLedgesAreDrawnPerLeafAndNotWhileInactive) {
  Soup soup;
  soup.Box(Vector3(0, 0, 0), Vector3(2, 2, 1));
  auto mesh = MakeMesh(soup, "Walk");
  ASSERT_FALSE(mesh->GetEdges().empty());
  mesh->DebugDraw(false, false, false, true, 9999999.0f);
  // An edge listed in several leaves is drawn in each; box corners have no linked edges.
  EXPECT_GE(m_driver.Count(0xFFFF00FFu), static_cast<int>(mesh->GetEdges().size()));
  for (const CollisionEdge* e : mesh->GetEdges()) {
    bool drawn = false;
    for (const Line& l : m_driver.lines) drawn = drawn || (l.a == *e->m_start && l.b == *e->m_end);
    EXPECT_TRUE(drawn);
  }
  EXPECT_EQ(m_driver.circles, 0);
  mesh->m_active = 0;
  m_driver.lines.clear();
  mesh->DebugDraw(false, true, true, true, 9999999.0f);
  EXPECT_TRUE(m_driver.lines.empty());
}

TEST_F(RecordedDraw, TheFrameDrawsTheWorldWhileTheDebugMenuPicksAMode) {
  auto* app = new GameApp;
  app->SetDebugMenu(new DebugMenu(app->GetInputState()));
  BoxCollider box(0, 0x20, Vector3(), Quaternion(), Vector3(1, 1, 1));
  CollisionWorld* world = CollisionWorld::GetInstance();
  world->AddCollider(&box);
  world->Build();
  app->DrawCollisionDebug(&m_driver);
  EXPECT_TRUE(m_driver.lines.empty());
  // "Draw collisions" cycles the mode the world draws by: boxes, meshes, all, off.
  const size_t lines[4] = {36, 0, 36, 0};
  for (int tap = 0; tap < 4; ++tap) {
    DebugMenu::ToggleOption(12, false);
    EXPECT_EQ(CollisionWorld::GetDebugMode(), (tap + 1) & 3);
    m_driver.lines.clear();
    app->DrawCollisionDebug(&m_driver);
    EXPECT_EQ(m_driver.lines.size(), lines[tap]) << tap;
  }
  world->RemoveCollider(&box);
  StateManager::DestroyAll();
  delete app;
}

using GLDraw = gles2_test::GLES2Test;

TEST_F(GLDraw, CollisionLinesAreReadBackWhereTheColliderStands) {
  CollisionWorld::DestroyInstance();
  // Identity view and projection: world units are clip space. A box moved +0.1 in x, long
  // enough that its direction arrows leave parts of its ledge lines in their own colour.
  BoxCollider box(0, 1, Vector3(0.1f, 0, 0), Quaternion(), Vector3(1.6f, 1.2f, 0.5f));
  CollisionWorld* world = CollisionWorld::GetInstance();
  world->AddCollider(&box);
  world->Build();
  driver->SetMatrix(kMatrixView, nullptr);
  driver->SetMatrix(kMatrixProjection, nullptr);
  auto drawn = [&](int32_t mode) {
    CollisionWorld::SetDebugMode(mode);
    BeginFrame(0xFF000000u);
    world->DrawDebug(CollisionWorld::kDebugDrawDistance);
    EndFrame();
    return m_surface->ReadPixels();
  };
  std::vector<uint8_t> pixels = drawn(CollisionWorld::kDebugBoxes);
  int blue = 0, red = 0, white = 0, minX = 1000, maxX = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 320; ++x) {
      const std::vector<int> p = At(pixels, 320, x, y);
      if (p == std::vector<int>{0, 0, 255, 255}) {
        ++blue;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
      red += p == std::vector<int>{255, 0, 0, 255};
      white += p == std::vector<int>{255, 255, 255, 255};
    }
  // Triangle sides in Walk blue; the ledges' side normals (red) and direction arrows (white).
  // The ledge lines themselves lie on triangle sides at equal depth and lose the depth test.
  EXPECT_GT(blue, 200);
  EXPECT_GT(red, 50);
  EXPECT_GT(white, 50);
  // The box spans clip x -0.7 to 0.9: buffer columns 48 to 304, not 32 to 288.
  EXPECT_GE(minX, 45);
  EXPECT_GE(maxX, 300);
  EXPECT_LE(maxX, 307);
  // Meshes only: nothing of the box.
  pixels = drawn(CollisionWorld::kDebugMeshes);
  int lit = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] | pixels[i + 1] | pixels[i + 2];
  EXPECT_EQ(lit, 0);
  CollisionWorld::SetDebugMode(0);
  world->RemoveCollider(&box);
  CollisionWorld::DestroyInstance();
}

}  // namespace
