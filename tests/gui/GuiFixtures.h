// Shared fixtures of the GUI tests: packs written byte by byte into a temporary bundle folder
// that the test points the bundle at, and a log sink that keeps the engine quiet.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/FontSet.h"
#include "game/interface/sprites/Sprite.h"
#include "game/interface/sprites/TextTable.h"
#include "host/Paths.h"
#include "render/RenderDriver.h"
#include "support/GLTestContext.h"
#include "support/TempDir.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/FontWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace gui_test {

// A pack read by index: u16 N (entries + 1), N u32 offsets into the data area, the data.
inline std::string IndexedPack(const std::vector<std::string>& entries) {
  bake::ByteWriter w;
  w.U16(static_cast<uint32_t>(entries.size() + 1));
  uint32_t offset = 0;
  for (const std::string& e : entries) {
    w.U32(offset);
    offset += static_cast<uint32_t>(e.size());
  }
  w.U32(offset);
  for (const std::string& e : entries) w.Bytes(e);
  return w.AsString();
}

// A fonts pack of block glyphs with exact metrics, for tests that measure and place text to
// the pixel: every glyph a solid block 7 pixels tall at the top of an 8-pixel line, 3 wide for
// narrow letters (i I l . , : ; ! ' |) and 5 for any other; spacing 1, space 3, line spacing 2.
// Slot 4 at that size, slot 2 at twice it; every set holds its whole glyph list.
inline bake::GlyphImage BlockGlyph(uint32_t cp, int scale) {
  const bool narrow = cp < 0x80 && std::string("iIl.,:;!'|").find(static_cast<char>(cp)) != std::string::npos;
  bake::GlyphImage g;
  g.width = (narrow ? 3 : 5) * scale;
  g.height = 8 * scale;
  g.coverage.assign(static_cast<size_t>(g.width * g.height), 0);
  for (int i = 0; i < g.width * 7 * scale; ++i) g.coverage[static_cast<size_t>(i)] = 255;
  return g;
}

inline std::string BlockFontsPack() {
  std::vector<std::string> entries(24);
  entries[0] = bake::BuildLatinByteMap();
  for (int set = 0; set < bake::kFontSetCount; ++set) {
    const std::vector<uint32_t> cps = bake::FontSetCodePoints(set);
    for (int slot = 0; slot < 2; ++slot) {
      const int scale = slot == 0 ? 2 : 1;
      std::vector<bake::GlyphImage> glyphs;
      for (uint32_t cp : cps) glyphs.push_back(BlockGlyph(cp, scale));
      bake::FontMetrics m;
      m.spacing = scale;
      m.spaceWidth = 3 * scale;
      m.lineSpacing = 2 * scale;
      m.lineHeight = 8 * scale;
      bake::BakedFont font;
      std::string error;
      if (!bake::BuildFontSprite(glyphs, m, &font, &error)) return std::string();
      const size_t entry = static_cast<size_t>(bake::FontSetFirstEntry(set) + 2 * slot);
      entries[entry] = font.spriteData;
      entries[entry + 1] = font.image;
    }
  }
  return bake::PackWriter::BuildIndexed(entries);
}

// The demo's fonts pack (made by the baker's writer from the real typefaces its description
// names), baked once per program.
inline const std::string& DemoFontsPack() {
  static const std::string pack = [] {
    std::ifstream file(std::string(SS_SOURCE_DIR) + "/assets/demo/fonts/fonts.txt");
    std::stringstream text;
    text << file.rdbuf();
    const bool ok = file.good();
    bake::FontsDescription description;
    std::string out, error;
    if (!ok || !bake::ParseFontsDescription(text.str(), &description, &error) ||
        !bake::BuildFontsPack(description, &out, &error)) {
      ADD_FAILURE() << "the demo fonts: " << error;
      return std::string();
    }
    return out;
  }();
  return pack;
}

// Every test gets a fresh bundle folder; the engine's log lines are kept for assertions.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = ss_test::TempDir("gui");
    m_oldBundle = host::BundleDir();
    host::SetBundleDir(m_dir);
    Lines().clear();
    SetPrintSink([](const char* text, bool) { Lines().push_back(text); });
  }
  void TearDown() override {
    SetPrintSink(nullptr);
    host::SetBundleDir(m_oldBundle);
  }
  void Write(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/" + name, bytes));
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static bool Logged(const std::string& text) {
    for (const std::string& l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string m_dir;
  std::string m_oldBundle;
};

// A real GLES 2.0 context with the engine's platform and render driver, the sprite batch and the
// block fonts loaded: what drawing text and menus needs.
class FontContextTest : public BundleTest {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(2, 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES 2 context on this machine";
    BundleTest::SetUp();
    m_savedPlatform = g_platform;
    m_savedFlag = g_contextIsGLES2;
    m_platform = std::make_unique<Platform>();
    g_platform = m_platform.get();
    g_contextIsGLES2 = 1;
    m_driver = g_platform->CreateRenderDriver();
    ASSERT_NE(m_driver, nullptr);
    ASSERT_TRUE(Sprite::InitBatch());
    Write("fonts", BlockFontsPack());
    m_fonts = std::make_unique<FontSet>();
    ASSERT_TRUE(m_fonts->Load(0));
  }
  void TearDown() override {
    if (!m_surface) return;
    GuiManager::DestroyInstance();
    m_texts.reset();
    m_fonts.reset();
    FreeSpriteScratchBuffers();
    delete m_driver;
    g_platform = m_savedPlatform;
    g_contextIsGLES2 = m_savedFlag;
    BundleTest::TearDown();
  }

  host::Surface* m_surface = nullptr;
  std::unique_ptr<Platform> m_platform;
  Platform* m_savedPlatform = nullptr;
  int m_savedFlag = 1;
  RenderDriver* m_driver = nullptr;
  std::unique_ptr<FontSet> m_fonts;
  std::unique_ptr<TextTable> m_texts;
};

}  // namespace gui_test
