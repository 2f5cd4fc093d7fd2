// Test harness of the render core: a driver that hands out the OpenGL ES 2.0 objects of this
// library (and a recording shader in place of the program compiler), installed as the
// platform's driver for the test, and a capture of the engine log.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/GLTestContext.h"
#include "support/LogCapture.h"
#include "core/Platform.h"
#include "render/ParamValue.h"
#include "render/RenderDriver.h"
#include "render/Shader.h"
#include "render/TextureLibrary.h"
#include "render/gles2/GLES2ParameterBlock.h"
#include "render/gles2/GLES2RenderItem.h"
#include "render/gles2/GLES2RenderState.h"
#include "render/gles2/GLES2RenderTarget.h"
#include "render/gles2/GLES2Texture.h"
#include "render/gles2/GLStateCache.h"

namespace render_test {

using ss_test::LogCapture;

// Stands in for the program compiler: records what the pass reader and linker hand it and,
// as a linked program does, gives every uniform of a bound block a slot.
class RecordingShader : public Shader {
 public:
  void Bind(ParameterBlock* block) override {
    bound.push_back(block);
    for (size_t i = 0; i < block->m_uniforms.size(); ++i) {
      block->m_uniforms[i].hasSlot = 1;
      block->m_uniforms[i].slot = static_cast<int32_t>(slotsGiven++);
    }
  }
  void Link() override { ++links; }
  void Read(const TiXmlElement* element) override {
    (void)element;
    ++reads;
  }
  std::vector<ParameterBlock*> bound;
  size_t slotsGiven = 0;
  int links = 0;
  int reads = 0;
};

// A texture that counts live instances, so tests can see that failed loads are deleted.
class CountingTexture : public GLES2Texture {
 public:
  CountingTexture() { ++Live(); }
  ~CountingTexture() override { --Live(); }
  static int& Live() {
    static int live = 0;
    return live;
  }
};

class TestDriver : public RenderDriver {
 public:
  explicit TestDriver(const char* driverName) : m_name(driverName) {}
  // The targets techniques registered belong to the back end that made them.
  ~TestDriver() override {
    std::vector<RenderTarget*> owned;
    for (RenderTarget* t : m_renderTargets) {
      if (t != m_defaultRenderTarget && std::find(owned.begin(), owned.end(), t) == owned.end()) owned.push_back(t);
    }
    for (RenderTarget* t : owned) delete t;
  }

  // The default target and the state cache, as the back end's Init makes them.
  void InitForTest(bool withGL) {
    if (withGL) {
      GLStateCache::Get().Init(8);
      RenderTarget* target = NewRenderTarget();
      target->name.SetText("default");
      m_defaultRenderTarget = target;
      AddRenderTarget(target);
      SetRenderTarget(target);
    }
  }

  InternedString GetName() override { return InternedString(m_name.c_str()); }
  bool SupportsShaders() override { return true; }
  ParameterBlock* NewParameterBlock() override { return new GLES2ParameterBlock(); }
  Shader* NewShader() override { return new RecordingShader(); }
  RenderState* NewRenderState() override { return new GLES2RenderState(); }
  RenderTarget* NewRenderTarget() override { return new GLES2RenderTarget(); }
  Texture* NewTexture() override { return new CountingTexture(); }
  RenderItem* NewRenderItem() override { return new GLES2RenderItem(); }
  void SetViewport(const ScreenRect& rect) override { m_viewport = rect; }
  ScreenRect GetViewport() override { return m_viewport; }
  void SetClearColor(uint32_t argb) override { m_clearColor = argb; }
  uint32_t GetClearColor() override { return m_clearColor; }
  bool Begin2D() override {
    if (m_in2D) return false;
    m_in2D = true;
    return true;
  }
  bool End2D() override {
    if (!m_in2D) return false;
    m_in2D = false;
    return true;
  }
  void DrawLine2D(const float* from, const float* to, uint32_t argb) override {
    lines.push_back({from[0], from[1], to[0], to[1]});
    (void)argb;
    linesIn2D += m_in2D ? 1 : 0;
  }
  // A few automatic values, as a back end's semantic table answers them.
  bool ResolveAutoValue(ParamValue* out, const InternedString& name) override {
    struct Auto {
      const char* name;
      uint32_t id;
      uint16_t type;
    };
    static const Auto kAutos[] = {{"matrix.worldviewproj", 20, kParamMatrix},
                                  {"material.color", 30, kParamVec4},
                                  {"light.count", 40, kParamInt}};
    for (const Auto& a : kAutos) {
      if (InternedString(a.name) == name) {
        out->semantic = a.id;
        out->isAuto = 1;
        if (out->type == kParamUntyped) out->SetType(a.type);
        return true;
      }
    }
    return false;
  }

  std::vector<std::vector<float>> lines;
  int linesIn2D = 0;

 private:
  std::string m_name;
  ScreenRect m_viewport{0, 0, 64, 64};
  uint32_t m_clearColor = 0xFF000000u;
  bool m_in2D = false;
};

// Installs a TestDriver as the platform's driver for one test.
class DriverScope {
 public:
  explicit DriverScope(const char* driverName = kGLES2DriverName, bool withGL = false) {
    m_previous = g_platform;
    g_platform = &m_platform;
    driver = new TestDriver(driverName);
    m_platform.m_renderDriver = driver;
    driver->InitForTest(withGL);
  }
  ~DriverScope() {
    Material::ClearIdTable();
    TextureLibrary::Clear();
    TextureLibrary::Reset();
    delete driver;
    m_platform.m_renderDriver = nullptr;
    g_platform = m_previous;
  }
  TestDriver* driver = nullptr;

 private:
  Platform m_platform;
  Platform* m_previous = nullptr;
};

// GL tests of the render core: a current GLES 2.0 context and a driver over it.
class RenderGLTest : public ss_test::GLTest<2> {
 protected:
  void SetUp() override {
    ss_test::GLTest<2>::SetUp();
    if (IsSkipped()) return;
    m_scope = new DriverScope(kGLES2DriverName, true);
    driver = m_scope->driver;
  }
  void TearDown() override {
    delete m_scope;
    m_scope = nullptr;
  }
  TestDriver* driver = nullptr;

 private:
  DriverScope* m_scope = nullptr;
};

}  // namespace render_test
