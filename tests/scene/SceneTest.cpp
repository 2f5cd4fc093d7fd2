// Scene: the cull table (cutoff, frustum, flags), the draw walk's call order, light selection
// by quotas and leftover slots, light transforms, registration lists that reuse entries, the
// draw list and the scratch arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Renderable.h"
#include "scene/Scene.h"
#include "tests/scene/RecordingDriver.h"

namespace {

void Quiet(const char*, bool) {}

// Records which of its operations the scene called.
class ProbeRenderable : public Renderable {
 public:
  ProbeRenderable() = default;
  // Copies the base alone: the copy starts with an empty call string and the default prepare
  // result, while Renderable's own copying puts it into the source's scene.
  ProbeRenderable(const ProbeRenderable& other) : Renderable(other) {}
  Renderable* Clone() const override { return new ProbeRenderable(*this); }
  // Each operation appends one letter, so the string gives both which calls were made and their
  // order. A prepare result of 0 makes the walk stop after "P" for this renderable.
  int PrepareRender() override {
    m_calls += "P";
    return m_prepareResult;
  }
  void BeginFrame() override { m_calls += "B"; }
  void SelectLod() override { m_calls += "L"; }
  void Render() override { m_calls += "R"; }
  void PostRender() override { m_calls += "E"; }
  void OnStateChanged() override { ++m_stateChanges; }

  // This and the next setter plant values in fields the scene normally writes, so that a test can
  // tell a fresh write from an untouched field.
  void SetCameraDistanceForTest(float d) { m_cameraDistance = d; }
  void SetCullResultForTest(int32_t r) { m_cullResult = r; }

  std::string m_calls;
  int m_prepareResult = 1;
  int m_stateChanges = 0;
};

// Camera at the origin looking down -z: fov 90 degrees, aspect 1, far 1000.
class SceneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPrintSink(Quiet);
    // At 90 degrees and aspect 1 the side planes are |x| = -z and |y| = -z, so at z = -16 the view
    // reaches 16 units each way.
    m_camera.SetFieldOfView(1.5707964f);
    m_camera.SetAspectRatio(1.0f);
    m_camera.SetFarPlane(1000.0f);
    m_scene.SetCamera(&m_camera);
  }
  void TearDown() override { SetPrintSink(nullptr); }

  // Declared first, so it is installed before the scene and camera are built and is removed after
  // they are gone.
  ss_test::RecordingDriver m_driver;
  Scene m_scene;
  Camera m_camera;
};

using SceneCulling = SceneFixture;

// The first row puts the sphere's near edge at 64 - 4 = 60, exactly the cutoff, and expects
// rejection; its radius of 4 equals the limit, and a radius of 4.5 is needed to escape the cutoff.
// At (-16, 0, -16) the centre lies on the left plane, hence crossing. Raised to y = 19 it is (19 -
// 16) / 1.414 = 2.1 beyond the top plane, more than its radius of 1, so one rejecting plane
// outweighs a crossed one.
TEST_F(SceneCulling, CullTable) {
  struct Case {
    const char* what;
    Vector3 centre;
    float radius;
    bool cutoffFlag;
    bool visible;
    int32_t previousResult;
    // 1 means the renderable is to be skipped. It is kept apart from the stored result because an
    // invisible one is skipped without a new result.
    int expectReturn;
    int32_t expectResult;
  };
  // Centre distances are powers of 4 so the cheap square root is exact: 64 from the camera.
  const Case cases[] = {
      {"exactly at the cutoff", {0, 0, -64}, 4, true, true, 0, 1, kCullRejected},
      {"radius above the limit", {0, 0, -64}, 4.5f, true, true, 0, 0, kCullInside},
      {"cutoff flag clear", {0, 0, -64}, 4, false, true, 0, 0, kCullInside},
      {"inside", {0, 0, -16}, 1, true, true, 1, 0, kCullInside},
      {"crossing the left plane", {-16, 0, -16}, 1, true, true, 0, 0, kCullCrossing},
      {"crossing left, beyond top", {-16, 19, -16}, 1, true, true, 0, 1, kCullRejected},
      {"behind the camera", {0, 0, 16}, 1, true, true, 0, 1, kCullRejected},
      {"invisible keeps its last result", {0, 0, -16}, 1, true, false, kCullCrossing, 1, kCullCrossing},
  };
  m_scene.SetDistanceCutoff(60.0f);
  m_scene.SetCutoffRadiusLimit(4.0f);
  // CullTest is called directly here, outside a walk, so the camera has to be brought up to date
  // by hand.
  m_camera.Update();
  for (const Case& c : cases) {
    ProbeRenderable r;
    r.SetSphere(c.centre, c.radius);
    r.SetCutoff(c.cutoffFlag);
    r.SetVisible(c.visible);
    r.SetCullResultForTest(c.previousResult);
    EXPECT_EQ(m_scene.CullTest(&r), c.expectReturn) << c.what;
    EXPECT_EQ(r.GetCullResult(), c.expectResult) << c.what;
    // Both sides use the same approximate root, so exact equality holds. The camera is at the
    // origin, which makes the centre's length the distance.
    EXPECT_EQ(r.GetCameraDistance(), ApproxSqrt(c.centre.LengthSquared())) << c.what;  // always refreshed
  }
}

TEST_F(SceneCulling, WalkCallsSurvivorsInOrderAndSkipsTheRest) {
  // All five start in plain view, and four are then each given a single reason to be left out, so
  // a missing call can be traced to that reason.
  ProbeRenderable drawn, inactive, unprepared, culled, invisible;
  for (ProbeRenderable* r : {&drawn, &inactive, &unprepared, &culled, &invisible}) {
    r->SetScene(&m_scene);
    r->SetSphere({0, 0, -16}, 1);
  }
  inactive.SetActive(false);
  // No real distance is negative, so finding -1 afterwards proves that the walk did not measure
  // this one.
  inactive.SetCameraDistanceForTest(-1.0f);
  unprepared.m_prepareResult = 0;
  culled.SetSphere({0, 0, 16}, 1);
  invisible.SetVisible(false);

  m_scene.RenderAll();
  EXPECT_EQ(drawn.m_calls, "PBLRE");
  EXPECT_EQ(inactive.m_calls, "");
  EXPECT_EQ(inactive.GetCameraDistance(), -1.0f);  // skipped before any test
  EXPECT_EQ(unprepared.m_calls, "P");
  // PrepareRender runs before the cull test, so culled and invisible renderables are still
  // prepared; the remaining calls are for survivors.
  EXPECT_EQ(culled.m_calls, "P");
  EXPECT_EQ(invisible.m_calls, "P");
  // The flush belongs to the walk and not to each renderable.
  EXPECT_EQ(m_driver.m_flushes, 1);
  EXPECT_EQ(Scene::Current, &m_scene);
}

TEST_F(SceneCulling, WithoutCameraNothingIsCulled) {
  m_scene.SetCamera(nullptr);
  ProbeRenderable r;
  r.SetSphere({0, 0, 5000}, 1);
  r.SetVisible(false);
  // The sphere is behind the default view and the renderable is switched off, yet the result is 0:
  // with no camera, even visibility is not consulted.
  EXPECT_EQ(m_scene.CullTest(&r), 0);
}

TEST_F(SceneCulling, DrawListIsDrawnThenEmptied) {
  ProbeRenderable a, b;
  a.SetSphere({0, 0, -16}, 1);
  b.SetSphere({0, 0, -16}, 1);
  m_scene.AddToDrawList(&a);
  m_scene.AddToDrawList(&b);
  // A null entry must do no harm to the walk over the list.
  m_scene.AddToDrawList(nullptr);
  // Taken after the additions, so the check below shows that emptying the list keeps its storage
  // for the next use. Neither probe is registered with the scene; being on the list is enough to
  // be drawn.
  const size_t capacity = m_scene.GetDrawList().capacity();
  m_scene.RenderDrawList();
  EXPECT_EQ(a.m_calls, "PBLRE");
  EXPECT_EQ(b.m_calls, "PBLRE");
  EXPECT_TRUE(m_scene.GetDrawList().empty());
  EXPECT_EQ(m_scene.GetDrawList().capacity(), capacity);
}

TEST_F(SceneCulling, TheCullOnlyWalkWritesWhatTheDrawnWalkWritesAndLeavesTheDriverAlone) {
  struct Case {
    const char* what;
    Vector3 centre;
    float radius;
    bool visible = true;
    bool active = true;
    int prepare = 1;
  };
  // A wide view on a quarter-turned screen: which of the two off-centre spheres is seen depends
  // on the driver's turn.
  const Case cases[] = {
      {"inside", {0, 0, -16}, 1},
      {"crossing", {-17.5f, 0, -16}, 1},
      {"left of centre", {-12, 0, -16}, 1},
      {"above centre", {0, 12, -16}, 1},
      {"behind", {0, 0, 16}, 1},
      {"beyond the cutoff", {0, 0, -64}, 4},
      {"invisible", {0, 0, 16}, 1, false},
      {"inactive", {0, 0, 16}, 1, true, false},
      {"not prepared", {0, 0, 16}, 1, true, true, 0},
  };
  constexpr size_t kCases = sizeof cases / sizeof cases[0];
  // With the axes swapped, a cull that ignored the driver's turn would accept the wrong one of the
  // two off-centre spheres, since aspect 2 makes the view wider one way than the other.
  m_driver.m_orientation = 1;
  m_driver.m_swapViewAxes = true;
  m_camera.SetAspectRatio(2.0f);
  m_scene.SetDistanceCutoff(60.0f);
  m_scene.SetCutoffRadiusLimit(4.0f);
  Light light(nullptr, Vector3(0, 0, -10), Quaternion());
  light.Params().SetKind(kLightPoint);
  light.SetScene(&m_scene);
  // Twin sets with equal settings: one goes through the drawn walk and the other through the
  // cull-only walk, and they are compared index by index.
  ProbeRenderable drawn[kCases], culled[kCases];
  std::vector<Renderable*> drawnList, culledList;
  for (size_t i = 0; i < kCases; ++i) {
    for (ProbeRenderable* r : {&drawn[i], &culled[i]}) {
      r->SetSphere(cases[i].centre, cases[i].radius);
      r->SetVisible(cases[i].visible);
      r->SetActive(cases[i].active);
      r->m_prepareResult = cases[i].prepare;
      // Planted so that a field which one walk writes and the other skips shows up as a
      // difference, while the inactive pair keeps these values in both.
      r->SetCullResultForTest(kCullCrossing);
      r->SetCameraDistanceForTest(-1.0f);
    }
    drawnList.push_back(&drawn[i]);
    culledList.push_back(&culled[i]);
  }
  // Drawn once from the origin, then the camera moves: the cull-only walk updates it itself.
  m_scene.RenderList(drawnList);
  // The calls of the first walk are dropped so that the strings compared below come from the
  // second one alone.
  for (ProbeRenderable& r : drawn) r.m_calls.clear();
  // The move changes an outcome. From the origin, the sphere at x = -17.5 is (17.5 - 16) / 1.414 =
  // 1.06 beyond a 45 degree side plane and is outside; from z = 2 the plane is at 18 for that
  // depth and the sphere crosses it. A cull using the old camera would therefore differ.
  m_camera.SetPosition(Vector3(0, 0, 2));
  float matrices[kMatrixSlotCount][16];
  // Copies of what the first drawn walk left in the driver, against which the cull-only walk is
  // checked.
  std::memcpy(matrices, m_driver.m_matrices, sizeof matrices);
  const std::vector<const LightParams*> lights = m_driver.m_lights;
  ASSERT_EQ(lights.size(), 1u);
  // Both are cleared so that a write becomes visible: the driver's camera must stay null, while
  // Scene::Current must be set again.
  m_driver.SetCamera(nullptr);
  Scene::Current = nullptr;

  m_scene.CullList(culledList);
  EXPECT_EQ(std::memcmp(matrices, m_driver.m_matrices, sizeof matrices), 0);
  EXPECT_EQ(m_driver.m_lights, lights);
  EXPECT_EQ(m_driver.GetCamera(), nullptr);
  // Still the one flush of the first drawn walk.
  EXPECT_EQ(m_driver.m_flushes, 1);
  EXPECT_EQ(Scene::Current, &m_scene);

  // The camera has not moved since CullList, so both sets are now judged from the same place.
  m_scene.RenderList(drawnList);
  int seen = 0;
  for (size_t i = 0; i < kCases; ++i) {
    const char* what = cases[i].what;
    EXPECT_EQ(culled[i].GetCullResult(), drawn[i].GetCullResult()) << what;
    EXPECT_EQ(culled[i].GetCameraDistance(), drawn[i].GetCameraDistance()) << what;
    // Prepared as the drawn walk prepares, never drawn.
    const std::string prepared = drawn[i].m_calls.substr(0, 1);
    // The prefix is "P" for a prepared renderable and stays empty for the inactive one, whose call
    // string is empty.
    EXPECT_EQ(culled[i].m_calls, prepared) << what;
    if (drawn[i].m_calls.size() > 1) ++seen;
  }
  // Unequal booleans mean that exactly one of the two is rejected. The indices here follow the
  // order of the case table.
  EXPECT_NE(drawn[2].GetCullResult() == kCullRejected, drawn[3].GetCullResult() == kCullRejected);
  EXPECT_EQ(drawn[1].GetCullResult(), kCullCrossing);
  // Guards against a run in which everything is rejected and the twins agree without testing much.
  EXPECT_GT(seen, 2);
  EXPECT_EQ(drawn[4].GetCullResult(), kCullRejected);
}

class SceneLights : public SceneFixture {
 protected:
  // A point light straight ahead at the given distance.
  Light* AddLight(float distance, int queueType, int kind = kLightPoint) {
    // The camera looks down -z, so a negative distance puts the light behind it.
    m_lights.push_back(std::make_unique<Light>(nullptr, Vector3(0, 0, -distance), Quaternion()));
    Light* light = m_lights.back().get();
    light->Params().SetKind(kind);
    light->SetQueueType(queueType);
    light->SetScene(&m_scene);
    return light;
  }
  std::vector<const LightParams*> Expected(std::initializer_list<Light*> lights) {
    std::vector<const LightParams*> out;
    // Lights are compared by the address of their parameters, so the driver must receive the very
    // same objects in the same order.
    for (Light* l : lights) out.push_back(&l->Params());
    return out;
  }
  // Members of the derived fixture are destroyed before those of the base, so the lights go while
  // the scene and the driver still exist.
  std::vector<std::unique_ptr<Light>> m_lights;
};

// Type 0 takes its quota of 6. The 2 slots reserved for type 2 find no light, so the next two of
// type 0 by distance fill them, which makes 8, the driver's limit.
TEST_F(SceneLights, QuotasFirstThenLeftoverSlotsGoToTypeZero) {
  m_scene.SetLightQuota(0, 6);
  m_scene.SetLightQuota(1, 0);
  m_scene.SetLightQuota(2, 2);
  std::vector<Light*> byDistance(10);
  // Registered out of distance order.
  const int order[10] = {7, 2, 9, 0, 5, 1, 8, 3, 6, 4};
  for (int i : order) byDistance[i] = AddLight(10.0f + 10.0f * i, 0);
  m_scene.RenderAll();
  ASSERT_EQ(m_driver.m_lights.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m_driver.m_lights[i], &byDistance[i]->Params()) << i;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(byDistance[i]->IsSelected(), i < 8) << i;
}

TEST_F(SceneLights, TypeQuotaHoldsWhenSlotsRemain) {
  m_scene.SetLightQuota(0, 6);
  m_scene.SetLightQuota(1, 0);
  m_scene.SetLightQuota(2, 2);
  Light* t0[4];
  for (int i = 0; i < 4; ++i) t0[i] = AddLight(20.0f + i, 0);
  Light* t2[3];
  for (int i = 0; i < 3; ++i) t2[i] = AddLight(10.0f + i, 2);
  m_scene.RenderAll();
  EXPECT_EQ(m_driver.m_lights, Expected({t0[0], t0[1], t0[2], t0[3], t2[0], t2[1]}));
  // Only 4 + 2 = 6 of the 8 slots are in use, yet the third type 2 light stays out: leftover slots
  // do not raise that type's quota. The type 2 lights also come last although they are nearer.
  EXPECT_FALSE(t2[2]->IsSelected());
}

TEST_F(SceneLights, OrderIsTypeZeroTypeOneTypeTwoThenLeftovers) {
  m_scene.SetLightQuota(0, 2);
  m_scene.SetLightQuota(1, 3);
  m_scene.SetLightQuota(2, 1);
  Light* a = AddLight(50, 0);
  Light* b = AddLight(10, 0);
  Light* c = AddLight(30, 0);
  Light* d = AddLight(20, 0);
  Light* one = AddLight(5, 1);
  Light* two = AddLight(7, 2);
  Light* twoFar = AddLight(8, 2);
  m_scene.RenderAll();
  // By distance, type 0 runs b 10, d 20, c 30, a 50. Its quota of 2 takes b and d, then come the
  // one light of type 1 and the nearer one of type 2, and the 4 free slots go to c and a.
  EXPECT_EQ(m_driver.m_lights, Expected({b, d, one, two, c, a}));
  EXPECT_FALSE(twoFar->IsSelected());

  // The driver's limit caps everything, quotas or not.
  m_driver.m_maxLights = 3;
  m_scene.RenderAll();
  EXPECT_EQ(m_driver.m_lights, Expected({b, d, one}));
  // It was selected in the walk before, so the mark has to be cleared again on each selection.
  EXPECT_FALSE(a->IsSelected());
}

TEST_F(SceneLights, ViewTestByKindAndRange) {
  Light* directional = AddLight(500, 0, kLightDirectional);
  Light* unset = AddLight(400, 0, kLightUnset);
  Light* behindNoRange = AddLight(-300, 0);  // behind the camera, range 0: never rejected
  Light* behindInRange = AddLight(-300, 0);
  behindInRange->Params().SetRange(10);
  // It sits at z = 5 with range 10, so its sphere runs from z = 15 to z = -5 and crosses into the
  // view.
  Light* reaching = AddLight(-5, 0);  // behind, but its range reaches into the view
  reaching->Params().SetRange(10);
  Light* inactive = AddLight(1, 0);
  inactive->SetActive(false);
  m_scene.RenderAll();
  // These kinds count as distance 0 wherever they stand, here at 500 and 400.
  EXPECT_EQ(directional->GetDistance(), 0.0f);
  EXPECT_EQ(unset->GetDistance(), 0.0f);
  // The two kinds without a distance, the light with no range and the reaching one.
  EXPECT_EQ(m_driver.m_lights.size(), 4u);
  EXPECT_TRUE(directional->IsSelected());
  EXPECT_TRUE(unset->IsSelected());
  EXPECT_TRUE(behindNoRange->IsSelected());
  EXPECT_FALSE(behindInRange->IsSelected());
  EXPECT_EQ(behindInRange->GetFrustumResult(), kCullRejected);
  EXPECT_TRUE(reaching->IsSelected());
  EXPECT_EQ(reaching->GetFrustumResult(), kCullCrossing);
  EXPECT_FALSE(inactive->IsSelected());
  EXPECT_EQ(m_scene.GetSubmittedLights().size(), 4u);
  // Kinds 2 and 3 sort first (distance 0).
  EXPECT_EQ(m_driver.m_lights[0] == &directional->Params() || m_driver.m_lights[0] == &unset->Params(), true);
  // The two tie at distance 0, so either order is accepted.
  EXPECT_EQ(m_driver.m_lights[1] == &directional->Params() || m_driver.m_lights[1] == &unset->Params(), true);
}

TEST_F(SceneLights, TransformFollowsTheNodeAndFlagsChanges) {
  SceneNode parent;
  Light light(&parent, {0, 0, -10}, {});
  EXPECT_EQ(light.Params().m_secondChanged, 1);  // a new light counts as switched on
  light.Params().SetKind(kLightPoint);
  light.SetScene(&m_scene);
  m_scene.RenderAll();
  EXPECT_EQ(light.Params().m_position, Vector3(0, 0, -10));
  // The scene's forward axis (0, -1, 0) negated.
  EXPECT_NEAR(light.Params().m_direction.y, 1.0f, 1e-6f);

  // The flags are cleared by hand so that the next walk has to set them itself.
  light.Params().m_firstChanged = 0;
  light.Params().m_secondChanged = 0;
  const uint32_t counter = light.Params().m_changeCounter;
  parent.SetPosition(1, 0, 0);  // moving: only the position
  m_scene.RenderAll();
  EXPECT_EQ(light.Params().m_position, Vector3(1, 0, -10));
  EXPECT_NEAR(light.Params().m_direction.y, 1.0f, 1e-6f);
  EXPECT_EQ(light.Params().m_secondChanged, 1);
  EXPECT_EQ(light.Params().m_firstChanged, 1);  // CheckChanged saw the counter move
  EXPECT_EQ(light.Params().m_changeCounter, counter + 1);

  parent.SetRotation(0, 0, 0.70710678f, 0.70710678f);  // (x, y, z) -> (y, -x, z)
  m_scene.RenderAll();
  EXPECT_NEAR(light.Params().m_direction.x, 1.0f, 1e-5f);
  EXPECT_NEAR(light.Params().m_direction.y, 0.0f, 1e-5f);
  // One step came from the move and two from the turn. The position is counted again even though
  // turning about z leaves the offset (0, 0, -10) where it was.
  EXPECT_EQ(light.Params().m_changeCounter, counter + 3);  // direction and position
}

TEST(SceneLists, EntriesAreReusedAfterRemoval) {
  Scene scene;
  auto a = std::make_unique<ProbeRenderable>();
  auto b = std::make_unique<ProbeRenderable>();
  auto c = std::make_unique<ProbeRenderable>();
  a->SetScene(&scene);
  b->SetScene(&scene);
  c->SetScene(&scene);
  b.reset();  // leaves an empty entry
  ASSERT_EQ(scene.GetRenderables().size(), 3u);
  // The entry is emptied in place and not erased, so code that walks the list must expect null
  // entries.
  EXPECT_EQ(scene.GetRenderables()[1], nullptr);
  ProbeRenderable d;
  d.SetScene(&scene);
  EXPECT_EQ(scene.GetRenderables().size(), 3u);
  EXPECT_EQ(scene.GetRenderables()[1], &d);
  d.SetScene(&scene);  // adding twice keeps one entry
  EXPECT_EQ(std::count(scene.GetRenderables().begin(), scene.GetRenderables().end(), &d), 1);

  // A copy of a registered renderable is in the list at once.
  ProbeRenderable copy(*a);
  EXPECT_EQ(copy.GetScene(), &scene);
  // The list held a, d and c with no gap left, so the copy had to add a fourth entry.
  EXPECT_EQ(scene.GetRenderables().size(), 4u);

  Light l1, l2;
  l1.SetScene(&scene);
  l2.SetScene(&scene);
  l1.SetScene(nullptr);
  Light l3;
  l3.SetScene(&scene);
  ASSERT_EQ(scene.GetLights().size(), 2u);
  // Lights follow the same rule: l1 left a gap at index 0, and l3 fills it without lengthening the
  // list.
  EXPECT_EQ(scene.GetLights()[0], &l3);
}

TEST(SceneLists, SwitchingOffNotifiesOnce) {
  ProbeRenderable r;
  r.SetVisible(false);
  r.SetVisible(false);
  // The second call changes nothing and so sends no notice; switching back on sends none either.
  EXPECT_EQ(r.m_stateChanges, 1);
  r.SetVisible(true);
  EXPECT_EQ(r.m_stateChanges, 1);
  r.SetActive(false);
  EXPECT_EQ(r.m_stateChanges, 2);
  Scene scene;
  r.SetScene(&scene);
  scene.ReleaseMemory();
  // Releasing memory notifies a registered renderable even when it is already inactive and its own
  // state does not change.
  EXPECT_EQ(r.m_stateChanges, 3);
}

TEST(SceneLists, SceneDestroyedFirstLeavesNoDanglingPointers) {
  ProbeRenderable r;
  Light light;
  {
    // The inner block makes the scene die before the renderable and the light, the reverse of the
    // other tests, so the scene itself has to clear their pointers.
    Scene scene;
    r.SetScene(&scene);
    light.SetScene(&scene);
    // No walk has run yet, so building and filling the scene is enough to make it the current one.
    EXPECT_EQ(Scene::Current, &scene);
  }
  EXPECT_EQ(r.GetScene(), nullptr);
  EXPECT_EQ(light.GetScene(), nullptr);
  EXPECT_EQ(Scene::Current, nullptr);
}

TEST(SceneScratch, GrowsByAnEighthAndKeepsWhatFits) {
  SetPrintSink(Quiet);
  Scene scene;
  void* first = scene.GetScratchArray(3, 100);  // capacity 112
  ASSERT_NE(first, nullptr);
  static_cast<uint8_t*>(first)[111] = 1;  // the whole capacity is usable
  // 100 plus an eighth, rounded down to 12, gives 112, so a request for 112 still fits and must
  // return the same block.
  EXPECT_EQ(scene.GetScratchArray(3, 112), first);
  // Four bytes over the capacity force a new allocation; the block may move, so the earlier
  // pointer is not used after this.
  void* bigger = scene.GetScratchArray(3, 116);
  ASSERT_NE(bigger, nullptr);
  static_cast<uint8_t*>(bigger)[127] = 1;  // 116 + 14, rounded down to 128
  // Slot numbers 10 and -1 are out of range and give null.
  EXPECT_EQ(scene.GetScratchArray(10, 4), nullptr);
  EXPECT_EQ(scene.GetScratchArray(-1, 4), nullptr);
  scene.FreeScratchArrays();
  SetPrintSink(nullptr);
}

}  // namespace
