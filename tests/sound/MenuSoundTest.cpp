// The menu screens' UI sounds through the real sound manager: one voice of the right sound for
// each state code that has one, none for the others.
#include <gtest/gtest.h>

#include "SoundFixture.h"
#include "game/interface/menus/GuiManager.h"
#include "game/interface/menus/MenuScreen.h"

using namespace sound_test;

namespace {

class PlainScreen : public MenuScreen {
 public:
  PlainScreen() : MenuScreen(40) {}
  void SetState(int32_t code) override { StandardSetState(code); }
};

class MenuSoundTest : public SoundMgrFixture {
 protected:
  void TearDown() override {
    GuiManager::DestroyInstance();
    SoundMgrFixture::TearDown();
  }
};

TEST_F(MenuSoundTest, EachStateCodePlaysItsSound) {
  const struct {
    int code;
    int sound;
  } kCases[] = {{0, 286}, {1, -1}, {2, 285}, {3, 280}, {4, 281}, {5, -1}};
  PlainScreen screen;
  for (const auto& c : kCases) {
    screen.SetState(c.code);
    int voices = 0;
    for (int i = 0; i < SoundMgr::kSlotCount; ++i) {
      const SoundMgr::Slot s = mgr->GetSlot(i);
      if (!s.active) continue;
      ++voices;
      EXPECT_EQ(s.sound, c.sound) << "code " << c.code;
      EXPECT_FALSE(s.loop);
    }
    EXPECT_EQ(voices, c.sound < 0 ? 0 : 1) << "code " << c.code;
    Steps(1);  // the sounds are not in this bundle: each voice ends at the next update
  }
}

}  // namespace
