// The scene drawn through the platform's OpenGL ES 2.0 driver in the game's quarter-turned
// orientation: each renderable queues one render item (a "default3d" square of its colour);
// the camera's matrices go through the driver's turn, the frustum comes from what the driver
// holds, and the landscape picture shows the survivors where the camera sees them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/VertexData.h"
#include "scene/Camera.h"
#include "scene/Renderable.h"
#include "scene/Scene.h"
#include "support/GLTestContext.h"

namespace {

void Quiet(const char*, bool) {}

// The item is handed the addresses of m_material and m_world, and the vertex data those of the
// three arrays, so keep a square in place and alive for as long as its item can be queued.
class DriverSquare : public Renderable {
 public:
  DriverSquare(RenderDriver* driver, uint32_t argb, const Vector3& centre, float radius) : m_driver(driver) {
    // The corner lies 0.7 * 1.414 = 0.99 radii from the centre, so the square stays within the
    // sphere that the scene tests.
    const float h = radius * 0.7f;
    const float p[12] = {-h, -h, 0, -h, h, 0, h, h, 0, h, -h, 0};
    std::copy(p, p + 12, m_positions);
    m_data = driver->NewVertexData(0, 0, 0, 0, 0);
    m_data->formatFlags = kVertexPositions | kVertexUV0;
    m_data->vertexCount = 4;
    m_data->SetPositions(m_positions);
    m_data->SetUVs(0, m_uvs);
    m_data->SetIndices(m_indices);
    m_data->elementCount = 6;
    m_data->primitiveType = kPrimitiveTriangles;
    m_data->Commit();
    m_material.SetTechniqueByName(InternedString("default3d"));
    m_material.color = argb;
    // The translation sits in elements 12 to 14, and the same centre goes to SetSphere below. If
    // the two differed, the scene would cull by one place and the driver draw at another.
    m_world[12] = centre.x;
    m_world[13] = centre.y;
    m_world[14] = centre.z;
    m_item = driver->NewRenderItem();
    m_item->SetVertexData(m_data);
    m_item->SetMaterial(&m_material);
    m_item->SetWorldMatrix(m_world.m);
    m_item->SetPosition(&m_world.m[12]);
    SetSphere(centre, radius);
  }
  ~DriverSquare() override {
    // The item goes first because it was given the vertex data.
    delete m_item;
    delete m_data;
  }
  Renderable* Clone() const override { return nullptr; }
  int PrepareRender() override { return 1; }
  void BeginFrame() override {}
  void SelectLod() override {}
  void Render() override { m_queuedPasses += m_driver->QueueRenderItem(m_item); }
  void PostRender() override {}

  // Adds up over frames and is not reset, so a zero after the second frame covers both.
  int m_queuedPasses = 0;

 private:
  RenderDriver* m_driver = nullptr;
  float m_positions[12] = {};
  float m_uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  // Both triangles run counter-clockwise seen from +z, the side the camera is on.
  uint16_t m_indices[6] = {0, 2, 1, 0, 3, 2};
  Matrix4 m_world;
  Material m_material;
  VertexData* m_data = nullptr;
  RenderItem* m_item = nullptr;
};

class SceneThroughDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(2, 320, 480);
    // The skip comes before any global is touched. TearDown still runs after it and uses the null
    // surface to know that there is nothing to restore.
    if (!m_surface) GTEST_SKIP() << "no GLES 2 context on this machine";
    SetPrintSink(Quiet);
    m_savedPlatform = g_platform;
    m_platform = std::make_unique<Platform>();
    // The new platform has to be in g_platform, and the context flag set, before the driver is
    // created below.
    g_platform = m_platform.get();
    g_contextIsGLES2 = 1;
    m_driver = g_platform->CreateRenderDriver();
  }
  void TearDown() override {
    if (!m_surface) return;
    // The driver is deleted while g_platform still points at the platform that created it;
    // m_platform itself lives until the fixture is destroyed.
    delete m_driver;
    g_platform = m_savedPlatform;
    SetPrintSink(nullptr);
  }

  // Pixels of the landscape picture in that colour, left and right of its middle.
  struct Count {
    int left = 0;
    int right = 0;
  };
  static Count CountPixels(const std::vector<uint8_t>& rgba, int width, uint8_t r, uint8_t g, uint8_t b) {
    Count c;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
      if (rgba[i] != r || rgba[i + 1] != g || rgba[i + 2] != b) continue;
      // Four bytes make a pixel and rows follow one another: at width 480, byte 1924 is pixel 481,
      // which is x = 1 in the second row.
      int x = static_cast<int>((i / 4) % static_cast<size_t>(width));
      (x < width / 2 ? c.left : c.right) += 1;
    }
    return c;
  }

  host::Surface* m_surface = nullptr;
  std::unique_ptr<Platform> m_platform;
  Platform* m_savedPlatform = nullptr;
  RenderDriver* m_driver = nullptr;
};

TEST_F(SceneThroughDriver, SurvivorsShowWhereTheCameraSeesThemAndCulledOnesNowhere) {
  ASSERT_NE(m_driver, nullptr);
  ASSERT_EQ(m_driver->GetOrientation(), 3);
  Scene scene;
  Camera camera;  // at the origin looking down -z, +y up
  // The ratio is that of the landscape picture, 1.5, although the surface itself is 320 wide and
  // 480 high.
  camera.SetAspectRatio(480.0f / 320.0f);
  scene.SetCamera(&camera);
  scene.SetDistanceCutoff(30.0f);
  scene.SetCutoffRadiusLimit(5.0f);

  DriverSquare red(m_driver, 0xFFFF0000u, {-3, 0, -10}, 1);
  DriverSquare green(m_driver, 0xFF00FF00u, {3, 0, -10}, 1);
  // Its radius equals the limit of 5 and does not exceed it, so the cutoff applies; even its near
  // edge, at 50 - 5 = 45, is past 30.
  DriverSquare far(m_driver, 0xFF0000FFu, {0, 0, -50}, 5);  // beyond the cutoff
  DriverSquare hidden(m_driver, 0xFFFFFF00u, {0, 2, -10}, 1);
  DriverSquare outside(m_driver, 0xFFFF00FFu, {-30, 0, -10}, 1);  // off the left edge
  for (DriverSquare* s : {&red, &green, &far, &hidden, &outside}) s->SetScene(&scene);
  hidden.SetVisible(false);

  m_driver->SetClearColor(0xFF000000u);
  ASSERT_TRUE(m_driver->BeginFrame());
  scene.RenderAll();
  ASSERT_TRUE(m_driver->EndFrame());
  std::vector<uint8_t> picture = m_surface->ReadLandscape();

  Count redCount = CountPixels(picture, 480, 255, 0, 0);
  Count greenCount = CountPixels(picture, 480, 0, 255, 0);
  // Checking both halves also catches a mirrored picture, in which red and green would trade
  // sides.
  EXPECT_GT(redCount.left, 100);
  EXPECT_EQ(redCount.right, 0);
  EXPECT_GT(greenCount.right, 100);
  EXPECT_EQ(greenCount.left, 0);
  Count blue = CountPixels(picture, 480, 0, 0, 255);
  Count yellow = CountPixels(picture, 480, 255, 255, 0);
  EXPECT_EQ(blue.left + blue.right, 0);
  EXPECT_EQ(yellow.left + yellow.right, 0);
  // An empty pixel count alone could also mean a square drawn off the picture, so the queue counts
  // confirm that these were never submitted.
  EXPECT_EQ(far.m_queuedPasses + hidden.m_queuedPasses + outside.m_queuedPasses, 0);
  EXPECT_EQ(red.m_queuedPasses, 1);
  EXPECT_EQ(m_driver->GetCamera(), &camera);

  // Lifting the cutoff and showing the hidden one brings both into the picture.
  scene.SetDistanceCutoff(999999.0f);
  hidden.SetVisible(true);
  ASSERT_TRUE(m_driver->BeginFrame());
  scene.RenderAll();
  ASSERT_TRUE(m_driver->EndFrame());
  picture = m_surface->ReadLandscape();
  blue = CountPixels(picture, 480, 0, 0, 255);
  yellow = CountPixels(picture, 480, 255, 255, 0);
  // Both squares are centred on x = 0 and straddle the middle, so only the sum of the halves is
  // checked.
  EXPECT_GT(blue.left + blue.right, 0);
  EXPECT_GT(yellow.left + yellow.right, 0);
  EXPECT_EQ(outside.m_queuedPasses, 0);
}

}  // namespace
