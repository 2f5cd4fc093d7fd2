// Engine overhead of the OpenGL ES 2.0 driver: N textured quads per frame queued and flushed
// through the driver ("default3d", one texture, a world matrix each) against a plain OpenGL ES
// 2.0 loop that draws the same buffers with the same program text and states, binding them once
// for the batch. Counter "ratio"
// (driver time / plain time per frame) is the driver's overhead. Also the memory of thousands of
// frames drawn through the driver.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "host/Surface.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/Texture.h"
#include "render/VertexData.h"
#include "tools/bake/writers/ByteWriter.h"

namespace {

const float kPositions[12] = {-0.1f, -0.1f, 0, -0.1f, 0.1f, 0, 0.1f, 0.1f, 0, 0.1f, -0.1f, 0};
const float kUVs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
const uint16_t kIndices[6] = {0, 2, 1, 0, 3, 2};

struct Scene {
  std::unique_ptr<host::Surface> surface;
  RenderDriver* driver = nullptr;
  Texture* texture = nullptr;
  VertexData* quad = nullptr;
  std::vector<std::vector<float>> worlds;
  std::vector<RenderItem*> items;
  Material material;

  bool Make(int n) {
    host::SurfaceOptions options;
    options.color = host::ColorFormat::kRGBA8888;
    surface = host::CreateHeadlessSurface(options);
    if (!surface) return false;
    if (!g_platform) g_platform = new Platform;
    SetPrintSink([](const char*, bool) {});
    g_contextIsGLES2 = 1;
    driver = g_platform->CreateRenderDriver();
    if (!driver) return false;
    bake::ByteWriter w;
    w.U32(52).U32(2).U32(2).U32(0).U32(18).U32(16).U32(32).U32(0).U32(0).U32(0).U32(0).Bytes("PVR!", 4).U32(1);
    for (uint32_t t : {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu}) w.U32(__builtin_bswap32(t));
    std::string bytes = w.AsString();
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
    texture = driver->NewTexture();
    texture->Load(stream, InternedString("bench"));
    quad = driver->NewVertexData(0, 0, 0, 0, 0);
    quad->formatFlags = kVertexPositions | kVertexUV0;
    quad->vertexCount = 4;
    quad->SetPositions(const_cast<float*>(kPositions));
    quad->SetUVs(0, const_cast<float*>(kUVs));
    quad->SetIndices(const_cast<uint16_t*>(kIndices));
    quad->elementCount = 6;
    quad->primitiveType = kPrimitiveTriangles;
    quad->Commit();
    material.SetTechniqueByName(InternedString("default3d"));
    material.SetTextureBindingCount(0, 1);
    material.textureBindings[0][0].SetTexture(texture);
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
    worlds.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      float x = -0.9f + 1.8f * static_cast<float>(i % 10) / 9.0f;
      float y = -0.9f + 1.8f * static_cast<float>((i / 10) % 10) / 9.0f;
      worlds[static_cast<size_t>(i)] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
      RenderItem* item = driver->NewRenderItem();
      item->SetVertexData(quad);
      item->SetMaterial(&material);
      item->SetWorldMatrix(worlds[static_cast<size_t>(i)].data());
      items.push_back(item);
    }
    return true;
  }
  ~Scene() {
    for (RenderItem* i : items) delete i;
    material.textureBindings.clear();
    material.SetTechnique(nullptr);
    delete quad;
    delete texture;
    if (g_platform) {
      delete g_platform->m_renderDriver;
      g_platform->m_renderDriver = nullptr;
    }
    SetPrintSink(nullptr);
  }
};

// The same program text as "default3d".
GLuint PlainProgram() {
  const char* vs =
      "uniform highp mat4 inWorldViewProjMatrix; attribute highp vec3 inPos; attribute mediump vec2 inUV0;"
      "varying mediump vec2 uv0;"
      "void main() { gl_Position = inWorldViewProjMatrix * vec4(inPos, 1.0); uv0 = inUV0; }";
  const char* fs =
      "precision mediump float; uniform sampler2D texture0; uniform mediump vec4 inMaterialColor;"
      "uniform mediump int inTextureCount; varying mediump vec2 uv0;"
      "void main() { lowp vec4 t = inTextureCount > 0 ? texture2D(texture0, uv0) : vec4(1.0);"
      " gl_FragColor = t * inMaterialColor; }";
  GLuint p = glCreateProgram();
  for (auto [type, src] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    glAttachShader(p, s);
    glDeleteShader(s);
  }
  glBindAttribLocation(p, 0, "inPos");
  glBindAttribLocation(p, 3, "inUV0");
  glLinkProgram(p);
  return p;
}

void DriverFrame(Scene& scene);

void BM_DriverQueueAndFlush(benchmark::State& state) {
  Scene scene;
  if (!scene.Make(static_cast<int>(state.range(0)))) {
    state.SkipWithError("no GLES 2 context");
    return;
  }
  for (auto _ : state) DriverFrame(scene);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DriverQueueAndFlush)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The plain loop's state: the driver's own buffers and texture, learnt from one driver frame,
// and the program made from the same text.
struct PlainDraw {
  GLuint program = 0;
  GLint wvp = -1;
  GLint vbo = 0, ibo = 0, texture = 0;

  explicit PlainDraw(Scene& scene) {
    scene.driver->BeginFrame();
    scene.driver->QueueRenderItem(scene.items[0]);
    scene.driver->EndFrame();
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &vbo);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &ibo);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    program = PlainProgram();
    wvp = glGetUniformLocation(program, "inWorldViewProjMatrix");
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "texture0"), 0);
    glUniform4f(glGetUniformLocation(program, "inMaterialColor"), 1, 1, 1, 1);
    glUniform1i(glGetUniformLocation(program, "inTextureCount"), 1);
  }
  ~PlainDraw() { glDeleteProgram(program); }

  void Frame(const Scene& scene) const {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    // Every quad shares its buffers and attributes: bound once for the batch, as good plain GL
    // code does; only the matrix changes per draw.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(vbo));
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(48));
    glEnableVertexAttribArray(3);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(ibo));
    for (const std::vector<float>& world : scene.worlds) {
      glUniformMatrix4fv(wvp, 1, GL_FALSE, world.data());
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(3);
    glFinish();
  }
};

void DriverFrame(Scene& scene) {
  scene.driver->BeginFrame();
  for (RenderItem* item : scene.items) scene.driver->QueueRenderItem(item);
  scene.driver->EndFrame();
  glFinish();
}

void BM_PlainGLES2Loop(benchmark::State& state) {
  Scene scene;
  if (!scene.Make(static_cast<int>(state.range(0)))) {
    state.SkipWithError("no GLES 2 context");
    return;
  }
  PlainDraw plain(scene);
  for (auto _ : state) plain.Frame(scene);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainGLES2Loop)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Both in one run, frame by frame, so the ratio reads off one line: driver time / plain time.
void BM_DriverOverPlainGLES2(benchmark::State& state) {
  Scene scene;
  if (!scene.Make(static_cast<int>(state.range(0)))) {
    state.SkipWithError("no GLES 2 context");
    return;
  }
  PlainDraw plain(scene);
  double driverSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    DriverFrame(scene);
    const auto t1 = std::chrono::steady_clock::now();
    plain.Frame(scene);
    const auto t2 = std::chrono::steady_clock::now();
    driverSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = plainSeconds > 0 ? driverSeconds / plainSeconds : 0;
  state.counters["driver_us"] = driverSeconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plainSeconds * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DriverOverPlainGLES2)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

size_t ResidentKB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

// Memory over thousands of frames ended as the game ends them (no finish, no read-back): the
// growth of the live heap (the GL's included) and of the resident size over frames 500 to
// 3,000 and over frames 3,000 to 5,500. Nothing kept per frame: the second window stays near
// 0 (the first may show the software rasteriser's pools reaching their size).
void BM_MemoryOverFrames(benchmark::State& state) {
  Scene scene;
  if (!scene.Make(100)) {
    state.SkipWithError("no GLES 2 context");
    return;
  }
  const auto frame = [&scene]() {
    scene.driver->BeginFrame();
    for (RenderItem* item : scene.items) scene.driver->QueueRenderItem(item);
    scene.driver->Begin2D();
    scene.driver->FillRect(ScreenRect{20, 20, 200, 120}, 0x80FFFFFFu);
    scene.driver->End2D();
    scene.driver->EndFrame();
  };
  const auto heapKB = []() { return static_cast<double>(mallinfo2().uordblks) / 1024.0; };
  double heap[3] = {}, rss[3] = {};
  for (auto _ : state) {
    for (int i = 0; i < 500; ++i) frame();
    for (int w = 0; w < 3; ++w) {
      if (w > 0) {
        for (int i = 0; i < 2500; ++i) frame();
      }
      heap[w] = heapKB();
      rss[w] = static_cast<double>(ResidentKB());
    }
  }
  glFinish();
  state.counters["heap_growth_first_kb"] = heap[1] - heap[0];
  state.counters["heap_growth_second_kb"] = heap[2] - heap[1];
  state.counters["rss_growth_first_kb"] = rss[1] - rss[0];
  state.counters["rss_growth_second_kb"] = rss[2] - rss[1];
}
BENCHMARK(BM_MemoryOverFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
