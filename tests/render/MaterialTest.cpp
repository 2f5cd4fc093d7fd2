// Materials: binding techniques, assignment, shared sort ids through the material id set,
// and the counted texture bindings (including bindings whose texture the library deleted).
#include <gtest/gtest.h>

#include <memory>

#include "RenderTestDriver.h"
#include "render/Material.h"
#include "render/ParameterBlock.h"
#include "render/RenderState.h"
#include "render/Technique.h"

namespace render_test {
namespace {

// Checks how materials take their values from a technique, share sort ids and count their
// textures. The fixture parses a one-pass and a two-pass technique and makes two counting
// textures, and Build turns a blank material into a standard one, so two built materials are equal
// until a test changes one. Sort ids come from a table shared by all materials, which is why
// TearDown clears it. Tests that change a material after it has an id must set id back to -1 to
// get a new one.
class MaterialTest : public RenderGLTest {
 protected:
  void SetUp() override {
    RenderGLTest::SetUp();
    // A skip in the base class only returns from the base SetUp, so it has to be checked here.
    // TearDown still runs after a skip, and the null texture pointers make its deletes harmless.
    if (IsSkipped()) return;
    technique = std::make_unique<Technique>(InternedString(""));
    ParseTechniqueText(technique.get(),
                       "<technique name=\"mat\"><pass name=\"p\"><uniforms>"
                       "<var name=\"tint\" type=\"vec4\" val=\"1 0.5 0.25 1\"/>"
                       "<var name=\"gain\" type=\"float\" val=\"2\"/>"
                       "<var name=\"wvp\" val=\"matrix.worldviewproj\"/>"
                       "</uniforms><renderstate><blending val=\"true\" src=\"srcAlpha\" dst=\"invSrcAlpha\"/>"
                       "</renderstate></pass></technique>");
    twoPasses = std::make_unique<Technique>(InternedString(""));
    ParseTechniqueText(twoPasses.get(), "<technique name=\"two\"><pass/><pass/></technique>");
    texA = new CountingTexture();
    texB = new CountingTexture();
  }
  void TearDown() override {
    Material::ClearIdTable();
    delete texA;
    delete texB;
    RenderGLTest::TearDown();
  }
  void Build(Material& m) {
    // The technique comes first because it sets the number of passes, and the next two calls
    // address pass 0.
    m.SetTechnique(technique.get());
    m.SetTextureBindingCount(0, 1);
    m.textureBindings[0][0].SetTexture(texA);
  }
  std::unique_ptr<Technique> technique;
  std::unique_ptr<Technique> twoPasses;
  CountingTexture* texA = nullptr;
  CountingTexture* texB = nullptr;
};

TEST_F(MaterialTest, SetTechniqueCopiesThePassValuesAndState) {
  Material m;
  EXPECT_EQ(m.id, -1);
  EXPECT_EQ(m.color, 0xFFFFFFFFu);
  m.SetTechnique(technique.get());
  ASSERT_EQ(m.GetPassCount(), 1);
  // The technique has three variables, but wvp is filled in automatically and is not among the
  // material's values, leaving tint and gain.
  ASSERT_EQ(m.values[0].size(), 2u) << "only the material block's uniforms";
  EXPECT_EQ(m.values[0][0].type, kParamVec4);
  EXPECT_EQ(m.values[0][0].Data()[1], 0.5f);
  EXPECT_EQ(m.values[0][1].GetFloat(), 2.0f);
  // The material owns a separate state object with equal content, so changing it leaves the
  // technique as it was.
  EXPECT_NE(m.renderStates[0], technique->GetPass(0)->m_renderState);
  EXPECT_TRUE(m.renderStates[0]->Equals(*technique->GetPass(0)->m_renderState));
  EXPECT_EQ(m.renderStates[0]->GetQueueKind(), kQueueBlended);
}

TEST_F(MaterialTest, EqualMaterialsShareASortId) {
  Material a, b, c;
  Build(a);
  Build(b);
  Build(c);
  int id = a.GetSortId();
  EXPECT_EQ(b.GetSortId(), id);
  // One count each for a, b and c; the table entry adds none.
  EXPECT_EQ(texA->refCount, 3) << "the id set holds no counts";
  EXPECT_EQ(Material::IdTableSize(), 1u);

  c.values[0][0].Data()[0] = 1.001f;
  // An assigned id is returned without comparing content again, so it is reset before asking.
  c.id = -1;
  EXPECT_NE(c.GetSortId(), id);

  Material u;
  Build(u);
  u.unique = 1;
  int uid = u.GetSortId();
  EXPECT_NE(uid, id);
  EXPECT_EQ(u.GetSortId(), uid) << "kept once assigned";

  Material other;
  Build(other);
  other.textureBindings[0][0].SetTexture(texB);
  other.id = -1;
  EXPECT_NE(other.GetSortId(), id);
  Material wrapped;
  Build(wrapped);
  wrapped.textureBindings[0][0].wrapS = 1;
  EXPECT_NE(wrapped.GetSortId(), id);

  Material big;
  big.id = 0x10005;
  // An id other than -1 skips the table: 0x10005 & 0xFFFF is 5.
  EXPECT_EQ(big.GetSortId(), 5) << "only the low 16 bits";

  // Holders are a, b, c, u and wrapped; other gave its count back when it switched to texB, and
  // big has no binding.
  EXPECT_EQ(texA->refCount, 5);
  Material::ClearIdTable();
  EXPECT_EQ(texA->refCount, 5);
  EXPECT_EQ(Material::IdTableSize(), 0u);
  Material again;
  Build(again);
  EXPECT_NE(again.GetId(), id) << "ids are handed out afresh after the table is cleared";
}

TEST_F(MaterialTest, AssignKeepsRenderStateObjectsAndTakesTheId) {
  Material source, target;
  Build(source);
  source.color = 0x80FF0000u;
  source.renderStates[0]->SetFlags(kStateDepthTest);
  // Gives source its id before the copy, so that target has one to take over.
  source.GetSortId();
  target.SetTechnique(technique.get());
  RenderState* keep = target.renderStates[0];
  target.Assign(source);
  EXPECT_EQ(target.renderStates[0], keep);
  EXPECT_TRUE(target.renderStates[0]->Equals(*source.renderStates[0]));
  EXPECT_EQ(target.color, source.color);
  EXPECT_EQ(target.id, source.id);
  EXPECT_EQ(target.textureBindings[0].size(), 1u);
  EXPECT_EQ(texA->refCount, 2);
  EXPECT_TRUE(target.Equals(source));
  target.unique = 0;
  source.unique = 1;
  target.Assign(source);
  EXPECT_EQ(target.unique, 0) << "the unique flag is not copied";
}

TEST_F(MaterialTest, SetTechniqueKeepsBindingsOnlyForTheSamePassCount) {
  Material m;
  Build(m);
  // The pass count stays at one, so the binding survives; the two-pass technique below starts with
  // empty bindings.
  m.SetTechnique(technique.get());
  EXPECT_EQ(m.textureBindings[0][0].texture, texA);
  EXPECT_EQ(texA->refCount, 1);
  m.SetTechnique(twoPasses.get());
  EXPECT_EQ(m.textureBindings.size(), 2u);
  EXPECT_TRUE(m.textureBindings[0].empty());
  m.SetTechniqueByName("nothing registered");
  EXPECT_EQ(m.GetTechnique(), nullptr);
  driver->AddTechnique(twoPasses.get());
  // The technique was registered as "two", so the lookup ignores case.
  m.SetTechniqueByName("TWO");
  EXPECT_EQ(m.GetTechnique(), twoPasses.get());
}

TEST_F(MaterialTest, TextureBindingCounts) {
  {
    TextureBinding b;
    b.SetTexture(texA);
    EXPECT_EQ(texA->refCount, 1);
    b.SetTexture(texB);
    EXPECT_EQ(texA->refCount, 0);
    EXPECT_EQ(texB->refCount, 1);
    b.SetTexture(nullptr);
    EXPECT_EQ(texB->refCount, 0);
    b.SetTexture(texB);
  }
  // The binding was destroyed while holding texB, yet the count stays at 1.
  EXPECT_EQ(texB->refCount, 1) << "a texture outside the library is not touched at destruction";
}

}  // namespace
}  // namespace render_test
