// A scene of a few renderables drawn on a real GLES 2.0 context: each renderable draws a flat
// square of its own colour at its sphere centre with plain GLES 2.0, through the camera's view
// and projection; culled ones must leave no pixel behind.
#include <GLES2/gl2.h>

#include <array>
#include <memory>
#include <vector>

#include "scene/Camera.h"
#include "scene/Renderable.h"
#include "scene/Scene.h"
#include "support/GLTestContext.h"

namespace {

const char* kVertexShader =
    "attribute vec2 a_corner;\n"
    "uniform mat4 u_viewProjection;\n"
    "uniform vec3 u_centre;\n"
    "uniform float u_half;\n"
    "void main() { gl_Position = u_viewProjection * vec4(u_centre + vec3(a_corner * u_half, 0.0), 1.0); }\n";
const char* kFragmentShader =
    "precision mediump float;\n"
    "uniform vec4 u_colour;\n"
    "void main() { gl_FragColor = u_colour; }\n";

GLuint Compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE);
  return shader;
}

struct SquareProgram {
  SquareProgram() {
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "a_corner");
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
  }
  ~SquareProgram() { glDeleteProgram(program); }
  GLuint program = 0;
};

// Draws its square in Render, the way a model queues its items.
class SquareRenderable : public Renderable {
 public:
  SquareRenderable(const SquareProgram& program, const Camera& camera, std::array<float, 4> colour)
      : m_program(program), m_camera(camera), m_colour(colour) {}
  Renderable* Clone() const override { return new SquareRenderable(m_program, m_camera, m_colour); }
  int PrepareRender() override { return 1; }
  void BeginFrame() override {}
  void SelectLod() override {}
  void PostRender() override {}
  void Render() override {
    static const float kCorners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    Matrix4 viewProjection = m_camera.GetViewMatrix() * m_camera.GetProjectionMatrix();
    GLuint p = m_program.program;
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "u_viewProjection"), 1, GL_FALSE, viewProjection.m);
    glUniform3f(glGetUniformLocation(p, "u_centre"), m_sphereCentre.x, m_sphereCentre.y, m_sphereCentre.z);
    glUniform1f(glGetUniformLocation(p, "u_half"), m_sphereRadius * 0.7f);
    glUniform4f(glGetUniformLocation(p, "u_colour"), m_colour[0], m_colour[1], m_colour[2], m_colour[3]);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    ++m_draws;
  }
  int m_draws = 0;

 private:
  const SquareProgram& m_program;
  const Camera& m_camera;
  std::array<float, 4> m_colour;
};

using SceneDraw = ss_test::GLTest<2>;

// Pixels of the whole buffer that carry exactly this colour.
int CountPixels(const std::vector<uint8_t>& rgba, uint8_t r, uint8_t g, uint8_t b) {
  int count = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b) ++count;
  }
  return count;
}

TEST_F(SceneDraw, CulledRenderablesLeaveNoPixels) {
  const int width = m_surface->Width(), height = m_surface->Height();
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  SquareProgram program;
  Scene scene;
  Camera camera;  // at the origin looking down -z
  camera.SetAspectRatio(static_cast<float>(width) / static_cast<float>(height));
  scene.SetCamera(&camera);
  scene.SetDistanceCutoff(30.0f);
  scene.SetCutoffRadiusLimit(5.0f);

  SquareRenderable red(program, camera, {1, 0, 0, 1});
  SquareRenderable green(program, camera, {0, 1, 0, 1});
  SquareRenderable far(program, camera, {0, 0, 1, 1});        // in view, beyond the cutoff
  SquareRenderable hidden(program, camera, {1, 1, 0, 1});     // in view, switched invisible
  SquareRenderable sleeping(program, camera, {1, 0, 1, 1});   // in view, inactive
  SquareRenderable farBig(program, camera, {0, 1, 1, 1});     // beyond the cutoff, radius above the limit
  SquareRenderable outside(program, camera, {1, 1, 1, 1});    // outside the frustum
  red.SetSphere({-2, 0, -10}, 1);
  green.SetSphere({2, 0, -10}, 1);
  far.SetSphere({0, 0, -50}, 5);
  hidden.SetSphere({0, 2, -10}, 1);
  sleeping.SetSphere({0, -2, -10}, 1);
  farBig.SetSphere({0, 8, -60}, 6);
  outside.SetSphere({0, 0, 20}, 1);
  for (SquareRenderable* r : {&red, &green, &far, &hidden, &sleeping, &farBig, &outside}) r->SetScene(&scene);
  hidden.SetVisible(false);
  sleeping.SetActive(false);

  scene.RenderAll();
  glFinish();
  std::vector<uint8_t> pixels = m_surface->ReadPixels();

  EXPECT_GT(CountPixels(pixels, 255, 0, 0), 20);
  EXPECT_GT(CountPixels(pixels, 0, 255, 0), 20);
  EXPECT_GT(CountPixels(pixels, 0, 255, 255), 0);
  EXPECT_EQ(CountPixels(pixels, 0, 0, 255), 0);
  EXPECT_EQ(CountPixels(pixels, 255, 255, 0), 0);
  EXPECT_EQ(CountPixels(pixels, 255, 0, 255), 0);
  EXPECT_EQ(far.m_draws + hidden.m_draws + sleeping.m_draws + outside.m_draws, 0);
  EXPECT_EQ(far.GetCullResult(), kCullRejected);

  // The same squares all drawn once the cutoff and switches allow it: each one shows up, so
  // the empty counts above come from culling and not from where the squares lie.
  glClear(GL_COLOR_BUFFER_BIT);
  scene.SetDistanceCutoff(999999.0f);
  hidden.SetVisible(true);
  sleeping.SetActive(true);
  scene.RenderAll();
  glFinish();
  pixels = m_surface->ReadPixels();
  EXPECT_GT(CountPixels(pixels, 0, 0, 255), 0);
  EXPECT_GT(CountPixels(pixels, 255, 255, 0), 0);
  EXPECT_GT(CountPixels(pixels, 255, 0, 255), 0);
  EXPECT_EQ(outside.m_draws, 0);
}

}  // namespace
