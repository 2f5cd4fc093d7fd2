// The demo's button pictures under their white labels, read from the baked images: a pressed button
// (which a settings radio button shows for good) stays dark enough for its label, and the glow drawn
// over it additively leaves the middle, where the label is, clear.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/interface/sprites/SpriteData.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

class DemoButtonLooksTest : public DemoLevelTest {
 protected:
  // The RGBA pixel at the middle of the frame's first part, from the bank's baked image (an
  // uncompressed PVR: its 52-byte header gives height at 4 and width at 8).
  std::vector<uint8_t> MiddleOf(int bank, int frame) {
    Sprite* banks[GameApp::kSpriteBankCount] = {};
    std::vector<std::unique_ptr<Sprite>> owned;
    EXPECT_TRUE(LoadBankData({bank}, banks, &owned));
    const SpriteFramePart* part = banks[bank] ? banks[bank]->GetFramePart(frame, 0) : nullptr;
    const SpriteModule* module = part ? banks[bank]->GetModule(part->part) : nullptr;
    ResourcePack pack;
    if (!module || !pack.Open("sprites")) return {};
    MemoryStream* image = pack.OpenEntryStream(bank + 1);
    std::vector<uint8_t> bytes(image ? static_cast<size_t>(image->GetLength()) : 0);
    if (!image || bytes.size() < 52 || image->Read(bytes.data(), static_cast<int32_t>(bytes.size())) != image->GetLength())
      return {};
    uint32_t height = 0, width = 0;
    std::memcpy(&height, &bytes[4], 4);
    std::memcpy(&width, &bytes[8], 4);
    const size_t x = static_cast<size_t>(module->x + module->width / 2);
    const size_t y = static_cast<size_t>(module->y + module->height / 2);
    const size_t at = 52 + (y * width + x) * 4;
    if (x >= width || y >= height || at + 4 > bytes.size()) return {};
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
  }
  // The contrast of white against the colour (WCAG relative luminance).
  static double ContrastWithWhite(const std::vector<uint8_t>& rgb) {
    auto linear = [](uint8_t c) {
      const double v = c / 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double l = 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
    return 1.05 / (l + 0.05);
  }
};

TEST_F(DemoButtonLooksTest, APressedButtonKeepsItsWhiteLabelReadableUnderTheGlow) {
  // Bank 62's small and medium buttons pressed (the settings' radio buttons), bank 54's wide one.
  for (const auto& [bank, frame] : {std::pair<int, int>{62, 6}, {62, 8}, {54, 2}}) {
    const std::vector<uint8_t> pressed = MiddleOf(bank, frame);
    ASSERT_EQ(pressed.size(), 4u) << "bank " << bank << " frame " << frame;
    EXPECT_GE(ContrastWithWhite(pressed), 3.0) << "bank " << bank << " frame " << frame;
  }
  // The buttons' glow (bank 50 frame 20), drawn additively over the button and its label.
  const std::vector<uint8_t> glow = MiddleOf(50, 20);
  ASSERT_EQ(glow.size(), 4u);
  EXPECT_LT(glow[3], 40) << "the glow's middle covers the label";
}

}  // namespace
}  // namespace gameplay_test
