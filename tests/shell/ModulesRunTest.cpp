// The game opens its heavy back ends only when a run needs them: the dynamic loader's own list of
// the files it opened (LD_DEBUG=files, whatever the program's threads do meanwhile) shows no toolkit, web engine or movie decoder in a headless
// run, the movie module in a run that plays the trailer, and a run whose movie module is missing
// skips the trailer, says why and ends well.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";

struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun RunProgram(const std::string& command) {
  ProgramRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Whether the loader opened a file whose name holds `name`.
bool Loaded(const ProgramRun& run, const std::string& name) {
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);)
    if (line.find("file=") != std::string::npos && line.find(name) != std::string::npos) return true;
  return false;
}

TEST(ModulesRunTest, OnlyWhatTheRunNeedsIsLoaded) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("modules-run");
  struct Case {
    const char* name;
    const char* options;
    bool movie;
  };
  const Case cases[] = {{"headless", "--headless --frames 1", false},
                        {"headless with the trailer", "--headless --trailer --frames 60", true}};
  int n = 0;
  for (const Case& c : cases) {
    // Fresh saves each: the trailer plays at a first start only.
    const std::string docs = temp.Path() + "/docs" + std::to_string(++n);
    // The loader writes its list to a file of its own (the run's log takes standard error).
    const std::string list = temp.Path() + "/loaded" + std::to_string(n);
    ProgramRun run = RunProgram("env -u STORMSPEAR_MODULE_DIR LD_DEBUG=files LD_DEBUG_OUTPUT=" + list + " " + kProgram +
                                " " + c.options + " --bundle " + ss_test::DemoBundle() + " --documents " + docs);
    ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
      if (entry.path().filename().string().rfind("loaded" + std::to_string(n) + ".", 0) == 0) {
        std::stringstream text;
        text << std::ifstream(entry.path()).rdbuf();
        run.output += text.str();
      }
    ASSERT_TRUE(Loaded(run, "libEGL")) << c.name << ": the loader's list is missing";
    for (const char* never : {"stormspear_gtk.so", "libgtk-3", "libwebkit2gtk", "libjavascriptcoregtk"})
      EXPECT_FALSE(Loaded(run, never)) << c.name << " loaded " << never;
    for (const char* movie : {"stormspear_movie.so", "libavcodec", "libavformat"})
      EXPECT_EQ(Loaded(run, movie), c.movie) << c.name << ": " << movie;
  }
}

TEST(ModulesRunTest, WithoutTheMovieModuleTheTrailerIsSkipped) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("modules-run");
  const ProgramRun run = RunProgram("STORMSPEAR_MODULE_DIR=" + temp.Path() + " " + kProgram +
                             " --headless --trailer --frames 30 --bundle " + ss_test::DemoBundle() +
                             " --documents " + temp.Path() + "/docs");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string missing = temp.Path() + "/stormspear_movie.so: cannot open shared object file";
  EXPECT_NE(run.output.find("stormspear: movies are not played (" + missing), std::string::npos) << run.output;
  std::stringstream log;
  log << std::ifstream(temp.Path() + "/docs/stormspear.log").rdbuf();
  EXPECT_NE(log.str().find("movie: StS_trailer.m4v cannot be played: no movie decoder (" + missing), std::string::npos)
      << log.str();
}

}  // namespace
