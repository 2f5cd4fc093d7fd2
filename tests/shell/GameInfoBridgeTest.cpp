// The game-information bridge hands the report the bundle's version and the promotion language;
// the status bar stays hidden until the game asks for it.
#include <gtest/gtest.h>

#include "host/Paths.h"
#include "host/RunLoop.h"
#include "online/arcnet/SendInfoInterface.h"
#include "platform/Bridges.h"
#include "support/TempDir.h"

namespace {

TEST(GameInfoBridgeTest, TheReportCarriesTheBundleVersionAndTheStatusBarStartsHidden) {
  EXPECT_FALSE(IsStatusBarVisible());
  SetStatusBar(true);
  EXPECT_TRUE(IsStatusBarVisible());
  SetStatusBar(false);
  EXPECT_FALSE(IsStatusBarVisible());

  ss_test::ScopedTempDir bundle("game_info_bundle");
  ASSERT_TRUE(ss_test::WriteFile(bundle.Path() + "/version", "2.5\n"));
  const std::string oldBundle = host::BundleDir();
  host::SetBundleDir(bundle.Path());
  host::MainRunLoop().Restart();
  host::MainRunLoop().AttachToCurrentThread();
  SendGameInfo(3);
  EXPECT_EQ(BundleVersionText(), "2.5");
  EXPECT_EQ(XprLanguage(), 3);
  // The report itself is built on the main thread.
  host::MainRunLoop().RunOnce(0);
  sendInfoInterface::WaitUntilSent();
  host::SetBundleDir(oldBundle);
}

}  // namespace
