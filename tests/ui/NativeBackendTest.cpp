// The native screens' back end opened on first use: nothing is loaded while nothing is shown,
// and where its module cannot be opened, one line says why and the recording back end stands in.
#include <gtest/gtest.h>

#include "host/Module.h"
#include "host/ui/Backend.h"
#include "host/ui/Views.h"
#include "support/TempDir.h"

using namespace host::ui;

namespace {

TEST(NativeBackendTest, WithoutItsModuleTheRecordingBackEndStandsInWhenFirstNeeded) {
  const ss_test::ScopedTempDir empty("no-modules");
  host::SetModuleDir(empty.Path());
  SetBackend(MakeNativeBackend());
  testing::internal::CaptureStdout();
  Pump();  // nothing on screen: the module is not wanted yet
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  {
    Window window;
    window.Show();
    WebView web(Rect{0, 0, 320, 480});
    window.AddSubview(&web);
    EXPECT_NE(RecordingWebEngine::Of(&web), nullptr);
    EXPECT_STREQ(CurrentBackend().Name(), "recording");
    float width = 0;
    CurrentBackend().MeasureText("abcd", Font{10, false}, 0, &width, nullptr);
    EXPECT_EQ(width, 20.0f);
    window.Close();
    Pump();
  }
  const std::string said = testing::internal::GetCapturedStdout();
  host::SetModuleDir("");
  SetBackend(nullptr);
  EXPECT_EQ(said.rfind("stormspear: native screens are not shown (", 0), 0u) << said;
  EXPECT_NE(said.find(empty.Path() + "/stormspear_gtk.so"), std::string::npos) << said;
  // Said once, on one line.
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

}  // namespace
