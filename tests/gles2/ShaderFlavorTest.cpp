// Shader flavors on a real context: the preamble text, flavor keys, programs looked up by the
// whole choice list (keys of three variables collide), lazy builds that leave the program
// OpenGL draws with alone, and the fall-back to the base program.
#include <GLES2/gl2.h>

#include "GLES2Fixture.h"
#include "render/ParameterBlock.h"
#include "render/gles2/GLES2Flavor.h"
#include "render/gles2/GLES2Shader.h"
#include "render/gles2/GLStateCache.h"

namespace gles2_test {
namespace {

// Checks which program a shader hands out for given material values, and what that program paints.
// The fragment shader writes its options for B and C into red and green, so B = 3, C = 0 reads
// back as (3, 0, 0, 255), while a program without DU_B paints white. The fixture parses this
// technique on a live driver and pairs its shader with a material; the tests change the material's
// values, ask for the program, and compare choices, log lines and pixels. The log is cleared
// before parsing, so the counts include what the precompiled flavor printed.
const char* kFlavored = R"XML(<technique name="flavored" version="100">
 <pass name="p" target="GLES2.0">
  <uniforms>
   <var name="A" type="int" val="0"/>
   <var name="B" type="int" val="0"/>
   <var name="C" type="int" val="0"/>
  </uniforms>
  <attributes><var name="inPos" val="mesh.positions"/></attributes>
  <renderstate><culling val="false"/><depthTest val="false"/></renderstate>
  <shader>
   <vshader><![CDATA[
attribute vec3 inPos;
void main() { gl_Position = vec4(inPos, 1.0); }
]]></vshader>
   <fshader><![CDATA[
precision mediump float;
void main() {
#ifdef DU_B
  gl_FragColor = vec4(float(DU_B) / 255.0, float(DU_C) / 255.0, 0.0, 1.0);
#else
  gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0);
#endif
}
]]></fshader>
   <flavor>
    <var name="A" val="0"/>
    <var name="B" val="0,1,2,3,4,5,6,7,8,9,10,11,12,13"/>
    <var name="C" val="0, 1"/>
    <precompiled>
     <flavor><var name="a" val="0"/><var name="b" val="7"/><var name="c" val="1"/></flavor>
    </precompiled>
   </flavor>
  </shader>
 </pass>
</technique>)XML";

class ShaderFlavorTest : public GLES2Test {
 protected:
  void SetUp() override {
    GLES2Test::SetUp();
    // A skip in the base set-up returns only from that function, so without this test the next
    // line would use a null driver.
    if (!driver) return;
    technique = AddTechniqueText(kFlavored);
    ASSERT_EQ(technique->GetPassCount(), 1);
    shader = static_cast<GLES2Shader*>(technique->GetPass(0)->m_shader);
    // Set 0 is the base program's, set 1 the one declared in the flavor element.
    ASSERT_EQ(shader->flavorSets.size(), 2u);
    material.reset(new Material);
    material->SetTechnique(technique);
  }
  void TearDown() override {
    // The material goes first, while the driver it was used with still exists; the base class
    // deletes the driver.
    material.reset();
    GLES2Test::TearDown();
  }
  // A failed assertion here returns from this helper only: the test is marked failed but runs on
  // with the old value.
  void SetValue(const char* name, int v) {
    int i = technique->GetPass(0)->m_materialBlock->FindUniform(InternedString(name));
    ASSERT_GE(i, 0);
    material->values[0][static_cast<size_t>(i)].SetInt(v);
  }
  ShaderProgram* Program() { return shader->GetProgram(&material->values[0], driver->AutoValues()); }

  Technique* technique = nullptr;
  GLES2Shader* shader = nullptr;
  std::unique_ptr<Material> material;
};

TEST_F(ShaderFlavorTest, PreamblesAreExact) {
  EXPECT_EQ(GLES2Shader::Preamble(*shader->flavorSets[0], {}, 0), "#define BASE_FLAVOR\t1\n#define IS_FLAVOR 0\n\n\n\n");
  // Choices are option indices, not values. B lists 0 to 13 in order, so index 12 happens to be
  // the text 12; C's second option is written with a leading blank that must not reach the define.
  EXPECT_EQ(GLES2Shader::Preamble(*shader->flavorSets[1], {0, 12, 1}, 1),
            "#define IS_FLAVOR1\n#define DU_A 0\n#define DU_B 12\n#define DU_C 1\n\n\n\n");
  // The precompiled flavor was built at link as flavor 1.
  EXPECT_EQ(LogCount("Creating new precompiled flavor for '' <key: "), 1);
  // The precompiled entry names its variables in lower case, yet the defines carry the declared
  // upper-case names.
  EXPECT_EQ(LogCount("#define IS_FLAVOR1\n#define DU_A 0\n#define DU_B 7\n#define DU_C 1\n"), 1);
  EXPECT_EQ(shader->flavorSets[1]->ProgramCount(), 1);
}

TEST_F(ShaderFlavorTest, KeysAddWeightsThatGrowByOptionCountPlusTen) {
  FlavorSet set;
  set.variables = {InternedString("x"), InternedString("y")};
  set.optionNames = {{"a", "b"}, {"c", "d", "e"}};
  // Weights of 1 for x and 1 + 2 + 10 = 13 for y account for the step from 15 to 42: 1 x 1 + 2 x
  // 13 = 27. The first options alone give 15, not zero.
  EXPECT_EQ(set.KeyOf({1, 2}), 42u);
  EXPECT_EQ(set.KeyOf({0, 0}), 15u);
}

TEST_F(ShaderFlavorTest, CollidingKeysStillGetTheirOwnPrograms) {
  const FlavorSet& set = *shader->flavorSets[1];
  // With 1, 14 and 2 options the weights run 1, 12, 36, so three steps of B weigh as much as one
  // step of C.
  ASSERT_EQ(set.KeyOf({0, 3, 0}), set.KeyOf({0, 0, 1}));
  Quad quad(driver);
  quad.item->SetMaterial(material.get());
  SetValue("B", 3);
  ShaderProgram* first = Program();
  SetValue("B", 0);
  SetValue("C", 1);
  ShaderProgram* second = Program();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->choices, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(Program(), second);
  // Two builds for three lookups: the repeated one found the existing program. The precompiled
  // message has other wording and is not counted.
  EXPECT_EQ(LogCount("Creating new flavor for '' <key: "), 2);

  // Drawn, each shows its own defines.
  BeginFrame();
  SetValue("B", 3);
  SetValue("C", 0);
  driver->QueueRenderItem(quad.item);
  // Both quads cover the whole screen, so the first is flushed and read before the second paints
  // over it.
  driver->Flush();
  EXPECT_EQ(At(m_surface->ReadPixels(), 320, 100, 100), (std::vector<int>{3, 0, 0, 255}));
  SetValue("B", 0);
  SetValue("C", 1);
  driver->QueueRenderItem(quad.item);
  driver->Flush();
  EXPECT_EQ(At(m_surface->ReadPixels(), 320, 100, 100), (std::vector<int>{0, 1, 0, 255}));
  EndFrame();
}

TEST_F(ShaderFlavorTest, AValueMatchingNoOptionUsesTheBaseProgram) {
  SetValue("B", 99);
  EXPECT_EQ(Program(), shader->BaseProgram());
  SetValue("B", 7);
  SetValue("C", 1);
  EXPECT_EQ(Program()->choices, (std::vector<int>{0, 7, 1}));
  // The choice 0, 7, 1 was already built as the precompiled flavor, and falling back to the base
  // program builds nothing either.
  EXPECT_EQ(LogCount("Creating new flavor for"), 0);
}

TEST_F(ShaderFlavorTest, BuildingAFlavorLeavesTheDrawingProgramAsTheCacheKnowsIt) {
  Quad base(driver), flavored(driver);
  Material plain;
  plain.SetTechnique(technique);
  // B = 99 matches no option: the base program, which draws white.
  plain.values[0][static_cast<size_t>(technique->GetPass(0)->m_materialBlock->FindUniform(InternedString("B")))].SetInt(99);
  base.item->SetMaterial(&plain);
  flavored.item->SetMaterial(material.get());
  BeginFrame(0xFF000000u);
  driver->QueueRenderItem(base.item);
  driver->Flush();
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  ASSERT_EQ(current, GLStateCache::Get().applied.program);
  // This pair is not precompiled, so queuing has to build it. Were the new program left bound
  // unnoticed, the base quad could come out as (5, 1, 0) instead of white.
  SetValue("B", 5);
  SetValue("C", 1);
  // Queuing builds the flavor now; the base item queued after it must still draw white.
  driver->QueueRenderItem(flavored.item);
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, GLStateCache::Get().applied.program);
  driver->Flush();
  driver->QueueRenderItem(base.item);
  driver->Flush();
  EXPECT_EQ(At(m_surface->ReadPixels(), 320, 100, 100), (std::vector<int>{255, 255, 255, 255}));
  EndFrame();
}

}  // namespace
}  // namespace gles2_test
