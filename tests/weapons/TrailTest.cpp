// Trail ribbons: the definition's keys, the spacing rule and its approximate root, fading by
// distance and colour, the 32-ribbon pool, and ribbons drawn through both back ends.
#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <vector>
#include <type_traits>

#include "core/Kernel.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "game/characters/WeaponInstance.h"
#include "game/level/TrailPool.h"
#include "host/Paths.h"
#include "scene/AnimatedModel.h"
#include "scene/ModelCache.h"
#include "support/TempDir.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "support/GLTestContext.h"
#include "tests/weapons/WeaponsFixture.h"

namespace weapons_test {
namespace {

using TrailTest = WeaponsTest;

TEST_F(TrailTest, DefinitionReadsFadesAsFixedPointAndCarriesAMissingFadeKey) {
  Records records(R"(
class 154 TrailDef
  color Color1
  color Color2
  float AlphaFadeSpeed
  float GreenFadeSpeed
  float LengthReductionSpeed
  float StartFadeLength
  int Material
end

object 141 TrailDef "Streak"
  Color1 0xFF102030
  Color2 0x80FFFFFF
  AlphaFadeSpeed 2
  GreenFadeSpeed 0.5
  LengthReductionSpeed 4
  StartFadeLength 1.5
  Material -1
end
)");
  ASSERT_TRUE(records.ok);
  TrailDef def;
  def.Load(records.Node(0));
  EXPECT_EQ(def.m_color1, 0xFF102030u);
  EXPECT_EQ(def.m_alphaFade, 65536);  // capped
  EXPECT_EQ(def.m_redFade, 65536);    // missing: the alpha key's value
  EXPECT_EQ(def.m_greenFade, 32768);
  EXPECT_EQ(def.m_blueFade, 32768);
  EXPECT_FLOAT_EQ(def.m_tailFadeLength, 1.5f);
  EXPECT_FLOAT_EQ(def.m_headFadeLength, 1.5f);
  def.Link();
  EXPECT_EQ(def.m_material, nullptr);
}

TEST_F(TrailTest, SpacingUsesTheBitPatternRoot) {
  EXPECT_NEAR(Trail::ApproximateRoot(0.0f), 8.1e-20f, 1e-21f);
  EXPECT_NEAR(Trail::ApproximateRoot(0.04f), 0.205f, 1e-3f);
  EXPECT_EQ(Trail::ApproximateRoot(1.0f), 1.0f);
  EXPECT_EQ(Trail::ApproximateRoot(4.0f), 2.0f);

  TrailDef def;
  Trail trail;
  trail.AddPoints(Vector3(0, 0, 1), Vector3(0, 0, 0));  // not started
  EXPECT_EQ(trail.GetVertexCount(), 0);
  trail.Start(&def);
  trail.AddPoints(Vector3(0, 0, 1), Vector3(0, 0, 0));
  EXPECT_EQ(trail.GetVertexCount(), 2);
  EXPECT_LT(trail.GetLength(), 1e-18f);
  trail.AddPoints(Vector3(0.1f, 0, 1), Vector3(0.1f, 0, 0));  // standing nearly still
  EXPECT_EQ(trail.GetVertexCount(), 2);
  trail.AddPoints(Vector3(-1, 0, 1), Vector3(1, 0, 0));  // edges moving apart
  EXPECT_EQ(trail.GetVertexCount(), 2);
  trail.AddPoints(Vector3(1, 0, 1), Vector3(1, 0, 0));
  EXPECT_EQ(trail.GetVertexCount(), 4);
  EXPECT_NEAR(trail.GetLength(), 1.0f, 1e-6f);
  EXPECT_EQ(trail.GetBaseColor(0), def.m_color1);

  // A long move in one segment call fills the ribbon up to 160 vertices and no further.
  for (int k = 2; k < 100; ++k) trail.AddSegment(Vector3(k * 10.0f, 0, 1), Vector3(k * 10.0f, 0, 0));
  EXPECT_EQ(trail.GetVertexCount(), Trail::kMaxVertices);
}

TEST_F(TrailTest, FadingWithoutAFadeLengthDarkensOnlyTheNewestPair) {
  TrailDef def;
  def.m_color1 = 0xFFFF0000u;
  def.m_color2 = 0xFF00FF00u;
  def.m_greenFade = 65536;
  Trail trail;
  trail.Start(&def);
  for (int k = 0; k < 4; ++k) trail.AddPoints(Vector3(k * 1.0f, 0, 1), Vector3(k * 1.0f, 0, 0));
  trail.Update(40);
  ASSERT_EQ(trail.GetVertexCount(), 8);
  EXPECT_EQ(trail.GetColor(7), 0u);  // the newest pair: 0 / 0 counts as none
  EXPECT_EQ(trail.GetColor(6), 0u);
  // Full intensity, red and blue swapped for the driver (bytes R, G, B, A); green cleared.
  EXPECT_EQ(trail.GetColor(4), 0xFE0000FEu);
  EXPECT_EQ(trail.GetColor(5), 0xFE000000u);
  EXPECT_FALSE(trail.IsFaded());
  EXPECT_FLOAT_EQ(trail.GetU(4), 1.0f / 12.0f);
  EXPECT_EQ(trail.GetV(5), 1.0f);
}

TEST_F(TrailTest, ThePoolLendsThirtyTwoRibbons) {
  TrailPool* pool = TrailPool::Get();
  Trail* taken[TrailPool::kSize] = {};
  for (Trail*& t : taken) {
    t = pool->Acquire();
    ASSERT_NE(t, nullptr);
  }
  EXPECT_EQ(pool->Acquire(), nullptr);  // the 33rd
  EXPECT_EQ(pool->CountActive(), 32);
  pool->Release(taken[5]);
  EXPECT_EQ(pool->Acquire(), taken[5]);
  EXPECT_EQ(taken[5]->GetDefinition(), nullptr);
}

constexpr int kWidth = 320, kHeight = 480;

template <int Version>
class TrailDraw : public WeaponsTest {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(Version, kWidth, kHeight);
    if (!m_surface) GTEST_SKIP() << "no GLES " << Version << " context on this machine";
    if (!g_platform) g_platform = new Platform;
    m_savedDriver = g_platform->m_renderDriver;
    m_savedFlag = g_contextIsGLES2;
    g_contextIsGLES2 = Version == 2 ? 1 : 0;
    g_platform->CreateRenderDriver();
    m_driver = g_platform->m_renderDriver;
    m_material.SetTechniqueByName(InternedString("default3d"));
    m_material.color = 0xFFFFFFFFu;
  }
  void TearDown() override {
    if (!m_surface) return;
    WeaponsTest::TearDown();
    delete m_driver;
    g_platform->m_renderDriver = m_savedDriver;
    g_contextIsGLES2 = m_savedFlag;
  }
  std::vector<uint8_t> At(float x, float y) {
    const int px = static_cast<int>((x + 1.0f) * 0.5f * kWidth), py = static_cast<int>((1.0f - y) * 0.5f * kHeight);
    return ss_test::GLTestContext::Pixel(m_surface, px, py);
  }
  // Clip space is world space.
  void DrawFrame() {
    m_driver->SetClearColor(0xFF000000u);
    ASSERT_TRUE(m_driver->BeginFrame());
    m_driver->SetMatrix(kMatrixView, nullptr);
    m_driver->SetMatrix(kMatrixProjection, nullptr);
    TrailPool::Get()->Draw();
    ASSERT_TRUE(m_driver->EndFrame());
  }

  host::Surface* m_surface = nullptr;
  RenderDriver* m_driver = nullptr;
  Material m_material;

 private:
  RenderDriver* m_savedDriver = nullptr;
  int m_savedFlag = 1;
};

template <typename V>
class TrailDrawBoth : public TrailDraw<V::value> {};
TYPED_TEST_SUITE(TrailDrawBoth, ss_test::GLVersions, ss_test::GLVersionNames);

bool Lit(const std::vector<uint8_t>& px) { return px.size() >= 3 && px[0] + px[1] + px[2] > 0; }

TYPED_TEST(TrailDrawBoth, ASweptRibbonCoversThePixelsBetweenItsEdges) {
  TrailDef def;
  def.m_material = &this->m_material;
  def.m_color1 = def.m_color2 = 0xFFFFFFFFu;
  def.m_tailFadeLength = def.m_headFadeLength = 0.0f;
  Trail* trail = TrailPool::Get()->Acquire();
  ASSERT_NE(trail, nullptr);
  trail->Start(&def);
  // A blade from y = -0.1 (edge 2) to y = 0.4 (edge 1) swept from x = -0.6 to x = 0.6.
  trail->AddSegment(Vector3(-0.6f, 0.4f, 0), Vector3(-0.6f, -0.1f, 0));
  trail->AddSegment(Vector3(0.6f, 0.4f, 0), Vector3(0.6f, -0.1f, 0));
  ASSERT_GT(trail->GetVertexCount(), 4);
  TrailPool::Get()->Update(40);
  this->DrawFrame();
  EXPECT_TRUE(trail->WasDrawn());
  EXPECT_TRUE(Lit(this->At(0.0f, 0.15f)));
  EXPECT_TRUE(Lit(this->At(-0.3f, 0.15f)));
  EXPECT_FALSE(Lit(this->At(0.0f, 0.7f)));  // beyond the blade
  EXPECT_FALSE(Lit(this->At(0.0f, -0.5f)));

  // Released: nothing is drawn any more.
  TrailPool::Get()->Release(trail);
  this->DrawFrame();
  EXPECT_FALSE(Lit(this->At(0.0f, 0.15f)));
}

// A blade model whose "DummyT_1" and "DummyT_2" nodes stand 0.5 apart on its y axis.
class BladeBundle {
 public:
  BladeBundle() : m_dir("weapon_trail") {
    m_oldBundle = host::BundleDir();
    host::SetBundleDir(m_dir.Path());
    bake::NodeRecord root, low, high;
    root.name = "Bone";
    low.name = "DummyT_1";
    high.name = "DummyT_2";
    low.dummy = high.dummy = true;
    low.parentIndex = high.parentIndex = 0;
    low.position[1] = 0.4f;
    high.position[1] = -0.1f;
    bake::ModelRecord blade;
    blade.nodes = {root, low, high};
    bake::PackWriter models;
    models.Add("Blade", bake::BuildModel(blade));
    ok = models.WriteTo(m_dir.Path() + "/models") && m_models.Open(InternedString("models"));
    ModelCache::Reset();
    AnimatedModel::RegisterMakers();
    ModelCache::SetPack(&m_models);
  }
  ~BladeBundle() {
    ModelCache::Clear();
    ModelCache::Reset();
    host::SetBundleDir(m_oldBundle);
  }
  bool ok = false;

 private:
  ss_test::ScopedTempDir m_dir;
  std::string m_oldBundle;
  PackArchive m_models;
};

TYPED_TEST(TrailDrawBoth, ASwingingWeaponLeavesARibbonBetweenItsDummies) {
  BladeBundle bundle;
  ASSERT_TRUE(bundle.ok);
  WeaponDef def;
  def.m_id = 140;
  def.m_model.m_modelId = 1;
  TrailDef trailDef;
  trailDef.m_material = &this->m_material;
  trailDef.m_color1 = trailDef.m_color2 = 0xFFFFFFFFu;
  {
    WeaponInstance weapon;
    weapon.Init(&def);
    ASSERT_EQ(weapon.GetModel().GetDummyCount(WeaponInstance::kTrailDummyGroup), 2);
    weapon.AllocStateTables(1);
    weapon.SetTrailEventCount(0, 1);
    weapon.BindTrailDummies(0, 0, "DummyT_1", "DummyT_2");
    weapon.AllocTrailSlots();
    EXPECT_EQ(weapon.GetTrailDummy(0, 0, false), 0);
    EXPECT_EQ(weapon.GetTrailDummy(0, 0, true), 1);
    // The swing: the blade moves from x = -0.6 to x = 0.6 over three steps.
    for (float x : {-0.6f, 0.0f, 0.6f}) {
      weapon.GetModel().SetPosition(Vector3(x, 0, 0));
      weapon.UpdateTrail(0, 0, &trailDef);
      weapon.Update(40);  // touched this step: the trail stays
      TrailPool::Get()->Update(40);
    }
    ASSERT_NE(weapon.GetTrail(0), nullptr);
    EXPECT_GT(weapon.GetTrail(0)->GetVertexCount(), 4);
    this->DrawFrame();
    EXPECT_TRUE(Lit(this->At(0.0f, 0.15f)));
    EXPECT_TRUE(Lit(this->At(-0.3f, 0.15f)));
    EXPECT_FALSE(Lit(this->At(0.0f, 0.7f)));

    // A step without the marker returns the ribbon; nothing is drawn any more.
    weapon.Update(40);
    EXPECT_EQ(weapon.GetTrail(0), nullptr);
    EXPECT_EQ(TrailPool::Get()->CountActive(), 0);
    this->DrawFrame();
    EXPECT_FALSE(Lit(this->At(0.0f, 0.15f)));
  }
}

// The step skips its walk over the trail slots while none can be held or touched; over random
// marker steps (a step without its slot's marker returns that ribbon, a slot takes one only with
// both dummies and a free ribbon) the slots must hold exactly what the walk every step gives.
TEST_F(TrailTest, TrailSlotsFollowTheirMarkersOverRandomSteps) {
  BladeBundle bundle;
  ASSERT_TRUE(bundle.ok);
  WeaponDef def;
  def.m_id = 140;
  def.m_model.m_modelId = 1;
  TrailDef trailDef;
  TrailPool* pool = TrailPool::Get();
  WeaponInstance weapon;
  weapon.Init(&def);
  ASSERT_EQ(weapon.GetModel().GetDummyCount(WeaponInstance::kTrailDummyGroup), 2);
  // State 0: both ends, the start only, neither; state 1: both ends on its second event only.
  weapon.AllocStateTables(2);
  weapon.SetTrailEventCount(0, 3);
  weapon.BindTrailDummies(0, 0, "DummyT_1", "DummyT_2");
  weapon.BindTrailDummies(0, 1, "DummyT_1", "none");
  weapon.SetTrailEventCount(1, 2);
  weapon.BindTrailDummies(1, 1, "DummyT_2", "DummyT_1");
  weapon.AllocTrailSlots();
  const int32_t slots = weapon.GetTrailSlotCount();
  ASSERT_EQ(slots, 3);
  std::vector<uint8_t> held(3, 0), touched(3, 0);
  std::vector<Trail*> hogged;
  std::mt19937 rng(1218u);
  for (int32_t step = 0; step < 400; ++step) {
    // Now and then the other users take every free ribbon for a while.
    if (rng() % 23 == 0) {
      while (Trail* t = pool->Acquire()) hogged.push_back(t);
    } else if (!hogged.empty() && rng() % 3 == 0) {
      for (Trail* t : hogged) pool->Release(t);
      hogged.clear();
    }
    const int32_t markers = static_cast<int32_t>(rng() % 4);
    for (int32_t m = 0; m < markers; ++m) {
      const int32_t state = static_cast<int32_t>(rng() % 3);
      const int32_t event = static_cast<int32_t>(rng() % 5) - 1;
      const bool freeRibbon = pool->CountActive() < TrailPool::kSize;
      weapon.UpdateTrail(state, event, &trailDef);
      if (event < 0 || event >= slots) continue;
      const size_t e = static_cast<size_t>(event);
      const bool bothEnds = (state == 0 && event == 0) || (state == 1 && event == 1);
      if (!held[e] && bothEnds && freeRibbon) held[e] = 1;
      touched[e] = 1;
    }
    if (rng() % 5 != 0) {
      weapon.Update(40);
      for (size_t e = 0; e < 3; ++e) {
        if (!touched[e]) held[e] = 0;
        touched[e] = 0;
      }
    }
    for (int32_t e = 0; e < slots; ++e) {
      ASSERT_EQ(weapon.GetTrail(e) != nullptr, held[static_cast<size_t>(e)] != 0) << "step " << step << " slot " << e;
    }
    ASSERT_EQ(pool->CountActive(), static_cast<int32_t>(hogged.size()) + (held[0] + held[1] + held[2]));
  }
  for (Trail* t : hogged) pool->Release(t);
}

}  // namespace
}  // namespace weapons_test
