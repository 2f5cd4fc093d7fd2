// A model instance keeps the material slots its layer copy goes to between steps. Whatever
// happens to the model's slot list (slots added past the kept number, the model released and
// another loaded, perhaps at the same address) or to the layer and the slots' materials, every
// step leaves each slot the model has then exactly as a copy walking the model's list does.
#include <algorithm>
#include <random>
#include <string>
#include <utility>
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

// Two lit emissive-only materials, 7 blue-ish and 8 red-ish.
std::string Record7And8() {
  std::string text;
  for (const auto& [id, emissive] : {std::pair<int, uint32_t>{7, 0xFF3070E0u}, {8, 0xFFE03010u}}) {
    text += "object " + std::to_string(id) + " MaterialDef\n  MaterialType 0\n" + Flags(true) +
            Colors(0, 0, emissive, 0) + "end\n";
  }
  return text;
}

class LayerSlotsTest : public MaterialModelTest {
 protected:
  std::vector<Material*> Slots(const ModelInstance& instance) {
    std::vector<Material*> slots;
    for (MaterialEntry* entry : instance.GetModel()->GetMaterialEntries()) {
      if (entry && entry->material) slots.push_back(entry->material);
    }
    return slots;
  }
};

// What the walking copy leaves: each slot copied from the layer's present state with its present
// switches, nothing changed since, the id given up.
void ExpectCopiedFrom(const MaterialLayerState& layer, const Material& slot) {
  const uint32_t switches =
      (layer.m_applyColors ? 1u : 0u) | (layer.m_applyTextures ? 2u : 0u) | (layer.m_applyFlags ? 4u : 0u);
  EXPECT_EQ(slot.copiedFromStamp, layer.m_material.GetStamp());
  EXPECT_EQ(slot.copiedSwitches, switches);
  EXPECT_EQ(slot.stampAfterCopy, slot.GetStamp());
  EXPECT_EQ(slot.id, -1);
}

TEST_P(LayerSlotsTest, OnRandomChangesEveryStepReachesEverySlotTheModelHasThen) {
  LoadMaterials(Record7And8());
  MaterialLayerState* layers[] = {Layer(7), Layer(8)};
  for (MaterialLayerState* layer : layers) ASSERT_NE(layer, nullptr);
  // The plain copy walks its own model's list: the instance under test must match it slot for slot.
  ModelInstance plain;
  ASSERT_TRUE(m_instance.LoadModel(1));
  ASSERT_TRUE(plain.LoadModel(1));
  int32_t material = 7;
  auto useMaterial = [&](ModelInstance& instance) {
    instance.SetMaterial(material);
    instance.ApplyMaterial();
  };
  useMaterial(m_instance);
  useMaterial(plain);
  std::mt19937 random(1234);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  int added = 0, reloads = 0, steps = 0, widest = 0;
  for (int round = 0; round < 2000 && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    switch (pick(9)) {
      case 0: {
        const float v[3] = {static_cast<float>(pick(100)) / 100.0f, 0.5f, 0.25f};
        layers[pick(2)]->SetVector(InternedString("MaterialEmissive"), v, 3);
        break;
      }
      case 1:
        layers[pick(2)]->m_applyFlags = pick(2) == 0;
        break;
      case 2:
        // Past the kept number of slots and back (a reload starts again at one).
        if (Slots(m_instance).size() < 4) {
          const std::string name = "extra" + std::to_string(added++);
          m_instance.GetModel()->AddMaterial(InternedString(name));
          plain.GetModel()->AddMaterial(InternedString(name));
        }
        break;
      case 3:
        // The freed model's address is the likeliest one for the next.
        for (ModelInstance* instance : {&m_instance, &plain}) {
          instance->ReleaseModel();
          ASSERT_TRUE(instance->LoadModel(1));
          useMaterial(*instance);
        }
        ++reloads;
        break;
      case 4:
        material = material == 7 ? 8 : 7;
        useMaterial(m_instance);
        useMaterial(plain);
        break;
      case 5: {
        const std::vector<Material*> a = Slots(m_instance), b = Slots(plain);
        const size_t k = static_cast<size_t>(pick(static_cast<int>(a.size())));
        a[k]->Touch();
        b[k]->Touch();
        break;
      }
      default: {
        m_instance.Update(40);
        MaterialLayerState& layer = *Layer(material);
        for (MaterialEntry* entry : plain.GetModel()->GetMaterialEntries()) {
          if (entry && entry->material) ModelInstance::ApplyLayerToMesh(layer, *entry->material);
        }
        const std::vector<Material*> a = Slots(m_instance), b = Slots(plain);
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k) {
          SCOPED_TRACE(k);
          ExpectCopiedFrom(layer, *a[k]);
          ExpectCopiedFrom(layer, *b[k]);
          EXPECT_EQ(a[k]->GetTechnique(), b[k]->GetTechnique());
          ASSERT_EQ(a[k]->values.size(), b[k]->values.size());
          for (size_t pass = 0; pass < a[k]->values.size(); ++pass) {
            ASSERT_EQ(a[k]->values[pass].size(), b[k]->values[pass].size());
            for (size_t v = 0; v < a[k]->values[pass].size(); ++v) {
              const ParamValue& x = a[k]->values[pass][v];
              const ParamValue& y = b[k]->values[pass][v];
              ASSERT_EQ(x.FloatCount(), y.FloatCount());
              for (int f = 0; f < x.FloatCount(); ++f) EXPECT_EQ(x.Data()[f], y.Data()[f]);
            }
          }
          const RenderState* sa = a[k]->renderStates.empty() ? nullptr : a[k]->renderStates[0];
          const RenderState* sb = b[k]->renderStates.empty() ? nullptr : b[k]->renderStates[0];
          ASSERT_EQ(sa == nullptr, sb == nullptr);
          if (sa) EXPECT_TRUE(sa->Equals(*sb));
        }
        widest = std::max(widest, static_cast<int>(a.size()));
        ++steps;
        break;
      }
    }
  }
  // The walk above went through every kind of change.
  EXPECT_GT(steps, 500);
  EXPECT_GT(reloads, 50);
  EXPECT_GT(widest, 2);
}

INSTANTIATE_TEST_SUITE_P(Kept, LayerSlotsTest, ::testing::Values(2),
                         [](const ::testing::TestParamInfo<int>& info) { return "GLES" + std::to_string(info.param); });

}  // namespace
}  // namespace materials_test
