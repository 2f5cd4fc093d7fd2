// Shared set-up of the model tests: a real OpenGL ES 2.0 driver on the headless context
// (installed as the platform's driver), a quiet log that tests can read, clean model, mesh
// and texture caches after each test, and builders of small model streams and packs.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/EngineHooks.h"
#include "core/Kernel.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "host/Paths.h"
#include "render/RenderDriver.h"
#include "render/TextureLibrary.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "scene/StaticModel.h"
#include "support/GLTestContext.h"
#include "support/TempDir.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/PvrWriter.h"

namespace models_test {

inline std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(2, 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES 2 context on this machine";
    LogLines().clear();
    SetPrintSink([](const char* text, bool) { LogLines().push_back(text); });
    m_savedPlatform = g_platform;
    m_platform = std::make_unique<Platform>();
    g_platform = m_platform.get();
    g_contextIsGLES2 = 1;
    m_driver = g_platform->CreateRenderDriver();
    m_savedDeviceClass = EngineHooks::DeviceClass();
    EngineHooks::SetDeviceClass(1);
    MeshRegistry::Reset();
    ModelCache::Reset();
  }
  void TearDown() override {
    if (!m_surface) return;
    ModelCache::Clear();
    ModelCache::Reset();
    MeshRegistry::Clear();
    TextureLibrary::Clear();
    TextureLibrary::SetPack(nullptr);
    TextureLibrary::SetNoLoad(false);
    EngineHooks::SetDeviceClass(m_savedDeviceClass);
    delete m_driver;
    g_platform = m_savedPlatform;
    SetPrintSink(nullptr);
  }

  // A model read from bytes, or null when it is refused.
  static std::unique_ptr<StaticModel> Read(const std::string& bytes, const char* name = "test") {
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
    auto model = std::make_unique<StaticModel>();
    if (model->Load(stream, InternedString(name)) < 0) return nullptr;
    return model;
  }

  // Writes a pack into a fresh bundle folder and opens it; the pack lives with the test.
  PackArchive* OpenPack(const bake::PackWriter& writer, const std::string& name) {
    if (m_bundle.empty()) {
      m_bundle = ss_test::TempDir("models");
      host::SetBundleDir(m_bundle);
    }
    if (!writer.WriteTo(m_bundle + "/" + name)) return nullptr;
    m_packs.push_back(std::make_unique<PackArchive>());
    if (!m_packs.back()->Open(InternedString(name))) return nullptr;
    return m_packs.back().get();
  }

  // A texture pack of 4 x 4 single-colour RGBA8888 textures, installed in the library.
  void InstallTextures(const std::vector<std::pair<std::string, uint32_t>>& textures) {
    bake::PackWriter writer;
    for (const auto& t : textures) {
      bake::PvrWriter pvr(18, 4, 4);
      std::string rgba;
      for (int i = 0; i < 16; ++i) {
        rgba += static_cast<char>((t.second >> 16) & 0xFF);
        rgba += static_cast<char>((t.second >> 8) & 0xFF);
        rgba += static_cast<char>(t.second & 0xFF);
        rgba += static_cast<char>((t.second >> 24) & 0xFF);
      }
      std::string error;
      EXPECT_TRUE(pvr.AddSurfaceRGBA(rgba, true, &error)) << error;
      writer.Add(t.first, pvr.Build());
    }
    PackArchive* pack = OpenPack(writer, "textures");
    ASSERT_NE(pack, nullptr);
    TextureLibrary::SetPack(pack);
  }

  static bool Logged(const std::string& text) {
    for (const std::string& l : LogLines()) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  host::Surface* m_surface = nullptr;
  std::unique_ptr<Platform> m_platform;
  Platform* m_savedPlatform = nullptr;
  RenderDriver* m_driver = nullptr;
  int32_t m_savedDeviceClass = 4;
  std::string m_bundle;
  std::vector<std::unique_ptr<PackArchive>> m_packs;
};

// One node "Root" and a LOD set on it with one level of one sub-mesh (a quad of 4 vertices).
inline bake::ModelRecord QuadModel(uint32_t format = 0x21, const std::string& material = "mat",
                                   const std::vector<std::string>& textures = {}) {
  bake::ModelRecord model;
  bake::NodeRecord root;
  root.name = "Root";
  model.nodes.push_back(root);
  bake::LodSetRecord set;
  bake::LodLevelRecord level;
  level.level = 1;
  level.mesh.format = format;
  bake::SubMeshRecord quad = bake::MakeFloor(0, 1, 1, 1, material, textures);
  level.mesh.subMeshes.push_back(quad);
  bake::FitBox(&level.mesh);
  set.levels.push_back(level);
  model.lodSets.push_back(set);
  return model;
}

}  // namespace models_test
