// The texture library over a real pack of PVR files: sharing by name, reference counts held
// by material bindings, purging, failed loads, and bindings that outlive their texture.
#include <gtest/gtest.h>

#include <memory>

#include "PvrFixtures.h"
#include "RenderTestDriver.h"
#include "core/PackArchive.h"
#include "host/Paths.h"
#include "render/Material.h"
#include "render/Technique.h"
#include "render/TextureLibrary.h"
#include "support/TempDir.h"
#include "tools/bake/writers/PackWriter.h"

namespace render_test {
namespace {

// Writes a real pack file for each test and runs the texture library over it. Get finds a texture
// by name, loads it from the pack on first use and shares it afterwards; material bindings raise
// and lower its count, and PurgeUnused deletes textures whose count is zero. The library and the
// bundle directory are global, so the fixture sets them up after the GL driver and undoes them
// before the driver goes.
class TextureLibraryTest : public RenderGLTest {
 protected:
  void SetUp() override {
    RenderGLTest::SetUp();
    if (IsSkipped()) return;
    std::string dir = ss_test::TempDir("texlib");
    bake::PackWriter pack;
    PvrHeaderFields h;
    pack.Add("stone.pvr", PvrBytes(h, std::string(16, '\x40')));
    pack.Add("moss.pvr", PvrBytes(h, std::string(16, '\x80')));
    PvrHeaderFields bad;
    bad.tag = "RVP!";
    pack.Add("broken.pvr", PvrBytes(bad, std::string(16, '\x00')));
    // The image data is valid, so a null result for this entry comes from its empty name and not
    // from a failed load.
    pack.Add("", PvrBytes(h, std::string(16, '\x00')));
    ASSERT_TRUE(pack.WriteTo(dir + "/gameTextures"));
    m_previousBundle = host::BundleDir();
    host::SetBundleDir(dir);
    ASSERT_TRUE(m_pack.Open("gameTextures"));
    TextureLibrary::SetPack(&m_pack);
  }
  void TearDown() override {
    // The textures are deleted while the GL context and the driver still exist, so this comes
    // before the base class's TearDown.
    TextureLibrary::Clear();
    TextureLibrary::Reset();
    // Empty when SetUp returned early on a skipped test, in which case the directory was not
    // changed.
    if (!m_previousBundle.empty()) host::SetBundleDir(m_previousBundle);
    RenderGLTest::TearDown();
  }
  PackArchive m_pack;
  std::string m_previousBundle;
};

TEST_F(TextureLibraryTest, SharesByNameAndLoadsOnce) {
  Texture* a = TextureLibrary::Get("stone.pvr");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(TextureLibrary::Get("STONE.PVR"), a);
  EXPECT_STREQ(a->name.c_str(), "stone.pvr");
  // Get itself takes no reference. Until a binding holds the texture, a purge may delete it.
  EXPECT_EQ(a->refCount, 0);
  EXPECT_EQ(TextureLibrary::Count(), 1u);
  // Entries are numbered from one in the order they were added: moss.pvr is 2 and the unnamed
  // entry is 4.
  EXPECT_EQ(TextureLibrary::GetByIndex(2), TextureLibrary::Get("moss.pvr"));
  EXPECT_EQ(TextureLibrary::GetByIndex(4), nullptr) << "an unnamed entry";
  EXPECT_TRUE(TextureLibrary::Contains(nullptr));
  EXPECT_TRUE(TextureLibrary::Contains(a));
}

TEST_F(TextureLibraryTest, MissingAndBrokenFilesRegisterNothing) {
  LogCapture log;
  int live = CountingTexture::Live();
  EXPECT_EQ(TextureLibrary::Get("absent.pvr"), nullptr);
  EXPECT_EQ(TextureLibrary::Get("absent.pvr"), nullptr);
  EXPECT_EQ(TextureLibrary::Get("ABSENT.PVR"), nullptr);
  // Once per missing entry, however many materials ask for it.
  EXPECT_EQ(LogCapture::Count("not in the texture pack"), 1) << LogCapture::All();
  EXPECT_EQ(TextureLibrary::Get("broken.pvr"), nullptr);
  EXPECT_EQ(LogCapture::Count("tag is not"), 1) << LogCapture::All();
  EXPECT_EQ(CountingTexture::Live(), live) << "the texture whose load failed was deleted";
  EXPECT_EQ(TextureLibrary::Count(), 0u);
}

TEST_F(TextureLibraryTest, PurgeDeletesWhatNoBindingHolds) {
  Texture* stone = TextureLibrary::Get("stone.pvr");
  Texture* moss = TextureLibrary::Get("moss.pvr");
  ASSERT_TRUE(stone && moss);
  int live = CountingTexture::Live();
  {
    Technique technique{InternedString("")};
    ParseTechniqueText(&technique, "<technique name=\"t\"><pass/></technique>");
    Material m;
    m.SetTechnique(&technique);
    // One texture slot in pass 0, the pass that the technique above supplies; the binding [0][0]
    // exists from here on.
    m.SetTextureBindingCount(0, 1);
    m.textureBindings[0][0].SetTexture(stone);
    EXPECT_EQ(stone->refCount, 1);
    m.GetSortId();
    EXPECT_EQ(stone->refCount, 1) << "the id set keeps no count";
    // The one texture deleted is moss, which has no binding. The pointer may still be compared
    // afterwards but not followed.
    EXPECT_EQ(TextureLibrary::PurgeUnused(), 1);
    EXPECT_EQ(CountingTexture::Live(), live - 1);
    EXPECT_TRUE(TextureLibrary::Contains(stone));
    EXPECT_FALSE(TextureLibrary::Contains(moss));
    // The id table names stone without counting it, so it is emptied before the later purge
    // deletes the texture.
    Material::ClearIdTable();
  }
  EXPECT_EQ(stone->refCount, 0);
  EXPECT_EQ(TextureLibrary::PurgeUnused(), 1);
  EXPECT_EQ(TextureLibrary::Count(), 0u);
}

TEST_F(TextureLibraryTest, BindingsNeverTouchATextureTheLibraryDeleted) {
  // Held by pointer so that the binding can be destroyed at a chosen moment, after the library has
  // deleted its texture.
  auto binding = std::make_unique<TextureBinding>();
  Texture* stone = TextureLibrary::Get("stone.pvr");
  binding->SetTexture(stone);
  TextureLibrary::Clear();  // deletes stone although a binding holds it
  EXPECT_EQ(binding->GetTexture(), nullptr);
  binding->SetTexture(nullptr);  // would read freed memory (caught by the address sanitizer)
  binding.reset();

  // A new texture registered at an address a binding still names: the generation differs.
  Texture* moss = TextureLibrary::Get("moss.pvr");
  ASSERT_NE(moss, nullptr);
  // Set by hand so that a wrong release by the stale binding would show as 0.
  moss->refCount = 1;
  {
    TextureBinding stale;
    stale.texture = moss;
    stale.generation = moss->libraryGeneration + 1;
  }
  EXPECT_EQ(moss->refCount, 1);
  EXPECT_FALSE(TextureLibrary::Contains(moss, moss->libraryGeneration + 1));
  {
    TextureBinding held;
    held.SetTexture(moss);
    EXPECT_EQ(moss->refCount, 2);
  }
  EXPECT_EQ(moss->refCount, 1);
}

TEST_F(TextureLibraryTest, ResetForgetsWithoutDeleting) {
  Texture* stone = TextureLibrary::Get("stone.pvr");
  int live = CountingTexture::Live();
  // From here the test owns stone and must delete it. The pack is forgotten too, so it has to be
  // set again before the next load.
  TextureLibrary::Reset();
  EXPECT_EQ(TextureLibrary::Count(), 0u);
  EXPECT_EQ(TextureLibrary::GetPack(), nullptr);
  EXPECT_EQ(CountingTexture::Live(), live);
  delete stone;
  TextureLibrary::SetPack(&m_pack);
  TextureLibrary::SetNoLoad(true);
  // A refusal while loading is off is not remembered as a missing file: the same name loads once
  // loading is allowed again.
  EXPECT_EQ(TextureLibrary::Get("stone.pvr"), nullptr);
  TextureLibrary::SetNoLoad(false);
  EXPECT_NE(TextureLibrary::Get("stone.pvr"), nullptr);
}

}  // namespace
}  // namespace render_test
