// The redirect's activity indicator drawn through a real GLES 2.0 context: white spokes about its
// centre in the picture's corner while the request runs, nothing once it has ended.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "host/RunLoop.h"
#include "platform/RemoteNotifications.h"
#include "platform/ShellViews.h"
#include "tests/gui/GuiFixtures.h"

namespace {

class RedirectSpinnerDrawTest : public gui_test::FontContextTest {
 protected:
  void TearDown() override {
    if (m_surface) ReleaseShellViewPictures();
    FontContextTest::TearDown();
  }
  std::vector<uint8_t> Draw() {
    m_driver->SetClearColor(0xFF808080u);
    EXPECT_TRUE(m_driver->BeginFrame());
    DrawShellViews();
    EXPECT_TRUE(m_driver->EndFrame());
    return m_surface->ReadLandscape();
  }
  // White pixels inside and outside the box of the indicator (its centre (20, 20) in portrait is
  // (20, 300) on the landscape picture).
  static void Count(const std::vector<uint8_t>& p, int* inside, int* outside) {
    *inside = *outside = 0;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 480; ++x) {
        const uint8_t* c = &p[(static_cast<size_t>(y) * 480 + x) * 4];
        if (c[0] < 0xC0 || c[1] < 0xC0 || c[2] < 0xC0) continue;
        (x < 40 && y >= 280 ? *inside : *outside) += 1;
      }
  }
};

TEST_F(RedirectSpinnerDrawTest, TheIndicatorTurnsInTheCornerWhileTheRequestRuns) {
  if (!m_surface) GTEST_SKIP() << "no GLES context";
  // A server that takes the connection and says nothing: the request runs until it is closed.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  SetRedirectServer("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  host::RunLoop replies;  // never run: the reply waits
  SetRedirectLoop(&replies);

  int inside = 0, outside = 0;
  Count(Draw(), &inside, &outside);
  EXPECT_EQ(inside, 0);
  ButtonEventGet(0, 0, "1.0", 3, 320, 480);
  ASSERT_TRUE(RedirectActivity(nullptr, nullptr));
  const std::vector<uint8_t> first = Draw();
  Count(first, &inside, &outside);
  EXPECT_GT(inside, 60);
  EXPECT_EQ(outside, 0);
  // The next frame has moved the bright spoke on.
  EXPECT_NE(Draw(), first);

  close(fd);
  ResetNotificationState();
  SetRedirectLoop(nullptr);
  SetRedirectServer("");
  Count(Draw(), &inside, &outside);
  EXPECT_EQ(inside, 0);
}

}  // namespace
