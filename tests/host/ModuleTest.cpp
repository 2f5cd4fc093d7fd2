// Modules opened on demand: the real movie module's maker found and working, and every way a
// module can be missing or wrong refused with the loader's reason, in one line.
#include <gtest/gtest.h>

#include <memory>

#include "host/Module.h"
#include "host/movie/MovieCodec.h"
#include "support/TempDir.h"

namespace {

TEST(ModuleTest, TheMovieModulesMakerMakesAWorkingCodec) {
  std::string why;
  void* maker = host::ModuleSymbol(host::kMovieModule, host::kMovieCodecMaker, &why);
  ASSERT_NE(maker, nullptr) << why;
  // Opened once: the same address again.
  EXPECT_EQ(host::ModuleSymbol(host::kMovieModule, host::kMovieCodecMaker, &why), maker);
  std::unique_ptr<host::MovieCodec> codec(reinterpret_cast<host::MovieCodecMaker>(maker)(&why));
  ASSERT_TRUE(codec) << why;
  EXPECT_FALSE(codec->OpenMemory(std::vector<uint8_t>(4000, 0x5A), 32000, nullptr, host::MovieLimits()));
  EXPECT_TRUE(codec->Failed());
  EXPECT_NE(codec->FailureReason().find("not a movie"), std::string::npos) << codec->FailureReason();
}

TEST(ModuleTest, AModuleThatCannotBeUsedIsRefusedWithTheLoadersReason) {
  const ss_test::ScopedTempDir dir("modules");
  ASSERT_TRUE(ss_test::WriteFile(dir.Path() + "/text.so", "not a shared object\n"));
  ASSERT_TRUE(ss_test::WriteFile(dir.Path() + "/empty.so", ""));
  struct Case {
    std::string dir;  // "" for the default folder, where the real modules are
    const char* module;
    const char* symbol;
    const char* reasonHas;
  };
  const Case cases[] = {
      {dir.Path(), "stormspear_movie.so", host::kMovieCodecMaker, "No such file"},
      {dir.Path(), "text.so", "anything", "text.so"},
      {dir.Path(), "empty.so", "anything", "empty.so"},
      {"", host::kMovieModule, "stormspear_no_such_maker", "stormspear_no_such_maker"},
  };
  for (const Case& c : cases) {
    host::SetModuleDir(c.dir);
    std::string why;
    EXPECT_EQ(host::ModuleSymbol(c.module, c.symbol, &why), nullptr) << c.module;
    EXPECT_NE(why.find(c.reasonHas), std::string::npos) << c.module << ": " << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
  host::SetModuleDir("");
}

TEST(ModuleTest, TheFolderSetOrNamedInTheEnvironmentComesFirst) {
  EXPECT_EQ(host::ModulePath("m.so").substr(host::ModulePath("m.so").size() - 5), "/m.so");
  setenv("STORMSPEAR_MODULE_DIR", "/from/env", 1);
  EXPECT_EQ(host::ModulePath("m.so"), "/from/env/m.so");
  host::SetModuleDir("/set");
  EXPECT_EQ(host::ModulePath("m.so"), "/set/m.so");
  host::SetModuleDir("");
  unsetenv("STORMSPEAR_MODULE_DIR");
}

}  // namespace
