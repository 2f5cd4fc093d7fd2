// The demo bundle's promotion pages close through the redirect server its settings name: the
// demo assets baked with a RedirURL on another port give close links on that port, which the
// promotion screen then takes as "close".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/TempDir.h"
#include "tests/bake/BakeRunner.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DemoPromotion, CloseLinksFollowTheRedirectServerPortIncluded) {
  ss_test::ScopedTempDir dir("demo_promo");
  const std::string assets = dir.Path() + "/assets", bundle = dir.Path() + "/bundle";
  std::error_code error;
  fs::copy(std::string(SS_SOURCE_DIR) + "/assets/demo", assets, fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << error.message();
  std::string oconf = ReadAll(assets + "/oconf.bar");
  const size_t at = oconf.find("RedirURL:");
  ASSERT_NE(at, std::string::npos);
  oconf.replace(at, oconf.find('\n', at) - at, "RedirURL: http://127.0.0.1:8642/");
  ASSERT_TRUE(ss_test::WriteFile(assets + "/oconf.bar", oconf));

  const auto baked = ss_test::RunBake("demo '" + assets + "' '" + bundle + "'");
  ASSERT_EQ(baked.exitCode, 0) << baked.out;
  for (const char* lang : {"EN", "FR", "DE", "IT", "SP", "JP"}) {
    const std::string text = ReadAll(bundle + "/html/response_" + lang + ".txt");
    int close = 0, other = 0;
    for (size_t p = text.find("/redir\""); p != std::string::npos; p = text.find("/redir\"", p + 1)) {
      const size_t start = text.rfind("href=\"", p);
      const std::string link = start == std::string::npos ? "" : text.substr(start + 6, p + 6 - start - 6);
      ++(link == "http://127.0.0.1:8642/redir" ? close : other);
    }
    EXPECT_EQ(close, 2) << lang << "\n" << text;
    EXPECT_EQ(other, 0) << lang << "\n" << text;
  }
}

}  // namespace
