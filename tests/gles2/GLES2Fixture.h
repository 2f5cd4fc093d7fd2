// Shared set-up of the OpenGL ES 2.0 back-end tests: a 320 x 480 RGBA8 context (the device's
// portrait buffer), the platform's driver made the way the engine makes it, a log capture,
// and small builders for quads, materials and hand-written PVR textures.
#pragma once
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "render/Material.h"
#include "render/RenderItem.h"
#include "render/RenderState.h"
#include "render/Technique.h"
#include "render/Texture.h"
#include "render/gles2/GLES2Driver.h"
#include "render/gles2/GLES2VertexData.h"
#include "render/gles2/GLStateCache.h"
#include "support/GLTestContext.h"
#include "support/PvrFixture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace gles2_test {

inline std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

inline int LogCount(const std::string& text) {
  int n = 0;
  for (const std::string& l : LogLines()) n += l.find(text) != std::string::npos ? 1 : 0;
  return n;
}

class GLES2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(2, 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES 2 context on this machine";
    if (!g_platform) g_platform = new Platform;
    m_saved = g_platform->m_renderDriver;
    LogLines().clear();
    SetPrintSink([](const char* text, bool) { LogLines().push_back(text); });
    g_contextIsGLES2 = 1;
    g_platform->CreateRenderDriver();
    driver = static_cast<GLES2Driver*>(g_platform->m_renderDriver);
  }
  void TearDown() override {
    if (!m_surface) return;
    delete driver;
    driver = nullptr;
    g_platform->m_renderDriver = m_saved;
    SetPrintSink(nullptr);
  }

  // Opens a frame on a cleared buffer of that colour.
  void BeginFrame(uint32_t clear = 0xFF000000u) {
    driver->SetClearColor(clear);
    ASSERT_TRUE(driver->BeginFrame());
  }
  void EndFrame() {
    ASSERT_TRUE(driver->EndFrame());
    glFinish();
  }

  // A technique parsed from text and registered; owned by the test.
  Technique* AddTechniqueText(const char* text) {
    Technique* t = new Technique(InternedString(""));
    EXPECT_TRUE(ParseTechniqueText(t, text));
    driver->AddTechnique(t);
    m_techniques.emplace_back(t);
    return t;
  }

  // The landscape picture (480 x 320) and one RGBA pixel of it.
  std::vector<uint8_t> Landscape() { return m_surface->ReadLandscape(); }
  static std::vector<int> At(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }

  host::Surface* m_surface = nullptr;
  GLES2Driver* driver = nullptr;
  std::vector<std::unique_ptr<Technique>> m_techniques;

 private:
  RenderDriver* m_saved = nullptr;
};

// Whole-screen quad in clip space (two triangles, counter-clockwise), positions and uv set 0
// uploaded once.
struct Quad {
  explicit Quad(RenderDriver* d, float z = 0.0f) {
    const float p[12] = {-1, -1, z, -1, 1, z, 1, 1, z, 1, -1, z};
    std::copy(p, p + 12, positions);
    data = d->NewVertexData(0, 0, 0, 0, 0);
    data->formatFlags = kVertexPositions | kVertexUV0;
    data->vertexCount = 4;
    data->SetPositions(positions);
    data->SetUVs(0, uvs);
    data->SetIndices(indices);
    data->elementCount = 6;
    data->primitiveType = kPrimitiveTriangles;
    data->Commit();
    item = d->NewRenderItem();
    item->SetVertexData(data);
  }
  ~Quad() {
    delete item;
    delete data;
  }
  float positions[12] = {};
  float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  VertexData* data = nullptr;
  RenderItem* item = nullptr;
};

using ss_test::LoadTexture;
using ss_test::PvrRGBA8;

}  // namespace gles2_test
