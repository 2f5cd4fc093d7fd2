// Shared set-up of the OpenGL ES 1.1 back-end tests: a 320 x 480 RGBA8 OpenGL ES 1.1 context
// (the device's portrait buffer), the platform's driver made the way the engine makes it with
// the context-version flag clear, a log capture, and builders for quads, techniques and PVRs.
#pragma once
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <memory>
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
#include "render/gles11/GLES11Driver.h"
#include "render/gles11/GLES11StateCache.h"
#include "render/gles11/GLES11VertexData.h"
#include "support/GLTestContext.h"
#include "support/PvrFixture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace gles11_test {

inline std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

class GLES11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(1, 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES 1.1 context on this machine";
    if (!g_platform) g_platform = new Platform;
    m_saved = g_platform->m_renderDriver;
    m_savedFlag = g_contextIsGLES2;
    LogLines().clear();
    SetPrintSink([](const char* text, bool) { LogLines().push_back(text); });
    g_contextIsGLES2 = 0;
    g_platform->CreateRenderDriver();
    driver = static_cast<GLES11Driver*>(g_platform->m_renderDriver);
  }
  void TearDown() override {
    if (!m_surface) return;
    m_techniques.clear();
    delete driver;
    driver = nullptr;
    g_platform->m_renderDriver = m_saved;
    g_contextIsGLES2 = m_savedFlag;
    SetPrintSink(nullptr);
  }

  void BeginFrame(uint32_t clear = 0xFF000000u) {
    driver->SetClearColor(clear);
    ASSERT_TRUE(driver->BeginFrame());
    driver->SetMatrix(kMatrixView, nullptr);
    driver->SetMatrix(kMatrixProjection, nullptr);
  }
  void EndFrame() {
    ASSERT_TRUE(driver->EndFrame());
    glFinish();
  }

  // A technique parsed from text and registered; owned by the test.
  Technique* AddTechniqueText(const std::string& text) {
    Technique* t = new Technique(InternedString(""));
    EXPECT_TRUE(ParseTechniqueText(t, text.c_str()));
    driver->AddTechnique(t);
    m_techniques.emplace_back(t);
    return t;
  }

  // RGBA of the portrait buffer at (x, y) from the top left.
  std::vector<int> PixelAt(int x, int y) {
    std::vector<uint8_t> p = ss_test::GLTestContext::Pixel(m_surface, x, y);
    return {p[0], p[1], p[2], p[3]};
  }

  host::Surface* m_surface = nullptr;
  GLES11Driver* driver = nullptr;
  std::vector<std::unique_ptr<Technique>> m_techniques;

 private:
  RenderDriver* m_saved = nullptr;
  int m_savedFlag = 1;
};

// A technique text with one "GLES1.1" pass: uniforms, samplers, render state and shader
// element bodies as given.
inline std::string PassText(const std::string& name, const std::string& uniforms, const std::string& samplers,
                            const std::string& renderState, const std::string& shader) {
  return "<technique name=\"" + name + "\" version=\"100\"><pass name=\"p0\" target=\"GLES1.1\">" +
         "<uniforms>" + uniforms + "</uniforms><attributes><var name=\"inPos\" val=\"mesh.positions\"/>" +
         "<var name=\"inNormal\" val=\"mesh.normals\"/><var name=\"inUV0\" val=\"mesh.uv0\"/></attributes>" +
         "<samplers>" + samplers + "</samplers><renderstate>" + renderState + "</renderstate><shader>" + shader +
         "</shader></pass></technique>";
}

// A square of clip space (counter-clockwise triangles), indexed triangle list, with uv set 0
// and normals facing the viewer (+z).
struct Quad {
  Quad(RenderDriver* d, float left, float bottom, float right, float top, float z = 0.0f) {
    const float p[12] = {left, bottom, z, left, top, z, right, top, z, right, bottom, z};
    std::copy(p, p + 12, positions);
    data = d->NewVertexData(0, 0, 0, 0, 0);
    data->formatFlags = kVertexPositions | kVertexNormals | kVertexUV0;
    data->vertexCount = 4;
    data->SetPositions(positions);
    data->SetNormals(normals);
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
  float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  float uvs[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  VertexData* data = nullptr;
  RenderItem* item = nullptr;
};

// Portrait buffer pixel (top-left origin) of a clip-space point.
inline int ClipToX(float x) { return static_cast<int>((x + 1.0f) * 0.5f * 320.0f); }
inline int ClipToY(float y) { return static_cast<int>((1.0f - y) * 0.5f * 480.0f); }

using ss_test::LoadTexture;
using ss_test::PvrRGBA8;

}  // namespace gles11_test
