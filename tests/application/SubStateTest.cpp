// The banner, button and cross-promotion mode placed for each sub-state, through the shell's
// bridge as the shell installs it.
#include <gtest/gtest.h>

#include "game/application/GameState.h"
#include "game/application/ShellBridge.h"
#include "platform/Bridges.h"
#include "host/RunLoop.h"
#include "platform/GameThread.h"

namespace {
class PlainState : public GameState {
 public:
  void Update(int32_t) override {}
  void Render() override {}
};

TEST(SubStateTest, PlacesBannerButtonAndPromotionMode) {
  struct Case {
    int sub;
    bool ads;
    int x, y;
    bool buttonHidden;
    bool xpr;
  };
  InstallGameBridge();
  PlainState s;
  SetXPROpenMode(false);
  const Case cases[] = {{0, true, 296, 240, true, true},  {1, false, -1, -1, false, false},
                        {7, true, 24, 170, false, true},  {2, true, 24, 240, true, true},
                        {5, false, -1, -1, true, false}};
  for (const Case& c : cases) {
    s.SetSubState(c.sub);
    // The button is shown or hidden by the shell's 0-second timer on the game thread's loop.
    GameRunLoop().RunOnce(0);
    EXPECT_EQ(s.GetSubState(), c.sub);
    EXPECT_EQ(AreAdsVisible(), c.ads) << c.sub;
    if (c.ads) {
      int x = 0, y = 0;
      GetBannerPosition(&x, &y);
      EXPECT_EQ(x, c.x) << c.sub;
      EXPECT_EQ(y, c.y) << c.sub;
    }
    EXPECT_EQ(IsVButtonHidden(), c.buttonHidden) << c.sub;
    // Sub-state 2 keeps the mode that sub-state 7 set.
    EXPECT_EQ(GetXPROpenMode(), c.xpr) << c.sub;
  }
  SetShellBridge(nullptr);
}
}  // namespace
