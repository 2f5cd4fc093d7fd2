// Surface keywords in their fixed order and any case, "GPMatType" values and debug colours.
#include <gtest/gtest.h>

#include "game/collision/collision/SurfaceFlags.h"

namespace {

// Compares three lookups with literal tables: material name to flag word, numeric type to flag,
// and flag word to colour. The rows are independent of each other, and a failing row prints its
// own input.
TEST(SurfaceFlags, MaterialNamesByLeadingKeyword) {
  struct Row {
    const char* name;
    uint32_t flags;
  };
  // A keyword counts only at the start, so floorWalk falls to 0x8000. Where two share a beginning
  // the longer one must win: WalkOnlyMC12 gives 0x400, while WalkOnly lacks the ending and stays
  // 0x1.
  const Row rows[] = {
      {"walk", 0x1},           {"WALK_floor2", 0x1},     {"Walk", 0x1},         {"floorWalk", 0x8000},
      {"WalkOnlyMC12", 0x400}, {"walkonlymc", 0x400},    {"WalkOnly", 0x1},     {"Slidey", 0x8},
      {"SpiderWalkers", 0x4},  {"spiderwalk", 0x4},      {"Auto_rock", 0x0},    {"TopGrab", 0x10},
      {"NOGRAB_x", 0x20},      {"NoClimb", 0x40},        {"Death_pit", 0x100},  {"ELASTIC", 0x80},
      {"inertialBelt", 0x200}, {"", 0x8000},             {"Wal", 0x8000},       {"stone", 0x8000},
  };
  for (const Row& r : rows) EXPECT_EQ(SurfaceFlags::FromMaterialName(r.name), r.flags) << r.name;
  EXPECT_EQ(SurfaceFlags::FromMaterialName(nullptr), 0x8000u);
}

TEST(SurfaceFlags, GPMatTypeMapsToOneBitOrNotCollidable) {
  // In these rows a type from 1 to 11 gives 1 << (type - 1), so 9 gives 0x100.
  const int32_t index[] = {-5, -1, 0, 1, 2, 3, 8, 9, 11, 12, 40};
  const uint32_t flags[] = {0x8000, 0x8000, 0, 0x1, 0x2, 0x4, 0x80, 0x100, 0x400, 0x8000, 0x8000};
  for (size_t i = 0; i < sizeof index / sizeof index[0]; ++i)
    EXPECT_EQ(SurfaceFlags::FromGPMatType(index[i]), flags[i]) << index[i];
}

TEST(SurfaceFlags, DebugColourOnlyForSingleListedKinds) {
  // The whole word is matched: 0x3 joins two coloured bits, yet gets white.
  const uint32_t flags[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x100, 0x80, 0x200, 0x400, 0x3, 0x0, 0x8000};
  const uint32_t colours[] = {0xFF0000FF, 0xFFFF00FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF000000, 0xFF777700,
                              0xFFFF2222, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  for (size_t i = 0; i < sizeof flags / sizeof flags[0]; ++i)
    EXPECT_EQ(SurfaceFlags::DebugColor(flags[i]), colours[i]) << std::hex << flags[i];
}

}  // namespace
