// No two live controls of a screen cover each other: every menu screen of the demo's layouts is
// laid out with what shows with it (the HUD's controls under the practice screen, the ad banner
// and the social button where the shell shows them), and the boxes of its buttons, its text rows
// and those companions must not overlap. The boxes are the game's own: a button's zone is
// rectangle 0 of its first frame at the row's place, a text row its box, the HUD's zones those of
// its layout rows, the banner and the social button their places turned to the landscape screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/sprites/GuiLayout.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "host/Paths.h"
#include "support/DemoBundle.h"

namespace {

struct Box {
  std::string what;
  int x = 0, y = 0, w = 0, h = 0;
};

bool Overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// What shows with a screen besides its own layout.
enum Companion : int {
  kNothing = 0,
  kHud = 1,              // the HUD's controls (the practice screen lies over the playing HUD)
  kSocialButton = 2,     // the shell's social button, top right
  kBannerBottom = 4,     // the ad banner at (24, 170) of the portrait view: the bottom left
  kBannerLowMiddle = 8,  // at (24, 240): the bottom middle
};

// Portrait view point (the shell's) to the landscape screen the game draws: x' = y, y' = 320 - x.
Box Turned(const std::string& what, float cx, float cy, float width, float height) {
  // Turned a quarter, the view's width runs down the screen.
  return Box{what, static_cast<int>(cy - width / 2), static_cast<int>(320 - cx - height / 2), static_cast<int>(width),
             static_cast<int>(height)};
}

class ControlsOverlapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ss_test::DemoBundle().empty());
    host::SetBundleDir(ss_test::DemoBundle());
    ResourcePack sprites;
    ASSERT_TRUE(sprites.Open("sprites"));
    // Without a render driver the banks keep their frames and refuse their images (logged).
    LoadSpritesFromPack(&sprites, m_banks, GameApp::kSpriteBankCount, 0, 0x7FFFFFFF);
    GuiManager* gui = GuiManager::GetInstance();
    gui->SetSpriteBanks(m_banks, GameApp::kSpriteBankCount);
    ASSERT_GT(gui->LoadLayoutsFrom("gui"), 0);
  }
  void TearDown() override {
    GuiManager::DestroyInstance();
    for (Sprite*& bank : m_banks) delete bank;
  }

  bool FrameBox(int bank, int frame, int x, int y, Box* out) const {
    Sprite* sprite = bank >= 0 && bank < GameApp::kSpriteBankCount ? m_banks[bank] : nullptr;
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (!sprite || frame < 0 || !sprite->GetFrameRect(frame, 0, &fx, &fy, &fw, &fh)) return false;
    out->x = x + fx;
    out->y = y + fy;
    out->w = fw;
    out->h = fh;
    return true;
  }

  // The live boxes of a layout: its buttons (as the GUI manager places them) and its text rows.
  std::vector<Box> LayoutBoxes(int layout) const {
    std::vector<Box> boxes;
    GuiLayout* l = GuiManager::GetInstance()->GetLayout(layout);
    int button = 0;
    for (int r = 0; l && r < l->GetRowCount(); ++r) {
      const int type = l->GetValue(r, GuiLayout::kColType);
      const int x = l->GetValue(r, GuiLayout::kColX), y = l->GetValue(r, GuiLayout::kColY);
      const std::string name = "layout " + std::to_string(layout) + " row " + std::to_string(r);
      if (type == 7 || type == 11) {
        int bx = x;
        if (layout >= 1 && layout <= 6 && button == 2) bx = 340;
        const bool offScreen = (layout >= 1 && layout <= 6 && button == 3) || bx >= 480;
        ++button;
        Sprite* sprite = m_banks[std::clamp(l->GetValue(r, 6), 0, GameApp::kSpriteBankCount - 1)];
        Box b{name + " (button)"};
        if (!offScreen && sprite && FrameBox(l->GetValue(r, 6), sprite->GetAnimFrameIndex(l->GetValue(r, 7), 0), bx, y, &b))
          boxes.push_back(b);
      } else if (type == 1 && l->GetValue(r, GuiLayout::kColWidth) > 0) {
        boxes.push_back(Box{name + " (text)", x, y, l->GetValue(r, GuiLayout::kColWidth),
                            l->GetValue(r, GuiLayout::kColHeight)});
      }
    }
    return boxes;
  }

  // The HUD's controls: the stick, the action and the row-15 buttons (their frames' rectangle 0),
  // the corner button, and the hit counter's panel with its value to the right of it.
  std::vector<Box> HudBoxes() const {
    std::vector<Box> boxes;
    GuiManager* gui = GuiManager::GetInstance();
    const struct {
      int row;
      const char* what;
    } kRows[] = {{10, "HUD stick"}, {14, "HUD action button"}, {15, "HUD block button"}};
    for (const auto& r : kRows) {
      int x = 0, y = 0, bank = 0, frame = 0;
      Box b{r.what};
      if (gui->GetRowSprite(27, r.row, &x, &y, &bank, &frame) && FrameBox(bank, frame, x, y, &b)) boxes.push_back(b);
    }
    boxes.push_back(Box{"HUD corner button", 0, 0, 50, 50});
    int x = 0, y = 0, bank = 0, frame = 0;
    Box counter{"HUD hit counter and its value"};
    if (gui->GetRowSprite(27, 21, &x, &y, &bank, &frame) && FrameBox(bank, frame, x, y, &counter)) {
      counter.w += 40;  // the value, up to four digits, left-aligned from the panel's marker
      boxes.push_back(counter);
    }
    return boxes;
  }

  std::vector<std::string> Overlaps(int layout, int companions, const std::vector<int>& hiddenRows = {}) const {
    std::vector<Box> boxes = LayoutBoxes(layout);
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [&](const Box& b) {
                                 for (int r : hiddenRows)
                                   if (b.what.find(" row " + std::to_string(r) + " ") != std::string::npos) return true;
                                 return false;
                               }),
                boxes.end());
    if (companions & kHud)
      for (const Box& b : HudBoxes()) boxes.push_back(b);
    if (companions & kSocialButton) boxes.push_back(Turned("social button", 287.5f, 447.5f, 55, 55));
    if (companions & kBannerBottom) boxes.push_back(Turned("ad banner", 24, 170, 320, 50));
    if (companions & kBannerLowMiddle) boxes.push_back(Turned("ad banner", 24, 240, 320, 50));
    std::vector<std::string> found;
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j)
        if (Overlap(boxes[i], boxes[j])) found.push_back(boxes[i].what + " and " + boxes[j].what);
    return found;
  }

  Sprite* m_banks[GameApp::kSpriteBankCount] = {};
};

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  " + l;
  return out;
}

TEST_F(ControlsOverlapTest, NoTwoLiveControlsOfAScreenCoverEachOther) {
  const struct {
    int layout;
    int companions;
    const char* screen;
    std::vector<int> hiddenRows;  // rows the screen never draws together with the others
  } kScreens[] = {
      {1, kSocialButton | kBannerBottom, "main menu (saved game, first level won)", {}},
      {2, kSocialButton | kBannerBottom, "main menu (Korean)", {}},
      {3, kSocialButton | kBannerBottom, "main menu (neither)", {}},
      {4, kSocialButton | kBannerBottom, "main menu (first level won)", {}},
      {5, kSocialButton | kBannerBottom, "main menu (saved game)", {}},
      {26, kNothing, "level carousel", {}},
      {12, kBannerLowMiddle, "new game", {}},
      {13, kBannerLowMiddle, "new game (third difficulty locked)", {}},
      {16, kNothing, "extras", {}},
      {8, kNothing, "pause menu", {}},
      {9, kNothing, "settings", {}},
      {11, kNothing, "sound settings", {}},
      {14, kNothing, "language", {}},
      {19, kNothing, "message dialog", {}},
      {22, kNothing, "level finish", {}},
      {23, kNothing, "retry", {}},
      {24, kNothing, "weapon screen (its tutorial button shows only over the tutorial's dark veil)", {44}},
      {17, kNothing, "trophies", {}},
      {61, kNothing, "help menu", {}},
      {65, kNothing, "help pages", {}},
      {64, kHud, "combo practice over the HUD", {}},
      {-1, kHud | kSocialButton, "the playing HUD (no layout of its own over it)", {}},
  };
  for (const auto& s : kScreens) {
    const std::vector<std::string> found = Overlaps(s.layout, s.companions, s.hiddenRows);
    EXPECT_TRUE(found.empty()) << s.screen << ":" << Join(found);
  }
}

}  // namespace
