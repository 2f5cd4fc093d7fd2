// The particle pool drawn through the platform's driver on headless contexts of both back ends:
// camera-facing quads cover the pixels around their particles in their batch's material, more
// than 40 materials are drawn in further rounds, and the index array outlives every draw unless
// the driver holds an uploaded copy.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/level/ParticleMgr.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "support/GLTestContext.h"

namespace effects_test {
namespace {

constexpr int kWidth = 320, kHeight = 480;

template <int Version>
class ParticleDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(Version, kWidth, kHeight);
    if (!m_surface) GTEST_SKIP() << "no GLES " << Version << " context on this machine";
    if (!g_platform) g_platform = new Platform;
    m_savedDriver = g_platform->m_renderDriver;
    m_savedFlag = g_contextIsGLES2;
    m_savedClass = g_deviceClass;
    g_contextIsGLES2 = Version == 2 ? 1 : 0;
    g_platform->CreateRenderDriver();
    driver = g_platform->m_renderDriver;
    ParticleMgr::Destroy();
    m_key.size = 0.5f;
    m_key.alpha = 255.0f;
  }
  void TearDown() override {
    if (!m_surface) return;
    ParticleMgr::Destroy();
    m_materials.clear();
    delete driver;
    g_platform->m_renderDriver = m_savedDriver;
    g_contextIsGLES2 = m_savedFlag;
    g_deviceClass = m_savedClass;
  }

  Material* Colour(uint32_t argb) {
    m_materials.push_back(std::make_unique<Material>());
    Material* m = m_materials.back().get();
    m->SetTechniqueByName(InternedString("default3d"));
    m->color = argb;
    return m;
  }
  // A live, camera-facing particle of the material at a clip-space point.
  Particle* Add(ParticleMgr* pool, Material* material, float x, float y, float size) {
    Particle* p = pool->Allocate(Vector3(x, y, 0), material, nullptr, 0);
    if (!p) return nullptr;
    m_keys.push_back(m_key);
    m_keys.back().size = size;
    p->currentKey = &m_keys.back();
    p->life = 1000;
    p->faceCamera = true;
    return p;
  }
  // Clip space is world space; the camera looks down -z from +z.
  void DrawFrame(ParticleMgr* pool) {
    driver->SetClearColor(0xFF000000u);
    ASSERT_TRUE(driver->BeginFrame());
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    ParticleView view;
    view.position = Vector3(0, 0, 10);
    view.right = Vector3(1, 0, 0);
    view.forward = Vector3(0, 0, -1);
    pool->Draw(nullptr, view);
    ASSERT_TRUE(driver->EndFrame());
  }
  std::vector<uint8_t> At(float x, float y) {
    const int px = static_cast<int>((x + 1.0f) * 0.5f * kWidth), py = static_cast<int>((1.0f - y) * 0.5f * kHeight);
    return ss_test::GLTestContext::Pixel(m_surface, px, py);
  }

  static bool Covered(const std::vector<uint8_t>& px) { return px[0] + px[1] + px[2] > 0; }
  // The built-in "default3d" of the 2.0 back end draws the material colour; the fixed-function
  // one takes the particles' vertex colours (white here) instead.
  static bool ShowsMaterialColour() { return Version == 2; }

  host::Surface* m_surface = nullptr;
  RenderDriver* driver = nullptr;
  ParticleKey m_key;
  std::deque<ParticleKey> m_keys;
  std::vector<std::unique_ptr<Material>> m_materials;

 private:
  RenderDriver* m_savedDriver = nullptr;
  int m_savedFlag = 1;
  int32_t m_savedClass = 4;
};

template <typename V>
class ParticleDrawBoth : public ParticleDraw<V::value> {};
TYPED_TEST_SUITE(ParticleDrawBoth, ss_test::GLVersions, ss_test::GLVersionNames);

TYPED_TEST(ParticleDrawBoth, OneBatchPerMaterialCoversItsParticlesQuads) {
  ParticleMgr* pool = ParticleMgr::Get();
  ASSERT_TRUE(pool->HasRenderObjects());
  Material* red = this->Colour(0xFFFF0000u);
  Material* green = this->Colour(0xFF00FF00u);
  ASSERT_NE(this->Add(pool, red, -0.5f, 0.5f, 0.6f), nullptr);
  ASSERT_NE(this->Add(pool, green, 0.5f, -0.5f, 0.6f), nullptr);
  ASSERT_NE(this->Add(pool, red, -0.5f, -0.5f, 0.2f), nullptr);
  // Behind the camera: skipped.
  Particle* behind = this->Add(pool, green, 0.5f, 0.5f, 0.6f);
  behind->position.z = 20.0f;
  this->DrawFrame(pool);
  EXPECT_EQ(pool->GetBatchesDrawn(), 2);
  EXPECT_EQ(pool->GetQuadsDrawn(), 3);
  struct Probe {
    float x, y;
    uint8_t r, g;
  };
  const Probe probes[] = {
      {-0.5f, 0.5f, 255, 0},   {-0.25f, 0.7f, 255, 0},  // inside the first quad (half edge 0.3)
      {-0.15f, 0.5f, 0, 0},    {-0.5f, 0.85f, 0, 0},    // just outside it
      {0.5f, -0.5f, 0, 255},   {0.7f, -0.7f, 0, 255},   // the green quad
      {-0.5f, -0.5f, 255, 0},  {-0.5f, -0.65f, 0, 0},   // the small red quad and past its edge
      {0.5f, 0.5f, 0, 0},                               // the particle behind the camera
  };
  for (const Probe& p : probes) {
    const std::vector<uint8_t> px = this->At(p.x, p.y);
    EXPECT_EQ(this->Covered(px), p.r + p.g > 0) << p.x << ", " << p.y;
    if (!this->ShowsMaterialColour()) continue;
    EXPECT_EQ(px[0], p.r) << p.x << ", " << p.y;
    EXPECT_EQ(px[1], p.g) << p.x << ", " << p.y;
  }
}

TYPED_TEST(ParticleDrawBoth, MoreThanFortyMaterialsAreDrawnInFurtherRounds) {
  ParticleMgr* pool = ParticleMgr::Get();
  // 45 materials, one particle each on a 9 x 5 grid.
  for (int i = 0; i < 45; ++i) {
    const uint32_t red = static_cast<uint32_t>(60 + i * 4);
    const float x = -0.8f + 0.2f * static_cast<float>(i % 9), y = -0.6f + 0.3f * static_cast<float>(i / 9);
    ASSERT_NE(this->Add(pool, this->Colour(0xFF000000u | red << 16 | 0xFFu), x, y, 0.1f), nullptr);
  }
  this->DrawFrame(pool);
  EXPECT_EQ(pool->GetBatchesDrawn(), 45);
  for (int i = 0; i < 45; ++i) {
    const float x = -0.8f + 0.2f * static_cast<float>(i % 9), y = -0.6f + 0.3f * static_cast<float>(i / 9);
    const std::vector<uint8_t> px = this->At(x, y);
    EXPECT_TRUE(this->Covered(px)) << i;
    if (this->ShowsMaterialColour()) EXPECT_NEAR(px[0], 60 + i * 4, 2) << i;
  }
}

TYPED_TEST(ParticleDrawBoth, GroundQuadsLieFlatAndFadeAndSpinningQuadsTurn) {
  ParticleMgr* pool = ParticleMgr::Get();
  Material* white = this->Colour(0xFFFFFFFFu);
  // On the ground (normal +z, here facing the camera), half of its ground time left, alpha drives
  // brightness: a grey quad.
  Particle* lying = this->Add(pool, white, -0.5f, 0.0f, 0.6f);
  lying->life = 0;
  lying->groundNormal = Vector3(0, 0, 1);
  lying->groundTimeLeft = 500;
  lying->groundTimeTotal = 1000;
  lying->modulateAlpha = false;
  // Turned by 45 degrees: its corners reach past the unturned edge, its edges cut the corners.
  Particle* turned = this->Add(pool, white, 0.5f, 0.0f, 0.6f);
  turned->angle = 0.7853982f;
  this->DrawFrame(pool);
  EXPECT_EQ(pool->GetQuadsDrawn(), 2);
  EXPECT_TRUE(this->Covered(this->At(-0.5f, 0.0f)));
  EXPECT_TRUE(this->Covered(this->At(-0.25f, 0.25f)));
  EXPECT_FALSE(this->Covered(this->At(-0.15f, 0.0f)));
  if (!this->ShowsMaterialColour()) EXPECT_NEAR(this->At(-0.5f, 0.0f)[0], 127, 2) << "255 x 500 / 1000";
  EXPECT_TRUE(this->Covered(this->At(0.5f + 0.38f, 0.0f)));
  EXPECT_TRUE(this->Covered(this->At(0.5f, 0.0f - 0.38f)));
  EXPECT_FALSE(this->Covered(this->At(0.5f + 0.27f, 0.27f)));
}

TYPED_TEST(ParticleDrawBoth, TheIndexArrayIsFreedOnlyWhereTheDriverUploadedIt) {
  g_deviceClass = 4;
  ParticleMgr* pool = ParticleMgr::Get();
  ASSERT_TRUE(pool->HasRenderObjects());
  if (TypeParam::value == 2) EXPECT_EQ(pool->GetIndexArray(), nullptr);
  else EXPECT_NE(pool->GetIndexArray(), nullptr) << "the 1.1 back end draws from the caller's indices";
  ASSERT_NE(this->Add(pool, this->Colour(0xFF0000FFu), 0.0f, 0.0f, 0.5f), nullptr);
  ASSERT_NE(this->Add(pool, this->Colour(0xFF0000FFu), 0.6f, 0.6f, 0.2f), nullptr);
  this->DrawFrame(pool);
  EXPECT_EQ(pool->GetBatchesDrawn(), 1) << "equal materials share a batch";
  EXPECT_TRUE(this->Covered(this->At(0.0f, 0.0f)));
  EXPECT_TRUE(this->Covered(this->At(0.6f, 0.6f)));
  EXPECT_FALSE(this->Covered(this->At(-0.6f, -0.6f)));
  ParticleMgr::Destroy();
  g_deviceClass = 2;
  EXPECT_NE(ParticleMgr::Get()->GetIndexArray(), nullptr) << "older devices keep it";
}

}  // namespace
}  // namespace effects_test
