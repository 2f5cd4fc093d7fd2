// The in-game HUD's pictures in the demo "sprites" pack: bank 60 (every control, gauge, panel,
// effect and weapon-set icon of the HUD), and the few frames the HUD and the hint popup take from
// the shared banks 50 and 52.
#pragma once
#include <string>
#include <vector>

#include "tools/bake/commands/SpriteCanvas.h"

namespace bake {

constexpr size_t kHudBank = 60;

// Bank 60 at entries 60 and 61.
bool HudBank(std::vector<std::string>* entries, std::string* error);
// Bank 50: the corner (pause) button (frames 13, and 14 pressed), the highlight (frame 19, the
// glow's picture), the swipe flight's four marker sets (frame 61: up, down, left, right) and the
// checkpoint effect (animation 10), drawn into the free lower right of its image.
void AddHudFramesToSplashBank(art::Canvas& c, SpriteWriter& s);
// Bank 52: the reward panel (frame 6), its three amount icons (36, 37, 38) and the hint box
// (19 the backing, 29 its lower edge), drawn into the free right-hand column of its image.
void AddHudFramesToPromptBank(art::Canvas& c, SpriteWriter& s);

}  // namespace bake
