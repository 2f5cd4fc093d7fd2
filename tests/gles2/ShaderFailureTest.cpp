// A technique whose shader source does not compile: the damaged file and the technique are
// named once (a second technique including the same file names only itself), no program is
// handed out for it, and a quad drawn with it leaves the picture as it was.
#include <GLES2/gl2.h>
#include <sys/stat.h>

#include <cstdio>

#include "GLES2Fixture.h"
#include "host/Paths.h"
#include "render/gles2/GLES2Shader.h"
#include "support/TempDir.h"

namespace gles2_test {
namespace {

const char* kSolid = R"XML(<technique name="%s" version="100">
 <pass name="p0" target="GLES2.0">
  <uniforms><var name="inMaterialColor" val="material.color"/></uniforms>
  <attributes><var name="inPos" val="mesh.positions"/></attributes>
  <renderstate><culling val="false"/><depthTest val="false"/></renderstate>
  <shader>
   <vshader><![CDATA[
#include "shaders/position.glsl"
]]></vshader>
   <fshader><![CDATA[
precision mediump float;
uniform vec4 inMaterialColor;
#include "shaders/%s"
void main() { gl_FragColor = Shade(inMaterialColor); }
]]></fshader>
  </shader>
 </pass>
</technique>)XML";

class ShaderFailureTest : public GLES2Test {
 protected:
  void SetUp() override {
    m_dir = ss_test::TempDir("shaderfailure");
    ASSERT_EQ(mkdir((m_dir + "/shaders").c_str(), 0755), 0);
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/shaders/position.glsl",
                                   "attribute vec3 inPos;\nvoid main() { gl_Position = vec4(inPos, 1.0); }\n"));
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/shaders/shade.glsl", "vec4 Shade(vec4 c) {\n  return c;\n}\n"));
    // Cut in its middle: the function never closes.
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/shaders/cut.glsl", "// shading\n\nvec4 Shade(vec4 c) {\n  return c *;\n"));
    // Whole, but wrong on its second line: found by the compiler's line.
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/shaders/wrong.glsl", "vec4 Shade(vec4 c) {\n  return c * ;\n}\n"));
    m_previous = host::BundleDir();
    host::SetBundleDir(m_dir);
    GLES2Test::SetUp();
  }
  void TearDown() override {
    GLES2Test::TearDown();
    host::SetBundleDir(m_previous);
  }
  Technique* Add(const char* name, const char* file) {
    char text[2048];
    std::snprintf(text, sizeof text, kSolid, name, file);
    return AddTechniqueText(text);
  }
  static GLES2Shader* ShaderOf(Technique* t) { return static_cast<GLES2Shader*>(t->GetPass(0)->m_shader); }
  // Draws a whole-screen quad with the technique's material on blue; the centre pixel.
  std::vector<int> Draw(Technique* technique, uint32_t colour) {
    Quad quad(driver);
    Material material;
    material.SetTechnique(technique);
    material.color = colour;
    quad.item->SetMaterial(&material);
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    BeginFrame(0xFF0000FFu);
    driver->QueueRenderItem(quad.item);
    EndFrame();
    return At(m_surface->ReadPixels(), 320, 160, 240);
  }

  std::string m_dir;
  std::string m_previous;
};

TEST_F(ShaderFailureTest, TheDamagedFileAndItsTechniquesAreNamedOnceAndNothingIsDrawn) {
  Technique* good = Add("good", "shade.glsl");
  Technique* first = Add("first", "cut.glsl");
  Technique* second = Add("second", "cut.glsl");
  Technique* third = Add("third", "wrong.glsl");
  ASSERT_NE(ShaderOf(good)->GetProgram(nullptr, driver->AutoValues()), nullptr);
  EXPECT_EQ(ShaderOf(first)->GetProgram(nullptr, driver->AutoValues()), nullptr);
  EXPECT_EQ(ShaderOf(second)->GetProgram(nullptr, driver->AutoValues()), nullptr);
  EXPECT_EQ(ShaderOf(third)->GetProgram(nullptr, driver->AutoValues()), nullptr);

  EXPECT_EQ(LogCount("\"shaders/cut.glsl\""), 1);
  EXPECT_EQ(LogCount("shaders/shade.glsl"), 0) << "the file that compiles is not named";
  EXPECT_EQ(LogCount("\"shaders/cut.glsl\" has blocks that do not close (the fragment shader of technique \"first\" "
                     "(pass \"p0\") does not compile: "),
            1);
  EXPECT_EQ(LogCount("technique \"second\" (pass \"p0\") does not compile either (a file named above)"), 1);
  EXPECT_EQ(LogCount("\"shaders/wrong.glsl\" is wrong (the fragment shader of technique \"third\""), 1);

  // The good program stays bound after its frame; the broken one must not draw with it.
  std::vector<int> green = Draw(good, 0xFF00FF00u);
  EXPECT_NEAR(green[1], 255, 2);
  std::vector<int> after = Draw(first, 0xFFFF0000u);
  EXPECT_NEAR(after[0], 0, 2) << "drawn with another program";
  EXPECT_NEAR(after[1], 0, 2) << "drawn with another program";
  EXPECT_NEAR(after[2], 255, 2) << "the clear colour stays";
  EXPECT_EQ(LogCount("shader: "), 3) << "drawing says nothing more";
}

}  // namespace
}  // namespace gles2_test
