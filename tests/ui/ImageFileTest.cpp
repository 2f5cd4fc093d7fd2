// Pictures read from files: a missing one is the caller's to replace without a word; one that is
// there and does not read (a damaged promotion picture) is named once, however often it is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Surface.h"
#include "host/ui/Views.h"
#include "support/TempDir.h"

namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ImageFileTest, ADamagedPictureIsNamedOnceAndAMissingOneNotAtAll) {
  const std::string dir = ss_test::TempDir("pictures");
  const std::string damaged = dir + "/window_en.png";
  const std::string missing = dir + "/close_but.png";
  ASSERT_TRUE(ss_test::WriteFile(damaged, std::string("\x89PNG\r\n\x1a\n", 8) + "cut short"));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host::ui::LoadImageFile(damaged), nullptr);
    EXPECT_EQ(host::ui::LoadImageFile(missing), nullptr);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(said, "picture " + damaged + " is damaged"), 1) << said;
  EXPECT_EQ(Count(said, missing), 0) << said;
}

}  // namespace
