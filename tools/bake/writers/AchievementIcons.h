// The demo's achievement icons: a medal whose rim and field show the tier, an emblem in the middle
// that shows what the achievement is for, and, where the same emblem recurs, a number on a tab at
// the bottom (how many kills, hits, waves; which level).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bake {

enum class IconEmblem {
  kSkull,        // foes defeated
  kCrowd,        // every foe a level sent
  kHawk,         // a hawk
  kChain,        // hit chains
  kBolt,         // the electric chain
  kMeteors,      // the meteor rain
  kGreatMeteor,  // the great meteor
  kImplosion,    // the implosion
  kFinisher,     // finishing moves
  kShield,       // blows blocked
  kDartShield,   // thrown stones and darts blocked
  kLunge,        // lunging hits
  kArena,        // arena waves
  kFlask,        // the weapons' magic levels
  kAnvil,        // the weapons' damage levels
  kSign,         // signs
  kGem,          // the health gem
  kFlag,         // a level finished
  kFlame,        // the hard difficulty
  kCrown,        // every level on a difficulty
  kStormspear,   // every level on the hard difficulty
  kHourglass,    // against the clock
  kHeart,        // without a hit taken
  kLaser,        // without a laser burn
  kDryFeet,      // without water damage
  kClimb,        // the top of the block
  kWallWalk,     // up the rock face
  kRide,         // the strider ridden
  kClaw,         // the claw
  kBoss,         // a boss felled
  kCount
};

enum class MedalTier { kBronze, kSilver, kGold, kPlatinum };

struct AchievementIcon {
  IconEmblem emblem = IconEmblem::kSkull;
  MedalTier tier = MedalTier::kBronze;
  int number = -1;  // shown on the tab when 0 or more
};

constexpr int kAchievementIconCount = 52;
constexpr int kAchievementIconSize = 32;

const char* EmblemName(IconEmblem emblem);
// The icon of achievement index (0 to 51).
AchievementIcon DemoAchievementIcon(int index);
// A 32 x 32 RGBA picture, transparent outside the medal and its tab.
std::string DrawAchievementIcon(const AchievementIcon& icon);
// The pixels (row by row, 1 or 0) the emblem's ink wholly fills in an icon with or without a
// number (inside the medal's field, where emblems are drawn).
std::vector<uint8_t> EmblemMask(IconEmblem emblem, bool numbered);
// The checks the bake makes of a set of icons and their pictures: every picture shows its
// emblem's ink wherever the emblem's mask is set, and no two pictures look alike (fewer than a
// few dozen pixels clearly apart). False with the first fault in error.
bool CheckAchievementIcons(const std::vector<AchievementIcon>& icons, const std::vector<std::string>& pictures,
                           std::string* error);

}  // namespace bake
