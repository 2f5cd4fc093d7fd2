// The game plays the same whichever back end draws it: demo level 5 loaded with a real OpenGL ES
// 2.0 and then 1.1 driver on a headless context. The block there is drawn from the model its
// collision mesh is built from; the 2.0 driver copies the drawn geometry into its buffers and
// lets the CPU copy go, and the collision mesh must still get the block's triangles.
#include <gtest/gtest.h>

#include "core/EngineHooks.h"
#include "core/Kernel.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/collision/movement/MovementController.h"
#include "render/RenderDriver.h"
#include "scene/SubMesh.h"
#include "support/GLTestContext.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

template <typename Version>
class DemoBackEndsTest : public DemoLevelTest {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(Version::value);
    if (!m_surface) GTEST_SKIP() << "no GLES " << Version::value << " context on this machine";
    m_savedPlatform = g_platform;
    m_savedFlag = g_contextIsGLES2;
    m_savedDeviceClass = EngineHooks::DeviceClass();
    g_platform = new Platform;
    g_contextIsGLES2 = Version::value == 2 ? 1 : 0;
    g_platform->CreateRenderDriver();
    DemoLevelTest::SetUp();
  }
  void TearDown() override {
    if (!m_surface) return;
    // The level's vertex data goes through the driver, which goes last.
    DemoLevelTest::TearDown();
    delete g_platform->m_renderDriver;
    delete g_platform;
    g_platform = m_savedPlatform;
    g_contextIsGLES2 = m_savedFlag;
    EngineHooks::SetDeviceClass(m_savedDeviceClass);
  }

  host::Surface* m_surface = nullptr;
  Platform* m_savedPlatform = nullptr;
  int m_savedFlag = 0;
  int32_t m_savedDeviceClass = 4;
};

TYPED_TEST_SUITE(DemoBackEndsTest, ss_test::GLVersions, ss_test::GLVersionNames);

// North of the block (x 4..8, y -5..-1, 2.2 high), running south at it: its north face stops him
// on both back ends (on 2.0 he used to run into it and stand inside it).
TYPED_TEST(DemoBackEndsTest, TheLedgeBlockStopsTheHeroRunningAtIt) {
  EXPECT_EQ(EngineHooks::DeviceClass() & 4, 4);
  GameplayState* state = this->LoadAndPlay(5);
  ASSERT_TRUE(this->SkipTheOpening());
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  // What the collision meshes read was let go at the end of the loading.
  EXPECT_EQ(SubMesh::QueuedSourceReleaseCount(), 0u);
  this->PutHero(Vector3(6.0f, 1.0f, 0.0f));
  g_hero->SetRotation(Quaternion());  // facing -y
  g_hero->SetInputEnabled(false);
  MovementController& mc = g_hero->GetMovementController();
  for (int i = 0; i < 40; ++i) {
    g_hero->GetMotionState().m_forwardSpeed = 4.0f;
    this->Step();
  }
  const Vector3 at = this->HeroPosition();
  EXPECT_GT(at.y, -1.0f) << "he ran into the block, to y " << at.y;
  EXPECT_LT(at.y, -0.3f) << "he did not reach the block's face";
  EXPECT_NEAR(at.z, 0.0f, 0.05f);
  EXPECT_TRUE(mc.IsGrounded());
}

}  // namespace
}  // namespace gameplay_test
