// Shared set-up of the sprite drawing tests: a 320 x 480 RGBA8 GLES 2.0 context (the device's
// portrait buffer, read back as the 480 x 320 landscape picture), the platform's driver, the
// sprite batch, and a small bank over a 20 x 20 image of four coloured quadrants.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/interface/sprites/Sprite.h"
#include "render/RenderDriver.h"
#include "render/Texture.h"
#include "support/GLTestContext.h"
#include "support/PvrFixture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace sprites_test {

using Rgb = std::vector<int>;
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kMagenta{255, 0, 255}, kCyan{0, 255, 255}, kBlack{0, 0, 0};

// A 20 x 20 image: left half red, right half green; the bottom half adds blue.
inline std::string QuadrantsPvr() {
  std::vector<uint32_t> texels;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      texels.push_back((x < 10 ? 0xFF0000FFu : 0x00FF00FFu) | (y < 10 ? 0u : 0x0000FF00u));
  return ss_test::PvrRGBA8(20, 20, texels);
}

// Module 0: the whole 20 x 20 image; module 1: a marker. Frame 0: module 0 at (0,0) and the
// marker. Frame 1: module 0 at (5,0). Frame 2: module 0 at (0,0), frame 1 at (30,0), module 0
// at (60,0). Animation 0: frame 0 at offset (4,6).
inline std::string Bank() {
  bake::ByteWriter w;
  w.U8(0xDF).U8(0x05).U32(0);
  w.U16(2).U8(0).U16(0).U16(0).U16(20).U16(20).U8(0xFD).U16(0).U16(0);
  w.U16(6);
  w.U16(0).S16(0).S16(0).U8(0).U16(1).S16(3).S16(3).U8(0);
  w.U16(0).S16(5).S16(0).U8(0);
  w.U16(0).S16(0).S16(0).U8(0).U16(1).S16(30).S16(0).U8(0x10).U16(0).S16(60).S16(0).U8(0);
  w.U16(3).U8(2).U8(0).U16(0).U8(1).U8(0).U16(2).U8(3).U8(0).U16(3);
  w.Zeros(24);
  w.U16(1).U8(0).U8(1).S16(4).S16(6).U8(0);
  w.U16(1).U8(1).U8(0).U16(0);
  return w.AsString();
}

class SpriteGLTest : public ::testing::Test {
 protected:
  host::Surface* m_surface = nullptr;
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(2, 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES 2 context on this machine";
    if (!g_platform) g_platform = new Platform;
    m_saved = g_platform->m_renderDriver;
    SetPrintSink([](const char*, bool) {});
    g_contextIsGLES2 = 1;
    g_platform->CreateRenderDriver();
    driver = g_platform->m_renderDriver;
    ASSERT_TRUE(Sprite::InitBatch());
    sprite = std::make_unique<Sprite>();
    std::string bank = Bank();
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bank.size()), bank.data());
    ASSERT_TRUE(sprite->Load(stream));
    ASSERT_TRUE(sprite->AddImage(ss_test::LoadTexture(driver, QuadrantsPvr()), 1.0f / 20, 1.0f / 20));
    Sprite::SetBlendMode(Sprite::kBlendAlpha);
    Sprite::ClearClipRect();
  }
  void TearDown() override {
    if (!m_surface) return;
    sprite.reset();
    FreeSpriteScratchBuffers();
    delete driver;
    g_platform->m_renderDriver = m_saved;
    SetPrintSink(nullptr);
    Sprite::ClearClipRect();
    Sprite::SetBlendMode(Sprite::kBlendAlpha);
  }

  // Draws inside one frame on a cleared buffer and keeps the landscape picture.
  template <typename F>
  void Frame(F draw, uint32_t clear = 0xFF000000u) {
    driver->SetClearColor(clear);
    ASSERT_TRUE(driver->BeginFrame());
    draw();
    ASSERT_TRUE(driver->EndFrame());
    m_picture = m_surface->ReadLandscape();
  }
  Rgb At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * 480 + static_cast<size_t>(x)) * 4;
    return {m_picture[i], m_picture[i + 1], m_picture[i + 2]};
  }

  RenderDriver* driver = nullptr;
  std::unique_ptr<Sprite> sprite;
  std::vector<uint8_t> m_picture;

 private:
  RenderDriver* m_saved = nullptr;
};

}  // namespace sprites_test
