// A small movie made the way the baker makes the trailer: two cards (blue, then red from
// 1.5 s), the moving shape, a 440 Hz tone and two subtitle lines in German, English and Japanese
// (English not first), 3 seconds at 25 frames a second; written once per test program into a
// folder that serves as a bundle.
#pragma once
#include <string>

#include "support/TempDir.h"
#include "tools/bake/writers/MovieWriter.h"

namespace movie_test {

inline bake::TrailerPlan SmallPlan() {
  bake::TrailerPlan plan;
  plan.durationMs = 3000;
  plan.cards = {{0, "ONE", 0x2040C0}, {1500, "TWO", 0xC02020}};
  plan.subtitles = {{"deu", {{200, 1200, "Erste Zeile"}, {1600, 2600, "Zweite Zeile"}}},
                    {"eng", {{200, 1200, "First line"}, {1600, 2600, "Second line"}}},
                    {"jpn", {{200, 1200, "一行目"}, {1600, 2600, "二行目"}}}};
  return plan;
}

// The folder holding "small.m4v"; empty when it could not be written.
inline const std::string& MovieFolder() {
  static const std::string dir = [] {
    const std::string folder = ss_test::TempDir("movies");
    std::string error;
    return bake::WriteTrailer(folder + "/small.m4v", SmallPlan(), &error) ? folder : std::string();
  }();
  return dir;
}

inline std::string SmallMovie() { return MovieFolder() + "/small.m4v"; }

}  // namespace movie_test
