// A model instance copies its level material's layer into its meshes every step, but only when
// the layer or the mesh material changed since the last copy (their change stamps). Every kind
// of change still reaches the drawn mesh on the next step, and on random sequences of changes
// the skipping copy leaves a mesh exactly as a copy made every time does.
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/level/MaterialDef.h"
#include "game/level/ModelInstance.h"
#include "render/Material.h"
#include "render/RenderState.h"
#include "scene/AnimatedModel.h"
#include "tests/materials/MaterialFixture.h"
#include "tests/materials/MaterialModelFixture.h"

namespace materials_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

std::string Record(int id, int type, bool lighting, const std::string& colors, const std::string& rest = "") {
  return "object " + std::to_string(id) + " MaterialDef\n  MaterialType " + std::to_string(type) + "\n" +
         Flags(lighting) + colors + rest + "end\n";
}

// Emissive-only lit materials (7 blue-ish, 8 red-ish, 9 like 7 but not copying its colours) and
// an unlit textured one (2) whose texture and blending the cases change.
std::string Records() {
  return Record(7, 0, true, Colors(0, 0, 0xFF3070E0u, 0)) + Record(8, 0, true, Colors(0, 0, 0xFFE03010u, 0)) +
         Record(9, 0, true, Colors(0, 0, 0xFF3070E0u, 0), "  ApplyColors false\n") +
         Record(2, 0, false, Colors(kWhite, kWhite, 0, 0));
}

class LayerCopyTest : public MaterialModelTest {
 protected:
  Material* Mesh() { return m_instance.GetModel()->GetMaterialEntries()[0]->material; }
  // One game step of the instance: its material half copies the layer when it must.
  void Step() { m_instance.Update(40); }
};

TEST_P(LayerCopyTest, EveryChangeOfTheLayerOrTheMeshReachesThePixelsOnTheNextStep) {
  LoadMaterials(Records());
  Texture* red = NewTexture(1, 1, {0xFF000080u});  // alpha 0x80: opaque until blended
  struct Case {
    const char* name;
    int32_t material;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a parameter the layer's rule writes", 7,
       [] {
         const float green[3] = {0.0f, 1.0f, 0.0f};
         Layer(7)->SetVector(InternedString("MaterialEmissive"), green, 3);
       }},
      {"a texture bound to the layer", 2,
       [red] {
         Layer(2)->Binding(0)->SetTexture(red);
         Layer(2)->Binding(0)->useMipmaps = 0;
       }},
      {"blending switched on in the layer's render state", 2,
       [] {
         RenderState* state = Layer(2)->FirstState();
         state->SetFlags(state->flags | kStateBlend);
         state->srcFactor = 6;  // source alpha
         state->dstFactor = 7;  // one minus source alpha
       }},
      {"the layer's colours switch turned on", 9, [] { Layer(9)->m_applyColors = true; }},
      {"the mesh given another layer in between", 7,
       [this] { ModelInstance::ApplyLayerToMesh(*Layer(8), *Mesh()); }},
      {"the mesh made a copy of another material", 7,
       [this] { m_instance.GetModel()->SetMaterialForAll(Layer(8)->m_material); }},
      {"the mesh's technique set again", 7,
       [this] { Mesh()->SetTechniqueByName(InternedString("solidlight")); }},
  };
  ASSERT_TRUE(m_instance.LoadModel(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_instance.SetMaterial(c.material);
    m_instance.ApplyMaterial();
    Step();
    c.change();
    const std::vector<uint8_t> before = DrawModel();
    Step();
    const std::vector<uint8_t> after = DrawModel();
    const uint64_t copied = Mesh()->GetStamp();
    Step();
    EXPECT_EQ(Mesh()->GetStamp(), copied) << "nothing changed: no copy";
    // What a copy made regardless draws: the mesh forced to take the layer again.
    Mesh()->Touch();
    Step();
    const std::vector<uint8_t> truth = DrawModel();
    EXPECT_NE(before, truth) << "the change shows";
    EXPECT_EQ(after, truth);
  }
}

// Every field a draw reads, values bit for bit; not the values' change counters, which count
// copies.
void ExpectSameMaterial(const Material& a, const Material& b) {
  ASSERT_EQ(a.GetTechnique(), b.GetTechnique());
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.color, b.color);
  ASSERT_EQ(a.renderStates.size(), b.renderStates.size());
  for (size_t j = 0; j < a.renderStates.size(); ++j) {
    ASSERT_EQ(a.renderStates[j] == nullptr, b.renderStates[j] == nullptr);
    if (a.renderStates[j]) EXPECT_TRUE(a.renderStates[j]->Equals(*b.renderStates[j])) << "pass " << j;
  }
  ASSERT_EQ(a.textureBindings.size(), b.textureBindings.size());
  for (size_t j = 0; j < a.textureBindings.size(); ++j) {
    ASSERT_EQ(a.textureBindings[j].size(), b.textureBindings[j].size());
    for (size_t k = 0; k < a.textureBindings[j].size(); ++k) {
      const TextureBinding& x = a.textureBindings[j][k];
      const TextureBinding& y = b.textureBindings[j][k];
      EXPECT_TRUE(x.texture == y.texture && x.generation == y.generation && x.matrix == y.matrix &&
                  x.wrapS == y.wrapS && x.wrapT == y.wrapT && std::memcmp(&x.scale, &y.scale, sizeof x.scale) == 0 &&
                  x.filter == y.filter && x.useMipmaps == y.useMipmaps)
          << "binding " << k;
    }
  }
  ASSERT_EQ(a.values.size(), b.values.size());
  for (size_t j = 0; j < a.values.size(); ++j) {
    ASSERT_EQ(a.values[j].size(), b.values[j].size());
    for (size_t k = 0; k < a.values[j].size(); ++k) {
      const ParamValue& x = a.values[j][k];
      const ParamValue& y = b.values[j][k];
      ASSERT_EQ(x.type, y.type) << "value " << k;
      EXPECT_TRUE(x.semantic == y.semantic && x.slot == y.slot && x.isAuto == y.isAuto && x.hasSlot == y.hasSlot &&
                  x.GetInt() == y.GetInt())
          << "value " << k;
      const float fx = x.GetFloat(), fy = y.GetFloat();
      EXPECT_EQ(std::memcmp(&fx, &fy, sizeof fx), 0) << "value " << k;
      ASSERT_EQ(x.FloatCount(), y.FloatCount()) << "value " << k;
      if (x.FloatCount() > 0)
        EXPECT_EQ(std::memcmp(x.Data(), y.Data(), sizeof(float) * static_cast<size_t>(x.FloatCount())), 0)
            << "value " << k;
    }
  }
}

TEST_P(LayerCopyTest, OnRandomChangesTheSkippingCopyLeavesTheMeshAsAnAlwaysCopyDoes) {
  // Three kinds of layer (unlit textured, two lit, two-unit combiner) and two meshes fed the same
  // changes: one copied as the game copies, one forced to copy every time.
  LoadMaterials(Records() + Record(3, 2, false, Colors(kWhite, kWhite, 0, 0),
                                   "  Enable2 true\n  CustomColor1 0xFF102030\n  CustomColor2 0xFF405060\n"));
  MaterialLayerState* layers[] = {Layer(2), Layer(7), Layer(8), Layer(3)};
  for (MaterialLayerState* layer : layers) ASSERT_NE(layer, nullptr);
  Texture* textures[] = {nullptr, NewTexture(1, 1, {kWhite}), NewTexture(1, 1, {0xFF0000FFu})};
  const char* techniques[] = {"solid", "solidlight", "uber"};
  const char* params[] = {"MaterialEmissive", "MaterialDiffuse", "MaterialAmbient", "CustomColor0",
                          "CustomColor1", "MaterialShininess", "MaterialAlphaRef", "MaterialUseLighting"};
  Material skipping, always;
  for (Material* mesh : {&skipping, &always}) {
    mesh->SetTechniqueByName(InternedString("solid"));
    mesh->SetTextureBindingCount(0, 1);
    mesh->textureBindings[0][0].SetTexture(textures[1]);
  }
  std::mt19937 random(71);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  auto unit = [&random]() { return static_cast<float>(random() % 1001u) / 1000.0f; };
  int copies = 0;
  for (int step = 0; step < 3000 && !HasFailure(); ++step) {
    SCOPED_TRACE(step);
    MaterialLayerState* layer = layers[pick(4)];
    switch (pick(10)) {
      case 0: {
        const float v[4] = {unit(), unit(), unit(), unit()};
        layer->SetVector(InternedString(params[pick(8)]), v, 1 + pick(4));
        break;
      }
      case 1:
        if (TextureBinding* binding = layer->Binding(pick(2))) binding->SetTexture(textures[pick(3)]);
        break;
      case 2: {
        RenderState* state = layer->FirstState();
        if (!state) break;
        state->SetFlags(static_cast<uint32_t>(pick(64)));
        state->srcFactor = pick(8);
        state->dstFactor = pick(8);
        state->alphaRef = unit();
        state->extra = pick(3);
        break;
      }
      case 3: {
        bool* switches[] = {&layer->m_applyColors, &layer->m_applyTextures, &layer->m_applyFlags};
        bool* flipped = switches[pick(3)];
        *flipped = !*flipped;
        break;
      }
      case 4: {
        const char* name = techniques[pick(3)];
        for (Material* mesh : {&skipping, &always}) mesh->SetTechniqueByName(InternedString(name));
        break;
      }
      case 5: {
        const int count = pick(4);
        for (Material* mesh : {&skipping, &always}) mesh->SetTextureBindingCount(0, count);
        break;
      }
      case 6: {
        const Material& from = layers[pick(4)]->m_material;
        for (Material* mesh : {&skipping, &always}) mesh->Assign(from);
        break;
      }
      default:
        ModelInstance::ApplyLayerToMesh(*layer, skipping);
        always.Touch();
        ModelInstance::ApplyLayerToMesh(*layer, always);
        ExpectSameMaterial(skipping, always);
        ++copies;
        break;
    }
  }
  EXPECT_GT(copies, 500);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, LayerCopyTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "GLES" + std::to_string(info.param); });

}  // namespace
}  // namespace materials_test
