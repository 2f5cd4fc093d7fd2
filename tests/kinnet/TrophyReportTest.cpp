// The game's achievement code reports each unlocked trophy through the shell to the client's
// record, and the next trophy-list reply awards it to the service.
#include <algorithm>

#include "KinnetFixture.h"
#include "game/application/Achievements.h"
#include "game/application/ShellBridge.h"
#include "game/interface/hud/GamePlayUI.h"
#include "platform/Shell.h"

namespace ss_test {
namespace {

class TrophyReportTest : public KinnetFixture {
 protected:
  void TearDown() override {
    ClearAchievements();
    SetTrophyReporter(nullptr);
    SetShellBridge(nullptr);
    GamePlayUI::DestroyInstance();
    KinnetFixture::TearDown();
  }
};

TEST_F(TrophyReportTest, UnlockedAchievementReachesTheServiceAsItsTrophy) {
  LoopbackServer server;
  ASSERT_TRUE(server.IsListening());
  std::vector<std::string> texts;
  server.Route("/kinnet/arcplay.php", [&](const RecordedRequest& r) {
    texts.push_back(RequestText(r));
    return ProtocolReply(texts.back().compare(0, 5, "f|86|") == 0 ? "f|86|r|s|100^a|101^b|102^c|103^d"
                                                                    : "f|85|r|s|");
  });
  KinnetManager& state = NewManager();
  InstallShellHooks();
  // Achievement index 12 is the game's trophy number 2; index 5 has no trophy.
  for (int32_t index : {12, 5}) {
    AchievementDef* def = new AchievementDef();
    def->index = index;
    def->Complete();
  }
  std::string record = ReadDocument("trophy.sav");
  ASSERT_EQ(record.size(), 1024u);
  EXPECT_EQ(record[19 + 2], 1);
  EXPECT_EQ(std::count(record.begin() + 19, record.end(), 1), 1);

  state.setUserUid("player");
  state.setUserNumber("8");
  state.RequestTrophyUpload();
  ASSERT_TRUE(RunUntil(&server, [&]() { return texts.size() == 2 && !state.GetUser()->IsActive(); }));
  EXPECT_EQ(texts[1], "f|85|i|77|u|player|t|102|");
}

}  // namespace
}  // namespace ss_test
