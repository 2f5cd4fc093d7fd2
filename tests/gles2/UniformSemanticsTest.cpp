// Automatic uniform values: name resolution without regard to case, values as a linked
// program reads them back (glGetUniform), and uploads only of what changed.
#include <GLES2/gl2.h>

#include "GLES2Fixture.h"
#include "render/ParameterBlock.h"
#include "render/gles2/GLES2Flavor.h"
#include "render/gles2/GLES2Shader.h"
#include "scene/Light.h"

namespace gles2_test {
namespace {

// Links a one-pass technique on a real GL context, draws a quad with it and reads back what
// arrived in the program. Each test changes state on the driver, the render item or the material,
// calls Draw, and then checks either the values glGetUniform returns or how far the program's
// running upload count has moved. Every uniform feeds gl_Position, gl_PointSize or gl_FragColor,
// because a linker may drop an unused one and its location would then be -1.
const char* kProbe = R"XML(<technique name="probe" version="100">
 <pass name="p" target="GLES2.0">
  <uniforms>
   <var name="uWVP" val="matrix.worldViewProj"/>
   <var name="uIsId" val="matrix.world.isIdentity"/>
   <var name="uDCount" val="dlight.count"/>
   <var name="uPCount" val="plight.count"/>
   <var name="uViewport" val="driver.viewport"/>
   <var name="uTex2" val="matrix.texture2"/>
   <var name="uColor" val="material.color"/>
   <var name="uTint" type="vec4" val="0.5 0.25 1 1"/>
  </uniforms>
  <attributes><var name="inPos" val="mesh.positions"/></attributes>
  <samplers><var name="t0"/><var name="t1"/><var name="t2"/></samplers>
  <shader>
   <vshader><![CDATA[
uniform mat4 uWVP; uniform int uIsId; uniform int uDCount; uniform int uPCount;
uniform vec4 uViewport; uniform mat4 uTex2;
attribute vec3 inPos;
void main() {
  gl_Position = uWVP * vec4(inPos, 1.0);
  gl_PointSize = 1.0 + float(uIsId + uDCount * 3 + uPCount * 7) + uViewport.x + uTex2[0][0];
}
]]></vshader>
   <fshader><![CDATA[
precision mediump float;
uniform vec4 uColor; uniform vec4 uTint;
uniform sampler2D t0; uniform sampler2D t1; uniform sampler2D t2;
void main() {
  gl_FragColor = uColor * uTint + texture2D(t0, vec2(0.0)) * texture2D(t1, vec2(0.0)) * texture2D(t2, vec2(0.0));
}
]]></fshader>
  </shader>
 </pass>
</technique>)XML";

class UniformSemanticsTest : public GLES2Test {
 protected:
  // Without a driver the rest is not built, so the members stay null and TearDown resets empty
  // pointers, which does nothing.
  void SetUp() override {
    GLES2Test::SetUp();
    if (!driver) return;
    technique = AddTechniqueText(kProbe);
    ASSERT_EQ(technique->GetPassCount(), 1);
    shader = static_cast<GLES2Shader*>(technique->GetPass(0)->m_shader);
    program = shader->BaseProgram();
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->program, 0u);
    quad.reset(new Quad(driver));
    material.reset(new Material);
    material->SetTechnique(technique);
    quad->item->SetMaterial(material.get());
    // With no view or projection given, the tests expect uWVP to carry the world matrix's own
    // elements.
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
  }
  void TearDown() override {
    material.reset();
    quad.reset();
    GLES2Test::TearDown();
  }
  void Draw() {
    driver->QueueRenderItem(quad->item);
    driver->Flush();
  }
  GLint Location(const char* name) { return glGetUniformLocation(program->program, name); }
  int Int(const char* name) {
    // GL leaves the output alone when a query fails, so a missing uniform shows up as -99 and not
    // as a believable 0.
    GLint v = -99;
    glGetUniformiv(program->program, Location(name), &v);
    return v;
  }
  std::vector<float> Floats(const char* name, int n) {
    // GL writes as many floats as the uniform has, up to 16 for a mat4, whatever n is; n only
    // trims the result afterwards.
    std::vector<float> v(16, -99.0f);
    glGetUniformfv(program->program, Location(name), v.data());
    v.resize(static_cast<size_t>(n));
    return v;
  }

  Technique* technique = nullptr;
  GLES2Shader* shader = nullptr;
  ShaderProgram* program = nullptr;
  std::unique_ptr<Quad> quad;
  std::unique_ptr<Material> material;
};

TEST_F(UniformSemanticsTest, NamesResolveWithoutRegardToCase) {
  struct Case {
    const char* name;
    uint32_t id;
    uint16_t type;
  } cases[] = {
      {"MATRIX.WORLDVIEWPROJ", 18, kParamMatrix}, {"matrix.worldviewproj", 18, kParamMatrix},
      {"matrix.world", 2, kParamMatrix},          {"matrix.world.3vec4", 2, kParam3Vec4},
      {"Matrix.Proj2D.2vec3", 78, kParam2Vec3},   {"plight.count", 49, kParamInt},
      {"material.color", 66, kParamVec4},         {"driver.viewport", 77, kParamVec4},
  };
  // The suffix picks the type and not the semantic: matrix.world and matrix.world.3vec4 both give
  // 2, one as a matrix and one as three vec4.
  for (const Case& c : cases) {
    ParamValue v;
    ASSERT_TRUE(driver->ResolveAutoValue(&v, InternedString(c.name))) << c.name;
    EXPECT_EQ(v.semantic, c.id) << c.name;
    EXPECT_EQ(v.type, c.type) << c.name;
    EXPECT_EQ(v.isAuto, 1) << c.name;
  }
  ParamValue literal;
  // One letter more than a known name must not match it; the value then stays a literal, with
  // isAuto at 0.
  EXPECT_FALSE(driver->ResolveAutoValue(&literal, InternedString("matrix.worlds")));
  EXPECT_EQ(literal.isAuto, 0);
}

TEST_F(UniformSemanticsTest, ValuesReachTheProgram) {
  LightParams d, p, s;
  d.m_kind = kLightDirectional;
  p.m_kind = kLightPoint;
  s.m_kind = kLightSpot;
  // Adding the same light again counts again, and spots count with the points: two directional
  // give uDCount 2, two point and one spot give uPCount 3.
  for (LightParams* l : {&d, &p, &d, &s, &p}) ASSERT_TRUE(driver->AddLight(l));
  // An element off by 0.00001 still counts as identity, while the 0.001 used further down does
  // not.
  float nearlyIdentity[16] = {1, 0.00001f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  quad->item->SetWorldMatrix(nearlyIdentity);
  // The colour is packed as ARGB: red 0x80 is 128/255 = 0.502, green 0x40 is 64/255 = 0.251, and
  // alpha 0xFF is 1.
  material->color = 0xFF8040FFu;
  BeginFrame();
  Draw();
  EXPECT_EQ(Int("uDCount"), 2);
  EXPECT_EQ(Int("uPCount"), 3);
  EXPECT_EQ(Int("uIsId"), 1);
  EXPECT_EQ(Floats("uViewport", 4), (std::vector<float>{0, 0, 480, 320}));
  std::vector<float> colour = Floats("uColor", 4);
  EXPECT_NEAR(colour[0], 0.5019f, 0.001f);
  EXPECT_NEAR(colour[1], 0.2510f, 0.001f);
  EXPECT_NEAR(colour[3], 1.0f, 0.001f);
  EXPECT_EQ(Floats("uTint", 2), (std::vector<float>{0.5f, 0.25f}));

  float moved[16] = {1, 0.001f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  quad->item->SetWorldMatrix(moved);
  Draw();
  EXPECT_EQ(Int("uIsId"), 0);
  EXPECT_FLOAT_EQ(Floats("uWVP", 2)[1], 0.001f);
  EndFrame();

  // Two equal distances leave a range of 0, for which the inverse is expected to be 1 and not a
  // division by zero.
  driver->SetFog(0xFFFFFFFFu, true, 10.0f, 10.0f, 0.0f, false);
  EXPECT_FLOAT_EQ(driver->FogRange(), 0.0f);
  EXPECT_FLOAT_EQ(driver->FogInverseRange(), 1.0f);
}

TEST_F(UniformSemanticsTest, OnlyChangedValuesAreUploaded) {
  BeginFrame();
  Draw();
  // The count only grows, so the checks below are differences from this first draw, which had to
  // fill the program.
  uint32_t afterFirst = program->uploadCount;
  // Same values again: the world matrix is set anew (its counter moves, the product is
  // recomputed) but is bitwise equal; only the never-skipped viewport goes again.
  Draw();
  EXPECT_EQ(program->uploadCount, afterFirst + 1);
  material->color = 0x80FFFFFFu;
  Draw();
  // Two more uploads than before: the new colour and the viewport, 1 + 2 = 3.
  EXPECT_EQ(program->uploadCount, afterFirst + 3);
  EXPECT_NEAR(Floats("uColor", 4)[3], 0.502f, 0.001f);
  // A literal material value changes only through the material.
  float* tint = material->values[0][static_cast<size_t>(technique->GetPass(0)->m_materialBlock->FindUniform(
                                                          InternedString("uTint")))]
                    .Data();
  tint[0] = 0.75f;
  Draw();
  // Tint and viewport again, 3 + 2 = 5; the unchanged colour is skipped.
  EXPECT_EQ(program->uploadCount, afterFirst + 5);
  EXPECT_FLOAT_EQ(Floats("uTint", 1)[0], 0.75f);
  EndFrame();
}

TEST_F(UniformSemanticsTest, TextureMatricesBeyondTheMaterialsBindingsAreNotUploaded) {
  float m[16] = {3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Two bindings cover units 0 and 1, so unit 2 is beyond them although the driver holds a matrix
  // for it.
  material->SetTextureBindingCount(0, 2);
  driver->SetMatrix(kMatrixTexture0 + 2, m);
  BeginFrame();
  Draw();
  // Uniforms are 0 after linking, so 0 here means nothing was uploaded: an identity matrix would
  // read 1 and the driver's matrix 3.
  EXPECT_FLOAT_EQ(Floats("uTex2", 1)[0], 0.0f);
  material->SetTextureBindingCount(0, 3);
  material->textureBindings[0][2].matrix = m;
  Draw();
  EXPECT_FLOAT_EQ(Floats("uTex2", 1)[0], 3.0f);
  EndFrame();
}

// Nothing is drawn here, so the units must already have been set when the program was linked, in
// the order the technique lists its samplers.
TEST_F(UniformSemanticsTest, SamplersReadTheUnitsGivenAtLink) {
  ASSERT_EQ(program->samplerCount, 3);
  for (int i = 0; i < 3; ++i) {
    GLint unit = -1;
    glGetUniformiv(program->program, glGetUniformLocation(program->program, ("t" + std::to_string(i)).c_str()), &unit);
    EXPECT_EQ(unit, i);
  }
}

}  // namespace
}  // namespace gles2_test
