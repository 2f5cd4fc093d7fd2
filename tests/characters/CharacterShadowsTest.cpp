// Blob shadows leave a root node's scale alone when it already holds the very bits a step would
// give it. On random sequences of placing, re-scaling, hiding, reloading and outside scaling, the
// shadow models end every step bit for bit as when the scale is set again at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "CharacterFixture.h"
#include "game/characters/CharacterShadows.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"
#include "tools/bake/writers/ModelWriter.h"

namespace {

bool SameBits(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

class CharacterShadowsTest : public characters_test::PackedModelsTest {
 protected:
  void SetUp() override {
    PackedModelsTest::SetUp();
    // A flat box under a root, so that the model's bounds follow the root's scale.
    bake::ModelRecord disc = bake::SingleMesh({bake::MakeBox(0, 0, 0, 1, 1, 0.05f, 1, "shadow", {})});
    bake::PackWriter models;
    models.Add("Disc", bake::BuildModel(disc));
    bake::PackWriter anims;
    anims.Add("Still", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 0, 0, 0}));
    InstallPacks(models, anims);
  }
};

// Both models of one shadow index, brought up to date as a drawn frame does, hold the same bits.
void ExpectSameModel(CharacterShadows& a, CharacterShadows& b, int32_t index) {
  AnimatedModel* x = a.GetInstance(index)->GetModel();
  AnimatedModel* y = b.GetInstance(index)->GetModel();
  ASSERT_EQ(x == nullptr, y == nullptr);
  if (!x) return;
  x->PrepareRender();
  y->PrepareRender();
  const SceneNode& rx = *x->GetNode(0);
  const SceneNode& ry = *y->GetNode(0);
  const Vector3 sx = rx.GetScale(), sy = ry.GetScale();
  EXPECT_TRUE(SameBits(&sx, &sy, sizeof sx));
  EXPECT_TRUE(SameBits(&rx.GetWorldMatrix(), &ry.GetWorldMatrix(), sizeof(Matrix4)));
  EXPECT_TRUE(SameBits(&x->GetBoxMin(), &y->GetBoxMin(), sizeof(Vector3)));
  EXPECT_TRUE(SameBits(&x->GetBoxMax(), &y->GetBoxMax(), sizeof(Vector3)));
  const float ra = x->GetSphereRadius(), rb = y->GetSphereRadius();
  EXPECT_TRUE(SameBits(&ra, &rb, sizeof ra));
}

TEST_F(CharacterShadowsTest, OnRandomStepsTheModelsEndAsWhenTheScaleIsSetEveryTime) {
  // `kept` skips what it may; `always` has its roots' scales set again after every call that
  // gives one, from the scale and height factor worked out here.
  CharacterShadows kept, always;
  for (CharacterShadows* s : {&kept, &always}) {
    s->Allocate(2);
    s->m_show = true;
  }
  // Few values, so that a step often repeats the last one; both zeros, whose bits differ.
  const float scales[] = {1.0f, 0.5f, 2.0f, 0.0f, -0.0f};
  const float heights[] = {0.0f, 0.0f, 1.0f, 3.0f, 9.0f};
  std::mt19937 random(99);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  bool heightScaled[2] = {false, false};
  auto force = [&always](int32_t i, const Vector3& scale) {
    if (AnimatedModel* model = always.GetInstance(i)->GetModel()) model->GetNode(0)->SetScale(scale);
  };
  int placings = 0, reloads = 0;
  for (int step = 0; step < 3000 && !HasFailure(); ++step) {
    SCOPED_TRACE(step);
    const int32_t index = pick(2);
    switch (pick(9)) {
      case 0: {
        const Vector3 scale(scales[pick(5)], scales[pick(5)], scales[pick(5)]);
        const bool scaled = pick(3) != 0;
        const bool visible = pick(4) != 0;
        for (CharacterShadows* s : {&kept, &always}) s->SetShadow(index, 1, 0, scale, scaled, visible);
        heightScaled[index] = scaled;
        if (!scaled) force(index, scale);
        break;
      }
      case 1: {
        const bool visible = pick(2) == 0;
        for (CharacterShadows* s : {&kept, &always}) s->SetShadowVisible(index, visible);
        break;
      }
      case 2:
        // Another model may come back at the freed one's address with the prototype's scale.
        for (CharacterShadows* s : {&kept, &always}) {
          s->ReleaseModels();
          s->SetShadow(0, 1, 0, Vector3(1.5f, 1.5f, 1.0f), true, true);
          s->SetShadow(1, 1, 0, Vector3(0.5f, 0.5f, 1.0f), false, true);
        }
        heightScaled[0] = true;
        heightScaled[1] = false;
        force(1, Vector3(0.5f, 0.5f, 1.0f));
        ++reloads;
        break;
      case 3: {
        // Something else scales the node, as a model taken again from the cache comes.
        const Vector3 scale(scales[pick(5)], 1.0f, scales[pick(5)]);
        for (CharacterShadows* s : {&kept, &always}) {
          if (AnimatedModel* model = s->GetInstance(index)->GetModel()) model->GetNode(0)->SetScale(scale);
        }
        break;
      }
      default: {
        const Vector3 ground(static_cast<float>(pick(3)), 2.0f, 0.0f);
        const Vector3 character(ground.x, ground.y, heights[pick(5)]);
        const bool full = pick(6) == 0;
        for (CharacterShadows* s : {&kept, &always}) {
          s->Place(ground, full ? nullptr : &character);
          s->Update(40);
        }
        // Full size down to half of it four units up.
        const float factor = full ? 1.0f : std::max(1.0f - (character - ground).LengthSquared() / 16.0f, 0.5f);
        for (int32_t i = 0; i < 2; ++i) {
          if (always.IsEnabled(i) && heightScaled[i]) force(i, always.GetScale(i) * factor);
        }
        ++placings;
        break;
      }
    }
    for (int32_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      ExpectSameModel(kept, always, i);
    }
  }
  EXPECT_GT(placings, 1000);
  EXPECT_GT(reloads, 100);
}

// The walks of a step leave a shadow that is off unread; on random sequences of turning shadows on
// and off (with and without a model), reallocating and placing, every shadow that is on must
// follow the ground and the shown switch, and every one that is off must stay where it was.
TEST_F(CharacterShadowsTest, OnRandomStepsShadowsThatAreOnFollowAndOthersStay) {
  constexpr int32_t kCount = 3;
  CharacterShadows shadows;
  std::mt19937 random(1218);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  bool placed[kCount] = {}, shown[kCount] = {};
  Vector3 at[kCount];
  auto allocate = [&] {
    shadows.Allocate(kCount);
    shadows.m_show = pick(4) != 0;
    for (int32_t i = 0; i < kCount; ++i) placed[i] = shown[i] = false;
  };
  allocate();
  int placings = 0;
  for (int step = 0; step < 2000 && !HasFailure(); ++step) {
    SCOPED_TRACE(step);
    const int32_t index = pick(kCount + 1) - (pick(8) == 0 ? 1 : 0);  // now and then out of range
    switch (pick(8)) {
      case 0: {
        const int32_t model = pick(3) == 0 ? 0 : 1;
        const bool visible = pick(3) != 0;
        shadows.SetShadow(index, model, 0, Vector3(1.0f, 1.0f, 1.0f), pick(2) == 0, visible);
        if (index >= 0 && index < kCount && shadows.GetInstance(index)->GetModel())
          shown[index] = model >= 1 && visible && shadows.m_show;
        break;
      }
      case 1: {
        const bool visible = pick(2) == 0;
        const bool loaded = index >= 0 && index < kCount && shadows.GetInstance(index)->GetModel();
        shadows.SetShadowVisible(index, visible);
        if (loaded) shown[index] = visible && shadows.m_show;
        break;
      }
      case 2: {
        const bool on = pick(2) == 0;
        shadows.SetVisible(on);
        for (int32_t i = 0; i < kCount; ++i) {
          if (shadows.IsEnabled(i)) shown[i] = on && shadows.m_show;
        }
        break;
      }
      case 3:
        if (pick(10) == 0) allocate();
        else shadows.m_show = pick(2) == 0;
        break;
      default: {
        // Whole units apart, so that every move is more than the instance's dead band.
        const Vector3 ground(static_cast<float>(pick(50)), static_cast<float>(pick(50)), 0.0f);
        const Vector3 character(ground.x, ground.y, 1.0f);
        shadows.Place(ground, &character);
        shadows.Update(40);
        shadows.PrepareRender();
        for (int32_t i = 0; i < kCount; ++i) {
          if (!shadows.IsEnabled(i)) continue;
          const float lift = static_cast<float>(i) * 0.01f;
          at[i] = Vector3(ground.x + lift, ground.y + lift, ground.z + shadows.GetHeightOffset() + lift);
          placed[i] = true;
        }
        ++placings;
        break;
      }
    }
    for (int32_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE(i);
      const ModelInstance* instance = shadows.GetInstance(i);
      if (!instance->GetModel()) continue;
      EXPECT_EQ(instance->IsVisible(), shown[i]);
      if (!placed[i]) continue;
      const Vector3 p = instance->GetRootPosition();
      EXPECT_TRUE(SameBits(&p, &at[i], sizeof p)) << p.x << "," << p.y << "," << p.z;
    }
  }
  EXPECT_GT(placings, 500);
}

}  // namespace
