// The sprite pass of GUI layouts and the GUI manager's sprite rows, drawn through the OpenGL
// ES 2.0 and 1.1 drivers on real contexts and read back from the 480 x 320 picture: rows land
// at their x and y plus the slide offset (with it, against it, or not at all), rows taken out
// at load are skipped, mode 1 adds, modes 3 and 4 follow the screen scale, and missing banks
// are skipped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Kernel.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/Sprite.h"
#include "render/RenderDriver.h"
#include "render/Texture.h"
#include "support/GLTestContext.h"
#include "support/PvrFixture.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/GuiLayoutWriter.h"

namespace {

using Rgb = std::vector<int>;
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kMagenta{255, 0, 255};

// A 20 x 20 opaque red image; module 0 the whole of it, frame 0 shows it at (0, 0).
std::string RedBank() {
  bake::ByteWriter w;
  w.U8(0xDF).U8(0x05).U32(0);
  w.U16(1).U8(0).U16(0).U16(0).U16(20).U16(20);
  w.U16(1).U16(0).S16(0).S16(0).U8(0);
  w.U16(1).U8(1).U8(0).U16(0);
  w.Zeros(8);
  w.U16(0).U16(0);
  return w.AsString();
}

// Columns from 5: unused, bank, frame, column 8, draw mode, unused, slide direction.
std::vector<int32_t> SpriteParams(int32_t bank, int32_t frame, int32_t col8, int32_t mode, int32_t slide) {
  return {0, bank, frame, col8, mode, 0, slide};
}

constexpr int kLayout = 8;
enum Rows { kWith, kAgainst, kStays, kTakenOut, kScaleOne, kHighRes, kAdditive, kNoBank };

class GuiLayoutSpritesTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    m_surface = ss_test::GLTestContext::Get(GetParam(), 320, 480);
    if (!m_surface) GTEST_SKIP() << "no GLES " << GetParam() << " context on this machine";
    m_savedPlatform = g_platform;
    m_savedFlag = g_contextIsGLES2;
    m_platform = std::make_unique<Platform>();
    g_platform = m_platform.get();
    SetPrintSink([](const char*, bool) {});
    g_contextIsGLES2 = GetParam() == 2 ? 1 : 0;
    m_driver = g_platform->CreateRenderDriver();
    ASSERT_NE(m_driver, nullptr);
    ASSERT_TRUE(Sprite::InitBatch());
    m_bank = std::make_unique<Sprite>();
    std::string bank = RedBank();
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bank.size()), bank.data());
    ASSERT_TRUE(m_bank->Load(stream));
    std::vector<uint32_t> texels(400, 0xFF0000FFu);
    ASSERT_TRUE(m_bank->AddImage(ss_test::LoadTexture(m_driver, ss_test::PvrRGBA8(20, 20, texels)), 1.0f / 20, 1.0f / 20));
    m_banks[3] = m_bank.get();

    bake::GuiLayoutWriter w;
    w.Row(0, 100, 50, SpriteParams(3, 0, -1, 0, 0));    // kWith
    w.Row(0, 200, 50, SpriteParams(3, 0, -1, 2, 1));    // kAgainst
    w.Row(0, 300, 50, SpriteParams(3, 0, -1, 0, 2));    // kStays
    w.Row(1, 0, 0, {});                                 // a text row: not a sprite
    w.Row(0, 100, 150, SpriteParams(3, 0, 2, 0, 0));    // kTakenOut (column 8 = 2)
    w.Row(0, 200, 150, SpriteParams(3, 0, -1, 3, 0));   // kScaleOne
    w.Row(0, 300, 150, SpriteParams(3, 0, -1, 4, 0));   // kHighRes: drawn at the offset alone
    w.Row(0, 400, 50, SpriteParams(3, 0, -1, 1, 0));    // kAdditive
    w.Row(0, 400, 150, SpriteParams(9, 0, -1, 0, 0));   // kNoBank
    const std::string bytes = w.Build();
    MemoryStream layoutStream;
    layoutStream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
    m_gui = GuiManager::GetInstance();
    ASSERT_TRUE(m_gui->GetLayout(kLayout)->Load(layoutStream, static_cast<int32_t>(bytes.size())));
    m_gui->SetSpriteBanks(m_banks, 10);
  }
  void TearDown() override {
    if (!m_surface) return;
    SetRenderScreenScale(1.0f);
    GuiManager::DestroyInstance();
    m_bank.reset();
    FreeSpriteScratchBuffers();
    delete m_driver;
    g_platform = m_savedPlatform;
    g_contextIsGLES2 = m_savedFlag;
    SetPrintSink(nullptr);
  }
  // Draws on a blue screen and keeps the landscape picture.
  template <typename Fn>
  void Frame(Fn draw) {
    m_driver->SetClearColor(0xFF0000FFu);
    ASSERT_TRUE(m_driver->BeginFrame());
    draw();
    ASSERT_TRUE(m_driver->EndFrame());
    m_picture = m_surface->ReadLandscape();
  }
  Rgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * 480 + static_cast<size_t>(x)) * 4;
    return {m_picture[i], m_picture[i + 1], m_picture[i + 2]};
  }
  // The 20 x 20 red square's corners at (x, y) and blue just outside them.
  void ExpectSquare(int x, int y, const Rgb& colour, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(At(x, y), colour);
    EXPECT_EQ(At(x + 19, y + 19), colour);
    EXPECT_EQ(At(x - 1, y), kBlue);
    EXPECT_EQ(At(x + 20, y + 19), kBlue);
    EXPECT_EQ(At(x, y - 1), kBlue);
  }

  host::Surface* m_surface = nullptr;
  std::unique_ptr<Platform> m_platform;
  Platform* m_savedPlatform = nullptr;
  int m_savedFlag = 1;
  RenderDriver* m_driver = nullptr;
  std::unique_ptr<Sprite> m_bank;
  Sprite* m_banks[10] = {};
  GuiManager* m_gui = nullptr;
  std::vector<uint8_t> m_picture;
};

TEST_P(GuiLayoutSpritesTest, RowsLandWhereTheLayoutPutsThem) {
  GuiLayout* layout = m_gui->GetLayout(kLayout);
  EXPECT_EQ(layout->GetValue(4, GuiLayout::kColFrame), -1) << "taken out of the frame pass at load";
  Frame([&] { m_gui->DrawLayoutSprites(kLayout, 30, 7); });
  ExpectSquare(130, 57, kRed, "with the slide offset");
  ExpectSquare(170, 57, kRed, "against it");
  ExpectSquare(300, 57, kRed, "staying");
  ExpectSquare(230, 157, kRed, "mode 3 on a screen of scale 1");
  ExpectSquare(430, 57, kMagenta, "mode 1 adds red to the blue");
  EXPECT_EQ(At(135, 160), kBlue) << "the row taken out at load";
  EXPECT_EQ(At(335, 160), kBlue) << "mode 4 waits for a high-resolution screen";
  EXPECT_EQ(At(31, 8), kBlue);
  EXPECT_EQ(At(435, 160), kBlue) << "a bank that is not loaded";
  EXPECT_EQ(Sprite::GetBlendMode(), Sprite::kBlendAlpha) << "the blend mode is reset";
}

TEST_P(GuiLayoutSpritesTest, HighResolutionRowsDrawAtHalfSizeAtTheOffsetAlone) {
  // The layout reads the screen scale; the test's buffer keeps its scale-1 viewport.
  Frame([&] {
    SetRenderScreenScale(2.0f);
    m_gui->DrawLayoutSprites(kLayout, 30, 7);
    SetRenderScreenScale(1.0f);
  });
  EXPECT_EQ(At(30, 7), kRed);
  EXPECT_EQ(At(39, 16), kRed);
  EXPECT_EQ(At(40, 16), kBlue) << "half of 20";
  EXPECT_EQ(At(39, 17), kBlue);
  EXPECT_EQ(At(335, 160), kBlue) << "the row's own x and y are not added";
  EXPECT_EQ(At(235, 160), kBlue) << "mode 3 is for screens of scale 1 only";
  ExpectSquare(130, 57, kRed, "ordinary rows draw at every scale");
  EXPECT_FALSE(m_bank->IsScaleOn()) << "the bank's scale is reset";
}

TEST_P(GuiLayoutSpritesTest, RowSpriteDrawsOneRowAtItsOffset) {
  Frame([&] {
    m_gui->DrawRowSprite(kLayout, kStays, -50, 100);  // the row's slide direction is not read
    m_gui->DrawRowSprite(kLayout, 4, 0, 0);           // frame -1 after load
    m_gui->DrawRowSprite(kLayout, 8, 0, 0);           // bank 9 not loaded
    m_gui->DrawRowSprite(kLayout, 99, 0, 0);          // no such row
    m_gui->DrawRowSprite(81, 0, 0, 0);                // an empty layout
  });
  ExpectSquare(250, 150, kRed, "x - 50, y + 100");
  EXPECT_EQ(At(105, 155), kBlue);
  EXPECT_EQ(At(405, 155), kBlue);
}

INSTANTIATE_TEST_SUITE_P(Gles, GuiLayoutSpritesTest, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "ES" + std::to_string(info.param); });

}  // namespace
