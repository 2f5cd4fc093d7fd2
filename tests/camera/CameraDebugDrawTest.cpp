// The camera debug overlay's lines as the render driver receives them: every colour is an ARGB
// word with an opaque alpha; the area camera outlines its quad and the rail camera splits its
// sight line at the two rail distances.
#include <gtest/gtest.h>

#include <vector>

#include "core/Platform.h"
#include "game/collision/camera/CameraController.h"
#include "game/level/AreaShape.h"
#include "game/level/CameraData.h"
#include "game/level/CameraRig.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"
#include "tests/camera/CameraFixture.h"

namespace camera_test {
namespace {

// Records the lines the camera overlay draws and checks their colours and end points. The fixture
// installs a platform whose render driver is a LineDriver, so drawing ends up in a list of Line
// values instead of on a screen. Show switches the manager to one camera, runs a single step to
// place it and then draws, and the tests read the list from there.
struct Line {
  Vector3 a, b;
  uint32_t colour;
};

class LineDriver : public RenderDriver {
 public:
  void DrawLine3D(const float* a, const float* b, uint32_t argb) override {
    lines.push_back({Vector3(a[0], a[1], a[2]), Vector3(b[0], b[1], b[2]), argb});
  }
  int Count(uint32_t colour) const {
    int n = 0;
    for (const Line& l : lines) n += l.colour == colour;
    return n;
  }
  std::vector<Line> lines;
};

// Yard is centred on (10, 0, 0) with scale 8 by 4, so its quad spans x 6 to 14 and y -2 to 2. The
// rail lies on the x axis, 5 units from Look at its nearest point, so the rail camera's sight line
// is longer than its DistanceMaximum of 4.
const char* const kObjects = R"(
object 1 CameraTarget "Look"
  Num 0
  Position1 { id 0
    Position 10 5 0
  }
end
object 8 CameraOrientationArea "Yard"
  Position { id 0
    Position 10 0 0
    Scale 8 4 1
  }
  Distance 3
  heigth 2
  CameraOrientation { id 0
    ForceCameraOrientation 1
    CameraOrientation 180
  }
  CameraSpeed 1
end
object 10 CameraData "Area"
  CameraData { id 0
    Type { id 0
      Type 2
      AreaTarget 8
    }
    CameraConfigData { id 0
      Offset 0 0 1
    }
    UsePositionDummy true
    PositionTarget 1
  }
end
object 11 CameraData "Rail"
  CameraData { id 0
    Type { id 0
      Type 1
      DistanceMinimum 2
      DistanceMaximum 4
      PathTarget 40
    }
    UsePositionDummy true
    PositionTarget 1
  }
end
object 40 Path "Rail"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 20 0 0
  }
  GlobalPosition absent
  Closed false
end
)";

class CameraDebugDrawTest : public CameraLevelTest {
 protected:
  void SetUp() override {
    m_saved = g_platform;
    m_platform.m_renderDriver = &m_driver;
    g_platform = &m_platform;
    CameraMgr::SetDebugDraw(true);
    CameraMgr::GetInstance()->StartLevel(&m_camera);
    LoadLevel(kObjects);
  }
  // The level ends while the test platform is still installed. The driver pointer is cleared
  // because m_driver, declared after m_platform, is destroyed before it.
  void TearDown() override {
    CameraMgr::SetDebugDraw(false);
    CameraLevelTest::TearDown();
    m_platform.m_renderDriver = nullptr;
    g_platform = m_saved;
  }
  void Show(int32_t id) {
    CameraMgr* mgr = CameraMgr::GetInstance();
    mgr->SetCamera(&Object<CameraData>(id)->GetConfig(), 0, true);
    mgr->Update(40);
    // Drops whatever was recorded while switching and updating, so that the list holds the output
    // of DrawDebug alone and indexes into it are meaningful.
    m_driver.lines.clear();
    mgr->DrawDebug();
  }

  Platform m_platform;
  LineDriver m_driver;
  Platform* m_saved = nullptr;
  Camera m_camera;
};

TEST_F(CameraDebugDrawTest, EveryLineIsOpaqueARGB) {
  Show(10);
  ASSERT_FALSE(m_driver.lines.empty());
  for (const Line& l : m_driver.lines) EXPECT_EQ(l.colour >> 24, 0xFFu) << std::hex << l.colour;
}

TEST_F(CameraDebugDrawTest, TheAreaCameraOutlinesItsQuadAtTheTargetHeight) {
  Show(10);
  // Quad (4) and the eye's direction line in green, plus the offset line; eye cross arms too.
  int quadLines = 0;
  for (const Line& l : m_driver.lines) {
    // Exact comparison works here because the corners, 10 - 4, 10 + 4 and plus or minus 2, have
    // exact float values. An edge along y passes as well, since both its ends share one x.
    const bool onBorder = (l.a.x == 6.0f || l.a.x == 14.0f) && (l.b.x == 6.0f || l.b.x == 14.0f);
    if (l.colour == 0xFF00FF00u && l.a.z == 0.0f && l.b.z == 0.0f && onBorder && (l.a.y == -2.0f || l.a.y == 2.0f)) {
      ++quadLines;
    }
  }
  EXPECT_GE(quadLines, 2);
  EXPECT_GE(m_driver.Count(0xFFFF0000u), 2) << "the sight line and the target's direction";
}

TEST_F(CameraDebugDrawTest, TheRailCameraMarksItsDistances) {
  Show(11);
  ASSERT_GE(m_driver.lines.size(), 3u);
  const Line& near = m_driver.lines[0];
  const Line& middle = m_driver.lines[1];
  EXPECT_EQ(near.colour, 0xFFFF0000u);
  EXPECT_EQ(middle.colour, 0xFF00FF00u);
  EXPECT_EQ(m_driver.lines[2].colour, 0xFF000000u);
  // The overlay's own lines after the path's drawing are opaque too.
  const Line& sight = m_driver.lines[m_driver.lines.size() - 1];
  EXPECT_EQ(sight.colour >> 24, 0xFFu);
  // Both lengths are measured from the start of the first line: red covers 0 to 2, green goes on
  // from 2 to 4, and black takes the rest.
  EXPECT_NEAR((near.b - near.a).Length(), 2.0f, 1e-3f);
  EXPECT_NEAR((middle.b - near.a).Length(), 4.0f, 1e-3f);
}

}  // namespace
}  // namespace camera_test
