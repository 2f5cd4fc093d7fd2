// The demo's achievement icons and the checks the bake makes of them: the demo's set passes, and a
// set where two pictures match, a picture hides its emblem or an icon names an emblem it does not
// show is refused, naming the icon.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/bake/writers/AchievementIcons.h"

namespace {

using bake::AchievementIcon;
using bake::IconEmblem;

struct IconSet {
  std::vector<AchievementIcon> icons;
  std::vector<std::string> pictures;
};

const IconSet& DemoSet() {
  static const IconSet set = [] {
    IconSet s;
    for (int i = 0; i < bake::kAchievementIconCount; ++i) {
      s.icons.push_back(bake::DemoAchievementIcon(i));
      s.pictures.push_back(bake::DrawAchievementIcon(s.icons.back()));
    }
    return s;
  }();
  return set;
}

TEST(AchievementIcons, TheDemoSetShowsEachEmblemAndNoTwoAlike) {
  const IconSet& set = DemoSet();
  std::string error;
  EXPECT_TRUE(bake::CheckAchievementIcons(set.icons, set.pictures, &error)) << error;
  // Every emblem the set knows is used, so each kind of achievement has its own picture.
  std::vector<bool> used(static_cast<size_t>(IconEmblem::kCount), false);
  for (const AchievementIcon& icon : set.icons) used[static_cast<size_t>(icon.emblem)] = true;
  for (size_t e = 0; e < used.size(); ++e) EXPECT_TRUE(used[e]) << bake::EmblemName(static_cast<IconEmblem>(e));
  // Transparent corners, an opaque middle.
  for (const std::string& picture : set.pictures) {
    ASSERT_EQ(picture.size(), 32u * 32u * 4u);
    EXPECT_EQ(static_cast<uint8_t>(picture[3]), 0);
    EXPECT_EQ(static_cast<uint8_t>(picture[(16 * 32 + 16) * 4 + 3]), 255);
  }
}

TEST(AchievementIcons, TheCheckRefusesLookAlikesAndMissingEmblems) {
  struct Case {
    const char* what;
    std::function<void(IconSet&)> spoil;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a copied picture", [](IconSet& s) { s.icons[6] = s.icons[5], s.pictures[6] = s.pictures[5]; },
       "icons 5 and 6 look alike"},
      {"the same emblem and tier without a number",
       [](IconSet& s) {
         s.icons[38].number = s.icons[41].number = -1;
         s.icons[41].tier = s.icons[38].tier;
         s.pictures[38] = bake::DrawAchievementIcon(s.icons[38]);
         s.pictures[41] = bake::DrawAchievementIcon(s.icons[41]);
       },
       "icons 38 and 41 look alike"},
      {"an emblem painted over",
       [](IconSet& s) {
         for (size_t p = 0; p < s.pictures[9].size(); p += 4) s.pictures[9][p] = s.pictures[9][p + 1] = 0;
       },
       "icon 9 does not show its emblem (hourglass)"},
      {"an icon naming another emblem", [](IconSet& s) { s.icons[30].emblem = IconEmblem::kShield; },
       "icon 30 does not show its emblem (shield)"},
      {"a picture of the wrong size", [](IconSet& s) { s.pictures[2].resize(16 * 16 * 4); },
       "icon 2 is not 32 x 32 RGBA"},
  };
  for (const Case& c : cases) {
    IconSet set = DemoSet();
    c.spoil(set);
    std::string error;
    EXPECT_FALSE(bake::CheckAchievementIcons(set.icons, set.pictures, &error)) << c.what;
    EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.what << ": " << error;
  }
}

}  // namespace
